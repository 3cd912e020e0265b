// ribexpand: reads RIB and writes it again through the renderer interface,
// expanding DynamicLoad procedurals in place, to show what a scene turns into.
#include "ri.h"
#include "rib_lexer.h"
#include "rib_runner.h"
#include "rib_scene.h"

#include <command_line.h>

#include "motefall_system.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs each input through a single Ri context whose output is the expanded RIB. main parses the
// options, hands them to the lexer and the runner, installs the error handler and only then opens
// the context. The inputs run in the order given and all write to the same output. Errors are
// counted by the scene code from RibSceneBegin on, and that count decides both whether the inputs
// are run and the exit status.
const char* const usage = "usage: ribexpand [-o OUT] [IN ...]\n";

const char* const description =
    "Reads RIB, ASCII or binary, plain or gzip-compressed, from each IN (standard\n"
    "input for \"-\" or when none is given) and writes it again through the renderer interface, with every DynamicLoad\n"
    "procedural replaced by the requests it makes, and every ReadArchive and\n"
    "Procedural \"DelayedReadArchive\" by the archive it reads (procedurals in it\n"
    "expanded too).";

const char* const footer =
    "Procedural libraries are searched on Option \"searchpath\" \"procedural\", then in\n"
    "the directory of the RIB file, then in the working directory, then in the\n"
    "procedural folder of this installation (lib/motefall/procedurals beside bin),\n"
    "then in the folders of MOTEFALL_PROCEDURAL_PATH (separated by ':', ';' on\n"
    "Windows); archives on\n"
    "Option \"searchpath\" \"archive\", then in the directory of the file that reads\n"
    "them, then in the working directory. An archive that reads itself, directly or\n"
    "not, is an error naming the chain. What procedurals print on standard output is\n"
    "sent to standard error, as are warnings: inline declarations that give a\n"
    "standard variable (P, N, Cs, s, t, u, v, st, width, ...) another type or size.\n"
    "Exit status: 0 done, 1 errors in the scene or its output, 2 bad usage.";

void printPeakMemory()
{
    // A peak of 0 means it could not be found, so nothing is printed. 1572864 bytes print as 1.5
    // MiB.
    const uint64_t peak = motefall_system::peakMemoryBytes();
    if (peak == 0)
        return;
    char text[64];
    std::snprintf(text, sizeof text, "peak memory %.1f MiB", double(peak) / (1024.0 * 1024.0));
    RibScenePrint(text);
}

} // namespace

int main(int argc, char** argv)
{
    std::string output = "-";
    std::vector<std::string> inputs;
    RibRunSettings settings;
    bool keepArchives = false;
    motefall_system::binaryStandardStreams();
    // Owns the strings behind the argv it gives out, so it has to outlive the parsing.
    motefall_system::Utf8Arguments arguments(argc, argv);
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
    bool binary = false;
    app.add_flag("-b,--binary", binary, "write binary RIB");
    std::string ribInts = "unsigned";
    app.add_option("--rib-ints", ribInts,
                   "how binary 1- to 3-byte integers and fixed-point numbers are read: unsigned, as common "
                   "writers mean them (the default), or signed (sign-extended)")
        ->check(CLI::IsMember({"unsigned", "signed"}));
    app.add_option("IN", inputs, "RIB files (\"-\" for standard input)");
    app.footer(footer);
    // A result of 0 or more is an exit status and ends the program here; a negative one means
    // carry on.
    const int parsed = motefall_cli::parse(app, arguments.argc(), arguments.argv(), "ribexpand", usage);
    if (parsed >= 0)
        return parsed;
    RibSetIntegerSign(ribInts == "signed" ? RibIntegerSign::Signed : RibIntegerSign::Unsigned);
    if (inputs.empty())
        inputs.push_back("-");
    // The flag asks to keep archives and the setting to follow them, hence the negation. The
    // settings are handed over before an input runs, as the runner reads its own copy.
    settings.followArchives = !keepArchives;
    RibSetRunSettings(settings);

    // Comes before RiBegin, so that a failure to open the output is printed with the tool's name
    // and counted.
    RibSceneBegin("ribexpand");
    // The format option is set before RiBegin because the context's output is opened there.
    if (binary) {
        RtString format[] = {const_cast<RtString>("binary")};
        RiOption(const_cast<RtToken>("rib"), "format", format, RI_NULL);
    }
    RiBegin(const_cast<RtToken>(output.c_str()));
    // An error so far means the output is not usable as asked, so no input is read.
    if (RibSceneErrors() == 0)
        for (const std::string& input : inputs)
            RibRunScene(input);
    // Closing the output can itself report errors, so the exit status is worked out only after
    // this call.
    RiEnd();
    if (settings.stats)
        printPeakMemory();
    return RibSceneErrors() == 0 ? 0 : 1;
}
