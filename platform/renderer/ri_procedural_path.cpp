// The procedural search order; the separator of search-path variables and the
// running executable's file come from the system seams.
#include "ri_procedural_path.h"

#include "ri_context.h"

#include "motefall_system.h"

#include <cstdlib>
#include <filesystem>

// Builds the ordered list of folders in which procedural libraries are looked for.
// RiProceduralFolders starts from the context's own options and adds folders taken from the system
// and the environment, using the two helpers above it. The list is built anew on each call, and
// duplicates stay in it.
const char* const RiProceduralPathVariable = "MOTEFALL_PROCEDURAL_PATH";

std::vector<std::string> RiSplitSearchPath(const std::string& value)
{
    std::vector<std::string> folders;
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = value.find(motefall_system::pathListSeparator, start);
        if (end == std::string::npos)
            end = value.size();
        if (end > start)
            folders.push_back(value.substr(start, end - start));
        // For "a::b" with ':' as separator this yields "a", skips the empty entry and yields "b";
        // start then becomes 5, past the size of 4, and the loop ends.
        start = end + 1;
    }
    return folders;
}

std::string RiExecutableFolder()
{
    const std::string path = motefall_system::executablePath();
    const size_t slash = motefall_system::lastPathSeparator(path);
    if (slash == std::string::npos)
        return "";
    // For a file directly under the root, substr would give "", which callers take to mean that
    // the folder is unknown.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::vector<std::string> RiProceduralFolders(const RiContext& context)
{
    std::vector<std::string> folders = context.options.proceduralPath;
    if (!context.sourceDirectory.empty())
        folders.push_back(context.sourceDirectory);
    folders.push_back(motefall_system::currentDirectory());
    std::string executable = RiExecutableFolder();
    if (!executable.empty())
        folders.push_back(std::filesystem::u8path(executable + "/" + RI_PROCEDURALS_FROM_BIN).lexically_normal().u8string());
    if (const char* variable = std::getenv(RiProceduralPathVariable))
        for (std::string& folder : RiSplitSearchPath(variable))
            folders.push_back(std::move(folder));
    return folders;
}
