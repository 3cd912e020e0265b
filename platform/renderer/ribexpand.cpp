// ribexpand: reads RIB and writes it again through the renderer interface,
// expanding DynamicLoad procedurals in place, to show what a scene turns into.
#include "ri.h"
#include "rib_parser.h"
#include "rib_runner.h"

#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const usage =
    "usage: ribexpand [-o OUT] [IN ...]\n"
    "Reads RIB, ASCII or binary, plain or gzip-compressed, from each IN (standard\n"
    "input for \"-\" or when none is given) and writes it again through the\n"
    "renderer interface, with every DynamicLoad procedural replaced by the\n"
    "requests it makes.\n"
    "  -o OUT   write to OUT (gzip-compressed when it ends in \".gz\"); \"-\" or no\n"
    "           -o writes to standard output\n"
    "  -b, --binary\n"
    "           write binary RIB\n"
    "  --rib-ints=unsigned|signed\n"
    "           how binary 1- to 3-byte integers and fixed-point numbers are read:\n"
    "           unsigned, as common writers mean them (the default), or sign-extended\n"
    "  --help   print this text and exit\n"
    "Procedural libraries are searched on Option \"searchpath\" \"procedural\", then in\n"
    "the directory of the RIB file, then in the working directory. What procedurals\n"
    "print on standard output is sent to standard error.\n";

// Where the request being run came from, for the messages of the error handler.
struct Location {
    std::string file;
    int line = 0;
    size_t offset = 0;
    bool encoded = false;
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
        where = RibPlace(location.file, location.line, location.offset, location.encoded) + ": ";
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
        location.offset = request.offset;
        location.encoded = request.encoded;
        location.request = request.name;
        RibRunRequest(request);
    }
    location.file.clear();
}

} // namespace

int main(int argc, char** argv)
{
    const char* output = nullptr;
    bool binary = false;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (arg == "-o") {
            if (i + 1 >= argc) {
                std::fputs("ribexpand: -o needs a file name\nusage: ribexpand [-o OUT] [IN ...]\n", stderr);
                return 2;
            }
            output = argv[++i];
        } else if (arg == "-b" || arg == "--binary") {
            binary = true;
        } else if (arg == "--rib-ints=unsigned" || arg == "--rib-ints=signed") {
            RibSetIntegerSign(arg == "--rib-ints=signed" ? RibIntegerSign::Signed : RibIntegerSign::Unsigned);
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
    if (binary) {
        RtString format[] = {const_cast<RtString>("binary")};
        RiOption(const_cast<RtToken>("rib"), "format", format, RI_NULL);
    }
    RiBegin(const_cast<RtToken>(output ? output : "-"));
    if (location.errors == 0)
        for (const std::string& input : inputs)
            expand(input);
    RiEnd();
    return location.errors == 0 ? 0 : 1;
}
