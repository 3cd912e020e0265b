// Procedural primitives. A procedural is expanded at once, at infinite detail:
// its subdivision function runs inside RiProcedural and its output appears in
// place. DynamicLoad libraries are found on the procedural search path.
#include "ri_context.h"
#include "ri_procedural_path.h"
#include "rib_format.h"

#include "motefall_system.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>

namespace {

using motefall_system::librarySuffix;
using motefall_system::StdoutToStderr;

// Under AddressSanitizer procedural libraries stay mapped until the process
// ends. A library a procedural brings in (the OpenMP runtime) keeps an
// allocation from its initialiser for the life of the process; once unmapped,
// the leak check no longer sees the pointer that holds it and reports a leak
// whose stack the loader's frames cannot name without debug symbols. Kept
// mapped, that allocation stays reachable, and a leak of the procedural's own
// code is still reported, with a readable stack.
#if defined(__SANITIZE_ADDRESS__)
#define RI_KEEP_PROCEDURALS_MAPPED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RI_KEEP_PROCEDURALS_MAPPED 1
#endif
#endif
#if defined(RI_KEEP_PROCEDURALS_MAPPED)
const unsigned loadOptions = motefall_system::keepLoaded;
#else
const unsigned loadOptions = 0;
#endif

// A procedural that expands itself would otherwise recurse until the stack ends.
constexpr int maxProceduralDepth = 64;

const RtBound everywhere = {-RI_INFINITY, RI_INFINITY, -RI_INFINITY, RI_INFINITY, -RI_INFINITY, RI_INFINITY};

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool openLibrary(const std::string& path, RiLoadedProcedural& out, std::string& reason)
{
    void* handle = motefall_system::openLibrary(path, reason, loadOptions);
    if (!handle)
        return false;
    out.handle = handle;
    out.path = path;
    out.convertParameters = reinterpret_cast<RtPointer (*)(RtString)>(motefall_system::findSymbol(handle, "ConvertParameters"));
    out.subdivide = reinterpret_cast<RtVoid (*)(RtPointer, RtFloat)>(motefall_system::findSymbol(handle, "Subdivide"));
    out.free = reinterpret_cast<RtVoid (*)(RtPointer)>(motefall_system::findSymbol(handle, "Free"));
    const char* missing = !out.convertParameters ? "ConvertParameters" : !out.subdivide ? "Subdivide"
                                                                      : !out.free      ? "Free"
                                                                                       : nullptr;
    if (missing) {
        reason = path + ": no " + missing + " entry point";
        motefall_system::closeLibrary(handle);
        out = RiLoadedProcedural();
        return false;
    }
    return true;
}

// Finds and loads the library: the first file of that name in the procedural
// folders (see RiProceduralFolders), else the system's own library search.
const RiLoadedProcedural* loadProcedural(RiContext& context, const std::string& name, std::string& reason)
{
    auto known = context.procedurals.find(name);
    if (known != context.procedurals.end())
        return &known->second;

    std::string file = endsWith(name, librarySuffix) ? name : name + librarySuffix;
    std::vector<std::string> candidates;
    if (motefall_system::hasDirectory(file)) {
        candidates.push_back(file);
    } else {
        for (const std::string& dir : RiProceduralFolders(context))
            candidates.push_back(dir + "/" + file);
    }
    RiLoadedProcedural loaded;
    for (const std::string& path : candidates) {
        if (!motefall_system::isFile(path))
            continue;
        if (!openLibrary(path, loaded, reason))
            return nullptr;
        return &context.procedurals.emplace(name, loaded).first->second;
    }
    if (!motefall_system::hasDirectory(file) && openLibrary(file, loaded, reason))
        return &context.procedurals.emplace(name, loaded).first->second;
    if (reason.empty())
        reason = file + ": no such file";
    return nullptr;
}

void writeProceduralRequest(RiContext& context, const char* kind, RtPointer data, int strings,
                            const RtBound bound)
{
    std::string& line = context.beginLine();
    line += "Procedural ";
    RibAppendString(line, kind, std::strlen(kind));
    line += ' ';
    RibAppendStringArray(line, static_cast<const char* const*>(data), size_t(strings));
    line += ' ';
    RibAppendFloatArray(line, bound, 6);
    context.endLine();
}

} // namespace

