// The procedural's entry points and Subdivide: the preparation of the
// partition files and the render passes over one attribute map.
#include "motefall.h"

#include "mtf_attrMap.h"
#include "mtf_renderer.h"
#include "param.h"

#include <Partio.h>

#include <boost/lexical_cast.hpp>

#include "motefall_system.h"

#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Trace hook: the driver labels its steps; the labels go nowhere.
void log(const char*) {}
void log(const char*, bool) {}
void log(const char*, int) {}
void log(const std::string&) {}

}  // namespace

bool FileExists(const std::string& path)
{
    bool directory = false;
    return motefall_system::fileStatus(path, directory);
}

bool replace(std::string& text, const std::string& from, const std::string& to)
{
    const std::string::size_type at = text.find(from);
    if (at == std::string::npos)
        return false;
    text.replace(at, from.size(), to);
    return true;
}

void NormaliseParameters(mtf_param& param)
{
    if (param.replicate == 1)
        param.replicate = 0;
    if (param.partitions < 2)
        param.partitions = 1;
}

void MotionTimes(float open, float close, float offset, float times[2])
{
    for (int i = 0; i < 2; ++i) {
        float t = static_cast<float>(i) * (close - open);
        t = t + open;
        times[i] = t - offset;
    }
}

void ShutterMotionTimes(float times[2])
{
    float shutter[2] = {0.0f, 0.0f};
    float offset = 0.0f;
    if (!RendererOption("Shutter", shutter, sizeof shutter)) {
        shutter[0] = 0.0f;
        shutter[1] = 0.0f;
    }
    if (!RendererOption("shutter:offset", &offset, sizeof offset))
        offset = 0.0f;
    MotionTimes(shutter[0], shutter[1], offset, times);
}

std::string PartitionFileName(const std::string& pattern, int index)
{
    std::string name = pattern;
    replace(name, "$PART", boost::lexical_cast<std::string>(index + 1));
    return name;
}

std::vector<int> mtf_partitions::MergedSizes() const
{
    std::vector<int> merged;
    merged.reserve(size_t(slots));
    for (int k = 0; k < slots; ++k)
        merged.push_back(Size(replicates ? 0 : k));
    return merged;
}

long long mtf_partitions::MergedTotal() const
{
    if (replicates || sizes.size() == 1)
        return static_cast<long long>(slots) * Size(0);
    long long total = 0;
    for (int k = 0; k < slots; ++k)
        total += Size(k);
    return total;
}

namespace {

// Particle count from the file's header, or -1 when it cannot be read.
int HeaderParticleCount(const std::string& name)
{
    Partio::ParticlesInfo* header = Partio::readHeaders(name.c_str());
    if (!header)
        return -1;
    const int count = header->numParticles();
    header->release();
    return count;
}

void PrintCountLine(const std::string& name, int count)
{
    std::cout << ("Motefall: " + name + " particles: " + std::to_string(count) + "\n")
              << std::flush;
}

void Report(const std::string& line)
{
    std::cerr << ("motefall: " + line + "\n") << std::flush;
}

}  // namespace

bool PreparePartitions(mtf_param& param, mtf_partitions& parts)
{
    NormaliseParameters(param);

    parts.replicates = param.partitions <= 1 && param.replicate > 1;
    log("Replicates", parts.replicates);

    ShutterMotionTimes(parts.times);
    log(param.as_string());

    parts.slots = 1;
    if (param.merge_partitions) {
        if (param.partitions > 1)
            parts.slots = param.partitions;
        else if (param.replicate != 0)
            parts.slots = param.replicate;
    }
    log("attrMap_Partitions", parts.slots);

    // Without "$PART" every partition names the same file: it is tested and
    // read once, however many partitions there are.
    const bool perPartition = param.file.find("$PART") != std::string::npos;
    const int files = perPartition ? param.partitions : 1;
    parts.step = "preparing the names of " + std::to_string(files) + " files";
    parts.names.clear();
    for (int i = 0; i < files; ++i) {
        // The renderer may hand back a local copy of the file; the copy is
        // what gets tested and read.
        const std::string name = RendererCacheFile(PartitionFileName(param.file, i));
        parts.names.push_back(name);
        if (!FileExists(name)) {
            Report("File does not exist: " + name);
            return false;
        }
    }

    parts.step = "reading the headers";
    parts.sizes.clear();
    const int headers = parts.replicates ? 1 : files;
    for (int i = 0; i < headers; ++i) {
        const int count = HeaderParticleCount(parts.names[i]);
        if (count < 0)
            return false;
        parts.sizes.push_back(count);
        if (perPartition || parts.replicates)
            PrintCountLine(parts.names[i], count);
    }

    // The merged table counts its particles in 32 bits, as RiPointsV does;
    // the check comes before anything is laid out for it.
    if (param.merge_partitions) {
        const long long total = parts.MergedTotal();
        if (total > std::numeric_limits<int>::max()) {
            Report("Too many particles for one points primitive: " + std::to_string(total));
            return false;
        }
    }
    // Each partition that reads the one shared file is counted on its own.
    if (!perPartition && !parts.replicates)
        for (int i = 0; i < param.partitions; ++i)
            PrintCountLine(parts.names[0], parts.sizes[0]);
    return true;
}

