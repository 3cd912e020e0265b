// The procedural search order, and the two platform facts it needs: the
// separator of search-path variables and the running executable's folder.
#include "ri_procedural_path.h"

#include "ri_context.h"

#include <cstdlib>
#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

const char* const RiProceduralPathVariable = "MOTEFALL_PROCEDURAL_PATH";

namespace {

#if defined(_WIN32)
const char searchPathSeparator = ';';
#else
const char searchPathSeparator = ':';
#endif

std::string workingFolder()
{
#if defined(_WIN32)
    char cwd[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(sizeof(cwd), cwd);
    return n > 0 && n < sizeof(cwd) ? std::string(cwd, n) : ".";
#else
    char cwd[4096];
    return getcwd(cwd, sizeof(cwd)) ? cwd : ".";
#endif
}

} // namespace

std::vector<std::string> RiSplitSearchPath(const std::string& value)
{
    std::vector<std::string> folders;
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = value.find(searchPathSeparator, start);
        if (end == std::string::npos)
            end = value.size();
        if (end > start)
            folders.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

std::string RiExecutableFolder()
{
    std::string path;
#if defined(_WIN32)
    char buffer[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof(buffer));
    if (n > 0 && n < sizeof(buffer))
        path.assign(buffer, n);
    size_t slash = path.find_last_of("\\/");
#else
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer));
    if (n > 0 && size_t(n) < sizeof(buffer))
        path.assign(buffer, size_t(n));
    size_t slash = path.rfind('/');
#endif
    if (slash == std::string::npos)
        return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::vector<std::string> RiProceduralFolders(const RiContext& context)
{
    std::vector<std::string> folders = context.options.proceduralPath;
    if (!context.sourceDirectory.empty())
        folders.push_back(context.sourceDirectory);
    folders.push_back(workingFolder());
    std::string executable = RiExecutableFolder();
    if (!executable.empty())
        folders.push_back(std::filesystem::path(executable + "/" + RI_PROCEDURALS_FROM_BIN).lexically_normal().string());
    if (const char* variable = std::getenv(RiProceduralPathVariable))
        for (std::string& folder : RiSplitSearchPath(variable))
            folders.push_back(std::move(folder));
    return folders;
}
