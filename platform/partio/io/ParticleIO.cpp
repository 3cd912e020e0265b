// read / readHeaders / write: the extension table and the dispatch through it.
#include <Partio.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "io.h"
#include "readers.h"

namespace Partio {

namespace {

using Reader = ParticlesDataMutable* (*)(const char*, const bool, std::ostream*);
using Writer = bool (*)(const char*, const ParticlesData&, const bool, std::ostream*);

struct Format {
    const char* extension;
    Reader reader;
    Writer writer;
};

// The only place an extension is spelled. Keys are compared case-sensitively.
const Format formats[] = {
    {"bgeo", readBGEO, writeBGEO},
    {"bhclassic", readBGEO, writeBGEO},
    {"itbl", readBGEO, writeBGEO},
    {"atbl", readBGEO, writeBGEO},
    {"geo", readGEO, writeGEO},
    {"hclassic", readGEO, writeGEO},
    {"sc", readSC, nullptr},
    {"pda", readPDA, writePDA},
    {"pts", readPTS, nullptr},
    {"rib", nullptr, writeRIB},
    {"pdb", readPDB, writePDB},
    {"pdb32", readPDB32, writePDB32},
    {"pdb64", readPDB64, writePDB64},
    {"pdc", readPDC, writePDC},
    {"mc", readMC, nullptr},
    {"prt", readPRT, writePRT},
    {"bin", readBIN, writeBIN},
    {"ptc", readPTC, writePTC},
    {"ptf", readPTC, writePTC},
    {"vdb", readVDB, nullptr},
};

// Formats whose files are always plain: their readers take no gzip input and their writers ignore
// compression (prt compresses its body itself). mc readers refuse gzip input.
const char* const plainOnly[] = {"bin", "prt"};
const char* const noGzipInput[] = {"bin", "prt", "mc"};

template <size_t N>
bool listed(const char* const (&names)[N], const char* extension)
{
    for (const char* name : names)
        if (std::strcmp(name, extension) == 0) return true;
    return false;
}

// The extension of `filename` after dropping one trailing ".gz"; false when there is none.
bool extensionOf(const std::string& filename, std::string& extension, bool& gzipSuffix)
{
    size_t dot = filename.rfind('.');
    if (dot == std::string::npos) return false;
    extension = filename.substr(dot + 1);
    gzipSuffix = false;
    if (extension == "gz") {
        gzipSuffix = true;
        if (dot == 0) return false;
        size_t previous = filename.rfind('.', dot - 1);
        if (previous == std::string::npos) return false;
        extension = filename.substr(previous + 1, dot - previous - 1);
    }
    return true;
}

const Format* formatFor(const std::string& extension)
{
    for (const Format& format : formats)
        if (extension == format.extension) return &format;
    return nullptr;
}

ParticlesDataMutable* readWith(const char* file, bool headersOnly, bool verbose, std::ostream& errorStream)
{
    std::string extension;
    bool gzipSuffix = false;
    if (!extensionOf(file, extension, gzipSuffix)) {
        fail(&errorStream, file, "No extension detected in filename");
        return nullptr;
    }
    const Format* format = formatFor(extension);
    if (!format || !format->reader) {
        fail(&errorStream, file, "No reader defined for extension " + extension);
        return nullptr;
    }
    std::ostream* errors = verbose ? &errorStream : nullptr;
    try {
        return format->reader(file, headersOnly, errors);
    } catch (const std::bad_alloc&) {
        // Readers bound their counts by the file size; this is a set too large for memory.
        return fail(errors, file, "not enough memory for the particle data");
    } catch (const std::exception& e) {
        // Nothing a reader meets is meant to throw; should something, the caller still gets null.
        return fail(errors, file, std::string("read failed: ") + e.what());
    }
}

} // namespace

std::vector<FormatInfo> listFormats()
{
    std::vector<FormatInfo> out;
    for (const Format& format : formats) {
        FormatInfo info;
        info.extension = format.extension;
        info.reads = format.reader != nullptr;
        info.writes = format.writer != nullptr;
        info.readsGzip = info.reads && !listed(noGzipInput, format.extension);
        info.writesGzip = info.writes && !listed(plainOnly, format.extension);
        out.push_back(info);
    }
    return out;
}

ParticlesDataMutable* read(const char* file, bool verbose, std::ostream& errorStream)
{
    return readWith(file, false, verbose, errorStream);
}

ParticlesInfo* readHeaders(const char* file, bool verbose, std::ostream& errorStream)
{
    return readWith(file, true, verbose, errorStream);
}

bool write(const char* file, const ParticlesData& particles, bool forceCompressed, bool verbose,
           std::ostream& errorStream)
{
    std::string extension;
    bool gzipSuffix = false;
    if (!extensionOf(file, extension, gzipSuffix)) {
        fail(&errorStream, file, "No extension detected in filename");
        return false;
    }
    const Format* format = formatFor(extension);
    if (!format || !format->writer) {
        fail(&errorStream, file, "No writer defined for extension " + extension);
        return false;
    }
    std::ostream* errors = verbose ? &errorStream : nullptr;
    try {
        return format->writer(file, particles, forceCompressed || gzipSuffix, errors);
    } catch (const std::bad_alloc&) {
        fail(errors, file, "not enough memory to write the particle data");
        return false;
    } catch (const std::exception& e) {
        fail(errors, file, std::string("write failed: ") + e.what());
        return false;
    }
}

} // namespace Partio
