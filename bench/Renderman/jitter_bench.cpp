// Jitter per particle, fixed and adaptive (neighbour distances computed once
// beforehand, as the render passes reuse them), over 1M random particles.
#include "mtf_attrMap.h"

#include <Partio.h>

#include <benchmark/benchmark.h>

#include <random>

namespace {

const int kParticles = 1000000;

void LoadCloud(mtf_attrMap& map)
{
    Partio::ParticlesDataMutable* data = Partio::create();
    data->addParticles(kParticles);
    Partio::ParticleAttribute position = data->addAttribute("position", Partio::VECTOR, 3);
    Partio::ParticleAttribute id = data->addAttribute("id", Partio::INT, 1);
    // The fixed seed gives both benchmarks the same cloud, so their rates can be compared.
    std::mt19937 engine(99);
    std::uniform_real_distribution<float> coord(0.0f, 100.0f);
    // Taken after the particles are added, since growing the set can reallocate its storage.
    float* P = data->dataWrite<float>(position, 0);
    int* ids = data->dataWrite<int>(id, 0);
    for (int i = 0; i < kParticles; ++i) {
        P[3 * i] = coord(engine);
        P[3 * i + 1] = coord(engine);
        P[3 * i + 2] = coord(engine);
        // Distinct ids with gaps: 3, 10, 17 and so on up to 6999996, well inside int.
        ids[i] = i * 7 + 3;
    }
    map.AddPartioAttrs(data);
    map.Reserve({kParticles});
    map.Load(data, 0);
    data->release();
}

void BM_JitterFixed(benchmark::State& state)
{
    mtf_attrMap map;
    LoadCloud(map);
    for (auto _ : state) {
        map.Jitter(0.01f, false, -1.0f, 0);
        // Makes the compiler assume memory is read here, so it cannot drop the writes of an
        // iteration.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}

void BM_JitterAdaptive(benchmark::State& state)
{
    mtf_attrMap map;
    LoadCloud(map);
    map.ComputeNeighbourDistances();
    // Benchmark arguments are integers: -1 becomes -1.0f, the default of max_jitter in mtf_param,
    // and 1 becomes 1.0f.
    const float bound = static_cast<float>(state.range(0));
    for (auto _ : state) {
        map.Jitter(0.5f, true, bound, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}

}  // namespace

BENCHMARK(BM_JitterFixed)->Unit(benchmark::kMillisecond)->UseRealTime();
// Each Arg registers a separate run with its own bound, timed by wall clock.
BENCHMARK(BM_JitterAdaptive)->Arg(-1)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
