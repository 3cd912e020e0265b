// A minimal renderer for tests: it supplies the Ri calls a procedural makes
// (and, built with LOADER_WITH_RX, RxOption and RxCacheFile), loads the
// procedural, runs each parameter string through its entry points, and writes
// what it was handed as text.
//
//   ri_loader [--global LIBRARY] [--reload yes] --out FILE PROCEDURAL PARAMETERS...
//
// --global loads LIBRARY into the global scope first, as a renderer's own
// libraries are; --reload closes and opens the procedural again before each
// parameter string after the first, as a renderer does between scenes.
#include <ri.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The Ri calls below append to this one stream, and main writes it out after the last parameter
// string. The transcript therefore runs on across instances and reloads, in call order.
std::ostringstream calls;

// How many values of what kind a token's declaration describes.
struct Declared
{
    int values = 0;
    enum { kFloat, kInt, kString } kind = kFloat;
};

// Handles two token forms: a bare name, or an inline declaration of optional storage class, type
// and name. With npoints 3, "vertex color Cs" gives 3 components times 3 points, 9 floats, while
// "constant float constantwidth" gives 1. A wrong count would make RiPointsV read past the
// caller's array or drop values.
Declared Declaration(const std::string& token, int npoints)
{
    std::istringstream in(token);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    Declared d;
    if (words.size() == 1) {
        const std::string& name = words[0];
        const bool triple = name == "P" || name == "N" || name == "Cs" || name == "Os";
        // For 3 points, a bare "P" means 9 floats, "constantwidth" 1, and a name not listed here
        // one float per point.
        d.values = name == "constantwidth" ? 1 : npoints * (triple ? 3 : 1);
        return d;
    }
    size_t w = 0;
    std::string storage = "uniform";
    // The index moves on just when the first word is a storage class, so words[w] is the type
    // either way: "int id" stays uniform and yields a single int.
    for (const char* c : {"constant", "uniform", "varying", "vertex", "facevarying"})
        if (words[0] == c)
            storage = words[w++];
    const std::string type = w < words.size() ? words[w] : "float";
    int components = 1;
    if (type == "point" || type == "vector" || type == "normal" || type == "color")
        components = 3;
    else if (type == "hpoint")
        components = 4;
    else if (type == "matrix")
        components = 16;
    if (type == "string")
        d.kind = Declared::kString;
    if (type == "int" || type == "integer")
        d.kind = Declared::kInt;
    // Constant and uniform data occur once for the whole points primitive; the other classes
    // repeat for each point.
    const bool perPoint = storage == "vertex" || storage == "varying" || storage == "facevarying";
    d.values = components * (perPoint ? npoints : 1);
    return d;
}

// The index counts single values, not points: the second point of a color starts at i = 3. The
// declared kind picks the cast, since the pointer itself carries no type.
void WriteValue(const Declared& d, RtPointer parm, int i)
{
    char text[64];
    switch (d.kind) {
    case Declared::kString: calls << " \"" << static_cast<const char* const*>(parm)[i] << '"'; return;
    case Declared::kInt: calls << ' ' << static_cast<const RtInt*>(parm)[i]; return;
    case Declared::kFloat:
        // Nine significant digits tell any two different floats apart, so equal transcripts mean
        // equal values.
        std::snprintf(text, sizeof text, " %.9g", static_cast<const RtFloat*>(parm)[i]);
        calls << text;
        return;
    }
}

}  // namespace

extern "C" {

RI_EXPORT RtVoid RiMotionBeginV(RtInt n, RtFloat times[])
{
    calls << "MotionBegin";
    for (RtInt i = 0; i < n; ++i)
        calls << ' ' << times[i];
    calls << '\n';
}

RI_EXPORT RtVoid RiMotionEnd(void) { calls << "MotionEnd\n"; }

// Copies the values out as text during the call, so no pointer into the procedural's memory is
// kept after it returns.
RI_EXPORT RtVoid RiPointsV(RtInt npoints, RtInt n, RtToken tokens[], RtPointer parms[])
{
    calls << "Points " << npoints << '\n';
    for (RtInt t = 0; t < n; ++t) {
        const Declared d = Declaration(tokens[t], npoints);
        calls << "  " << tokens[t] << ':';
        for (int i = 0; i < d.values; ++i)
            WriteValue(d, parms[t], i);
        calls << '\n';
    }
}

#if defined(LOADER_WITH_RX)
// A shutter from 0 to 1 with no offset.
RI_EXPORT int RxOption(const char* name, void* result, int resultlen, int* resulttype, int* resultcount)
{
    // Answers with 0 on success, -1 for an unknown option, and the needed size in bytes when the
    // buffer is too small. A 4-byte buffer for "Shutter" gets 8 back and is left unwritten.
    const float shutter[2] = {0.0f, 1.0f};
    const float offset = 0.0f;
    const bool isShutter = std::strcmp(name, "Shutter") == 0;
    if (!isShutter && std::strcmp(name, "shutter:offset") != 0)
        return -1;
    const int size = isShutter ? sizeof shutter : sizeof offset;
    if (resultlen < size)
        return size;
    std::memcpy(result, isShutter ? static_cast<const void*>(shutter) : &offset, size);
    *resulttype = 0;
    *resultcount = size / static_cast<int>(sizeof(float));
    return 0;
}

// The local copy of "NAME.remote" is NAME.
RI_EXPORT const char* RxCacheFile(const char* name)
{
    // Static, so the returned pointer outlives the call; the next call overwrites it.
    static std::string local;
    local = name;
    const std::string remote = ".remote";
    // Strictly longer, so a name that is nothing but the suffix is kept rather than turned into an
    // empty one.
    if (local.size() > remote.size() && local.compare(local.size() - remote.size(), remote.size(), remote) == 0)
        local.erase(local.size() - remote.size());
    return local.c_str();
}
#endif
}

