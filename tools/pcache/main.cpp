// pcache: print what particle cache files hold, list the formats, convert files and sequences.
#include <Partio.h>

#include <command_line.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frames.h"
#include "motefall_system.h"
#include "report.h"
#include "sequence.h"

namespace {

// Prefix of the usage errors and the name given to CLI11.
const char* const tool = "pcache";

// Printed after a usage error and, through the formatter in command_line.h, at the top of the
// help. Keep it in step with the options declared in main.
const char* const usage =
    "usage: pcache info [--json] [--values N] [--frames A-B[xSTEP] [--jobs N] [--strict]] FILE...\n"
    "       pcache convert [--frames A-B[xSTEP]] [--jobs N] [--strict] IN OUT\n"
    "       pcache formats\n"
    "       pcache --help | --version\n";

const char* const footer =
    "Formats follow the file extensions; `pcache formats` lists them, with what each reads and\n"
    "writes and whether gzip applies (a name ending in \".gz\" writes gzip where it does).\n"
    "\n"
    "Sequences: with --frames, file names hold a frame pattern: a run of '#' for the frame number\n"
    "zero-padded to that many digits (sim.####.bgeo -> sim.0012.bgeo), or $F with an optional\n"
    "width ($F4 pads to 4 digits, $F does not pad). Frames whose input is missing are reported\n"
    "and skipped (failures with --strict). Progress goes to standard error.\n"
    "\n"
    "Exit status: 0 done, 1 a file or frame failed, 2 bad usage.";

// What the options of info and convert are parsed into. Both subcommands bind the sequence fields
// of the same object, which works because one run accepts exactly one subcommand.
struct Settings {
    std::vector<std::string> files;
    bool json = false;
    int values = -1; // -1: the default of the view (3 in text, all in JSON)
    std::string frames;
    int jobs = 0;
    bool strict = false;
};

// hardware_concurrency may return 0 when the count is unknown; one job is used then, since the
// default does not pass through the check on --jobs.
int defaultJobs()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores ? int(cores) : 1;
}

// Data goes to stdout; a failed write of it (a closed pipe, a full disk) is a failure too.
int printed(const std::string& text)
{
    // The flush makes a write error show up here, while it can still change the exit status,
    // instead of when the stream is flushed at exit.
    std::cout << text << std::flush;
    if (!std::cout) {
        std::cerr << "pcache: cannot write to standard output\n";
        return 1;
    }
    return 0;
}

// A count of 0 is kept and shows no particles; a negative one means the option was not given. The
// JSON path passes the raw value on, where negative means all.
int textValues(const Settings& s) { return s.values < 0 ? 3 : s.values; }

// One file's block; false when it could not be read (the library said why on std::cerr).
bool describe(const std::string& path, const Settings& s, bool severalFiles, std::string& text)
{
    // A JSON report exists even for a file that cannot be read, so `text` is filled and false is
    // returned. In text mode a failed read leaves `text` empty, which infoFiles relies on to skip
    // the block.
    if (s.json) {
        bool ok = false;
        std::string report = pcache::jsonReport(path, ok, s.values);
        text = severalFiles ? pcache::oneLine(report) : report;
        return ok;
    }
    Partio::ParticlesDataMutable* p = Partio::read(path.c_str());
    if (!p) return false;
    text = pcache::textSummary(path, *p, textValues(s));
    p->release();
    return true;
}

// An unreadable file sets the status to 1 but the remaining files are still shown, whereas a
// failed write to standard output ends the loop at once.
int infoFiles(const Settings& s)
{
    const bool several = s.files.size() > 1;
    int status = 0;
    bool first = true;
    for (const std::string& path : s.files) {
        std::string text;
        if (!describe(path, s, several, text)) status = 1;
        if (text.empty()) continue;
        // The blank line goes before a block, not after it, so a skipped file leaves no gap: with
        // the second of three files unreadable, blocks one and three are still one blank line
        // apart.
        if (!s.json && !first) text = "\n" + text;
        first = false;
        if (printed(text)) return 1;
    }
    return status;
}

bool readRange(const Settings& s, std::vector<int>& frames)
{
    std::string reason;
    if (pcache::parseFrameRange(s.frames, frames, reason)) return true;
    std::cerr << "pcache: " << reason << "\n";
    return false;
}

