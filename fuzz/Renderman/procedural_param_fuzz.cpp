// Fuzzes the procedural's parameter string: any text must convert to a
// block, subdivide over a tiny cache and free without a fault, and the
// block's canonical text must read back to the same text.
#include "motefall.h"
#include "param.h"

#include <Partio.h>
#include <ri.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Above these the passes emit large tables by design: the huge counts are
// covered by the unit tests, and here they would only spend the time.
const int kMaxPasses = 64;

std::string g_folder;

void WriteTinyCache(const std::string& name, int count, int firstId)
{
    Partio::ParticlesDataMutable* data = Partio::create();
    const Partio::ParticleAttribute pos = data->addAttribute("position", Partio::VECTOR, 3);
    const Partio::ParticleAttribute vel = data->addAttribute("velocity", Partio::VECTOR, 3);
    const Partio::ParticleAttribute id = data->addAttribute("id", Partio::INT, 1);
    const Partio::ParticleAttribute width = data->addAttribute("radiusPP", Partio::FLOAT, 1);
    data->addParticles(count);
    for (int i = 0; i < count; ++i) {
        float* p = data->dataWrite<float>(pos, i);
        float* v = data->dataWrite<float>(vel, i);
        for (int d = 0; d < 3; ++d) {
            p[d] = float((i * 7 + d * 3) % 5);  // a few coincide
            v[d] = float(d - 1);
        }
        data->dataWrite<int>(id, i)[0] = firstId + i;
        data->dataWrite<float>(width, i)[0] = 0.1f * float(i + 1);
    }
    Partio::write(name.c_str(), *data);
    data->release();
}

const char* const kCaches[] = {"tiny.1.bgeo", "tiny.2.bgeo", "tiny.3.bgeo", "tiny.bgeo"};

void RemoveTinyCaches()
{
    for (const char* name : kCaches)
        std::remove((g_folder + "/" + name).c_str());
    rmdir(g_folder.c_str());
}

[[noreturn]] void mismatch(const std::string& first, const std::string& second)
{
    std::fprintf(stderr, "procedural_param_fuzz: text does not read back:\n%s\n%s\n", first.c_str(),
                 second.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/motefall_param_fuzz_XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    g_folder = folder;
    // Partitions 1 to 3 exist, the second empty; "tiny.bgeo" has no "$PART".
    WriteTinyCache(g_folder + "/tiny.1.bgeo", 4, 0);
    WriteTinyCache(g_folder + "/tiny.2.bgeo", 0, 0);
    WriteTinyCache(g_folder + "/tiny.3.bgeo", 3, 10);
    WriteTinyCache(g_folder + "/tiny.bgeo", 5, 20);
    std::atexit(RemoveTinyCaches);
    RiBegin(const_cast<RtToken>("/dev/null"));
    RtFloat shutter[2] = {0.0f, 0.5f};
    RiShutter(shutter[0], shutter[1]);
    RiWorldBegin();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input's own "--file" items, if any, come after the default and win.
    const std::string text = "--file " + g_folder + "/tiny.$PART.bgeo " +
                             std::string(reinterpret_cast<const char*>(data), size);
    std::string copy = text;
    void* block = ConvertParameters(&copy[0]);
    if (!block)
        return 0;
    mtf_param* param = static_cast<mtf_param*>(block);

    // The canonical text is a fixed point once it has been read back.
    const std::string canonical = param->as_string();
    mtf_param reread;
    reread.from_string(canonical);
    if (!param->file.empty() && reread.as_string() != canonical)
        mismatch(canonical, reread.as_string());

    if (param->partitions <= kMaxPasses && param->replicate <= kMaxPasses)
        Subdivide(block, 1.0f);
    Free(block);
    return 0;
}
