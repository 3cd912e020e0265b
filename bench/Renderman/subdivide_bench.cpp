// Subdivide end to end on a 5M-particle cache of two partitions, merged into
// one primitive: time, and peak resident memory against the merged table plus
// one file's data. The baseline reads both files into a table of the same
// layout with plain copies.
#include "motefall.h"

#include <Partio.h>
#include <ri.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPartitionSize = 2500000;
constexpr int kFloatsPerParticle = 7;  // position 3, velocity 3, id 1

struct Caches
{
    std::string dir;
    std::string pattern;
    std::vector<std::string> files;
    Caches()
    {
        char name[] = "/tmp/motefall_bench_XXXXXX";
        dir = mkdtemp(name) ? name : "/tmp";
        pattern = dir + "/big.$PART.bgeo";
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> unit(-10.0f, 10.0f);
        for (int part = 0; part < 2; ++part) {
            Partio::ParticlesDataMutable* data = Partio::create();
            const Partio::ParticleAttribute pos = data->addAttribute("position", Partio::VECTOR, 3);
            const Partio::ParticleAttribute vel = data->addAttribute("velocity", Partio::VECTOR, 3);
            const Partio::ParticleAttribute id = data->addAttribute("id", Partio::INT, 1);
            data->addParticles(kPartitionSize);
            float* p = data->dataWrite<float>(pos, 0);
            float* v = data->dataWrite<float>(vel, 0);
            int* ids = data->dataWrite<int>(id, 0);
            for (int i = 0; i < kPartitionSize; ++i) {
                for (int c = 0; c < 3; ++c) {
                    p[3 * i + c] = unit(rng);
                    v[3 * i + c] = 0.1f * unit(rng);
                }
                ids[i] = part * kPartitionSize + i;
            }
            const std::string file = dir + "/big." + std::to_string(part + 1) + ".bgeo";
            Partio::write(file.c_str(), *data);
            data->release();
            files.push_back(file);
        }
    }
    ~Caches()
    {
        for (const std::string& f : files)
            std::remove(f.c_str());
        rmdir(dir.c_str());
    }
};

const Caches& TheCaches()
{
    static Caches caches;
    return caches;
}

// Resident set figures of this process in bytes, from /proc/self/status.
long StatusBytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(status, line))
        if (line.compare(0, n, key) == 0)
            return std::atol(line.c_str() + n + 1) * 1024L;
    return -1;
}

// Lets VmHWM restart from the current resident size.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

constexpr double kMiB = 1024.0 * 1024.0;
const double kTableBytes = 2.0 * kPartitionSize * kFloatsPerParticle * 4.0;
const double kFileBytes = 1.0 * kPartitionSize * kFloatsPerParticle * 4.0;

void ReportMemory(benchmark::State& state, long before, long peak)
{
    state.counters["peak_MiB"] = (peak - before) / kMiB;
    state.counters["table_MiB"] = kTableBytes / kMiB;
    state.counters["file_MiB"] = kFileBytes / kMiB;
    state.counters["peak/(table+file)"] = (peak - before) / (kTableBytes + kFileBytes);
}

// Plain read of both files into one merged table.
void BM_ReadIntoTableBaseline(benchmark::State& state)
{
    const Caches& caches = TheCaches();
    long before = 0, peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetPeak();
        before = StatusBytes("VmRSS:");
        state.ResumeTiming();
        std::vector<float> table(static_cast<size_t>(kTableBytes / 4));
        size_t offset = 0;
        for (const std::string& file : caches.files) {
            Partio::ParticlesData* data = Partio::readCached(file.c_str(), false);
            const int n = data->numParticles();
            for (int a = 0; a < data->numAttributes(); ++a) {
                Partio::ParticleAttribute attr;
                data->attributeInfo(a, attr);
                std::memcpy(&table[offset], data->data<float>(attr, 0),
                            sizeof(float) * attr.count * n);
                offset += static_cast<size_t>(attr.count) * n;
            }
            data->release();
        }
        benchmark::DoNotOptimize(table.data());
        peak = StatusBytes("VmHWM:");
    }
    ReportMemory(state, before, peak);
}

// What the renderer alone holds while it writes one points primitive of the
// same size: a table of the merged layout handed to RiPointsV directly.
void BM_EmitTableBaseline(benchmark::State& state)
{
    const size_t n = 2u * kPartitionSize;
    std::vector<float> p(3 * n), v(3 * n), id(n);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-10.0f, 10.0f);
    for (size_t i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) {
            p[3 * i + c] = unit(rng);
            v[3 * i + c] = 0.1f * unit(rng);
        }
        id[i] = static_cast<float>(i);
    }
    RtToken tokens[] = {const_cast<RtToken>("P"), const_cast<RtToken>("vertex color velocity"),
                        const_cast<RtToken>("vertex float id")};
    RtPointer parms[] = {p.data(), v.data(), id.data()};
    long before = 0, peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RiBegin(const_cast<RtToken>("/dev/null"));
        RiWorldBegin();
        ResetPeak();
        before = StatusBytes("VmRSS:");
        state.ResumeTiming();
        RiPointsV(static_cast<RtInt>(n), 3, tokens, parms);
        state.PauseTiming();
        peak = StatusBytes("VmHWM:");
        RiWorldEnd();
        RiEnd();
        state.ResumeTiming();
    }
    state.counters["renderer_extra_MiB"] = (peak - before) / kMiB;
}

// Subdivide as the renderer calls it, the RIB going to /dev/null; with or
// without motion blur, with a fixed or an adaptive jitter (whose neighbour
// search covers the first partition, 2.5M particles).
void BM_SubdivideMerged(benchmark::State& state)
{
    const Caches& caches = TheCaches();
    const bool motion = state.range(0) != 0;
    const bool adaptive = state.range(1) != 0;
    std::string params = "--file " + caches.pattern + " --partitions 2 --merge_partitions " +
                         (adaptive ? "--jitter 0.5 --jitter_adaptive" : "--jitter 0.01");
    long before = 0, peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RiBegin(const_cast<RtToken>("/dev/null"));
        RiShutter(0.0f, motion ? 1.0f : 0.0f);
        RiWorldBegin();
        // The count lines are not what is measured.
        std::fflush(stdout);
        const int saved_stdout = dup(1);
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        ResetPeak();
        before = StatusBytes("VmRSS:");
        state.ResumeTiming();

        void* block = ConvertParameters(&params[0]);
        Subdivide(block, 1.0f);
        Free(block);

        state.PauseTiming();
        peak = StatusBytes("VmHWM:");
        std::fflush(stdout);
        dup2(saved_stdout, 1);
        close(saved_stdout);
        close(null_fd);
        RiWorldEnd();
        RiEnd();
        state.ResumeTiming();
    }
    ReportMemory(state, before, peak);
}

}  // namespace

BENCHMARK(BM_ReadIntoTableBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EmitTableBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SubdivideMerged)->ArgNames({"motion", "adaptive"})->Args({0, 0})->Args({1, 0})->Args({1, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