// The row is left empty, so a missing frame adds nothing to the table on standard output and shows
// up in the progress and summary on standard error. Whether it fails the run is decided later by
// sequenceStatus.
pcache::FrameOutcome missingFrame(const std::string& path)
{
    pcache::FrameOutcome outcome;
    outcome.status = pcache::FrameOutcome::Missing;
    outcome.messages = "pcache: " + path + ": missing\n";
    return outcome;
}

// The table of a sequence: frame, particles, attributes (headers only); JSON Lines with --json.
int infoFrames(const Settings& s)
{
    if (s.files.size() != 1 || !pcache::hasFramePattern(s.files[0]))
        return motefall_cli::badUsage(tool, "info --frames takes one FILE with a frame pattern (#### or $F4)", usage);
    std::vector<int> frames;
    if (!readRange(s, frames)) return motefall_cli::usageStatus;
    const std::string pattern = s.files[0];
    pcache::SequenceResult result = pcache::runSequence(frames, s.jobs, "read", [&](int frame) {
        // The file is looked for before it is opened, to tell a missing frame, which is tolerated
        // without --strict, from one that exists but fails to read.
        const std::string path = pcache::frameFileName(pattern, frame);
        if (!pcache::pathExists(path)) return missingFrame(path);
        pcache::FrameOutcome outcome;
        std::ostringstream errors;
        if (s.json) {
            bool ok = false;
            outcome.row = pcache::oneLine(pcache::jsonReport(path, ok, s.values));
            if (!ok) outcome.status = pcache::FrameOutcome::Failed;
        } else if (Partio::ParticlesInfo* header = Partio::readHeaders(path.c_str(), true, errors)) {
            char row[96];
            // The column widths match the heading built below. The path is appended outside the
            // buffer, so a long one is not cut off.
            std::snprintf(row, sizeof row, "%8d %12d %10d  ", frame, header->numParticles(), header->numAttributes());
            outcome.row = row + path + "\n";
            header->release();
        } else {
            outcome.status = pcache::FrameOutcome::Failed;
        }
        outcome.messages = errors.str();
        return outcome;
    });
    // Rows are joined after the run, in the order of the range, whatever order the frames finished
    // in. For JSON Lines a heading would not be valid, so there is none.
    std::string table = s.json ? "" : "   frame    particles attributes  file\n";
    for (const pcache::FrameOutcome& outcome : result.outcomes) table += outcome.row;
    int status = printed(table);
    std::cerr << pcache::summaryLine(result, "read");
    // A failed write outranks the result of the frames: it gives 1 even when all of them were
    // read.
    return status ? status : pcache::sequenceStatus(result, s.strict);
}

// Reads `in` and writes `out`; false after the library's message (on `errors`).
bool convertFile(const std::string& in, const std::string& out, std::ostream& errors)
{
    // The particle set belongs to this function after a successful read and is released whether or
    // not the write worked.
    Partio::ParticlesDataMutable* p = Partio::read(in.c_str(), true, errors);
    if (!p) return false;
    bool ok = Partio::write(out.c_str(), *p, false, true, errors);
    p->release();
    if (!ok) errors << "pcache: could not write " << out << "\n";
    return ok;
}

int convertFrames(const std::string& in, const std::string& out, const Settings& s)
{
    // OUT needs a pattern as much as IN does: without one, all frames would be written to the same
    // file.
    if (!pcache::hasFramePattern(in) || !pcache::hasFramePattern(out))
        return motefall_cli::badUsage(tool, "with --frames, IN and OUT need a frame pattern (#### or $F4)", usage);
    std::vector<int> frames;
    if (!readRange(s, frames)) return motefall_cli::usageStatus;
    pcache::SequenceResult result = pcache::runSequence(frames, s.jobs, "converted", [&](int frame) {
        const std::string from = pcache::frameFileName(in, frame);
        if (!pcache::pathExists(from)) return missingFrame(from);
        pcache::FrameOutcome outcome;
        // A stream per frame keeps the library's messages together when several frames are
        // converted at once; the progress display prints them in one piece when the frame is done.
        std::ostringstream errors;
        if (!convertFile(from, pcache::frameFileName(out, frame), errors)) outcome.status = pcache::FrameOutcome::Failed;
        outcome.messages = errors.str();
        return outcome;
    });
    std::cerr << pcache::summaryLine(result, "converted");
    return pcache::sequenceStatus(result, s.strict);
}

