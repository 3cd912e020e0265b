// .vdb point caches (OpenVDB point data grids), read by the module that carries OpenVDB. It is
// loaded on first use, privately, so that a host with its own OpenVDB keeps its copy and ours.
#include "io.h"
#include "module.h"
#include "readers.h"
#include "vdb_module.h"

namespace Partio {

namespace {

struct VdbModule {
    VdbReadFunction read = nullptr;
    std::string failure;
};

VdbModule loadVdbModule()
{
    VdbModule module;
#if defined(PARTIO_VDB_MODULE)
    std::string reason;
    void* handle = loadPrivateModule(PARTIO_VDB_MODULE, reason);
    module.read = reinterpret_cast<VdbReadFunction>(moduleSymbol(handle, vdbReadSymbol));
    if (!module.read)
        module.failure = "cannot load the .vdb reader: " + (handle ? std::string(vdbReadSymbol) + " missing" : reason);
#else
    module.failure = "this build reads no .vdb files (OpenVDB was not found when it was configured)";
#endif
    return module;
}

const VdbModule& vdbModule()
{
    static const VdbModule module = loadVdbModule();
    return module;
}

} // namespace

ParticlesDataMutable* readVDB(const char* filename, const bool headersOnly, std::ostream* errorStream)
{
    const VdbModule& module = vdbModule();
    if (!module.read) return fail(errorStream, filename, module.failure);
    ParticlesPtr particles = newParticles(headersOnly);
    const VdbReadRequest request{filename, headersOnly, particles.get(), errorStream, report};
    if (!module.read(request)) return nullptr;
    return particles.release();
}

} // namespace Partio
