// ribpreview on the example scene scaled to 1M particles, at 1280x720 with 8
// time samples, against ribexpand -o /dev/null of the same scene, in the same
// run: wall time and peak resident memory of each program. The preview's
// "x_ribexpand" counter is its time over ribexpand's (goal: at most 2).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int particles = 1000000;
const std::string dir = std::string(MOTEFALL_BINARY_DIR) + "/bench_preview";

struct Outcome {
    bool ok = false;
    double seconds = 0;
    double peakMB = 0;
};

// Runs a program in the scene's folder with its output discarded.
Outcome run(const std::vector<std::string>& argv)
{
    Outcome outcome;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return outcome;
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.peakMB = double(usage.ru_maxrss) / 1024.0;
    outcome.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return outcome;
}

// The example scene and its caches with a million particles, written once.
bool prepare()
{
    static const bool ready = [] {
        std::filesystem::create_directories(dir + "/caches");
        if (!run({MAKE_CACHES, dir + "/caches", std::to_string(particles)}).ok)
            return false;
        std::ifstream in(std::string(MOTEFALL_SOURCE_DIR) + "/examples/scene.rib");
        std::stringstream scene;
        scene << in.rdbuf();
        std::ofstream(dir + "/scene.rib") << scene.str();
        std::ofstream(dir + "/searchpath.rib") << "Option \"searchpath\" \"procedural\" [\"" << PROCEDURAL_DIR
                                               << "\"]\n";
        return true;
    }();
    return ready;
}

double expandSeconds = 0;

void measure(benchmark::State& state, const std::vector<std::string>& argv, double* meanSeconds)
{
    if (!prepare()) {
        state.SkipWithError("cannot write the scaled example caches");
        return;
    }
    double total = 0, peak = 0;
    for (auto _ : state) {
        Outcome outcome = run(argv);
        if (!outcome.ok) {
            state.SkipWithError((argv[0] + " failed").c_str());
            return;
        }
        state.SetIterationTime(outcome.seconds);
        total += outcome.seconds;
        peak = std::max(peak, outcome.peakMB);
    }
    state.counters["peak_MB"] = peak;
    double mean = total / double(state.iterations());
    if (meanSeconds)
        *meanSeconds = mean;
    else if (expandSeconds > 0)
        state.counters["x_ribexpand"] = mean / expandSeconds;
}

void BM_RibexpandToDevNull(benchmark::State& state)
{
    measure(state, {RIBEXPAND, "-o", "/dev/null", "searchpath.rib", "scene.rib"}, &expandSeconds);
}

void BM_Ribpreview1280x720x8(benchmark::State& state)
{
    measure(state,
            {RIBPREVIEW, "--size", "1280x720", "--time-samples", "8", "-o", "preview.png", "searchpath.rib",
             "scene.rib"},
            nullptr);
}

} // namespace

BENCHMARK(BM_RibexpandToDevNull)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ribpreview1280x720x8)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
