// Scene files run through the runner, with located messages.
#include "rib_scene.h"

#include "ri.h"
#include "rib_parser.h"
#include "rib_runner.h"

#include "motefall_system.h"

#include <zlib.h>

#include <cstdio>

namespace {

// The tool's name for messages, and the errors counted so far.
struct Scene {
    std::string tool = "ri";
    int errors = 0;
};
// Shared by the whole process, because the Ri error handler is a plain function with no argument
// through which to hand it state.
Scene scene;

RtVoid reportWithLocation(RtInt, RtInt severity, char* message)
{
    std::string text = message ? message : "";
    std::string where;
    const RibLocation& location = RibCurrentLocation();
    // With no file known, the message is printed without a place or request name.
    if (!location.file.empty()) {
        where = RibPlace(location.file, location.line, location.offset, location.encoded) + ": ";
        // Messages about the request itself already start with its name.
        if (!location.request.empty() && text.compare(0, location.request.size() + 2, location.request + ": ") != 0)
            where += location.request + ": ";
    }
    RibScenePrint(where + text);
    // Warnings and information have lower severities, so they are printed but do not affect the
    // error count.
    if (severity >= 2)
        ++scene.errors;
}

bool readStandardInput(std::string& text, std::string& error)
{
    // gzclose closes the descriptor it was given, so zlib gets a duplicate and descriptor 0 stays
    // open.
    int fd = motefall_system::duplicateStandardInput();
    gzFile in = fd >= 0 ? gzdopen(fd, "rb") : nullptr;
    if (!in) {
        // A failed gzdopen leaves the duplicate open, so it is closed here.
        if (fd >= 0)
            motefall_system::closeDescriptor(fd);
        error = "standard input: cannot be read";
        return false;
    }
    char buffer[1 << 16];
    int n;
    while ((n = gzread(in, buffer, sizeof(buffer))) > 0)
        text.append(buffer, size_t(n));
    // gzread gives 0 at the end of the input and -1 on an error.
    bool ok = n == 0;
    // gzclose also tells of a gzip stream that stops midway, which gzread can pass off as a normal
    // end.
    if (gzclose(in) != Z_OK)
        ok = false;
    if (!ok)
        error = "standard input: read failed";
    return ok;
}

} // namespace

void RibSceneBegin(const std::string& toolName)
{
    scene = Scene();
    scene.tool = toolName;
    RiErrorHandler(reportWithLocation);
}

void RibScenePrint(const std::string& text)
{
    std::string line = scene.tool + ": " + text + "\n";
    // Flushed first, so that earlier standard output comes before the message when both go to one
    // place.
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
}

int RibSceneErrors()
{
    return scene.errors;
}

void RibRunScene(const std::string& path)
{
    bool fromStdin = path == "-";
    std::string text, error;
    if (!(fromStdin ? readStandardInput(text, error) : RibReadFile(path, text, error))) {
        RibScenePrint("cannot read " + error);
        // RibScenePrint does not count, so an unreadable file is added by hand.
        ++scene.errors;
        return;
    }
    RibRunText(text, fromStdin ? "standard input" : path, fromStdin ? "" : RibDirectoryOf(path));
}
