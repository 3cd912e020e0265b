// ribexpand: reads RIB and writes it again through the renderer interface,
// expanding DynamicLoad procedurals in place, to show what a scene turns into.
#include "ri.h"
#include "rib_parser.h"
#include "rib_runner.h"

#include <command_line.h>
#include <zlib.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const usage = "usage: ribexpand [-o OUT] [IN ...]\n";

const char* const description =
    "Reads ASCII RIB from each IN (standard input for \"-\" or when none is given)\n"
    "and writes it again through the renderer interface, with every DynamicLoad\n"
    "procedural replaced by the requests it makes, and every ReadArchive and\n"
    "Procedural \"DelayedReadArchive\" by the archive it reads (procedurals in it\n"
    "expanded too).";

const char* const footer =
    "Procedural libraries are searched on Option \"searchpath\" \"procedural\", then in\n"
    "the directory of the RIB file, then in the working directory; archives on\n"
    "Option \"searchpath\" \"archive\", then in the directory of the file that reads\n"
    "them, then in the working directory. An archive that reads itself, directly or\n"
    "not, is an error naming the chain. What procedurals print on standard output is\n"
    "sent to standard error, as are warnings: inline declarations that give a\n"
    "standard variable (P, N, Cs, s, t, u, v, st, width, ...) another type or size.\n"
    "Exit status: 0 done, 1 errors in the scene or its output, 2 bad usage.";

int errors = 0;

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
    const RibLocation& location = RibCurrentLocation();
    if (!location.file.empty()) {
        where = location.file + ":" + std::to_string(location.line) + ": ";
        // Messages about the request itself already start with its name.
        if (!location.request.empty() && text.compare(0, location.request.size() + 2, location.request + ": ") != 0)
            where += location.request + ": ";
    }
    printLine(where + text);
    if (severity >= 2)
        ++errors;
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

void expand(const std::string& path)
{
    bool fromStdin = path == "-";
    std::string text, error;
    if (!(fromStdin ? readStandardInput(text, error) : RibReadFile(path, text, error))) {
        printLine("cannot read " + error);
        ++errors;
        return;
    }
    RibRunText(text, fromStdin ? "standard input" : path, fromStdin ? "" : RibDirectoryOf(path));
}

void printPeakMemory()
{
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return;
    char text[64];
    std::snprintf(text, sizeof text, "peak memory %.1f MiB", double(usage.ru_maxrss) / 1024.0);
    printLine(text);
}

} // namespace

int main(int argc, char** argv)
{
    std::string output = "-";
    std::vector<std::string> inputs;
    RibRunSettings settings;
    bool keepArchives = false;
    CLI::App app{description, "ribexpand"};
    app.set_version_flag("--version", std::string("ribexpand ") + MOTEFALL_VERSION);
    app.add_option("-o", output, "write to OUT (gzip-compressed when it ends in \".gz\"); \"-\" or no -o writes to standard output")
        ->type_name("OUT")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("--keep-archives", keepArchives, "write ReadArchive and DelayedReadArchive requests as they are");
    app.add_flag("--check-bounds", settings.checkBounds,
                 "warn when what a procedural emits lies outside the bound the scene gave it");
    app.add_flag("--stats", settings.stats,
                 "per procedural the time it took and the primitives and points it emitted; peak memory at the end");
    app.add_option("IN", inputs, "RIB files (\"-\" for standard input)");
    app.footer(footer);
    const int parsed = motefall_cli::parse(app, argc, argv, "ribexpand", usage);
    if (parsed >= 0)
        return parsed;
    if (inputs.empty())
        inputs.push_back("-");
    settings.followArchives = !keepArchives;
    RibSetRunSettings(settings);

    RiErrorHandler(reportWithLocation);
    RiBegin(const_cast<RtToken>(output.c_str()));
    if (errors == 0)
        for (const std::string& input : inputs)
            expand(input);
    RiEnd();
    if (settings.stats)
        printPeakMemory();
    return errors == 0 ? 0 : 1;
}
