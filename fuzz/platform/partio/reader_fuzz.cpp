// Fuzz target of one reader family: the input is written to a file with the family's extension
// and read in full, through the read cache (then released) and headers-only; any crash, hang, leak
// or sanitizer report is a finding, and so is a failed read with nothing on the error stream
// (unless PARTIO_FUZZ_ALLOW_SILENT is set).
#include <Partio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

const std::string& inputPath()
{
    // /dev/shm keeps the per-input file off the disk where it exists.
    static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/partio_fuzz_" + std::to_string(getpid()) + "." FUZZ_EXTENSION;
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Readers print missing/empty-file lines on std::cerr; keep the fuzzer's output readable.
    std::cerr.setstate(std::ios::failbit);
    std::cout.setstate(std::ios::failbit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = inputPath();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    std::ostringstream errors;
    if (Partio::ParticlesDataMutable* p = Partio::read(path.c_str(), true, errors)) {
        // Touch every value so that a wrong array size shows up under the sanitizer.
        volatile uint32_t sum = 0;
        for (int i = 0; i < p->numAttributes(); ++i) {
            Partio::ParticleAttribute a;
            p->attributeInfo(i, a);
            if (p->numParticles() == 0 || a.count == 0) continue;
            const uint32_t* values = p->data<uint32_t>(a, 0);
            for (size_t k = 0; k < size_t(p->numParticles()) * size_t(a.count); ++k) sum = sum + values[k];
        }
        p->release();
    } else if (errors.str().empty() && !std::getenv("PARTIO_FUZZ_ALLOW_SILENT")) {
        __builtin_trap(); // a failed read must say why, on the caller's error stream
    }
    // A cached load that fails frees its set while the cache is in use: it must neither hang nor
    // leave an entry behind, and the next input (same name) must be read afresh.
    std::ostringstream cachedErrors;
    if (Partio::ParticlesData* cached = Partio::readCached(path.c_str(), size % 2 == 1, true, cachedErrors))
        cached->release();
    else if (cachedErrors.str().empty() && !std::getenv("PARTIO_FUZZ_ALLOW_SILENT"))
        __builtin_trap();
    if (Partio::ParticlesInfo* h = Partio::readHeaders(path.c_str(), true, errors)) h->release();
    return 0;
}