namespace {

// The three pointers lead into the loaded library and are valid until its handle is closed; Open
// sets them afresh after a reload.
struct Procedural
{
    void* handle = nullptr;
    RtPointer (*convert)(RtString) = nullptr;
    RtVoid (*subdivide)(RtPointer, RtFloat) = nullptr;
    RtVoid (*release)(RtPointer) = nullptr;
};

bool Open(const char* path, Procedural& p)
{
    // RTLD_NOW makes a missing Ri call fail here, with a message, instead of in the middle of a
    // run. RTLD_LOCAL keeps the procedural's own symbols out of the global scope.
    p.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!p.handle) {
        std::fprintf(stderr, "ri_loader: %s\n", dlerror());
        return false;
    }
    p.convert = reinterpret_cast<RtPointer (*)(RtString)>(dlsym(p.handle, "ConvertParameters"));
    p.subdivide = reinterpret_cast<RtVoid (*)(RtPointer, RtFloat)>(dlsym(p.handle, "Subdivide"));
    p.release = reinterpret_cast<RtVoid (*)(RtPointer)>(dlsym(p.handle, "Free"));
    if (!p.convert || !p.subdivide || !p.release) {
        std::fprintf(stderr, "ri_loader: %s lacks an entry point\n", path);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string global, out;
    bool reload = false;
    int arg = 1;
    // Options come in pairs of name and value, and the first argument without a dash ends them.
    // That is the procedural's path, so the parameter strings after it may begin with dashes
    // themselves.
    for (; arg + 1 < argc && argv[arg][0] == '-'; arg += 2) {
        if (std::strcmp(argv[arg], "--global") == 0)
            global = argv[arg + 1];
        else if (std::strcmp(argv[arg], "--out") == 0)
            out = argv[arg + 1];
        else if (std::strcmp(argv[arg], "--reload") == 0)
            reload = std::strcmp(argv[arg + 1], "yes") == 0;
    }
    if (out.empty() || arg >= argc) {
        std::fprintf(stderr, "usage: ri_loader [--global LIBRARY] [--reload yes] --out FILE PROCEDURAL PARAMETERS...\n");
        return 2;
    }
    // Has to come before Open: symbols are bound while the procedural loads, and a library added
    // later could no longer take them over.
    if (!global.empty() && !dlopen(global.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
        std::fprintf(stderr, "ri_loader: %s\n", dlerror());
        return 1;
    }
    const char* path = argv[arg];
    Procedural procedural;
    if (!Open(path, procedural))
        return 1;
    for (int first = ++arg; arg < argc; ++arg) {
        // The first string uses the library opened above; later ones close it first and then look
        // up the entry points again.
        if (reload && arg > first && (dlclose(procedural.handle) != 0 || !Open(path, procedural)))
            return 1;
        // The entry point takes a writable string, so it gets a copy; the extra 1 brings the
        // terminating null along.
        std::vector<char> parameters(argv[arg], argv[arg] + std::strlen(argv[arg]) + 1);
        RtPointer data = procedural.convert(parameters.data());
        procedural.subdivide(data, RI_INFINITY);
        // Must run before the next dlclose, because the code that frees the block lives in the
        // library.
        procedural.release(data);
    }
    FILE* file = std::fopen(out.c_str(), "w");
    if (!file)
        return 1;
    const std::string text = calls.str();
    // Buffered output may fail as late as the closing flush, so both results count. Calling fclose
    // first in the return expression closes the file even after a short write.
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written ? 0 : 1;
}
