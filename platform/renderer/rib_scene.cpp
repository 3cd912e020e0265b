// Scene files run through the runner, with located messages.
#include "rib_scene.h"

#include "ri.h"
#include "rib_parser.h"
#include "rib_runner.h"

#include <zlib.h>

#include <unistd.h>

#include <cstdio>

namespace {

// Where the request being run came from, for the messages of the error handler.
struct Location {
    std::string tool = "ri";
    std::string file;
    int line = 0;
    std::string request;
    int errors = 0;
};
Location location;

RtVoid reportWithLocation(RtInt, RtInt severity, char* message)
{
    std::string text = message ? message : "";
    std::string where;
    if (!location.file.empty()) {
        where = location.file + ":" + std::to_string(location.line) + ": ";
        // Messages about the request itself already start with its name.
        if (!location.request.empty() && text.compare(0, location.request.size() + 2, location.request + ": ") != 0)
            where += location.request + ": ";
    }
    RibScenePrint(where + text);
    if (severity >= 2)
        ++location.errors;
}

bool readStandardInput(std::string& text, std::string& error)
{
    int fd = dup(STDIN_FILENO);
    gzFile in = fd >= 0 ? gzdopen(fd, "rb") : nullptr;
    if (!in) {
        if (fd >= 0)
            close(fd);
        error = "standard input: cannot be read";
        return false;
    }
    char buffer[1 << 16];
    int n;
    while ((n = gzread(in, buffer, sizeof(buffer))) > 0)
        text.append(buffer, size_t(n));
    bool ok = n == 0;
    if (gzclose(in) != Z_OK)
        ok = false;
    if (!ok)
        error = "standard input: read failed";
    return ok;
}

std::string directoryOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

void RibSceneBegin(const std::string& toolName)
{
    location = Location();
    location.tool = toolName;
    RiErrorHandler(reportWithLocation);
}

void RibScenePrint(const std::string& text)
{
    std::string line = location.tool + ": " + text + "\n";
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
}

int RibSceneErrors()
{
    return location.errors;
}

void RibRunScene(const std::string& path)
{
    bool fromStdin = path == "-";
    std::string text, error;
    location.file.clear();
    location.request.clear();
    if (!(fromStdin ? readStandardInput(text, error) : RibReadFile(path, text, error))) {
        RibScenePrint("cannot read " + error);
        ++location.errors;
        return;
    }
    std::string name = fromStdin ? "standard input" : path;
    RibSetSourceDirectory(fromStdin ? "" : directoryOf(path));
    RibParser parser(text, name);
    size_t reported = 0;
    RibRequest request;
    for (;;) {
        bool more = parser.next(request);
        for (; reported < parser.errors().size(); ++reported) {
            RibScenePrint(parser.errors()[reported]);
            ++location.errors;
        }
        if (!more)
            break;
        location.file = name;
        location.line = request.line;
        location.request = request.name;
        RibRunRequest(request);
    }
    location.file.clear();
}
