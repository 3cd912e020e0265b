// Neighbour distances for 100k, 1M and 5M random points, against a bare
// nanoflann index over the same points, built and queried directly.
#include "mtf_attrMap.h"

#include <Partio.h>

#include <benchmark/benchmark.h>
#include <nanoflann.hpp>

#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<float> RandomPoints(int n)
{
    std::mt19937 engine(1234);
    std::uniform_real_distribution<float> coord(0.0f, 100.0f);
    std::vector<float> points(3 * size_t(n));
    for (float& v : points)
        v = coord(engine);
    return points;
}

struct Cloud
{
    const std::vector<float>& points;
    size_t kdtree_get_point_count() const { return points.size() / 3; }
    float kdtree_get_pt(size_t index, size_t dim) const { return points[3 * index + dim]; }
    template <class BBox>
    bool kdtree_get_bbox(BBox&) const { return false; }
};

void BM_BareNanoflann(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> points = RandomPoints(n);
    std::vector<float> distances(n);
    using Index = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Cloud>, Cloud, 3>;
    for (auto _ : state) {
        Cloud cloud{points};
        Index index(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
        uint32_t indices[2];
        float squared[2];
        for (int i = 0; i < n; ++i) {
            index.knnSearch(&points[3 * size_t(i)], 2, indices, squared);
            distances[i] = std::sqrt(squared[1]);
        }
        benchmark::DoNotOptimize(distances.data());
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void BM_ComputeNeighbourDistances(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> points = RandomPoints(n);
    Partio::ParticlesDataMutable* data = Partio::create();
    data->addParticles(n);
    Partio::ParticleAttribute position = data->addAttribute("position", Partio::VECTOR, 3);
    std::copy(points.begin(), points.end(), data->dataWrite<float>(position, 0));
    mtf_attrMap map;
    map.AddPartioAttrs(data);
    map.Reserve({n});
    map.Load(data, 0);
    data->release();
    for (auto _ : state) {
        map._NeighbourDistancesPending = true;
        map.ComputeNeighbourDistances();
        benchmark::DoNotOptimize(map._NeighbourDistances.data());
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

}  // namespace

BENCHMARK(BM_BareNanoflann)->Arg(100000)->Arg(1000000)->Arg(5000000)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Complexity(benchmark::oNLogN);
BENCHMARK(BM_ComputeNeighbourDistances)->Arg(100000)->Arg(1000000)->Arg(5000000)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Complexity(benchmark::oNLogN);
BENCHMARK_MAIN();
