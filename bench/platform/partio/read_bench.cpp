// Reading particle caches against the cost of their bytes: a plain file against reading it into
// memory, a gzip file (and PRT's zlib body) against inflating the same stream; readHeaders alone.
// Files of 1M and 5M particles (position, velocity, id, radiusPP, rgbPP) are written on first use
// under the build tree.
#include <Partio.h>
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "random_cloud.h"

namespace {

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

Partio::ParticlesDataMutable* makeParticles(int n)
{
    using namespace Partio;
    ParticlesDataMutable* p = create();
    ParticleAttribute position = p->addAttribute("position", VECTOR, 3);
    ParticleAttribute velocity = p->addAttribute("velocity", VECTOR, 3);
    ParticleAttribute id = p->addAttribute("id", INT, 1);
    ParticleAttribute radius = p->addAttribute("radiusPP", FLOAT, 1);
    ParticleAttribute rgb = p->addAttribute("rgbPP", VECTOR, 3);
    p->addParticles(n);
    fillRandomCloud(size_t(n), p->dataWrite<float>(position, 0), p->dataWrite<float>(velocity, 0),
                    p->dataWrite<float>(rgb, 0), p->dataWrite<float>(radius, 0), p->dataWrite<int32_t>(id, 0));
    return p;
}

// The cache file for a format and size, written once per run (or kept from an earlier run).
std::string fileFor(const Format& format, int n)
{
    static std::map<std::string, std::string> written;
    std::string name = dataDir() + "/particles_" + std::to_string(n) + "." + format.extension + (format.gzip ? ".gz" : "");
    if (written.count(name)) return written[name];
    if (!std::filesystem::exists(name)) {
        Partio::ParticlesDataMutable* p = makeParticles(n);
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

void readFile(benchmark::State& state, const Format& format, int n)
{
    std::string path = fileFor(format, n);
    if (path.empty()) return state.SkipWithError("format not writable");
    for (auto _ : state) {
        Partio::ParticlesDataMutable* p = Partio::read(path.c_str());
        if (!p || p->numParticles() != n) return state.SkipWithError("read failed");
        p->release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}

void readHeaders(benchmark::State& state, const Format& format, int n)
{
    std::string path = fileFor(format, n);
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
void baseline(benchmark::State& state, const Format& format, int n)
{
    std::string path = fileFor(format, n);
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

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (int n : {1000000, 5000000})
        for (const Format& f : formats) {
            std::string label = std::string(f.extension) + (f.gzip ? ".gz" : "") + "/" + std::to_string(n / 1000000) + "M";
            benchmark::RegisterBenchmark(("Baseline/" + label).c_str(), baseline, f, n)->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark(("Read/" + label).c_str(), readFile, f, n)->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark(("ReadHeaders/" + label).c_str(), readHeaders, f, n)->Unit(benchmark::kMillisecond)->UseRealTime();
        }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
