// Reading particle caches against the cost of their bytes: a plain file against reading it into
// memory, a gzip file (and PRT's zlib body) against inflating the same stream with zlib (and, for
// reference, with ISA-L alone); readHeaders alone.
// Files of 1M and 5M particles (position, velocity, id, radiusPP, rgbPP) of two kinds, random
// values and simulation-like ones (grid positions, sequential ids, few distinct colours), are
// written on first use under the build tree. PeakMemory reads a .gz file and its plain twin in
// child processes and reports their peak resident sizes and the ratio.
#include <Partio.h>
#include <benchmark/benchmark.h>
#include <zlib.h>

#include "peak_memory.h"
#include "random_cloud.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifdef BENCH_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

namespace {

enum class Values { Random, Simulation };

struct Format {
    const char* extension;
    bool gzip;       // written as .gz (gzip stream)
    bool zlibBody;   // plain file whose records are one zlib stream (PRT)
};

const Format formats[] = {
    {"bgeo", false, false}, {"bgeo", true, false}, {"pdb", false, false}, {"pdb", true, false},
    {"pdc", false, false},  {"pdc", true, false},  {"bin", false, false}, {"prt", false, true},
};

std::string dataDir()
{
    std::string dir = std::string(MOTEFALL_BINARY_DIR) + "/bench-data/partio";
    std::filesystem::create_directories(dir);
    return dir;
}

Partio::ParticlesDataMutable* makeParticles(int n, Values kind)
{
    using namespace Partio;
    ParticlesDataMutable* p = create();
    ParticleAttribute position = p->addAttribute("position", VECTOR, 3);
    ParticleAttribute velocity = p->addAttribute("velocity", VECTOR, 3);
    ParticleAttribute id = p->addAttribute("id", INT, 1);
    ParticleAttribute radius = p->addAttribute("radiusPP", FLOAT, 1);
    ParticleAttribute rgb = p->addAttribute("rgbPP", VECTOR, 3);
    p->addParticles(n);
    float* x = p->dataWrite<float>(position, 0);
    float* v = p->dataWrite<float>(velocity, 0);
    int* ids = p->dataWrite<int>(id, 0);
    float* r = p->dataWrite<float>(radius, 0);
    float* c = p->dataWrite<float>(rgb, 0);
    if (kind == Values::Simulation) {
        // An emitter's grid moving as one: regular positions, one velocity, eight colours.
        const int side = 200;
        for (size_t i = 0; i < size_t(n); ++i) {
            x[3 * i] = float(i % side) * 0.05f;
            x[3 * i + 1] = float((i / side) % side) * 0.05f;
            x[3 * i + 2] = float(i / (size_t(side) * side)) * 0.05f;
            v[3 * i] = 0.0f, v[3 * i + 1] = -0.98f, v[3 * i + 2] = 0.0f;
            for (int k = 0; k < 3; ++k) c[3 * i + k] = float((i >> k) & 1);
            ids[i] = int(i);
            r[i] = 0.05f;
        }
        return p;
    }
    fillRandomCloud(size_t(n), x, v, c, r, ids);
    return p;
}

// The cache file for a format and size, written once per run (or kept from an earlier run).
std::string fileFor(const Format& format, int n, Values kind)
{
    static std::map<std::string, std::string> written;
    std::string name = dataDir() + (kind == Values::Simulation ? "/simulation_" : "/particles_") + std::to_string(n) +
                       "." + format.extension + (format.gzip ? ".gz" : "");
    if (written.count(name)) return written[name];
    if (!std::filesystem::exists(name)) {
        Partio::ParticlesDataMutable* p = makeParticles(n, kind);
        std::ostringstream errors;
        bool ok = Partio::write(name.c_str(), *p, false, true, errors);
        p->release();
        if (!ok) name.clear();
    }
    written[name] = name;
    return name;
}

std::vector<unsigned char> fileBytes(const std::string& path)
{
    std::vector<unsigned char> bytes(std::filesystem::file_size(path));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f) {
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
        std::fclose(f);
    }
    return bytes;
}

// Inflates `size` bytes of a zlib (windowBits 15) or gzip (31) stream into `out`.
size_t inflateAll(const unsigned char* data, size_t size, int windowBits, std::vector<unsigned char>& out)
{
    z_stream z{};
    inflateInit2(&z, windowBits);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    inflate(&z, Z_FINISH);
    size_t produced = out.size() - z.avail_out;
    inflateEnd(&z);
    benchmark::DoNotOptimize(out.data());
    return produced;
}

#ifdef BENCH_HAVE_ISAL
// Inflates the raw deflate data at `data` with ISA-L into `out`.
size_t isalInflateAll(const unsigned char* data, size_t size, std::vector<unsigned char>& out)
{
    inflate_state s;
    isal_inflate_init(&s);
    s.next_in = const_cast<uint8_t*>(data);
    s.avail_in = uint32_t(size);
    s.next_out = out.data();
    s.avail_out = uint32_t(out.size());
    isal_inflate(&s);
    benchmark::DoNotOptimize(out.data());
    return out.size() - s.avail_out;
}

