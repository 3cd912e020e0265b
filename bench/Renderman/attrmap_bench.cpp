// Attribute map: Reserve plus Load of a 5M-particle cache against a plain
// memcpy of the same bytes, and Render of the loaded table through the RIB
// writer, with and without a motion block, against the writer called alone.
#include "mtf_attrMap.h"
#include "param.h"

#include <Partio.h>
#include <ri.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

const int kParticles = 5000000;

struct Cache
{
    Partio::ParticlesDataMutable* data = nullptr;
    std::vector<Partio::ParticleAttribute> attributes;
    ~Cache()
    {
        if (data)
            data->release();
    }
};

// position, velocity, id (INT), radiusPP, rgbPP and opacityPP.
Cache& FiveMillion()
{
    static Cache cache;
    if (cache.data)
        return cache;
    cache.data = Partio::create();
    cache.data->addParticles(kParticles);
    const struct { const char* name; Partio::ParticleAttributeType type; int count; } layout[] = {
        {"position", Partio::VECTOR, 3}, {"velocity", Partio::VECTOR, 3}, {"id", Partio::INT, 1},
        {"radiusPP", Partio::FLOAT, 1},  {"rgbPP", Partio::VECTOR, 3},   {"opacityPP", Partio::FLOAT, 1},
    };
    for (const auto& a : layout) {
        Partio::ParticleAttribute attr = cache.data->addAttribute(a.name, a.type, a.count);
        const size_t values = size_t(a.count) * kParticles;
        if (a.type == Partio::INT) {
            int* target = cache.data->dataWrite<int>(attr, 0);
            for (size_t i = 0; i < values; ++i)
                target[i] = static_cast<int>(i);
        } else {
            float* target = cache.data->dataWrite<float>(attr, 0);
            for (size_t i = 0; i < values; ++i)
                target[i] = static_cast<float>(i % 1000) * 0.001f;
        }
        cache.attributes.push_back(attr);
    }
    return cache;
}

size_t CacheBytes(const Cache& cache)
{
    size_t bytes = 0;
    for (const auto& attr : cache.attributes)
        bytes += size_t(attr.count) * kParticles * 4;
    return bytes;
}

// Fresh map each time: allocation and first touch of the table included.
void BM_ReserveLoad_Cold(benchmark::State& state)
{
    Cache& cache = FiveMillion();
    for (auto _ : state) {
        mtf_attrMap map;
        map.AddPartioAttrs(cache.data);
        map.Reserve({kParticles});
        map.Load(cache.data, 0);
        benchmark::DoNotOptimize(map._ParticleData.at("P").get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * CacheBytes(cache));
}

void BM_Memcpy_Cold(benchmark::State& state)
{
    Cache& cache = FiveMillion();
    for (auto _ : state) {
        std::vector<std::unique_ptr<float[]>> blocks;
        for (const auto& attr : cache.attributes) {
            const size_t values = size_t(attr.count) * kParticles;
            blocks.emplace_back(new float[values]);
            std::memcpy(blocks.back().get(), cache.data->data<float>(attr, 0), values * 4);
        }
        benchmark::DoNotOptimize(blocks.back().get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * CacheBytes(cache));
}

// Same total again: Reserve keeps the arrays, so this is the load alone.
void BM_ReserveLoad_Warm(benchmark::State& state)
{
    Cache& cache = FiveMillion();
    mtf_attrMap map;
    map.AddPartioAttrs(cache.data);
    map.Reserve({kParticles});
    map.Load(cache.data, 0);
    for (auto _ : state) {
        map.Reserve({kParticles});
        map.Load(cache.data, 0);
        benchmark::DoNotOptimize(map._ParticleData.at("P").get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * CacheBytes(cache));
}

void BM_Memcpy_Warm(benchmark::State& state)
{
    Cache& cache = FiveMillion();
    std::vector<std::unique_ptr<float[]>> blocks;
    for (const auto& attr : cache.attributes) {
        const size_t values = size_t(attr.count) * kParticles;
        blocks.emplace_back(new float[values]);
        std::memset(blocks.back().get(), 0, values * 4);
    }
    for (auto _ : state) {
        for (size_t a = 0; a < cache.attributes.size(); ++a) {
            const auto& attr = cache.attributes[a];
            std::memcpy(blocks[a].get(), cache.data->data<float>(attr, 0), size_t(attr.count) * kParticles * 4);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * CacheBytes(cache));
}

// The 5M cache loaded into a map with the standard constants: P, Cs, Os,
// width, id and the velocity.
void LoadMap(mtf_attrMap& map, mtf_param& param)
{
    Cache& cache = FiveMillion();
    map.AddPartioAttrs(cache.data);
    map.AddStandardAttributes(&param);
    map.Reserve({kParticles});
    map.Load(cache.data, 0);
}

void CountParticles(benchmark::State& state)
{
    state.counters["particles/s"] = benchmark::Counter(double(state.iterations()) * kParticles,
                                                       benchmark::Counter::kIsRate);
}

// Render of the loaded table, in a motion block when the argument is 1: the
// map's share is then the two position steps and the token lists, the rest
// is the writer's.
void BM_RenderToRib(benchmark::State& state)
{
    mtf_param param;
    mtf_attrMap map;
    LoadMap(map, param);
    float times[2] = {0.0f, state.range(0) != 0 ? 0.5f : 0.0f};
    for (auto _ : state) {
        RiBegin(const_cast<char*>("/dev/null"));
        map.Render(2, 1.0f, times);
        RiEnd();
    }
    CountParticles(state);
}

// The same two samples handed to the writer directly: the baseline of the
// map's share above.
void BM_WriterAloneMotion(benchmark::State& state)
{
    mtf_param param;
    mtf_attrMap map;
    LoadMap(map, param);
    std::vector<char*> tokens = map.RI_tokens();
    std::vector<void*> parms = map.RI_parms(0);
    float times[2] = {0.0f, 0.5f};
    for (auto _ : state) {
        RiBegin(const_cast<char*>("/dev/null"));
        RiMotionBeginV(2, times);
        for (int sample = 0; sample < 2; ++sample)
            RiPointsV(kParticles, map.NumAttributesTotal(), tokens.data(), parms.data());
        RiMotionEnd();
        RiEnd();
    }
    for (char* token : tokens)
        delete[] token;
    CountParticles(state);
}

}  // namespace

BENCHMARK(BM_Memcpy_Cold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReserveLoad_Cold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy_Warm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReserveLoad_Warm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderToRib)->ArgName("motion")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_WriterAloneMotion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_MAIN();