namespace {

// Why a pass ends the call before its data is loaded; empty when it may go on.
std::string RefusedData(const mtf_attrMap& map, Partio::ParticlesData* data, int size, bool first)
{
    // A header count of 0 ends the call as an empty file does, whatever the
    // data holds, so that no points primitive of zero particles is emitted.
    if (size == 0 || data->numParticles() == 0)
        return "File holds no particles, stopping";
    // The table is laid out from the header counts; data read back with
    // fewer particles (a file changed since, or a stale cached copy)
    // would be copied from beyond its end.
    if (data->numParticles() < size)
        return "File holds fewer particles than its header";
    if (first)
        return "";
    const std::string missing = map.MismatchedAttribute(data);
    if (!missing.empty())
        return "File lacks attribute " + missing + " as the first file holds it, stopping";
    return "";
}

}  // namespace

void RenderPasses(mtf_param& param, mtf_partitions& parts)
{
    mtf_attrMap map;
    log("passes:");

    const bool merge = param.merge_partitions;
    const int passes = parts.replicates ? param.replicate : param.partitions;
    for (int k = 0; k < passes; ++k) {
        log("pass:", k);
        log("read particles from partition_file");
        const int file = parts.replicates ? 0 : k;
        const std::string& name = parts.Name(file);
        const int size = parts.Size(file);
        parts.step = "reading " + name;
        Partio::ParticlesData* data = Partio::readCached(name.c_str(), false);
        log("done");
        if (!data)
            return;

        const std::string refused = RefusedData(map, data, size, k == 0);
        if (!refused.empty()) {
            data->release();
            Report(refused + ": " + name);
            return;
        }
        if (k == 0) {
            map.AddPartioAttrs(data);
            map.AddStandardAttributes(&param);
            // Points without positions are no primitive a renderer can draw.
            if (map._PositionIndex == -1) {
                data->release();
                Report("File has no positions, nothing is emitted: " + name);
                return;
            }
        }

        const int slot = merge ? k : 0;
        if (!merge || k == 0) {
            parts.step = "laying out " + std::to_string(merge ? parts.slots : 1) + " partitions";
            const std::vector<int> sizes = merge ? parts.MergedSizes() : std::vector<int>(1, size);
            const long long total = merge ? parts.MergedTotal() : size;
            parts.step = "reserving " + std::to_string(total) + " particles of " +
                         std::to_string(map.FloatsPerParticle()) + " floats each";
            map.Reserve(sizes);
        }
        parts.step = "loading " + name;
        const bool loaded = map.Load(data, slot);
        log("release");
        data->release();
        if (!loaded)
            return;

        // Non-finite values pass through as they are, but not unnoticed; a
        // file read by several passes is counted once.
        if (k == 0 || (!parts.replicates && parts.names.size() > 1)) {
            const int nonFinite = map.CountNonFinite(slot);
            if (nonFinite > 0)
                Report("File holds non-finite positions, widths or velocities in " +
                       std::to_string(nonFinite) + " particles: " + name);
        }

        map.ScaleRadius(param.radius_scale, slot);
        if (!merge) {
            parts.step = "jittering " + std::to_string(size) + " particles";
            map.Jitter(param.jitter, param.jitter_adaptive, param.max_jitter, k);
            parts.step = "emitting " + std::to_string(size) + " particles";
            map.Render(2, param.velocity_scale, parts.times);
        }
    }

    if (merge) {
        if (parts.replicates)
            map.Replicate();
        parts.step = "jittering " + std::to_string(map.NumParticles()) + " particles";
        map.Jitter(param.jitter, param.jitter_adaptive, param.max_jitter, 1);
        parts.step = "emitting " + std::to_string(map.NumParticles()) + " particles";
        map.Render(2, param.velocity_scale, parts.times);
    }
}

namespace {

// The entry points are called from C: no exception may leave them. Called
// inside a handler, this reports the exception being handled in one line;
// the stream writes allocate nothing, so the report cannot throw in turn.
void ReportFailure(const std::string& step) noexcept
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        std::cerr << "motefall: out of memory " << step << "\n";
    } catch (const std::exception& e) {
        std::cerr << "motefall: " << e.what() << " while " << step << "\n";
    } catch (...) {
        std::cerr << "motefall: unknown failure while " << step << "\n";
    }
    std::cerr.flush();
}

}  // namespace

extern "C" {

void* ConvertParameters(char* paramstr)
{
    mtf_param* param = nullptr;
    try {
        std::unique_ptr<mtf_param> block(new mtf_param);
        block->from_string(std::string(paramstr ? paramstr : ""));
        param = block.release();
    } catch (...) {
        // Without a block the renderer has nothing to subdivide; a null
        // block is what Subdivide and Free accept as such.
        ReportFailure("reading the parameter string");
    }
    return param;
}

void Subdivide(void* blinddata, float /*detailsize*/)
{
    mtf_param* param = static_cast<mtf_param*>(blinddata);
    if (!param)
        return;
    mtf_partitions parts;
    try {
        if (PreparePartitions(*param, parts))
            RenderPasses(*param, parts);
    } catch (...) {
        // The map and the file data of the call are released by now.
        ReportFailure(parts.step);
    }
}

void Free(void* blinddata)
{
    // Destroying the block releases memory only and cannot throw.
    delete static_cast<mtf_param*>(blinddata);
}

}  // extern "C"
