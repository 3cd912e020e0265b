// Reading archives in place and running the requests of a RIB text.
#include "rib_archive.h"

#include "ri_context.h"
#include "rib_parser.h"
#include "rib_runner.h"

#include "motefall_system.h"

#include <vector>

namespace {

// RibRunText pushes one entry here and one on chain before it parses and pops both at its end, so
// the back entry belongs to the innermost text being run.
std::vector<RibLocation> locations; // innermost last
struct Reading {
    std::string name;      // as shown in messages
    std::string canonical; // the file's real path; empty for standard input
};
std::vector<Reading> chain;

bool isFile(const std::string& path)
{
    motefall_system::FileKind kind;
    return motefall_system::fileKind(path, kind) && kind == motefall_system::FileKind::Regular;
}

// The first regular file along the folders wins. On false, path holds the last candidate tried,
// not a usable file.
bool findArchive(const RiContext& context, const std::string& name, std::string& path)
{
    if (motefall_system::isAbsolutePath(name)) {
        path = name;
        return isFile(path);
    }
    // A copy, so that the folders added for this search do not stay in the context's option.
    std::vector<std::string> dirs = context.options.archivePath;
    if (!context.sourceDirectory.empty())
        dirs.push_back(context.sourceDirectory);
    dirs.push_back(motefall_system::currentDirectory());
    for (const std::string& dir : dirs) {
        path = dir + "/" + name;
        if (isFile(path))
            return true;
    }
    return false;
}

// Restores the source folder of the including file when an archive's run ends.
class SourceDirectoryScope {
public:
    // With a null context both the constructor and the destructor do nothing, so a text can be run
    // while no context is current.
    SourceDirectoryScope(RiContext* context, const std::string& directory) : context_(context)
    {
        if (!context_)
            return;
        saved_ = context_->sourceDirectory;
        context_->sourceDirectory = directory;
    }
    ~SourceDirectoryScope()
    {
        if (context_)
            context_->sourceDirectory = saved_;
    }
    SourceDirectoryScope(const SourceDirectoryScope&) = delete;
    SourceDirectoryScope& operator=(const SourceDirectoryScope&) = delete;

private:
    RiContext* context_;
    std::string saved_;
};

void reportError(const std::string& message)
{
    RiReport(RIE_NOFILE, RIE_ERROR, message);
}

} // namespace

// "scenes/a.rib" gives "scenes", "/a.rib" gives "/" and "a.rib" gives ".". The result is never
// empty, which matters because RibRunText takes an empty directory to mean text that has no file.
std::string RibDirectoryOf(const std::string& path)
{
    size_t slash = motefall_system::lastPathSeparator(path);
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The reference may point into locations: RibRunText overwrites that entry at each request and
// moves or removes it as texts nest, so copy what must be kept.
const RibLocation& RibCurrentLocation()
{
    static const RibLocation none;
    return locations.empty() ? none : locations.back();
}

void RibRunText(std::string_view text, const std::string& name, const std::string& directory)
{
    SourceDirectoryScope source(RiCurrentContext(), directory);
    chain.push_back({name, directory.empty() ? "" : motefall_system::canonicalPath(name)});
    locations.push_back({});
    RibParser parser(text, name);
    size_t reported = 0;
    RibRequest request;
    for (;;) {
        // Errors met on the way to a request are reported before it runs, and those met at the end
        // of the text before the loop stops; `reported` keeps one from being passed on twice.
        bool more = parser.next(request);
        // Syntax errors carry their own file and line.
        locations.back() = RibLocation();
        for (; reported < parser.errors().size(); ++reported)
            RiReport(RIE_SYNTAX, RIE_ERROR, parser.errors()[reported]);
        if (!more)
            break;
        // Set before the run, because messages raised by the request look here. A nested archive
        // pushes and pops its own entry above this one.
        locations.back() = {name, request.line, request.offset, request.encoded, request.name};
        RibRunRequest(request);
    }
    locations.pop_back();
    chain.pop_back();
}

void RibReadArchive(const std::string& name, const std::string& request)
{
    RiContext* context = RiContextFor(request.c_str());
    if (!context)
        return;
    std::string path;
    if (!findArchive(*context, name, path)) {
        reportError(request + ": archive \"" + name +
                    "\" not found on the archive search path, in the folder of the file or the working folder");
        return;
    }
    // If a.rib reads b.rib and that reads a.rib again, the first chain entry matches and the
    // message ends in "a.rib -> b.rib -> " and the path. Returning before the run is what stops
    // the recursion.
    const std::string canonical = motefall_system::canonicalPath(path);
    for (const Reading& reading : chain) {
        if (reading.canonical != canonical)
            continue;
        std::string names;
        for (const Reading& r : chain)
            names += r.name + " -> ";
        reportError(request + ": archive \"" + name + "\" includes itself: " + names + path);
        return;
    }
    std::string text, error;
    if (!RibReadFile(path, text, error)) {
        reportError(request + ": cannot read " + error);
        return;
    }
    RibRunText(text, path, RibDirectoryOf(path));
}
