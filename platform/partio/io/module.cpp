// Private module loading with the dynamic loader: RTLD_LOCAL keeps the module's dependencies out of
// the global scope, RTLD_DEEPBIND makes the module resolve against them first. Windows builds load
// no modules.
#include "module.h"

#if defined(_WIN32)

namespace Partio {

void* loadPrivateModule(const char* fileName, std::string& reason)
{
    reason = std::string(fileName) + ": modules are not loaded on Windows";
    return nullptr;
}

void* moduleSymbol(void*, const char*) { return nullptr; }

} // namespace Partio

#else

#include <dlfcn.h>

namespace Partio {

namespace {

// The sanitizer runtimes refuse RTLD_DEEPBIND (their interceptors must win every lookup).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PARTIO_NO_DEEPBIND 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PARTIO_NO_DEEPBIND 1
#endif
#endif
#if defined(PARTIO_NO_DEEPBIND) || !defined(RTLD_DEEPBIND)
const int privateFlags = RTLD_NOW | RTLD_LOCAL;
#else
const int privateFlags = RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif

std::string folderOfThisLibrary()
{
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&folderOfThisLibrary), &info) || !info.dli_fname) return "";
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

} // namespace

void* loadPrivateModule(const char* fileName, std::string& reason)
{
    std::string beside = folderOfThisLibrary() + fileName;
    dlerror();
    if (void* module = dlopen(beside.c_str(), privateFlags)) return module;
    const char* besideError = dlerror();
    std::string firstReason = besideError ? besideError : beside + ": cannot be loaded";
    if (void* module = dlopen(fileName, privateFlags)) return module;
    reason = firstReason;
    return nullptr;
}

void* moduleSymbol(void* module, const char* symbol)
{
    return module ? dlsym(module, symbol) : nullptr;
}

} // namespace Partio

#endif
