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
#include <link.h>

#include <vector>

#include "motefall_system.h"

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
#if defined(PARTIO_NO_DEEPBIND)
const unsigned privateOptions = 0;
#else
const unsigned privateOptions = motefall_system::ownSymbolsFirst;
#endif

// The binary that holds the particle library (a shared library, or the program or module it was
// linked into).
bool holdingBinary(Dl_info& info, link_map*& map)
{
    void* extra = nullptr;
    if (!dladdr1(reinterpret_cast<void*>(&holdingBinary), &info, &extra, RTLD_DL_LINKMAP) || !extra) return false;
    map = static_cast<link_map*>(extra);
    return true;
}

std::string folderOf(const char* path)
{
    std::string text = path ? path : "";
    size_t slash = text.rfind('/');
    return slash == std::string::npos ? "" : text.substr(0, slash + 1);
}

// The folders the loader searches for libraries of the holding binary: its run path first. A
// plain dlopen of a bare name would search the run path of its caller, and under a sanitizer the
// caller is the sanitizer's interceptor, so they are asked for and tried one by one.
std::vector<std::string> searchFolders(link_map* map)
{
    std::vector<std::string> folders;
    void* self = dlopen(map->l_name && *map->l_name ? map->l_name : nullptr, RTLD_LAZY | RTLD_NOLOAD);
    if (!self) return folders;
    Dl_serinfo size;
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        std::vector<char> storage(size.dls_size);
        Dl_serinfo* info = reinterpret_cast<Dl_serinfo*>(storage.data());
        *info = size;
        if (dlinfo(self, RTLD_DI_SERINFO, info) == 0)
            for (unsigned i = 0; i < info->dls_cnt; ++i) folders.push_back(std::string(info->dls_serpath[i].dls_name) + "/");
    }
    dlclose(self);
    return folders;
}

} // namespace

void* loadPrivateModule(const char* fileName, std::string& reason)
{
    Dl_info info;
    link_map* map = nullptr;
    if (!holdingBinary(info, map)) {
        reason = std::string(fileName) + ": the particle library cannot tell where it was loaded from";
        return nullptr;
    }
    std::vector<std::string> folders{folderOf(info.dli_fname)};
    for (const std::string& folder : searchFolders(map)) folders.push_back(folder);
    std::string firstReason;
    for (const std::string& folder : folders) {
        const std::string path = folder + fileName;
        motefall_system::FileKind kind;
        if (!motefall_system::fileKind(path, kind)) continue;
        std::string why;
        if (void* module = motefall_system::openLibrary(path, why, privateOptions)) return module;
        if (firstReason.empty()) firstReason = why;
    }
    std::string why;
    if (void* module = motefall_system::openLibrary(fileName, why, privateOptions)) return module;
    if (firstReason.empty()) firstReason = why;
    reason = firstReason;
    return nullptr;
}

void* moduleSymbol(void* module, const char* symbol)
{
    return module ? motefall_system::findSymbol(module, symbol) : nullptr;
}

} // namespace Partio

#endif