// The decoder's own floor: the same file read and inflated by ISA-L into touched memory.
void isalBaseline(benchmark::State& state, const Format& format, int n, Values kind)
{
    std::string path = fileFor(format, n, kind);
    if (path.empty()) return state.SkipWithError("format not writable");
    const size_t size = std::filesystem::file_size(path);
    std::vector<unsigned char> bytes(size), inflated(size_t(n) * 256);
    std::vector<unsigned char> head = fileBytes(path);
    // gzip: a 10-byte header as our writer makes it; prt: header, channel table, 2-byte zlib header.
    size_t start = 10;
    if (format.zlibBody) {
        int32_t channels;
        std::memcpy(&channels, head.data() + 60, 4);
        start = 56 + 12 + size_t(channels) * 44 + 2;
    }
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f || std::fread(bytes.data(), 1, size, f) != size) return state.SkipWithError("cannot read");
        std::fclose(f);
        if (isalInflateAll(bytes.data() + start, size - start, inflated) == 0) return state.SkipWithError("inflate");
    }
}
#endif

void readFile(benchmark::State& state, const Format& format, int n, Values kind)
{
    std::string path = fileFor(format, n, kind);
    if (path.empty()) return state.SkipWithError("format not writable");
    for (auto _ : state) {
        Partio::ParticlesDataMutable* p = Partio::read(path.c_str());
        if (!p || p->numParticles() != n) return state.SkipWithError("read failed");
        p->release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}

void readHeaders(benchmark::State& state, const Format& format, int n, Values kind)
{
    std::string path = fileFor(format, n, kind);
    if (path.empty()) return state.SkipWithError("format not writable");
    for (auto _ : state) {
        Partio::ParticlesInfo* p = Partio::readHeaders(path.c_str());
        if (!p || p->numParticles() != n) return state.SkipWithError("readHeaders failed");
        p->release();
    }
}

// The baseline: the same file's bytes into memory, plus inflating them where the file is compressed.
// Its buffers are allocated and touched once, outside the timing, so it pays no page faults: the
// reader is held to the bare cost of the bytes.
void baseline(benchmark::State& state, const Format& format, int n, Values kind)
{
    std::string path = fileFor(format, n, kind);
    if (path.empty()) return state.SkipWithError("format not writable");
    const size_t size = std::filesystem::file_size(path);
    // Room for the inflated stream: the particle bytes of the widest record any format here writes.
    std::vector<unsigned char> bytes(size), inflated(format.gzip || format.zlibBody ? size_t(n) * 256 : 0);
    size_t body = 0;
    if (format.zlibBody) {
        std::vector<unsigned char> header = fileBytes(path);
        int32_t channels;
        std::memcpy(&channels, header.data() + 60, 4);
        body = 56 + 12 + size_t(channels) * 44;
    }
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f || std::fread(bytes.data(), 1, size, f) != size) return state.SkipWithError("cannot read");
        std::fclose(f);
        benchmark::DoNotOptimize(bytes.data());
        if (format.gzip) inflateAll(bytes.data(), size, 15 + 16, inflated);
        if (format.zlibBody) inflateAll(bytes.data() + body, size - body, 15, inflated);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// Peak resident size in MiB of a fresh process (this program, run to read `path` once and print
// its own peak): a forked copy would count this process's buffers as well. Negative on failure.
double childPeakMiB(const std::string& path)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::FILE* child = popen(("'" + self + "' --read-once '" + path + "'").c_str(), "r");
    if (!child) return -1.0;
    long kib = -1;
    if (std::fscanf(child, "%ld", &kib) != 1) kib = -1;
    if (pclose(child) != 0) return -1.0;
    return kib < 0 ? -1.0 : double(kib) / 1024.0;
}

void peakMemory(benchmark::State& state, const Format& compressed, int n, Values kind)
{
    const Format plain{compressed.extension, false, false};
    const std::string packed = fileFor(compressed, n, kind), unpacked = fileFor(plain, n, kind);
    double packedMiB = 0, plainMiB = 0;
    for (auto _ : state) {
        packedMiB = childPeakMiB(packed);
        plainMiB = childPeakMiB(unpacked);
        if (packedMiB < 0 || plainMiB < 0) return state.SkipWithError("read failed");
    }
    state.counters["gz_MiB"] = packedMiB;
    state.counters["plain_MiB"] = plainMiB;
    state.counters["ratio"] = packedMiB / plainMiB;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--read-once") == 0) {
        Partio::ParticlesDataMutable* p = Partio::read(argv[2]);
        if (!p) return 1;
        std::printf("%ld\n", peakResidentKiB());
        p->release();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    for (Values kind : {Values::Random, Values::Simulation})
        for (int n : {1000000, 5000000})
            for (const Format& f : formats) {
                std::string label = std::string(kind == Values::Simulation ? "simulation/" : "random/") + f.extension +
                                    (f.gzip ? ".gz" : "") + "/" + std::to_string(n / 1000000) + "M";
                benchmark::RegisterBenchmark(("Baseline/" + label).c_str(), baseline, f, n, kind)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
                benchmark::RegisterBenchmark(("Read/" + label).c_str(), readFile, f, n, kind)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
                benchmark::RegisterBenchmark(("ReadHeaders/" + label).c_str(), readHeaders, f, n, kind)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
#ifdef BENCH_HAVE_ISAL
                if (f.gzip || f.zlibBody)
                    benchmark::RegisterBenchmark(("IsalBaseline/" + label).c_str(), isalBaseline, f, n, kind)
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime();
#endif
                if (f.gzip)
                    benchmark::RegisterBenchmark(("PeakMemory/" + label).c_str(), peakMemory, f, n, kind)
                        ->Iterations(1)
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime();
            }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
