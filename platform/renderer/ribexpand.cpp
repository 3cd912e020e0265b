// ribexpand: reads RIB and writes it again through the renderer interface,
// expanding DynamicLoad procedurals in place, to show what a scene turns into.
#include "ri.h"
#include "rib_parser.h"
#include "rib_runner.h"

#include <zlib.h>

#include "motefall_system.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const usage =
    "usage: ribexpand [-o OUT] [IN ...]\n"
    "Reads ASCII RIB from each IN (standard input for \"-\" or when none is given)\n"
    "and writes it again through the renderer interface, with every DynamicLoad\n"
    "procedural replaced by the requests it makes.\n"
    "  -o OUT   write to OUT (gzip-compressed when it ends in \".gz\"); \"-\" or no\n"
    "           -o writes to standard output\n"
    "  --help   print this text and exit\n"
    "Procedural libraries are searched on Option \"searchpath\" \"procedural\", then in\n"
    "the directory of the RIB file, then in the working directory. What procedurals\n"
    "print on standard output is sent to standard error.\n";

// Where the request being run came from, for the messages of the error handler.
struct Location {
    std::string file;
    int line = 0;
    std::string request;
    int errors = 0;
};
Location location;

void printLine(const std::string& text)
{
    std::string line = "ribexpand: " + text + "\n";
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
}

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
    printLine(where + text);
    if (severity >= 2)
        ++location.errors;
}

bool readStandardInput(std::string& text, std::string& error)
{
    int fd = dup(STDIN_FILENO);
    motefall_system::setBinaryMode(fd);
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
    size_t slash = motefall_system::lastPathSeparator(path);
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void expand(const std::string& path)
{
    bool fromStdin = path == "-";
    std::string text, error;
    location.file.clear();
    location.request.clear();
    if (!(fromStdin ? readStandardInput(text, error) : RibReadFile(path, text, error))) {
        printLine("cannot read " + error);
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
            printLine(parser.errors()[reported]);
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

} // namespace

int main(int argc, char** argv)
{
    motefall_system::binaryStandardStreams();
    const std::vector<std::string> arguments = motefall_system::utf8Arguments(argc, argv);
    const char* output = nullptr;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string& arg = arguments[size_t(i)];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (arg == "-o") {
            if (i + 1 >= argc) {
                std::fputs("ribexpand: -o needs a file name\nusage: ribexpand [-o OUT] [IN ...]\n", stderr);
                return 2;
            }
            output = arguments[size_t(++i)].c_str();
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::string line = "ribexpand: unknown option " + arg + "\nusage: ribexpand [-o OUT] [IN ...]\n";
            std::fputs(line.c_str(), stderr);
            return 2;
        } else {
            inputs.push_back(arg);
        }
    }
    if (inputs.empty())
        inputs.push_back("-");

    RiErrorHandler(reportWithLocation);
    RiBegin(const_cast<RtToken>(output ? output : "-"));
    if (location.errors == 0)
        for (const std::string& input : inputs)
            expand(input);
    RiEnd();
    return location.errors == 0 ? 0 : 1;
}
