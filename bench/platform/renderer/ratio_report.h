// main() of a benchmark program whose report ends with ratios of the times
// of its benchmarks, all measured in the same run.
#ifndef RATIO_REPORT_H
#define RATIO_REPORT_H

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// Seconds per iteration, by benchmark name (0 for one that did not run).
using BenchmarkSeconds = std::map<std::string, double>;
// Receives the CPU times (of every thread for benchmarks that measure the
// process's CPU time) and the wall-clock times.
using RatioPrinter = std::function<void(BenchmarkSeconds& cpu, BenchmarkSeconds& wall)>;

inline int runWithRatios(int argc, char** argv, RatioPrinter printRatios)
{
    class Reporter : public benchmark::ConsoleReporter {
    public:
        explicit Reporter(RatioPrinter print) : print_(std::move(print)) {}
        void ReportRuns(const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns(runs);
            for (const Run& run : runs) {
                if (run.run_type == Run::RT_Iteration) {
                    // By function and arguments, without the timing suffixes.
                    std::string name = run.run_name.function_name;
                    if (!run.run_name.args.empty())
                        name += "/" + run.run_name.args;
                    cpu_[name] = run.GetAdjustedCPUTime();
                    wall_[name] = run.GetAdjustedRealTime();
                }
            }
        }
        void Finalize() override
        {
            ConsoleReporter::Finalize();
            print_(cpu_, wall_);
        }

    private:
        RatioPrinter print_;
        BenchmarkSeconds cpu_, wall_;
    };

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Reporter reporter(std::move(printRatios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

#endif
