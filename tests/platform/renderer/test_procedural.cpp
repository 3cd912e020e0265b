// A DynamicLoad procedural for the scene-runner tests. Its parameter string is
// one command:
//   "points N"  a motion block over the shutter times of two points primitives
//               of N points, P = (i, 2i, 3i) then moved by (1, 0, 0)
//   "nested"    a DynamicLoad procedural of this library with "points 2"
//   "where"     a comment naming the file this library was loaded from
//   "colour v"  two points primitives of one point with a "vertex color v"
// It prints one line on standard output, left unflushed, as procedurals do.
#include "ri.h"
#include "rx.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The file this library was loaded from, with '/' between folders.
std::string loadedFrom()
{
#if defined(_WIN32)
    HMODULE self = nullptr;
    char path[MAX_PATH * 4] = "";
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&loadedFrom), &self) ||
        !GetModuleFileNameA(self, path, sizeof(path)))
        return std::string();
    std::string name = path;
    for (char& c : name)
        if (c == '\\')
            c = '/';
    return name;
#else
    Dl_info info;
    return dladdr(reinterpret_cast<void*>(&loadedFrom), &info) && info.dli_fname ? info.dli_fname : "";
#endif
}

void emitPoints(int n)
{
    RtFloat shutter[2] = {0, 0};
    RtFloat offset = 0;
    RxInfoType_t type;
    int count;
    RxOption("Shutter", shutter, sizeof(shutter), &type, &count);
    RxOption("shutter:offset", &offset, sizeof(offset), &type, &count);
    RtFloat times[2] = {shutter[0] - offset, shutter[1] - offset};

    std::vector<RtFloat> p(size_t(n) * 3);
    for (int i = 0; i < n; ++i) {
        p[3 * i] = float(i);
        p[3 * i + 1] = 2.0f * float(i);
        p[3 * i + 2] = 3.0f * float(i);
    }
    RtFloat width = 0.5f;
    char tokenP[] = "P", tokenWidth[] = "constant float width";
    RtToken tokens[] = {tokenP, tokenWidth};
    RtPointer parms[] = {p.data(), &width};
    RiMotionBeginV(2, times);
    RiPointsV(n, 2, tokens, parms);
    for (int i = 0; i < n; ++i)
        p[3 * i] += 1.0f;
    RiPointsV(n, 2, tokens, parms);
    RiMotionEnd();
    std::printf("test_procedural: %d points\n", n);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) RtPointer ConvertParameters(RtString params)
{
    return new std::string(params ? params : "");
}

__attribute__((visibility("default"))) RtVoid Subdivide(RtPointer data, RtFloat)
{
    const std::string& command = *static_cast<std::string*>(data);
    int n = 0;
    if (std::sscanf(command.c_str(), "points %d", &n) == 1) {
        emitPoints(n);
    } else if (command == "nested") {
        char name[] = "test_procedural", params[] = "points 2";
        RtString args[] = {name, params};
        RtBound bound = {-1, 1, -1, 1, -1, 1};
        RiProcedural(args, bound, RiProcDynamicLoad, nullptr);
    } else if (command == "colour v") {
        RtFloat p[3] = {0, 0, 0}, colour[3] = {1, 0.5f, 0};
        char tokenP[] = "P", tokenV[] = "vertex color v";
        RtToken tokens[] = {tokenP, tokenV};
        RtPointer parms[] = {p, colour};
        RiPointsV(1, 2, tokens, parms);
        RiPointsV(1, 2, tokens, parms);
    } else if (command == "where") {
        const std::string library = loadedFrom();
        if (!library.empty())
            RiArchiveRecord(RI_COMMENT, const_cast<char*>("library %s"), library.c_str());
    }
}

__attribute__((visibility("default"))) RtVoid Free(RtPointer data)
{
    delete static_cast<std::string*>(data);
}

} // extern "C"
