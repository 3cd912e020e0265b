// Parsing the expanded example scene (two motion samples of a points
// primitive), as ASCII RIB and as binary RIB, measured in the same run. The
// binary is our writer's encoding of the ASCII scene; the reference encoding
// of the same scene by another writer is parsed too.
#include "ratio_report.h"
#include "rib_encoder.h"
#include "rib_parser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// Runs one parse loop over three encodings of a scene and prints how the binary ones compare with
// ASCII. Each text is loaded or built once, on first use, while the argument of parse is
// evaluated, so file reading and encoding stay out of the timed loop. One of the binaries is
// encoded from the requests parsed out of the ASCII text, which ties those two together.
const std::string dataDir = std::string(MOTEFALL_TEST_DATA_DIR) + "/rib-binary/";

std::string fileText(const std::string& path)
{
    std::string text, error;
    if (!RibReadFile(path, text, error))
        std::fprintf(stderr, "%s\n", error.c_str());
    return text;
}

const std::string& asciiScene()
{
    static const std::string text = fileText(dataDir + "example_scene.rib");
    return text;
}

const std::string& binaryScene()
{
    static const std::string text = [] {
        RibEncoder encoder;
        std::string out;
        for (const RibRequest& request : RibParseText(asciiScene(), "example_scene.rib"))
            encoder.appendRequest(out, request);
        return out;
    }();
    return text;
}

const std::string& referenceBinaryScene()
{
    static const std::string text = fileText(dataDir + "example_scene.bin.rib");
    return text;
}

void parse(benchmark::State& state, const std::string& text)
{
    size_t values = 0;
    for (auto _ : state) {
        // A fresh parser per iteration starts at the beginning of the text again.
        RibParser parser(text, "scene.rib");
        RibRequest request;
        // Reset per pass, so the counter shows the values of one parse and not a sum over
        // iterations.
        values = 0;
        while (parser.next(request))
            for (const RibParameter& param : request.params)
                values += param.value.size();
        benchmark::DoNotOptimize(values);
    }
    // Comparing this counter between the benchmarks shows whether the encodings yield the same
    // number of values. Bytes per second uses each encoding's own size, so compare the times
    // instead.
    state.counters["values"] = double(values);
    state.counters["MB"] = double(text.size()) / 1e6;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_ParseAscii(benchmark::State& state)
{
    parse(state, asciiScene());
}

void BM_ParseBinary(benchmark::State& state)
{
    parse(state, binaryScene());
}

void BM_ParseReferenceBinary(benchmark::State& state)
{
    parse(state, referenceBinaryScene());
}

BENCHMARK(BM_ParseAscii)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseBinary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseReferenceBinary)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return runWithRatios(argc, argv, [](BenchmarkSeconds& seconds) {
        // All three must have run, or no ratio is printed. With 900 us for ASCII and 300 us for
        // binary the first ratio is 3.0.
        double ascii = seconds["BM_ParseAscii"], binary = seconds["BM_ParseBinary"];
        double reference = seconds["BM_ParseReferenceBinary"];
        if (ascii > 0 && binary > 0 && reference > 0)
            std::printf("binary parses %.1fx as fast as ASCII (the reference encoding %.1fx)\n", ascii / binary,
                        ascii / reference);
    });
}
