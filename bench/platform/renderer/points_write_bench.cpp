// Writing one points primitive of 1M particles ("P", "Cs", "varying float
// width") through RiPointsV, as ASCII and as binary RIB, against an
// snprintf("%.9g") writer of the same values, a memcpy of as many bytes as the
// ASCII text and a memcpy of the floats themselves, measured in the same run.
// Every writer sends its output to /dev/null through stdio.
#include "ratio_report.h"
#include "ri.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Times several writers of the same particles and reports the floats per second and output size of
// each. The data set is built once, on first use, and the two memcpy benchmarks give a baseline
// for moving bytes through stdio in blocks. BM_RiPointsV leaves the size of its text in riBytes
// for BM_Memcpy, so the order of registration matters. At the end main divides the times that
// runWithRatios collected.
constexpr int particles = 1000000;
// Position, colour and width make 7 floats, so one iteration handles 7,000,000 floats, or 28 MB of
// raw data.
constexpr size_t floatsPerParticle = 3 + 3 + 1;

struct Particles {
    std::vector<float> p, cs, width;
    Particles() : p(3 * particles), cs(3 * particles), width(particles)
    {
        std::mt19937 random(1);
        std::uniform_real_distribution<float> position(-100.0f, 100.0f), unit(0.0f, 1.0f);
        for (float& v : p)
            v = position(random);
        for (float& v : cs)
            v = unit(random);
        for (float& v : width)
            v = 0.01f + 0.1f * unit(random);
    }
};

const Particles& data()
{
    static const Particles particlesData;
    return particlesData;
}

// bytes is the output of one iteration. floats/s can be compared between text and binary because
// it counts values; bytes per second cannot, as the same values take different sizes.
void setRates(benchmark::State& state, size_t bytes)
{
    state.counters["floats/s"] = benchmark::Counter(double(state.iterations()) * particles * floatsPerParticle,
                                                    benchmark::Counter::kIsRate);
    state.counters["MB"] = double(bytes) / 1e6;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// Size of the ASCII RIB, 0 until BM_RiPointsV has measured it.
size_t riBytes = 0;

// Called outside RiBegin and RiEnd, and expected to hold for the RiBegin calls that follow, so a
// caller that selects binary must select ascii again.
void selectFormat(const char* format)
{
    RtString value[] = {const_cast<RtString>(format)};
    RiOption(const_cast<RtToken>("rib"), "format", value, RI_NULL);
}

void writePoints(const char* path)
{
    const Particles& d = data();
    char widthToken[] = "varying float width";
    // tokens and parms pair up by index, and the 3 passed to RiPointsV is their common length. The
    // width token carries its type inline, so no separate declaration is made.
    RtToken tokens[] = {RI_P, RI_CS, widthToken};
    RtPointer parms[] = {const_cast<float*>(d.p.data()), const_cast<float*>(d.cs.data()),
                         const_cast<float*>(d.width.data())};
    RiBegin(const_cast<RtToken>(path));
    RiPointsV(particles, 3, tokens, parms);
    RiEnd();
}

// Also deletes the file, so it can be asked once per write. A file that cannot be opened counts as
// 0 bytes.
size_t sizeOfFile(const std::string& path)
{
    size_t size = 0;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        size = size_t(std::ftell(f));
        std::fclose(f);
    }
    std::remove(path.c_str());
    return size;
}

void BM_RiPointsV(benchmark::State& state)
{
    for (auto _ : state)
        writePoints("/dev/null");
    // The library may call this function several times while it settles the iteration count; the
    // check keeps the extra write to one.
    if (!riBytes) {
        // Measure the text size once, outside the timed loop.
        std::string path = std::string(MOTEFALL_BINARY_DIR) + "/ri_points_bench.rib";
        writePoints(path.c_str());
        riBytes = sizeOfFile(path);
    }
    setRates(state, riBytes);
}

void BM_RiPointsVBinary(benchmark::State& state)
{
    selectFormat("binary");
    for (auto _ : state)
        writePoints("/dev/null");
    std::string path = std::string(MOTEFALL_BINARY_DIR) + "/ri_points_bench_binary.rib";
    writePoints(path.c_str());
    // Comes after the file is written, which must be in binary for its size to be right, and
    // leaves ASCII selected for later benchmarks.
    selectFormat("ascii");
    setRates(state, sizeOfFile(path));
}

