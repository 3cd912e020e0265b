// The procedural's driver: the three DynamicLoad entry points and the steps of
// Subdivide (preparation of the partition files, then the render passes).
#pragma once

#include <string>
#include <vector>

class mtf_param;

// The only symbols the loadable library exports; everything else is hidden.
#if defined(_WIN32)
#define MOTEFALL_EXPORT __declspec(dllexport)
#else
#define MOTEFALL_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
MOTEFALL_EXPORT void* ConvertParameters(char* paramstr);
MOTEFALL_EXPORT void Subdivide(void* blinddata, float detailsize);
MOTEFALL_EXPORT void Free(void* blinddata);
}

// True when the file-status query on `path` succeeds (any kind of file).
bool FileExists(const std::string& path);

// Replaces the first occurrence of `from` in `text` with `to`; false, and
// `text` unchanged, when `from` does not occur.
bool replace(std::string& text, const std::string& from, const std::string& to);

// What the preparation hands to the render passes.
struct mtf_partitions
{
    bool replicates = false;         // one file, read `replicate` times
    int slots = 1;                   // partitions of the merged table in replicates mode
    // The files in partition order: one per partition, or a single one when
    // the name has no "$PART" and every partition reads the same file.
    std::vector<std::string> names;
    std::vector<int> sizes;          // header particle count of each file in `names`
    float times[2] = {0.0f, 0.0f};   // the two motion sample times
    // What the call is doing, for the report of a failed allocation.
    std::string step;

    // File and header count of partition (or pass) `k`.
    const std::string& Name(int k) const { return names[names.size() == 1 ? 0 : size_t(k)]; }
    int Size(int k) const { return sizes[sizes.size() == 1 ? 0 : size_t(k)]; }
    // Particle count of every partition of the merged table, in order.
    std::vector<int> MergedSizes() const;
    // The sum of MergedSizes(), computed without building it.
    long long MergedTotal() const;
};

// `replicate` 1 becomes 0 and `partitions` below 2 becomes 1, in place.
void NormaliseParameters(mtf_param& param);

// Motion sample times from the shutter and its offset, in single precision:
// t[i] = i * (close - open) + open - offset.
void MotionTimes(float open, float close, float offset, float times[2]);

// The shutter times from the renderer's options. A failed query counts as a
// shutter of 0 to 0 (no motion) and an offset of 0.
void ShutterMotionTimes(float times[2]);

// Name of partition `index` (0-based): the first "$PART" becomes index + 1.
std::string PartitionFileName(const std::string& pattern, int index);

// Normalises the block and prepares names, sizes and times. False when the
// call is to end: a missing file or a merged table beyond a 32-bit count
// (both reported), or an unreadable header.
bool PreparePartitions(mtf_param& param, mtf_partitions& parts);

// Reads every pass into one attribute map, modifies it and emits it.
void RenderPasses(mtf_param& param, mtf_partitions& parts);