int listFormats()
{
    std::string text = "extension  read  write  gzip\n";
    for (const Partio::FormatInfo& f : Partio::listFormats()) {
        // A format that cannot be written at all counts as "yes" when it reads gzip; "read only"
        // is for one that writes, but not with gzip.
        std::string gzip = f.readsGzip && (f.writesGzip || !f.writes) ? "yes"
                           : f.readsGzip                              ? "read only"
                           : f.writesGzip                             ? "write only"
                                                                      : "no";
        char line[96];
        std::snprintf(line, sizeof line, "%-10s %-5s %-6s %s\n", f.extension.c_str(), f.reads ? "yes" : "no",
                      f.writes ? "yes" : "no", gzip.c_str());
        text += line;
    }
    return printed(text);
}

// Called once for each of the two subcommands that take sequences. TakeLast lets an option be
// repeated, the last value winning: "--jobs 2 --jobs 8" gives 8, where CLI11 would otherwise
// report an error.
void addSequenceOptions(CLI::App& command, Settings& s)
{
    command.add_option("--frames", s.frames, "convert or read every frame of A-B[xSTEP] (names hold a frame pattern)")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    command.add_option("--jobs", s.jobs, "frames worked on at once (default: the core count)")
        ->check(CLI::PositiveNumber)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    command.add_flag("--strict", s.strict, "a missing frame fails the run");
}

} // namespace

int main(int argc, char** argv)
{
    motefall_system::binaryStandardStreams();
    // Stays in scope until main returns, so argv can be used for as long as parsing needs it.
    motefall_system::Utf8Arguments arguments(argc, argv);
    argc = arguments.argc();
    argv = arguments.argv();
    const std::string command = argc > 1 ? argv[1] : "";
    // Answered before CLI11 sees the line, so that the message names the unknown word. Options
    // such as --help pass through, and so does an empty command line, which the required
    // subcommand then turns into a usage error. A new subcommand must be added to this test as
    // well.
    if (!command.empty() && command[0] != '-' && command != "info" && command != "convert" && command != "formats")
        return motefall_cli::badUsage(tool, "unknown command '" + command + "'", usage);

    Settings s;
    // Set before parsing, which overwrites it when --jobs is given.
    s.jobs = defaultJobs();
    std::string in, out;
    CLI::App app{"pcache: inspect and convert particle cache files.", tool};
    app.set_version_flag("--version", std::string("pcache ") + MOTEFALL_VERSION);
    app.require_subcommand(1);
    app.footer(footer);

    CLI::App* info = app.add_subcommand(
        "info", "particle count, attributes (type and count), fixed attributes and first values of each FILE");
    info->add_option("FILE", s.files, "cache files (options may stand anywhere; -- ends them)")->required();
    info->add_flag("--json", s.json, "the files read in full and headers-only, as JSON (one object a line for several)");
    info->add_option("--values", s.values, "particles whose values are shown (default 3 in text, all in JSON)")
        ->check(CLI::NonNegativeNumber)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    addSequenceOptions(*info, s);

    CLI::App* convert = app.add_subcommand("convert", "read IN and write OUT (OUT may end in .gz)");
    convert->add_option("IN", in, "input file")->required();
    convert->add_option("OUT", out, "output file")->required();
    addSequenceOptions(*convert, s);

    CLI::App* formats = app.add_subcommand("formats", "every extension: whether it reads, writes and takes gzip");

    const int parsed = motefall_cli::parse(app, argc, argv, tool, usage);
    // -1 means go on; 0 after help or version and 2 after a usage error are exit statuses already.
    if (parsed >= 0) return parsed;

    if (formats->parsed()) return listFormats();
    if (info->parsed()) return s.frames.empty() ? infoFiles(s) : infoFrames(s);
    // Exactly one subcommand was required, so what remains here is convert.
    if (!s.frames.empty()) return convertFrames(in, out, s);
    std::ostringstream errors;
    const bool ok = convertFile(in, out, errors);
    std::cerr << errors.str();
    return ok ? 0 : 1;
}
