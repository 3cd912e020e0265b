// main() of a benchmark program whose report ends with ratios of the times
// of its benchmarks, all measured in the same run.
#ifndef RATIO_REPORT_H
#define RATIO_REPORT_H

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// CPU seconds per iteration, by benchmark name (0 for one that did not run).
using BenchmarkSeconds = std::map<std::string, double>;

inline int runWithRatios(int argc, char** argv, std::function<void(BenchmarkSeconds&)> printRatios)
{
    class Reporter : public benchmark::ConsoleReporter {
    public:
        explicit Reporter(std::function<void(BenchmarkSeconds&)> print) : print_(std::move(print)) {}
        void ReportRuns(const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns(runs);
            for (const Run& run : runs)
                if (run.run_type == Run::RT_Iteration)
                    seconds_[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
        void Finalize() override
        {
            ConsoleReporter::Finalize();
            print_(seconds_);
        }

    private:
        std::function<void(BenchmarkSeconds&)> print_;
        BenchmarkSeconds seconds_;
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