// A conventional writer: one snprintf per value into a buffer, written in blocks.
size_t writeWithSnprintf(std::FILE* out)
{
    const Particles& d = data();
    std::vector<char> buffer(1 << 16);
    size_t used = 0, total = 0;
    auto flush = [&] {
        std::fwrite(buffer.data(), 1, used, out);
        total += used;
        used = 0;
    };
    auto text = [&](const char* s) {
        size_t n = std::strlen(s);
        if (used + n > buffer.size())
            flush();
        std::memcpy(buffer.data() + used, s, n);
        used += n;
    };
    auto array = [&](const char* token, const std::vector<float>& values) {
        text(" \"");
        text(token);
        text("\" [");
        for (size_t i = 0; i < values.size(); ++i) {
            // 32 bytes are ample: a space, a sign, 9 digits, a point, a 4-character exponent and
            // the final null make 17. With nothing truncated, snprintf returns the number of
            // characters stored, and the next write overwrites the null.
            if (used + 32 > buffer.size())
                flush();
            used += size_t(std::snprintf(buffer.data() + used, 32, i ? " %.9g" : "%.9g", double(values[i])));
        }
        text("]");
    };
    text("Points");
    array("P", d.p);
    array("Cs", d.cs);
    array("varying float width", d.width);
    text("\n");
    // total grows in flush, so the last partial block must go out before it is returned.
    flush();
    return total;
}

void BM_Snprintf(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state) {
        std::FILE* out = std::fopen("/dev/null", "wb");
        bytes = writeWithSnprintf(out);
        std::fclose(out);
    }
    setRates(state, bytes);
}

void BM_Memcpy(benchmark::State& state)
{
    // As many bytes as the RIB text of the primitive, copied in the same blocks.
    size_t bytes = riBytes ? riBytes : 60000000;
    std::vector<char> source(bytes, 'x'), block(1 << 16);
    for (auto _ : state) {
        std::FILE* out = std::fopen("/dev/null", "wb");
        for (size_t at = 0; at < bytes; at += block.size()) {
            // The last block may be shorter: 60,000,000 bytes make 915 full blocks of 65,536 and
            // one of 34,560.
            size_t n = std::min(block.size(), bytes - at);
            std::memcpy(block.data(), source.data() + at, n);
            std::fwrite(block.data(), 1, n, out);
        }
        std::fclose(out);
        benchmark::DoNotOptimize(block.data());
    }
    setRates(state, bytes);
}

void BM_MemcpyFloats(benchmark::State& state)
{
    // The primitive's floats themselves, copied in the same blocks.
    const Particles& d = data();
    std::vector<char> block(1 << 16);
    size_t bytes = 0;
    for (auto _ : state) {
        std::FILE* out = std::fopen("/dev/null", "wb");
        // Restarted in each iteration, so the result is one iteration's 28,000,000 bytes and not a
        // running sum.
        bytes = 0;
        for (const std::vector<float>* values : {&d.p, &d.cs, &d.width}) {
            const char* source = reinterpret_cast<const char*>(values->data());
            size_t size = values->size() * sizeof(float);
            for (size_t at = 0; at < size; at += block.size()) {
                size_t n = std::min(block.size(), size - at);
                std::memcpy(block.data(), source + at, n);
                std::fwrite(block.data(), 1, n, out);
            }
            bytes += size;
        }
        std::fclose(out);
        benchmark::DoNotOptimize(block.data());
    }
    setRates(state, bytes);
}

BENCHMARK(BM_RiPointsV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RiPointsVBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFloats)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Snprintf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

} // namespace

// The report ends with the ratios of the writers' times.
int main(int argc, char** argv)
{
    return runWithRatios(argc, argv, [](BenchmarkSeconds& seconds) {
        // A benchmark that did not run yields 0, and the checks below then skip its line, which
        // also avoids dividing by zero. With 0.5 s for RiPointsV and 1.5 s for snprintf the first
        // ratio is 3.00.
        double ri = seconds["BM_RiPointsV"], snprintf = seconds["BM_Snprintf"], memcpy = seconds["BM_Memcpy"];
        double binary = seconds["BM_RiPointsVBinary"], floats = seconds["BM_MemcpyFloats"];
        if (ri > 0 && snprintf > 0 && memcpy > 0)
            std::printf("RiPointsV is %.2fx as fast as snprintf(\"%%.9g\"), and takes %.1fx the time of memcpy\n",
                        snprintf / ri, ri / memcpy);
        if (binary > 0 && ri > 0 && floats > 0)
            std::printf("RiPointsV in binary is %.1fx as fast as in ASCII, and takes %.2fx the time of a memcpy "
                        "of its floats\n",
                        ri / binary, binary / floats);
    });
}
