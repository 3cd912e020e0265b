// Reading a 5M-particle Houdini .bgeo.sc (binary JSON in scf1/blosc chunks) against reading the same
// particles from a classic .bgeo, and against blosc decompressing the same chunks alone; plus the
// peak memory of each read in a process of its own. Files are written on first use under the build
// tree by the test writer (the library writes no JSON geometry).
#include <Partio.h>
#include <benchmark/benchmark.h>
#include <blosc.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "houdini_writer.h"
#include "peak_memory.h"
#include "random_cloud.h"

namespace {

// Sets the content of the cached files as well as the check in both read benchmarks. Files kept
// from an earlier run are not rewritten, so delete them after changing this value, or the count
// test reports a failed read.
const int particles = 5000000;

std::string dataDir()
{
    std::string dir = std::string(MOTEFALL_BINARY_DIR) + "/bench-data/houdini";
    std::filesystem::create_directories(dir);
    return dir;
}

// position, v, id, pscale, Cd from a fixed generator.
struct Cloud {
    // Flat arrays in particle order: x, y, z of particle 0, then of particle 1. Both files are
    // filled straight from them, so the layout here is also the layout handed to the writers.
    std::vector<float> position, velocity, scale, colour;
    std::vector<int32_t> id;
};

// The arrays must have their full size before the fill, which writes through bare pointers and
// knows only the particle count.
Cloud makeCloud()
{
    Cloud c;
    c.position.resize(size_t(particles) * 3);
    c.velocity.resize(size_t(particles) * 3);
    c.colour.resize(size_t(particles) * 3);
    c.scale.resize(size_t(particles));
    c.id.resize(size_t(particles));
    fillRandomCloud(size_t(particles), c.position.data(), c.velocity.data(), c.colour.data(), c.scale.data(), c.id.data());
    return c;
}

// Writes one attribute as a pair of arrays, a header and a body holding all values in a single
// run. The element code also decides how the untyped pointer is read: 0x13 as int32, anything else
// as float, so it has to agree with both the storage name and the array passed in.
void writeAttribute(houdini_test::JsonWriter& w, const char* name, const char* info, const char* storage, int size,
                    unsigned char element, const void* values)
{
    w.beginArray().beginArray().key("scope").string("public").key("type").string("numeric").key("name").string(name);
    w.key("options").beginMap();
    if (*info) w.key("type").beginMap().key("type").string("string").key("value").string(info).endMap();
    w.endMap().endArray();
    w.beginArray().key("size").integer(size).key("storage").string(storage).key("values").beginArray();
    w.key("size").integer(size).key("storage").string(storage).key("pagesize").integer(1024).key("rawpagedata");
    const size_t count = size_t(particles) * size_t(size);
    if (element == 0x13)
        w.uniform(element, static_cast<const int32_t*>(values), count);
    else
        w.uniform(element, static_cast<const float*>(values), count);
    // Closes the values array, the body and then the pair opened at the top; the header was closed
    // before the body began.
    w.endArray().endArray().endArray();
}

// The two files, written once (or kept from an earlier run).
struct Files {
    std::string sc, classic;
};

const Files& files()
{
    // The static initialiser runs once, on the first call; later calls, including those inside
    // timed loops, only return the stored paths.
    static Files f = [] {
        Files out{dataDir() + "/cloud_5M.bgeo.sc", dataDir() + "/cloud_5M.bgeo"};
        // Both files must be present to be kept. If either is missing both are written again, from
        // the same cloud.
        if (std::filesystem::exists(out.sc) && std::filesystem::exists(out.classic)) return out;
        const Cloud c = makeCloud();
        houdini_test::JsonWriter w(houdini_test::Encoding::Binary);
        w.beginArray().key("fileversion").string("18.5.506").key("hasindex").boolean(false);
        w.key("pointcount").integer(particles).key("vertexcount").integer(0).key("primitivecount").integer(0);
        w.key("info").beginMap().endMap().key("attributes").beginArray().key("pointattributes").beginArray();
        // These five attributes must match the classic file's below in size and type, so that both
        // reads deliver the same data per particle.
        writeAttribute(w, "P", "point", "fpreal32", 3, 0x19, c.position.data());
        writeAttribute(w, "v", "vector", "fpreal32", 3, 0x19, c.velocity.data());
        writeAttribute(w, "id", "", "int32", 1, 0x13, c.id.data());
        writeAttribute(w, "pscale", "", "fpreal32", 1, 0x19, c.scale.data());
        writeAttribute(w, "Cd", "color", "fpreal32", 3, 0x19, c.colour.data());
        w.endArray().endArray().key("primitives").beginArray().endArray().endArray();
        // The 1 MiB chunk size is tied to the output buffer in bloscOnly; larger chunks here need
        // a larger buffer there.
        const std::string framed = houdini_test::frameScf(w.bytes(), size_t(1) << 20);
        std::FILE* file = std::fopen(out.sc.c_str(), "wb");
        if (file) {
            std::fwrite(framed.data(), 1, framed.size(), file);
            std::fclose(file);
        }

        Partio::ParticlesDataMutable* p = Partio::create();
        Partio::ParticleAttribute attributes[] = {
            p->addAttribute("position", Partio::VECTOR, 3), p->addAttribute("v", Partio::VECTOR, 3),
            p->addAttribute("id", Partio::INT, 1), p->addAttribute("pscale", Partio::FLOAT, 1),
            p->addAttribute("Cd", Partio::VECTOR, 3)};
        p->addParticles(particles);
        // Same order as the attributes array, since the loop pairs them by index. One factor of 4
        // serves both types, as int and float values each take four bytes.
        const void* sources[] = {c.position.data(), c.velocity.data(), c.id.data(), c.scale.data(), c.colour.data()};
        for (int a = 0; a < 5; ++a)
            std::memcpy(p->dataWrite<char>(attributes[a], 0), sources[a], size_t(particles) * size_t(attributes[a].count) * 4);
        Partio::write(out.classic.c_str(), *p);
        p->release();
        return out;
    }();
    return f;
}

void readFile(benchmark::State& state, bool container)
{
    const std::string& path = container ? files().sc : files().classic;
    for (auto _ : state) {
        Partio::ParticlesDataMutable* p = Partio::read(path.c_str());
        if (!p || p->numParticles() != particles) return state.SkipWithError("read failed");
        p->release();
    }
    // Counts bytes on disk, so the container's rate is per compressed byte; compare the two
    // formats by time rather than by rate.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}

void readHeaders(benchmark::State& state)
{
    for (auto _ : state) {
        Partio::ParticlesInfo* p = Partio::readHeaders(files().sc.c_str());
        if (!p || p->numParticles() != particles) return state.SkipWithError("readHeaders failed");
        p->release();
    }
}

uint64_t bigEndian64(const unsigned char* p)
{
    // Shifts in the most significant byte first: final bytes 0x01, 0x2c after six zeros give 1 *
    // 256 + 44 = 300.
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
}

// The baseline: blosc decompressing every chunk of the container, each read from the file into a
// chunk-sized buffer and decompressed into another (both touched once outside the timing), with
// no parsing at all: the least a streaming read of the file can cost.
void bloscOnly(benchmark::State& state)
{
    const std::string& path = files().sc;
    const size_t size = std::filesystem::file_size(path);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return state.SkipWithError("cannot open");
    unsigned char tail[12];
    // One element with the value 12, not twelve elements: the first chunk begins at byte 12, and
    // the index supplies only the later starts.
    std::vector<size_t> starts(1, 12);
    std::vector<unsigned char> index;
    // The last 12 bytes begin with the index length, which locates the index just before them. Any
    // failed seek or read leaves the index empty, which is tested below.
    if (std::fseek(f, long(size - 12), SEEK_SET) == 0 && std::fread(tail, 1, 12, f) == 12) {
        const size_t indexLength = size_t(bigEndian64(tail));
        index.resize(indexLength);
        if (std::fseek(f, long(size - 12 - indexLength), SEEK_SET) != 0 || std::fread(index.data(), 1, indexLength, f) != indexLength)
            index.clear();
        // Offsets count from byte 12, and the last two 8-byte words are not taken as starts. A
        // 40-byte index yields entries at 0, 8 and 16, since 24 + 16 is not below 40.
        for (size_t i = 0; i + 16 < index.size(); i += 8) starts.push_back(12 + size_t(bigEndian64(&index[i])));
        // The start of the index ends the last chunk, so each chunk's length is the difference of
        // two neighbouring entries.
        starts.push_back(size - 12 - indexLength);
    }
    if (index.empty()) {
        std::fclose(f);
        return state.SkipWithError("cannot read the index");
    }
    // The packed buffer is twice the chunk size because blosc output can slightly exceed its input
    // when the data does not compress.
    std::vector<unsigned char> packed(size_t(2) << 20, 0), chunk(size_t(1) << 20, 0);
    for (auto _ : state) {
        // Chunks lie back to back, so one seek per iteration is enough and the reads then run in
        // sequence.
        if (std::fseek(f, 12, SEEK_SET) != 0) return state.SkipWithError("cannot seek");
        for (size_t i = 0; i + 1 < starts.size(); ++i) {
            const size_t bytes = starts[i + 1] - starts[i];
            if (bytes > packed.size() || std::fread(packed.data(), 1, bytes, f) != bytes)
                return state.SkipWithError("cannot read a chunk");
            if (blosc_decompress_ctx(packed.data(), chunk.data(), chunk.size(), 1) <= 0)
                return state.SkipWithError("blosc failed");
        }
        benchmark::DoNotOptimize(chunk.data());
    }
    std::fclose(f);
    // The whole file size, as in readFile, so the two rates for the container compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// Peak resident memory (VmHWM) of a fresh process that reads `path` once ("" reads nothing), in
// MiB; the process reports it itself, since a forked child would count its parent's pages.
double peakOfRead(const std::string& path)
{
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return -1;
    // readlink adds no terminator, hence the byte held back in the call above.
    self[length] = 0;
    // The quotes keep a path with spaces whole and let an empty path still arrive as the third
    // argument main expects.
    const std::string command = "'" + std::string(self) + "' --peak-read '" + path + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    double kib = -1;
    if (std::fscanf(pipe, "%lf", &kib) != 1) kib = -1;
    // A child whose read failed exits with 1, so a nonzero status gives -1 even if a number was
    // printed.
    return pclose(pipe) == 0 && kib > 0 ? kib / 1024.0 : -1;
}

void peakMemory(benchmark::State& state)
{
    double idle = 0, sc = 0, classic = 0;
    for (auto _ : state) {
        idle = peakOfRead("");
        sc = peakOfRead(files().sc);
        classic = peakOfRead(files().classic);
    }
    state.counters["idle_MiB"] = idle;
    state.counters["sc_MiB"] = sc;
    state.counters["bgeo_MiB"] = classic;
    // Raw size for scale: 3 + 3 + 1 + 1 + 3 = 11 four-byte values per particle, 220,000,000 bytes
    // or about 209.8 MiB.
    state.counters["particle_MiB"] = double(particles) * 11 * 4 / (1 << 20);
}

} // namespace

int main(int argc, char** argv)
{
    // Child mode for peakOfRead. It returns before the benchmark setup and before files(), so
    // neither adds to the peak; an empty path measures the idle process.
    if (argc == 3 && std::strcmp(argv[1], "--peak-read") == 0) {
        Partio::ParticlesDataMutable* p = *argv[2] ? Partio::read(argv[2]) : nullptr;
        if (*argv[2] && !p) return 1;
        std::printf("%ld\n", peakResidentKiB());
        if (p) p->release();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    // Writes any missing files now, so that the first benchmark to run does not include generating
    // them in its time.
    files();
    benchmark::RegisterBenchmark("BloscOnly/bgeo.sc/5M", bloscOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("Read/bgeo.sc/5M", readFile, true)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("Read/bgeo/5M", readFile, false)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("ReadHeaders/bgeo.sc/5M", readHeaders)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("PeakMemory/5M", peakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
