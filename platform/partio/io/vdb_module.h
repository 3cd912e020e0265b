// The boundary between the particle library and its .vdb module. The module carries OpenVDB and is
// loaded privately, so it links nothing of the particle library: it fills the set it is handed
// through the set's virtual interface only, and reports through the function it is given.
#ifndef PARTIO_IO_VDB_MODULE_H
#define PARTIO_IO_VDB_MODULE_H

#include <Partio.h>

#include <ostream>
#include <string>

namespace Partio {

struct VdbReadRequest {
    const char* filename;
    bool headersOnly;
    // An empty set to fill: a headers-only set when headersOnly.
    ParticlesDataMutable* particles;
    // Where messages go; null: silent.
    std::ostream* errors;
    // Writes "Partio: <what>" as one line to errors.
    void (*report)(std::ostream* errors, const std::string& what);
};

// The module's one export: fills request.particles and returns true, or returns false after one
// message naming the file. Nothing is thrown.
using VdbReadFunction = bool (*)(const VdbReadRequest& request);
constexpr const char* vdbReadSymbol = "partioReadVdbPoints";

} // namespace Partio

#endif
