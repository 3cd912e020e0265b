// ribexpand: reads RIB and writes it again through the renderer interface,
// expanding DynamicLoad procedurals in place, to show what a scene turns into.
#include "ri.h"
#include "rib_scene.h"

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

} // namespace

int main(int argc, char** argv)
{
    const char* output = nullptr;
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

    RibSceneBegin("ribexpand");
    RiBegin(const_cast<RtToken>(output ? output : "-"));
    if (RibSceneErrors() == 0)
        for (const std::string& input : inputs)
            RibRunScene(input);
    RiEnd();
    return RibSceneErrors() == 0 ? 0 : 1;
}
