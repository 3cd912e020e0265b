// pcache: print what a particle cache holds, or convert it to another format.
#include <Partio.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "motefall_system.h"
#include "report.h"

namespace {

const char* usage =
    "usage: pcache info [--json] FILE\n"
    "       pcache convert IN OUT\n"
    "       pcache --help\n";

const char* help =
    "pcache: inspect and convert particle cache files.\n"
    "  info FILE          particle count, attributes (type and count), fixed attributes, first values\n"
    "  info --json FILE   the same file read in full and headers-only, as JSON\n"
    "  convert IN OUT     read IN and write OUT; formats follow the extensions (OUT may end in .gz)\n"
    "Exit status: 0 done, 1 failed, 2 bad usage.\n";

int badUsage(const std::string& why)
{
    std::cerr << "pcache: " << why << "\n" << usage;
    return 2;
}

// Data goes to stdout; a failed write of it (a closed pipe, a full disk) is a failure too.
int printed(const std::string& text)
{
    std::cout << text << std::flush;
    if (!std::cout) {
        std::cerr << "pcache: cannot write to standard output\n";
        return 1;
    }
    return 0;
}

int info(const char* path, bool json)
{
    if (json) {
        bool ok = false;
        std::string report = pcache::jsonReport(path, ok);
        int status = printed(report);
        return status ? status : (ok ? 0 : 1);
    }
    Partio::ParticlesDataMutable* p = Partio::read(path);
    if (!p) return 1;
    int status = printed(pcache::textSummary(path, *p, 3));
    p->release();
    return status;
}

int convert(const char* in, const char* out)
{
    Partio::ParticlesDataMutable* p = Partio::read(in);
    if (!p) return 1;
    bool ok = Partio::write(out, *p);
    p->release();
    if (!ok) std::cerr << "pcache: could not write " << out << "\n";
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    motefall_system::binaryStandardStreams();
    if (argc < 2) return badUsage("missing command");
    std::string command = argv[1];
    if (command == "--help" || command == "-h") return printed(std::string(usage) + help);
    if (command == "info") {
        if (argc == 3 && std::strcmp(argv[2], "--json") != 0) return info(argv[2], false);
        if (argc == 4 && std::strcmp(argv[2], "--json") == 0) return info(argv[3], true);
        return badUsage("info takes [--json] and one file");
    }
    if (command == "convert") {
        if (argc != 4) return badUsage("convert takes an input and an output file");
        return convert(argv[2], argv[3]);
    }
    return badUsage("unknown command '" + command + "'");
}
