// The peak resident size of the running process, for the read benchmarks that measure a read in a
// process of its own.
#ifndef BENCH_PARTIO_PEAK_MEMORY_H
#define BENCH_PARTIO_PEAK_MEMORY_H

#include <cstdio>
#include <cstdlib>
#include <cstring>

// This process's peak resident size in KiB (VmHWM), or -1.
inline long peakResidentKiB()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
    std::fclose(status);
    return kib;
}

#endif
