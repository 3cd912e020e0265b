// Neighbour distances for 100k, 1M and 5M random points, a clustered 5M set
// and a set where most points share one position (an emitter's first frame),
// against a bare nanoflann index over the same points, built and queried
// directly in particle order.
#include "mtf_attrMap.h"

#include <Partio.h>

#include <benchmark/benchmark.h>
#include <nanoflann.hpp>

#include <cmath>
#include <random>
#include <vector>

namespace {

enum Layout { kRandom = 0, kClustered = 1, kCoincident = 2 };

std::vector<float> Points(int n, int layout)
{
    std::mt19937 engine(1234);
    std::uniform_real_distribution<float> coord(0.0f, 100.0f);
    std::vector<float> points(3 * size_t(n));
    if (layout == kRandom) {
        for (float& v : points)
            v = coord(engine);
    } else if (layout == kClustered) {
        // 2000 blobs whose spreads range over three orders of magnitude.
        std::normal_distribution<float> spread(0.0f, 1.0f);
        std::uniform_real_distribution<float> logScale(-3.0f, 0.0f);
        const int clusters = 2000;
        std::vector<float> centre(3 * clusters), scale(clusters);
        for (int c = 0; c < clusters; ++c) {
            for (int d = 0; d < 3; ++d)
                centre[3 * c + d] = coord(engine);
            scale[c] = std::pow(10.0f, logScale(engine));
        }
        for (int i = 0; i < n; ++i) {
            const int c = static_cast<int>(engine() % clusters);
            for (int d = 0; d < 3; ++d)
                points[3 * size_t(i) + d] = centre[3 * c + d] + scale[c] * spread(engine);
        }
    } else {
        // All but 1000 points at one position.
        for (int i = 0; i < n; ++i)
            for (int d = 0; d < 3; ++d)
                points[3 * size_t(i) + d] = i % (n / 1000) == 1 ? coord(engine) : 50.0f;
    }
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
    const std::vector<float> points = Points(n, static_cast<int>(state.range(1)));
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
    const std::vector<float> points = Points(n, static_cast<int>(state.range(1)));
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

// Random sets of three sizes, then the clustered 5M set; the coincident set
// is left out for the bare index, which degrades on it to minutes.
void Sets(benchmark::internal::Benchmark* b, bool withCoincident)
{
    b->Args({100000, kRandom})->Args({1000000, kRandom})->Args({5000000, kRandom});
    b->Args({5000000, kClustered});
    // The coincident sets beside a random set of the smaller size.
    if (withCoincident)
        b->Args({200000, kRandom})->Args({200000, kCoincident})->Args({5000000, kCoincident});
    b->ArgNames({"n", "layout"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_BareNanoflann)->Apply([](benchmark::internal::Benchmark* b) { Sets(b, false); });
BENCHMARK(BM_ComputeNeighbourDistances)->Apply([](benchmark::internal::Benchmark* b) { Sets(b, true); });
BENCHMARK_MAIN();
