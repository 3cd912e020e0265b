// Run-time lookup of RxOption and RxCacheFile in the process that loaded the
// procedural.
#include "mtf_renderer.h"

#if defined(_WIN32)
#include <ri.h>
#include <windows.h>
#include <psapi.h>
#else
#include <dlfcn.h>
#endif

#include <iostream>

namespace {

// Our own declarations of the two calls. The answer's type is an enum in the
// renderers' headers; it is written into an int here and not read.
typedef int (*RxOptionCall)(const char* name, void* result, int resultlen, int* resulttype, int* resultcount);
typedef const char* (*RxCacheFileCall)(const char* name);

void* FindInLoader(const char* symbol)
{
#if defined(_WIN32)
    // The renderer's DLL is the one that supplies our Ri calls.
    HMODULE renderer = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&RiPointsV), &renderer))
        if (FARPROC found = GetProcAddress(renderer, symbol))
            return reinterpret_cast<void*>(found);
    // A header that declares the calls without dllimport makes that address
    // our own import thunk: then every module of the process, the program first.
    HMODULE modules[1024];
    DWORD bytes = 0;
    if (K32EnumProcessModules(GetCurrentProcess(), modules, sizeof(modules), &bytes))
        for (DWORD i = 0; i < bytes / sizeof(HMODULE) && i < sizeof(modules) / sizeof(HMODULE); ++i)
            if (FARPROC found = GetProcAddress(modules[i], symbol))
                return reinterpret_cast<void*>(found);
    return nullptr;
#else
    return dlsym(RTLD_DEFAULT, symbol);
#endif
}

RxOptionCall OptionCall()
{
    static const RxOptionCall call = [] {
        const RxOptionCall found = reinterpret_cast<RxOptionCall>(FindInLoader("RxOption"));
        if (!found)
            std::cerr << "motefall: the renderer has no RxOption: no motion blur\n" << std::flush;
        return found;
    }();
    return call;
}

RxCacheFileCall CacheFileCall()
{
    static const RxCacheFileCall call = reinterpret_cast<RxCacheFileCall>(FindInLoader("RxCacheFile"));
    return call;
}

}  // namespace

bool RendererOption(const char* name, float* result, int size)
{
    const RxOptionCall option = OptionCall();
    int type = 0;
    int count = 0;
    return option && option(name, result, size, &type, &count) == 0;
}

std::string RendererCacheFile(const std::string& name)
{
    const RxCacheFileCall cacheFile = CacheFileCall();
    const char* local = cacheFile ? cacheFile(name.c_str()) : nullptr;
    return local ? std::string(local) : name;
}
