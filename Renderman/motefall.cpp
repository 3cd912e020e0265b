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

namespace {

// Particle count from the file's header, or -1 when it cannot be read.
int HeaderParticleCount(const std::string& name)
{
    Partio::ParticlesInfo* header = Partio::readHeaders(name.c_str());
    if (!header)
        return -1;
    const int count = header->numParticles();
    header->release();
    std::cout << ("Motefall: " + name + " particles: " + std::to_string(count) + "\n")
              << std::flush;
    return count;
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

    parts.names.clear();
    for (int i = 0; i < param.partitions; ++i) {
        // The renderer may hand back a local copy of the file; the copy is
        // what gets tested and read.
        const std::string name = RendererCacheFile(PartitionFileName(param.file, i));
        parts.names.push_back(name);
        if (!FileExists(name)) {
            std::cerr << ("motefall: File does not exist: " + name + "\n") << std::flush;
            return false;
        }
    }

    parts.sizes.clear();
    if (parts.replicates) {
        const int count = HeaderParticleCount(parts.names[0]);
        if (count < 0)
            return false;
        parts.sizes.assign(parts.slots, count);
    } else {
        for (int i = 0; i < param.partitions; ++i) {
            const int count = HeaderParticleCount(parts.names[i]);
            if (count < 0)
                return false;
            parts.sizes.push_back(count);
        }
    }
    return true;
}

void RenderPasses(mtf_param& param, mtf_partitions& parts)
{
    mtf_attrMap map;
    log("passes:");

    const bool merge = param.merge_partitions;
    const int passes = parts.replicates ? param.replicate : param.partitions;
    if (merge) {
        // The merged table counts its particles in 32 bits, as RiPointsV does.
        long long total = 0;
        for (int size : parts.sizes)
            total += size;
        if (total > std::numeric_limits<int>::max()) {
            std::cerr << ("motefall: Too many particles for one points primitive: " +
                          std::to_string(total) + "\n")
                      << std::flush;
            return;
        }
    }
    for (int k = 0; k < passes; ++k) {
        log("pass:", k);
        log("read particles from partition_file");
        const std::string& name = parts.names[parts.replicates ? 0 : k];
        Partio::ParticlesData* data = Partio::readCached(name.c_str(), false);
        log("done");
        if (!data)
            return;
        if (data->numParticles() == 0) {
            data->release();
            return;
        }

        const int slot = merge ? k : 0;
        const int size = parts.sizes[parts.replicates ? 0 : k];
        // The table is laid out from the header counts; data read back with
        // fewer particles (a file changed since, or a stale cached copy)
        // would be copied from beyond its end.
        if (data->numParticles() < size) {
            data->release();
            std::cerr << ("motefall: File holds fewer particles than its header: " + name +
                          "\n")
                      << std::flush;
            return;
        }

        if (k == 0) {
            map.AddPartioAttrs(data);
            map.AddStandardAttributes(&param);
        }
        if (merge) {
            if (k == 0)
                map.Reserve(parts.sizes);
        } else {
            map.Reserve(std::vector<int>(1, size));
        }
        map.Load(data, slot);
        log("release");
        data->release();

        map.ScaleRadius(param.radius_scale, slot);
        if (!merge) {
            map.Jitter(param.jitter, param.jitter_adaptive, param.max_jitter, k);
            map.Render(2, param.velocity_scale, parts.times);
        }
    }

    if (merge) {
        if (parts.replicates)
            map.Replicate();
        map.Jitter(param.jitter, param.jitter_adaptive, param.max_jitter, 1);
        map.Render(2, param.velocity_scale, parts.times);
    }
}

extern "C" {

void* ConvertParameters(char* paramstr)
{
    mtf_param* param = new mtf_param;
    param->from_string(std::string(paramstr ? paramstr : ""));
    return param;
}

void Subdivide(void* blinddata, float /*detailsize*/)
{
    mtf_param* param = static_cast<mtf_param*>(blinddata);
    if (!param)
        return;
    mtf_partitions parts;
    if (!PreparePartitions(*param, parts))
        return;
    RenderPasses(*param, parts);
}

void Free(void* blinddata)
{
    delete static_cast<mtf_param*>(blinddata);
}

}  // extern "C"
