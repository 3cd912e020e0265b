// The pcache tool as a user runs it: exit status, output streams, convert.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <cstring>

#include "../../support/test_process.h"
#include "particle_files.h"

using namespace partio_test;

namespace {

// Runs the built tool through the shell and checks its exit status, both output streams and the
// files it leaves. Every run goes through pcache(), which sends the streams to two fixed scratch
// files and reads them back, so runs must follow one another. The expected statuses are 0 for
// success, 1 for work that failed and 2 for a wrong command line. Expected contents come from
// reference files or from the frame sequence that writeSequence() makes.
struct ToolRun {
    int status;
    std::string out, err;
};

ToolRun pcache(const std::string& arguments)
{
    const std::string out = scratchDir() + "/pcache.out", err = scratchDir() + "/pcache.err";
    using test_process::Quote;
    // `arguments` reaches the shell as it is, so callers must quote paths that hold a $ pattern.
    const std::string command = test_process::Program(PCACHE_PATH) + " " + arguments + " >" + Quote(out) + " 2>" + Quote(err);
    // Braced initializers are evaluated from left to right, so the tool has ended before its
    // output is read.
    return {test_process::Run(command), readFile(out), readFile(err)};
}

TEST(Pcache, ExitStatusAndStreams)
{
    const std::string small = referenceDir() + "/small.bgeo";
    struct Case {
        std::string arguments;
        int status;
        bool stdoutEmpty;
        std::string inStderr;
    };
    // The folder carries a readable extension, so that the refusal comes from what it is and not
    // from its name.
    std::filesystem::create_directories(scratchDir() + "/folder.bgeo");
    // A failure does not always leave stdout empty: info --json on the .rib still prints something
    // although the status is 1.
    const std::vector<Case> cases = {
        {"--help", 0, false, ""},
        {"", 2, true, "usage: pcache"},
        {"info", 2, true, "usage: pcache"},
        {"frobnicate " + small, 2, true, "unknown command"},
        {"info " + small, 0, false, ""},
        {"info --json " + small, 0, false, ""},
        {"info " + scratchDir() + "/missing.bgeo", 1, true, "Unable to open file"},
        {"info --json " + referenceDir() + "/small.rib", 1, false, ""},
        {"convert " + small + " " + scratchDir() + "/out.pts", 1, true, "No writer defined for extension pts"},
        {"convert " + small + " " + scratchDir() + "/no/such/folder/o.bgeo", 1, true,
         "Unable to open file " + scratchDir() + "/no/such/folder/o.bgeo: No such file or directory"},
        {"info " + scratchDir() + "/folder.bgeo", 1, true, "not a regular file (a directory)"},
#if defined(PARTIO_READS_VDB)
        {"info " + referenceDir("vdb-points") + "/made_multi.vdb", 0, false, "reading only the first ('fluid')"},
        {"info " + referenceDir("vdb-points") + "/no_points.vdb", 1, true, "no point data grid"},
        {"convert " + small + " " + scratchDir() + "/out.vdb", 1, true, "No writer defined for extension vdb"},
#endif
    };
    for (const Case& c : cases) {
        ToolRun r = pcache(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.err;
        EXPECT_EQ(r.out.empty(), c.stdoutEmpty) << c.arguments;
        EXPECT_NE(r.err.find(c.inStderr), std::string::npos) << c.arguments << "\n" << r.err;
    }
    ToolRun info = pcache("info " + small);
    EXPECT_NE(info.out.find("20 particles"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("attribute state INDEXEDSTR[1]"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("fixed frame INT[1] = 42"), std::string::npos) << info.out;
    // The JSON is compared whole with the stored document, so a change of spacing fails as well.
    EXPECT_EQ(pcache("info --json " + small).out, readFile(small + ".json"));
}

// Hides the function of the same name from partio_test for the code below in this namespace.
bool fileExists(const std::string& path) { return std::ifstream(path).good(); }

size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // Moves on by one character per match, so overlapping matches count: "aa" is found twice in
    // "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(Pcache, CommandLines)
{
    const std::string small = referenceDir() + "/small.bgeo", pdb = referenceDir() + "/small.pdb";
    const std::string missing = scratchDir() + "/missing.bgeo";
    struct Case {
        std::string arguments;
        int status;
        std::vector<std::string> inStdout, notInStdout;
        std::string inStderr;
    };
    // Without --values three particles are listed, and of a repeated --values the last one counts.
    // The rows with a.bgeo expect 2 rather than the 1 of a missing file, so arguments must be
    // judged before a file is opened.
    const std::vector<Case> cases = {
        // Options anywhere; -- ends them.
        {"info " + small + " --json", 0, {"\"numParticles\": 20"}, {}, ""},
        {"info " + small + " --values 0", 0, {"20 particles"}, {"particle 0:"}, ""},
        {"info --values 5 " + small, 0, {"particle 4:"}, {"particle 5:"}, ""},
        {"info --values 5 " + small + " --values 1", 0, {"particle 0:"}, {"particle 1:"}, ""},
        {"info " + small, 0, {"particle 2:"}, {"particle 3:"}, ""},
        {"info -- --not-an-option.bgeo", 1, {}, {}, "--not-an-option.bgeo"},
        // Several files: one block each, all reported before the status says one failed.
        {"info " + small + " " + missing + " " + pdb, 1, {small + ": 20", pdb + ": 20"}, {}, missing},
        {"info " + scratchDir() + "/cache.md", 1, {}, {}, "cache.md: No reader defined for extension md"},
        {"info " + scratchDir(), 1, {}, {}, scratchDir() + ": No extension detected in filename"},
        {"formats", 0, {"bgeo       yes   yes    yes", "mc         yes   no     no", "rib        no    yes"}, {}, ""},
        {"--help", 0, {"pcache formats", "Exit status"}, {}, ""},
        {"info --help", 0, {"--values", "--frames"}, {}, ""},
        {"--version", 0, {"pcache "}, {}, ""},
        {"info --values -1 " + small, 2, {}, {}, "usage: pcache"},
        {"info --bogus " + small, 2, {}, {}, "--bogus"},
        {"convert a.bgeo b.geo --frames 1-3", 2, {}, {}, "frame pattern"},
        {"convert a.#.bgeo b.#.geo --frames 3-1", 2, {}, {}, "ends before it starts"},
        {"convert a.#.bgeo b.#.geo --frames 1-x", 2, {}, {}, "not a frame range"},
        {"info a.#.bgeo b.#.bgeo --frames 1", 2, {}, {}, "one FILE"},
    };
    for (const Case& c : cases) {
        ToolRun r = pcache(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.err;
        for (const std::string& text : c.inStdout) EXPECT_NE(r.out.find(text), std::string::npos) << c.arguments << "\n" << r.out;
        for (const std::string& text : c.notInStdout) EXPECT_EQ(r.out.find(text), std::string::npos) << c.arguments;
        EXPECT_NE(r.err.find(c.inStderr), std::string::npos) << c.arguments << "\n" << r.err;
    }
}

TEST(Pcache, JsonValuesAndJsonLines)
{
    const std::string small = referenceDir() + "/small.bgeo", pdb = referenceDir() + "/small.pdb";
    // One file keeps the multi-line document; --values cuts every value list to its first N particles.
    ToolRun full = pcache("info --json " + small), cut = pcache("info --json --values 2 " + small);
    // Stops here on failure, since the line comparisons below need real output.
    ASSERT_EQ(cut.status, 0) << cut.err;
    // Cuts out the text from the attribute's name to the first "]}" after it and splits it into
    // lines. A document with no such name makes substr throw, which fails the test.
    auto positionLines = [](const std::string& json) {
        size_t start = json.find("\"name\": \"position\"");
        std::vector<std::string> lines;
        std::istringstream in(json.substr(start, json.find("]}", start) - start));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    };
    const std::vector<std::string> all = positionLines(full.out), two = positionLines(cut.out);
    ASSERT_EQ(all.size(), 22u); // the record, 20 particles, the closing indent
    // The same sum for two particles: 1 + 2 + 1.
    ASSERT_EQ(two.size(), 4u);
    // The attribute's first line and the first particle must not differ between the two runs.
    EXPECT_EQ(std::vector<std::string>(two.begin(), two.begin() + 2), std::vector<std::string>(all.begin(), all.begin() + 2));
    EXPECT_EQ(two[2], all[2].substr(0, all[2].size() - 1)); // the last value line has no comma
    // The particle count stays the full 20 although only two values are listed.
    EXPECT_NE(cut.out.find("\"numParticles\": 20"), std::string::npos);
    // Several files: one object per line, the same members.
    ToolRun lines = pcache("info " + small + " --json " + pdb + " --values 0");
    ASSERT_EQ(lines.status, 0) << lines.err;
    // One line feed per file, the last included, so the output can be read line by line.
    EXPECT_EQ(count(lines.out, "\n"), 2u) << lines.out;
    // Position 0 means the output begins with this object, and the file is named without its
    // folder.
    EXPECT_EQ(lines.out.find("{\"file\": \"small.bgeo\""), 0u) << lines.out;
    EXPECT_NE(lines.out.find("\n{\"file\": \"small.pdb\""), std::string::npos);
    EXPECT_EQ(count(lines.out, "\"header\": {"), 2u);
    EXPECT_EQ(count(lines.out, "\"values\": []"), 13u) << lines.out; // 7 + 6 attributes, none shown
}

// Frames 1 to 5 of a sequence, each with as many particles as its number; frame 3 missing.
std::string writeSequence(const std::string& folder)
{
    // Output of an earlier run would otherwise satisfy the checks for converted files.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (int frame : {1, 2, 4, 5}) {
        // The particle count equals the frame number, which lets the tests tell the frames apart.
        Partio::ParticlesDataMutable* p = makeSample(frame, false, false);
        Released release{p};
        char name[32];
        std::snprintf(name, sizeof name, "/sim.%04d.bgeo", frame);
        // EXPECT and not ASSERT, since a fatal assertion works only in a function that returns
        // void.
        EXPECT_TRUE(Partio::write((folder + name).c_str(), *p));
    }
    return folder + "/sim.####.bgeo";
}

TEST(Pcache, ConvertsASequenceOnSeveralJobsReportingTheMissingFrame)
{
    const std::string folder = scratchDir() + "/sequence";
    // Input and output use different pattern notations. $F2 would be a shell variable, hence the
    // quoting below.
    const std::string in = writeSequence(folder), out = folder + "/out.$F2.geo";
    ToolRun r = pcache("convert " + test_process::Quote(in) + " " + test_process::Quote(out) + " --frames 1-5 --jobs 2");
    // A missing frame alone is no failure; --strict further down makes it one.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(folder + "/sim.0003.bgeo: missing"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("pcache: 4 of 5 frames converted in "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; missing: 3\n"), std::string::npos) << r.err;
    // The missing frame gets a progress line too, hence five and not four.
    EXPECT_EQ(count(r.err, "pcache: frame "), 5u) << r.err; // a plain progress line per frame off a terminal
    for (int frame : {1, 2, 4, 5}) {
        const std::string name = folder + "/out.0" + std::to_string(frame) + ".geo";
        Partio::ParticlesInfo* back = Partio::readHeaders(name.c_str());
        Released release{back};
        ASSERT_NE(back, nullptr) << name;
        // Comparing with the frame number would show if parallel jobs had mixed up their files.
        EXPECT_EQ(back->numParticles(), frame);
    }
    // A missing input must not leave an output file.
    EXPECT_FALSE(fileExists(folder + "/out.03.geo"));

    ToolRun strict = pcache("convert " + test_process::Quote(in) + " " + test_process::Quote(out) + " --frames 1-5 --strict");
    EXPECT_EQ(strict.status, 1) << strict.err;

    // A frame that cannot be read fails the run and is named; the others are still converted.
    writeFile(folder + "/sim.0004.bgeo", "not a cache");
    // Removed so that the check at the end proves this run wrote it again.
    std::remove((folder + "/out.01.geo").c_str());
    // 1-5x3 selects frames 1 and 4, one good and one broken, which gives the 1 of 2 below.
    ToolRun failed = pcache("convert " + test_process::Quote(in) + " " + test_process::Quote(out) + " --frames 1-5x3 --jobs 2");
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find(folder + "/sim.0004.bgeo"), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("pcache: 1 of 2 frames converted in "), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("; failed: 4\n"), std::string::npos) << failed.err;
    EXPECT_TRUE(fileExists(folder + "/out.01.geo"));
}

TEST(Pcache, InfoOfASequenceIsOneTable)
{
    const std::string in = writeSequence(scratchDir() + "/table");
    ToolRun r = pcache("info --frames 1-5 " + test_process::Quote(in) + " --jobs 3");
    ASSERT_EQ(r.status, 0) << r.err;
    // The spaces are part of the check, as the number columns are right-aligned. The file name
    // that ends a row is not compared.
    const std::vector<std::string> lines = {"   frame    particles attributes  file",
                                            "       1            1          6",
                                            "       2            2          6",
                                            "       4            4          6",
                                            "       5            5          6"};
    size_t at = 0;
    for (const std::string& line : lines) {
        // The search goes on from the previous match, so the rows must come in frame order.
        at = r.out.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << r.out;
    }
    // As many line feeds as expected lines leaves no room for a row about frame 3; that one is
    // reported on stderr.
    EXPECT_EQ(count(r.out, "\n"), lines.size());
    EXPECT_NE(r.err.find("missing: 3"), std::string::npos) << r.err;
    EXPECT_EQ(pcache("info --frames 1-5 --strict " + test_process::Quote(in) + "").status, 1);
}

TEST(Pcache, ConvertWritesTheOtherFormat)
{
    // The name ends in .gz, so writing and reading back both pass through compression.
    const std::string out = scratchDir() + "/converted.geo.gz";
    ToolRun r = pcache("convert " + referenceDir() + "/small.bgeo " + out);
    ASSERT_EQ(r.status, 0) << r.err;
    Partio::ParticlesDataMutable* p = Partio::read(out.c_str());
    Released release{p};
    ASSERT_NE(p, nullptr);
    // The same 20 particles and 7 attributes as small.bgeo.
    EXPECT_EQ(p->numParticles(), 20);
    EXPECT_EQ(p->numAttributes(), 7);
}

#if defined(PARTIO_READS_VDB)
// Every attribute and fixed attribute of a point grid survives the way to .bgeo. (A string table
// with a repeated entry would not: bgeo reading keeps such a table shorter, as Partio does.)
TEST(Pcache, ConvertReadsVdb)
{
    const std::string in = referenceDir("vdb-points") + "/made_types.vdb";
    const std::string out = scratchDir() + "/from_vdb.bgeo";
    ToolRun r = pcache("convert " + in + " " + out);
    ASSERT_EQ(r.status, 0) << r.err;
    // Takes the messages of this read so that they stay out of the test output.
    std::ostringstream quiet;
    Partio::ParticlesDataMutable* vdb = Partio::read(in.c_str(), true, quiet);
    Partio::ParticlesDataMutable* bgeo = Partio::read(out.c_str());
    Released releaseVdb{vdb}, releaseBgeo{bgeo};
    ASSERT_NE(vdb, nullptr);
    ASSERT_NE(bgeo, nullptr);
    // Checked first because valuesOf() returns an empty list for an unknown name, and two empty
    // lists would compare equal below.
    ASSERT_EQ(attributeList(*bgeo), attributeList(*vdb));
    for (int i = 0; i < vdb->numAttributes(); ++i) {
        Partio::ParticleAttribute a;
        vdb->attributeInfo(i, a);
        EXPECT_TRUE(sameBits(valuesOf(*bgeo, a.name.c_str()), valuesOf(*vdb, a.name.c_str()))) << a.name;
    }
    EXPECT_EQ(bgeo->numFixedAttributes(), vdb->numFixedAttributes());
}
#endif

#if defined(PARTIO_READS_SC)
TEST(Pcache, HoudiniContainersInfoAndConvert)
{
    const std::string sc = referenceDir("houdini") + "/labs_wfc.bgeo.sc";
    ToolRun info = pcache("info " + sc);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("400 particles, 4 attributes"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("attribute Cd VECTOR[3]"), std::string::npos) << info.out;
    EXPECT_EQ(pcache("info --json " + sc).out, readFile(sc + ".json"));
    EXPECT_NE(pcache("convert " + sc + " " + scratchDir() + "/back.bgeo.sc").err.find("No writer defined for extension sc"),
              std::string::npos);

    // Converted to classic bgeo, every attribute keeps its values and strings.
    const std::string out = scratchDir() + "/wfc.bgeo";
    ToolRun convert = pcache("convert " + sc + " " + out);
    ASSERT_EQ(convert.status, 0) << convert.err;
    Partio::ParticlesDataMutable* original = Partio::read(sc.c_str());
    Partio::ParticlesDataMutable* converted = Partio::read(out.c_str());
    Released releaseOriginal{original}, releaseConverted{converted};
    ASSERT_NE(original, nullptr);
    ASSERT_NE(converted, nullptr);
    // Fatal, because the memcmp below reads 400 particles from both sets.
    ASSERT_EQ(converted->numParticles(), 400);
    ASSERT_EQ(converted->numAttributes(), original->numAttributes());
    for (int i = 0; i < original->numAttributes(); ++i) {
        Partio::ParticleAttribute a, b;
        original->attributeInfo(i, a);
        // Looked up by name, so the order of the attributes may differ.
        ASSERT_TRUE(converted->attributeInfo(a.name.c_str(), b)) << a.name;
        EXPECT_EQ(b.count, a.count) << a.name;
        // Reads one block from particle 0 on, so it needs both sets to store an attribute
        // contiguously, with 4 bytes per component.
        EXPECT_EQ(std::memcmp(original->data<char>(a, 0), converted->data<char>(b, 0), size_t(400 * a.count) * 4), 0) << a.name;
        // Equal indices prove equal strings only if the tables match as well.
        EXPECT_EQ(converted->indexedStrs(b), original->indexedStrs(a)) << a.name;
    }
}
#endif

} // namespace