void RiUnloadProcedurals(RiContext& context)
{
    for (auto& entry : context.procedurals)
        if (entry.second.handle)
            motefall_system::closeLibrary(entry.second.handle);
    context.procedurals.clear();
}

extern "C" {

RtVoid RiProcedural(RtPointer data, RtBound bound, RtProcSubdivFunc subdivfunc, RtProcFreeFunc freefunc)
{
    RiContext* context = RiContextFor("RiProcedural");
    if (!context)
        return;
    if (!subdivfunc) {
        RiReport(RIE_MISSINGDATA, RIE_ERROR, "RiProcedural: no subdivision function");
        return;
    }
    const RtFloat* box = bound ? bound : everywhere;
    // Archives and programs are left to the renderer that reads the output.
    if (subdivfunc == RiProcDelayedReadArchive || subdivfunc == RiProcRunProgram) {
        if (!data) {
            RiReport(RIE_MISSINGDATA, RIE_ERROR, "RiProcedural: no data");
        } else if (subdivfunc == RiProcDelayedReadArchive) {
            writeProceduralRequest(*context, "DelayedReadArchive", data, 1, box);
        } else {
            writeProceduralRequest(*context, "RunProgram", data, 2, box);
        }
    } else {
        subdivfunc(data, RI_INFINITY);
    }
    if (freefunc)
        freefunc(data);
}

RtVoid RiProcDelayedReadArchive(RtPointer data, RtFloat)
{
    RiContext* context = RiContextFor("RiProcDelayedReadArchive");
    if (context && data)
        writeProceduralRequest(*context, "DelayedReadArchive", data, 1, everywhere);
}

RtVoid RiProcRunProgram(RtPointer data, RtFloat)
{
    RiContext* context = RiContextFor("RiProcRunProgram");
    if (context && data)
        writeProceduralRequest(*context, "RunProgram", data, 2, everywhere);
}

RtVoid RiProcDynamicLoad(RtPointer data, RtFloat detail)
{
    RiContext* context = RiContextFor("RiProcDynamicLoad");
    if (!context)
        return;
    RtString* args = static_cast<RtString*>(data);
    if (!args || !args[0]) {
        RiReport(RIE_MISSINGDATA, RIE_ERROR, "RiProcDynamicLoad: no library name");
        return;
    }
    if (context->proceduralDepth >= maxProceduralDepth) {
        RiReport(RIE_NESTING, RIE_ERROR, std::string("RiProcDynamicLoad: \"") + args[0] +
                                             "\": procedurals nested more than " +
                                             std::to_string(maxProceduralDepth) + " deep");
        return;
    }
    std::string reason;
    const RiLoadedProcedural* library = loadProcedural(*context, args[0], reason);
    if (!library) {
        RiReport(RIE_NOFILE, RIE_ERROR, std::string("RiProcDynamicLoad: cannot load \"") + args[0] + "\": " + reason);
        return;
    }
    // Copy the entry points: a nested load may grow the table of libraries.
    RiLoadedProcedural entry = *library;
    char empty[] = "";
    StdoutToStderr redirect(context->proceduralDepth == 0);
    ++context->proceduralDepth;
    // Exceptions must not cross the C interface back into the caller's RIB loop.
    try {
        RtPointer blind = entry.convertParameters(args[1] ? args[1] : empty);
        entry.subdivide(blind, detail);
        entry.free(blind);
    } catch (const std::exception& e) {
        RiReport(RIE_SYSTEM, RIE_ERROR, "RiProcDynamicLoad: " + entry.path + " failed: " + e.what());
    } catch (...) {
        RiReport(RIE_SYSTEM, RIE_ERROR, "RiProcDynamicLoad: " + entry.path + " failed with an exception");
    }
    --context->proceduralDepth;
}

RtVoid RiProcFree(RtPointer data)
{
    std::free(data);
}

} // extern "C"
