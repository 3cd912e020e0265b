// ribexpand end to end: a scene passes through unchanged in meaning, a test
// procedural is loaded and expanded in place, faults are reported with their
// location and a failing exit status.
#include "ri_test_support.h"
#include "ri_procedural_path.h"
#include "rib_format.h"

#include "../../support/test_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>

#include <zlib.h>

namespace {

// Runs the ribexpand executable as a child process and judges it by its exit status, its two
// output streams and the files it writes. A typical test writes small scenes into a ScratchDir,
// calls runRibexpand, then parses the result again with parseOrFail so that requests are compared
// instead of layout; where layout or message text matters, the raw strings are compared. The paths
// of the executable and of the test library come from build macros, and scenes find the library
// through a search path, through its place on disk or through an environment variable. Expected
// counts and coordinates rest on what the test procedural emits: two motion samples, so one set of
// points appears as two Points requests.
const std::string ribexpand = RIBEXPAND;
const std::string procedural = TEST_PROCEDURAL;
// Defined after procedural on purpose: globals of one source file are initialised in order of
// definition, and this one reads the other. Scenes splice it into their "procedural" search path
// so that the library can be named without a folder.
const std::string proceduralDir = std::filesystem::path(procedural).parent_path().string();

// One finished run. The texts are copies of the captured files, so a result stays valid after a
// later run in the same folder has replaced those files.
struct RunResult {
    int status;
    std::string out, err;
};

// The child's working folder is the scratch folder, so relative names in the arguments and in
// scenes resolve there. The arguments are spliced into the command line unquoted, which lets
// callers write redirections such as "< scene.rib"; a path that may hold spaces has to go through
// test_process::Quote first. The names "stdout" and "stderr" in that folder are taken by the
// capture.
RunResult runRibexpand(const ScratchDir& dir, const std::string& arguments)
{
    RunResult run;
    run.status = runCommand(test_process::InFolder(dir.path(), test_process::Program(ribexpand) + " " + arguments),
                            dir.file("stdout"), dir.file("stderr"));
    run.out = readFile(dir.file("stdout"));
    run.err = readFile(dir.file("stderr"));
    return run;
}

// Parses RIB text that is expected to be free of faults. Errors fail the calling test but the
// requests read so far are still returned, because the fatal ASSERT macros cannot be used in a
// function that returns a value.
std::vector<RibRequest> parseOrFail(const std::string& text)
{
    std::vector<std::string> errors;
    auto requests = RibParseText(text, "output", &errors);
    // The streamed operand is evaluated only when the expectation fails, so front() is not called
    // on an empty vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
    return requests;
}

TEST(Ribexpand, PassesASceneThroughUnchangedInMeaning)
{
    // The scene gathers forms that a writer could lose: numbers such as .5 and 1.25e-3, a string
    // with an escaped newline and escaped quotes, a declared variable, a comment, a motion block
    // and a delayed archive.
    const std::string scene =
        "##RenderMan RIB\n"
        "version 3.04\n"
        "Display \"out.tif\" \"file\" \"rgba\" \"quantize\" [0 255 0 255]\n"
        "Format 640 480 1\n"
        "Projection \"perspective\" \"fov\" [45.5]\n"
        "Shutter 0 .5\n"
        "Option \"limits\" \"bucketsize\" [16 16]\n"
        "Declare \"temperature\" \"vertex float\"\n"
        "FrameBegin 3\n"
        "WorldBegin\n"
        "# the particles\n"
        "AttributeBegin\n"
        "  Attribute \"identifier\" \"name\" [\"parts\\n\\\"1\\\"\"]\n"
        "  Translate 0 1.25e-3 -2\n"
        "  MotionBegin [0 .5]\n"
        "    Points \"P\" [0 0 0 1 1 1] \"temperature\" [1 2] \"constantwidth\" [.1]\n"
        "    Points \"P\" [0 0 0 1 1 1.5] \"temperature\" [1 2] \"constantwidth\" [.1]\n"
        "  MotionEnd\n"
        "  Sphere 1 -1 1 360\n"
        "  Procedural \"DelayedReadArchive\" [\"other.rib\"] [-1 1 -1 1 -1 1]\n"
        "AttributeEnd\n"
        "WorldEnd\n"
        "FrameEnd\n";
    ScratchDir dir;
    writeFile(dir.file("scene.rib"), scene);
    // other.rib does not exist in the scratch folder. --keep-archives leaves the request that
    // names it as it is, where expansion would have to read the file.
    RunResult run = runRibexpand(dir, "--keep-archives -o out.rib scene.rib");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Both sides are parsed and brought to the same form, so indentation and spacing are free to
    // differ between the input and the output.
    EXPECT_EQ(canonicalRequests(parseOrFail(readFile(dir.file("out.rib")))), canonicalRequests(parseOrFail(scene)));

    // Standard input to standard output gives the same.
    RunResult piped = runRibexpand(dir, "--keep-archives < scene.rib");
    EXPECT_EQ(piped.status, 0) << piped.err;
    // Here the texts must match byte for byte, since the same writer produced both. The output
    // must therefore not depend on whether the input had a file name.
    EXPECT_EQ(piped.out, readFile(dir.file("out.rib")));
}

// Builds a scene with one DynamicLoad procedural. The options go between Shutter and WorldBegin
// and must bring their own newlines; params is placed inside a RIB string without escaping, so it
// must hold no quotes. With "points 3" the request's strings are "test_procedural" and "points 3".
// With empty options the library has to be found without a search path in the scene.
std::string proceduralScene(const std::string& params, const std::string& options)
{
    return "Shutter 0 1\n" + options +
           "WorldBegin\n"
           "AttributeBegin\n"
           "Procedural \"DynamicLoad\" [\"test_procedural\" \"" + params + "\"] [-1 1 -1 1 -1 1]\n"
           "AttributeEnd\n"
           "WorldEnd\n";
}

TEST(Ribexpand, ExpandsADynamicLoadProceduralInPlace)
{
    ScratchDir dir;
    // The offset is there to show in the motion times: Shutter 0 1 with an offset of 0.5 gives 0 -
    // 0.5 = -0.5 and 1 - 0.5 = 0.5, the two times expected of MotionBegin below.
    writeFile(dir.file("in.rib"),
              proceduralScene("points 3", "Option \"shutter\" \"offset\" [0.5]\n"
                                          "Option \"searchpath\" \"procedural\" [\"" + proceduralDir + "\"]\n"));
    RunResult run = runRibexpand(dir, "-o out.rib in.rib");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("test_procedural: 3 points"), std::string::npos) << run.err;

    auto out = parseOrFail(readFile(dir.file("out.rib")));
    std::vector<std::string> names;
    for (const RibRequest& r : out)
        names.push_back(r.name);
    // The Procedural request is gone and a motion block stands in its place. The one
    // AttributeBegin and AttributeEnd pair is the scene's own, so the expansion of a DynamicLoad
    // adds no attribute block.
    const std::vector<std::string> expected = {"Shutter", "Option", "Option", "WorldBegin", "AttributeBegin",
                                               "MotionBegin", "Points", "Points", "MotionEnd", "AttributeEnd",
                                               "WorldEnd"};
    // Fatal on a mismatch, because the checks that follow index requests 5 to 7 directly.
    ASSERT_EQ(names, expected);
    // The motion times come from the tracked shutter and offset.
    EXPECT_EQ(out[5].args.at(0).floats, std::vector<float>({-0.5f, 0.5f}));
    // Point i lies at (i, 2i, 3i) in the first sample, so i = 2 gives 2 4 6. The second sample
    // adds 1 to x, which turns that point into 3 4 6.
    EXPECT_EQ(out[6].find("P")->value.floats, std::vector<float>({0, 0, 0, 1, 2, 3, 2, 4, 6}));
    EXPECT_EQ(out[7].find("P")->value.floats, std::vector<float>({1, 0, 0, 2, 2, 3, 3, 4, 6}));
    // The lookup uses the bare variable name, while the token keeps the whole inline declaration,
    // so both are checked.
    const RibParameter* width = out[7].find("width");
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->token, "constant float width");
    EXPECT_EQ(width->value.floats, std::vector<float>({0.5f}));
}

TEST(Ribexpand, LoadsALibraryNamedWithOrWithoutItsSuffix)
{
    ScratchDir dir;
    // generic_string gives forward slashes on each platform. A backslash inside a RIB string would
    // start an escape and change the path.
    const std::string inFolder = (std::filesystem::path(proceduralDir) / "test_procedural").generic_string();
    // The first element is spelled as a std::string because the elements of a braced list in a
    // range-for must share one type. The four forms are a bare name, a name with suffix, a path
    // without suffix and a path with suffix.
    for (const std::string& name : {std::string("test_procedural"), "test_procedural" + librarySuffix, inFolder,
                                    inFolder + librarySuffix}) {
        writeFile(dir.file("in.rib"), "Option \"searchpath\" \"procedural\" [\"" + proceduralDir +
                                          "\"]\nWorldBegin\nProcedural \"DynamicLoad\" [\"" + name +
                                          "\" \"points 2\"] [-1 1 -1 1 -1 1]\nWorldEnd\n");
        RunResult run = runRibexpand(dir, "-o out.rib in.rib");
        EXPECT_EQ(run.status, 0) << name << ": " << run.err;
        // The 2 counts Points requests, one for each motion sample, and not the two points asked
        // for. The scene has no Shutter request, so both samples appear without one as well.
        EXPECT_EQ(requestsNamed(parseOrFail(readFile(dir.file("out.rib"))), "Points").size(), 2u) << name;
    }
}

TEST(Ribexpand, ReadsAndWritesFilesNamedInUtf8)
{
    // Names are UTF-8 throughout; Windows opens them, and takes them from the
    // command line, through wide characters.
    ScratchDir dir;
    // The folder name holds a space besides its non-ASCII letters, so the paths are quoted on the
    // command line below.
    const std::string folder = dir.file("sc\xC3\xA8nes \xE7\xB2\x92\xE5\xAD\x90");  // "scènes 粒子"
    ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(folder)));
    // The scene sets no search path and the child runs in the parent folder, so the library is
    // found through the folder of in.rib. That makes the loader open a library under a non-ASCII
    // path too.
    std::filesystem::copy_file(procedural, std::filesystem::u8path(folder + "/test_procedural" + librarySuffix));
    // The stream is a temporary that is destroyed at the end of the statement, which flushes and
    // closes the file before ribexpand reads it.
    std::ofstream(std::filesystem::u8path(folder + "/in.rib")) << proceduralScene("points 2", "");
    for (const std::string out : {"/out.rib", "/out.rib.gz"}) {
        using test_process::Quote;
        RunResult run = runRibexpand(dir, "-o " + Quote(folder + out) + " " + Quote(folder + "/in.rib"));
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<RibRequest> requests;
        std::vector<std::string> errors;
        // The parser is handed the path instead of text read beforehand: the second output is
        // written under a .gz name, and opening a UTF-8 path in the parser is part of what is
        // tested.
        EXPECT_TRUE(RibParseFile(folder + out, requests, errors)) << out;
        EXPECT_EQ(requestsNamed(requests, "Points").size(), 2u) << out;
    }
}

TEST(Ribexpand, ProceduralOutputNeverEntersRibOnStandardOutput)
{
    ScratchDir dir;
    writeFile(dir.file("in.rib"),
              proceduralScene("nested", "Option \"searchpath\" \"procedural\" [\"" + proceduralDir + "\"]\n"));
    // Without -o the RIB goes to standard output, the stream a procedural's own printing would
    // normally reach. The message must turn up on standard error instead; a stray line among the
    // requests could also upset the parse below.
    RunResult run = runRibexpand(dir, "in.rib");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("test_procedural:"), std::string::npos);
    EXPECT_NE(run.err.find("test_procedural: 2 points"), std::string::npos) << run.err;
    // The nested procedural's points appear in place.
    auto out = parseOrFail(run.out);
    // Two requests are the two motion samples of the nested procedural's points. That no
    // Procedural request is left shows that expansion goes on into what a procedural emits.
    EXPECT_EQ(requestsNamed(out, "Points").size(), 2u);
    EXPECT_EQ(requestsNamed(out, "Procedural").size(), 0u);
}

TEST(Ribexpand, SearchesThePathThenTheSceneDirectoryThenTheWorkingDirectory)
{
    ScratchDir dir;
    // The library is put into all three candidate folders, so a case shows which folder wins and
    // not merely that one of them works.
    for (const char* sub : {"path", "scenes", "cwd"}) {
        std::filesystem::create_directories(dir.file(sub));
        std::filesystem::copy_file(procedural, dir.file(std::string(sub) + "/test_procedural" + librarySuffix));
    }
    // With the "where" parameter the procedural reports the path it was loaded from, and that
    // report reaches the RIB output.
    std::string withPath = proceduralScene("where", "Option \"searchpath\" \"procedural\" [\"" + dir.file("path") + "\"]\n");
    std::string withoutPath = proceduralScene("where", "");
    writeFile(dir.file("scenes/a.rib"), withPath);
    writeFile(dir.file("scenes/b.rib"), withoutPath);
    writeFile(dir.file("cwd/c.rib"), withoutPath);
    // The cases take away the first choice step by step. a.rib names a search path, which beats
    // the other two folders; b.rib names none, so its own folder beats the working folder; c.rib
    // comes through standard input and has no scene folder, which leaves the working folder.
    struct Case {
        const char* arguments;
        const char* found;
    } cases[] = {
        {"scenes/a.rib", "/path/test_procedural"},
        {"scenes/b.rib", "/scenes/test_procedural"},
        {"< cwd/c.rib", "/cwd/test_procedural"},
    };
    for (const Case& c : cases) {
        // The child runs inside cwd, so names given relative to the scratch folder need "../" in
        // front. For a redirection the prefix goes after the "< ", which is why two characters are
        // skipped: "< cwd/c.rib" becomes "< ../cwd/c.rib".
        std::string command = test_process::Program(ribexpand) + " " +
                              (c.arguments[0] == '<' ? std::string("< ../") + (c.arguments + 2) : std::string("../") + c.arguments);
        int status = runCommand(test_process::InFolder(dir.file("cwd"), command), dir.file("stdout"), dir.file("stderr"));
        EXPECT_EQ(status, 0) << readFile(dir.file("stderr"));
        EXPECT_NE(readFile(dir.file("stdout")).find(c.found + librarySuffix), std::string::npos)
            << c.arguments << ": " << readFile(dir.file("stdout"));
    }
}

TEST(Ribexpand, InstalledRunnerSearchesItsInstallationThenTheVariable)
{
    // The runner copied into an installation's bin folder; scene and working
    // folder hold no library unless a case puts one there.
#if defined(_WIN32)
    GTEST_SKIP() << "a runner copied alone has no DLLs beside it; the layout is that of a POSIX installation";
#endif
    // The macro holds the way from the bin folder to the procedurals folder. Normalising removes
    // any ".." steps, because the result is both created on disk and compared literally with the
    // path that the procedural reports.
    const std::string installed =
        (std::filesystem::path("prefix/bin") / RI_PROCEDURALS_FROM_BIN).lexically_normal().string();
    // The rows fix the order: the working folder beats the installation, the installation beats
    // the variable, and within the variable the earlier entry wins. An entry whose folder does not
    // exist and an empty entry are passed over, as the row that finds extra2 behind extra1 and ""
    // shows.
    struct Case {
        std::vector<std::string> holders;
        std::vector<std::string> variable; // entries relative to the scratch folder, "" left empty
        std::string found;
    } cases[] = {
        {{installed}, {}, installed},
        {{"cwd", installed}, {}, "cwd"},
        {{installed, "extra2"}, {"extra1", "extra2"}, installed},
        {{"extra2"}, {"extra1", "", "extra2"}, "extra2"},
        {{"extra1", "extra2"}, {"extra1", "extra2"}, "extra1"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that a library placed for an earlier row cannot be found
        // by a later one.
        ScratchDir dir;
        for (const char* sub : {"prefix/bin", "cwd", "scenes"})
            std::filesystem::create_directories(dir.file(sub));
        // The runner is copied because its installation is worked out from where it lies; running
        // it from the build folder would search there instead.
        std::filesystem::copy_file(ribexpand, dir.file("prefix/bin/ribexpand"));
        for (const std::string& holder : c.holders) {
            std::filesystem::create_directories(dir.file(holder));
            std::filesystem::copy_file(procedural, dir.file(holder + "/test_procedural.so"));
        }
        std::string variable;
        // Joins the entries with colons and leaves empty ones empty: {"extra1", "", "extra2"}
        // becomes two paths with "::" between them. A row without entries sets the variable to an
        // empty string, which also hides a value from the tester's own environment.
        for (size_t k = 0; k < c.variable.size(); ++k)
            variable += (k ? ":" : "") + (c.variable[k].empty() ? "" : dir.file(c.variable[k]));
        writeFile(dir.file("scenes/s.rib"), proceduralScene("where", ""));
        // The command is written in POSIX shell syntax, where an assignment in front of a command
        // holds for that command alone. The variable therefore does not leak into later tests.
        int status = runCommand("cd '" + dir.file("cwd") + "' && MOTEFALL_PROCEDURAL_PATH='" + variable + "' '" +
                                    dir.file("prefix/bin/ribexpand") + "' ../scenes/s.rib",
                                dir.file("stdout"), dir.file("stderr"));
        std::string out = readFile(dir.file("stdout"));
        EXPECT_EQ(status, 0) << c.found << ": " << readFile(dir.file("stderr"));
        EXPECT_NE(out.find("library " + dir.file(c.found + "/test_procedural.so")), std::string::npos)
            << c.found << ": " << out;
    }
}

TEST(RiProceduralPath, SplitsAtTheSeparatorAndDropsEmptyEntries)
{
    // Besides order, the rows check that an entry with a space stays whole, that a relative entry
    // is kept as written, and that empty entries vanish at the start, in the middle and at the
    // end.
    const struct {
        const char* value;
        std::vector<std::string> folders;
    } cases[] = {
        {"", {}},
        {"/a", {"/a"}},
        {"/a|/b c|rel", {"/a", "/b c", "rel"}},
        {"|/a||/b|", {"/a", "/b"}},
    };
    // '|' stands for the system's separator.
    for (const auto& c : cases) {
        std::string value = c.value;
        std::replace(value.begin(), value.end(), '|', motefall_system::pathListSeparator[0]);
        EXPECT_EQ(RiSplitSearchPath(value), c.folders) << value;
    }
}

TEST(Ribexpand, FaultsNameTheLocationGoOnAndFailTheRun)
{
    ScratchDir dir;
    writeFile(dir.file("bad.rib"),
              "WorldBegin\n"
              "Procedural \"DynamicLoad\" [\"missing_procedural\" \"\"] [-1 1 -1 1 -1 1]\n"
              "Points \"P\" [0 0 0] \"Cs\"\n"
              "Shutter 1\n"
              "Sphere 1 -1 1 360\n"
              "WorldEnd\n");
    RunResult run = runRibexpand(dir, "-o out.rib bad.rib");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("ribexpand: bad.rib:2: Procedural: RiProcDynamicLoad: cannot load \"missing_procedural\": " +
                           missingLibrary("missing_procedural")),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("ribexpand: bad.rib:3: Points: parameter \"Cs\" has no value"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("ribexpand: bad.rib:4: Shutter: expects two numbers"), std::string::npos) << run.err;
    auto out = parseOrFail(readFile(dir.file("out.rib")));
    // The three faulty requests are dropped and WorldBegin, Sphere and WorldEnd remain. The check
    // is fatal because out[1] is read next.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1].name, "Sphere");

    // An input that cannot be opened exits with 1, like a fault in a scene; 2 is kept for a wrong
    // command line, as the CommandLines test shows.
    RunResult unreadable = runRibexpand(dir, "-o out.rib no_such.rib");
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_NE(unreadable.err.find("ribexpand: cannot read no_such.rib: No such file or directory"), std::string::npos)
        << unreadable.err;
}

// The search resumes one character after each match, so overlapping matches count: "aa" occurs
// twice in "aaa". Counting newlines this way gives the number of messages, as each message takes
// one line.
size_t occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(Ribexpand, CommandLines)
{
    ScratchDir dir;
    writeFile(dir.file("plain.rib"), "WorldBegin\nSphere 1 -1 1 360\nWorldEnd\n");
    struct Case {
        std::string arguments;
        int status;
        std::vector<std::string> inStdout;
        std::string inStderr; // empty: nothing on standard error
    };
    // An option may follow the input name, "-" stands for standard input as an input and for
    // standard output after -o, and a later -o replaces an earlier one. An unknown option and an
    // -o without a name both give status 2 with the usage text on standard error.
    const std::vector<Case> cases = {
        {"--help", 0, {"usage: ribexpand", "--keep-archives", "--check-bounds", "--stats", "\"searchpath\" \"archive\"", "Exit status"}, ""},
        {"--version", 0, {"ribexpand "}, ""},
        {"--check-bounds --keep-archives plain.rib", 0, {"Sphere 1 -1 1 360"}, ""},
        {"plain.rib --stats", 0, {"Sphere"}, "ribexpand: peak memory "},
        {"- < plain.rib", 0, {"Sphere"}, ""},
        {"-o first.rib -o - plain.rib", 0, {"Sphere"}, ""}, // the last -o wins
        {"--frobnicate", 2, {}, "usage: ribexpand"},
        {"-o", 2, {}, "usage: ribexpand"},
    };
    for (const Case& c : cases) {
        RunResult run = runRibexpand(dir, c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
        for (const std::string& text : c.inStdout)
            EXPECT_NE(run.out.find(text), std::string::npos) << c.arguments << "\n" << run.out;
        // An empty expectation is strict and demands a silent standard error. Otherwise a
        // substring is enough, since figures such as the peak memory change from run to run.
        if (c.inStderr.empty())
            EXPECT_EQ(run.err, "") << c.arguments;
        else
            EXPECT_NE(run.err.find(c.inStderr), std::string::npos) << c.arguments << "\n" << run.err;
    }
}

// scene.rib reads a.rib from the archive search path; a.rib reads b.rib beside it, whose
// procedural is expanded; a delayed archive from the working folder holds a sphere.
TEST(Ribexpand, FollowsArchiveChainsAndExpandsTheirProcedurals)
{
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("lib"));
    // "lib" is relative and resolves here from the scratch folder, which is both the scene's
    // folder and the working folder. One Option request carries both search paths.
    writeFile(dir.file("scene.rib"),
              "Option \"searchpath\" \"archive\" [\"lib\"] \"procedural\" [\"" + proceduralDir + "\"]\n"
              "WorldBegin\n"
              "ReadArchive \"a.rib\"\n"
              "Procedural \"DelayedReadArchive\" [\"c.rib\"] [-1 1 -1 1 -1 1]\n"
              "WorldEnd\n");
    writeFile(dir.file("lib/a.rib"), "Color [1 0 0]\nReadArchive \"b.rib\"\n");
    writeFile(dir.file("lib/b.rib"), "Procedural \"DynamicLoad\" [\"test_procedural\" \"points 2\"] [-1 3 -1 3 -1 4]\n");
    writeFile(dir.file("c.rib"), "Sphere 1 -1 1 360\n");

    RunResult run = runRibexpand(dir, "scene.rib");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<RibRequest> requests = parseOrFail(run.out);
    std::vector<std::string> names;
    // Comments are left out, so the check concerns the requests alone.
    for (const RibRequest& r : requests)
        if (!r.isComment())
            names.push_back(r.name);
    // The two kinds of archive expand differently. What ReadArchive reads is placed directly in
    // the world, so Color stands there unscoped and affects what follows, while the delayed
    // archive's Sphere is wrapped in an attribute block that keeps its state from leaking.
    const std::vector<std::string> expected = {"Option", "WorldBegin", "Color", "MotionBegin", "Points", "Points",
                                               "MotionEnd", "AttributeBegin", "Sphere", "AttributeEnd", "WorldEnd"};
    EXPECT_EQ(names, expected) << run.out;

    RunResult kept = runRibexpand(dir, "--keep-archives scene.rib");
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_NE(kept.out.find("ReadArchive \"a.rib\""), std::string::npos) << kept.out;
    EXPECT_NE(kept.out.find("Procedural \"DelayedReadArchive\" [\"c.rib\"]"), std::string::npos) << kept.out;
    // A kept ReadArchive is not followed, so the procedural two archives further down is not run
    // and no points appear.
    EXPECT_EQ(kept.out.find("Points"), std::string::npos);

    // A missing archive is an error at the request that reads it.
    writeFile(dir.file("lib/a.rib"), "ReadArchive \"gone.rib\"\n");
    RunResult missing = runRibexpand(dir, "scene.rib");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("ribexpand: lib/a.rib:1: ReadArchive: archive \"gone.rib\" not found"), std::string::npos)
        << missing.err;
}

TEST(Ribexpand, AnArchiveThatReadsItselfIsAnErrorNamingTheChain)
{
    // x.rib is reached first by ReadArchive and then, through y.rib, by DelayedReadArchive, so the
    // loop is found across both kinds of request. self.rib is the shortest loop, a file that reads
    // itself.
    ScratchDir dir;
    writeFile(dir.file("scene.rib"), "WorldBegin\nReadArchive \"x.rib\"\nSphere 1 -1 1 360\nWorldEnd\n");
    writeFile(dir.file("x.rib"), "Color [1 0 0]\nReadArchive \"y.rib\"\n");
    writeFile(dir.file("y.rib"), "Procedural \"DelayedReadArchive\" [\"x.rib\"] [-1 1 -1 1 -1 1]\n");
    writeFile(dir.file("self.rib"), "ReadArchive \"self.rib\"\n");
    RunResult run = runRibexpand(dir, "scene.rib");
    EXPECT_EQ(run.status, 1);
    // The fault is placed at the request that would open x.rib a second time, and the chain ends
    // with the repeated name. Comparing the whole of standard error also proves that it is
    // reported once. Archives show the "./" of the folder they were found in; the scene keeps the
    // name given on the command line.
    EXPECT_EQ(run.err, "ribexpand: ./y.rib:1: Procedural: archive \"x.rib\" includes itself: "
                       "scene.rib -> ./x.rib -> ./y.rib -> ./x.rib\n");
    // The rest of the scene is still written.
    EXPECT_NE(run.out.find("Sphere"), std::string::npos);
    RunResult self = runRibexpand(dir, "self.rib");
    EXPECT_EQ(self.status, 1);
    EXPECT_EQ(self.err, "ribexpand: self.rib:1: ReadArchive: archive \"self.rib\" includes itself: self.rib -> ./self.rib\n");
}

// The test procedural's "points 3" moves (i, 2i, 3i) by (1, 0, 0) between its two samples, with
// a constant width of 0.5 in object space: it spans x -0.25..3.25, y -0.25..4.25, z -0.25..6.25.
TEST(Ribexpand, CheckBoundsReportsWhatLiesOutsideTheProceduralsBound)
{
    ScratchDir dir;
    struct Case {
        const char* bound;
        std::string warning; // empty: none
    };
    const std::string printed = "test_procedural: 3 points\n"; // what the procedural prints
    // The second bound fits the extent exactly and gives no warning, so touching the bound counts
    // as inside; quarters are exact in binary floating point, which keeps this row stable. In the
    // last row z ends at 1: point 0 reaches 0.25, but points 1 and 2 lie at z 3 and 6, hence 2 of
    // 3.
    const std::vector<Case> cases = {
        {"[-1 4 -1 5 -1 7]", ""},
        {"[-0.25 3.25 -0.25 4.25 -0.25 6.25]", ""},
        // Point 0 is outside by its width at the start; point 2 only in the second sample.
        {"[0 3 0 4 0 6]", "ribexpand: scene.rib:4: Procedural: 2 of 3 points lie outside the bound [0 3 0 4 0 6]; "
                          "what it emitted spans [-0.25 3.25 -0.25 4.25 -0.25 6.25]\n"},
        {"[-1 4 -1 5 -1 1]", "ribexpand: scene.rib:4: Procedural: 2 of 3 points lie outside the bound [-1 4 -1 5 -1 1]; "
                             "what it emitted spans [-0.25 3.25 -0.25 4.25 -0.25 6.25]\n"},
    };
    for (const Case& c : cases) {
        writeFile(dir.file("scene.rib"), "Option \"searchpath\" \"procedural\" [\"" + proceduralDir + "\"]\n"
                                         "Shutter 0 1\nWorldBegin\n"
                                         "Procedural \"DynamicLoad\" [\"test_procedural\" \"points 3\"] " +
                                             std::string(c.bound) + "\nWorldEnd\n");
        RunResult checked = runRibexpand(dir, "--check-bounds scene.rib");
        // A point outside its bound is a warning and leaves the exit status at 0.
        EXPECT_EQ(checked.status, 0) << checked.err;
        EXPECT_EQ(checked.err, printed + c.warning) << c.bound;
        // The same scene without the option must print no warning and give identical RIB, so the
        // check has no influence on the output.
        RunResult unchecked = runRibexpand(dir, "scene.rib");
        EXPECT_EQ(unchecked.err, printed);
        EXPECT_EQ(unchecked.out, checked.out);
    }
    // Uses the scene left by the last round of the loop. The two motion samples count as one
    // primitive with 3 points, not as two primitives with 6.
    RunResult stats = runRibexpand(dir, "--stats scene.rib");
    EXPECT_EQ(stats.status, 0);
    EXPECT_NE(stats.err.find(" s, 1 primitive, 3 points\n"), std::string::npos) << stats.err;
    // rfind with position 0 tests for a prefix. The time between this prefix and the " s" checked
    // above varies from run to run and is left open.
    EXPECT_EQ(stats.err.rfind(printed + "ribexpand: scene.rib:4: Procedural: \"test_procedural\": ", 0), 0u) << stats.err;
}

// Points of a delayed archive are checked in the space of its bound, through the transforms the
// archive applies before them.
TEST(Ribexpand, CheckBoundsFollowsTheTransformsBeforeThePoints)
{
    ScratchDir dir;
    // The Translate before the procedural moves the bound and its contents together, so it must
    // not change the result in the rows where the archive only adds to the current transform.
    writeFile(dir.file("scene.rib"), "WorldBegin\nTranslate 0 0 5\n"
                                     "Procedural \"DelayedReadArchive\" [\"points.rib\"] [-1 1 -1 1 -1 1]\nWorldEnd\n");
    // The width of 0.5 adds 0.25 on each side, so the untransformed points span -0.25 to 0.75 in x
    // and y and fit inside the bound of -1 to 1.
    const std::string points = "Points \"P\" [0.5 0 0 0 0.5 0] \"constantwidth\" [0.5]\n";
    struct Case {
        std::string archive;
        int outside;
        std::string extent; // of both points, widths included
    };
    // Translating by 0.5 moves the first point to x 1, and 1 + 0.25 = 1.25 leaves the bound. Scale
    // doubles the widths too: 1 + 0.5 = 1.5. Rotate applies after the Translate that follows it,
    // taking (1, 0, 0) to (0, 1, 0). Transforms inside a closed attribute or transform block have
    // no effect. Identity also drops the scene's own Translate 0 0 5, so seen from the bound the
    // points lie at z -5.
    const std::vector<Case> cases = {
        {points, 0, ""},
        {"Translate 0.5 0 0\n" + points, 1, "[0.25 1.25 -0.25 0.75 -0.25 0.25]"},
        {"AttributeBegin\nTranslate 0.5 0 0\nAttributeEnd\n" + points, 0, ""},
        {"TransformBegin\nScale 4 4 4\nTransformEnd\n" + points, 0, ""},
        {"Scale 2 2 2\n" + points, 2, "[-0.5 1.5 -0.5 1.5 -0.5 0.5]"},
        {"Rotate 90 0 0 1\nTranslate 0.5 0 0\n" + points, 1, "[-0.75 0.25 0.25 1.25 -0.25 0.25]"},
        {"ConcatTransform [1 0 0 0 0 1 0 0 0 0 1 0 0 0 2 1]\n" + points, 2, "[-0.25 0.75 -0.25 0.75 1.75 2.25]"},
        {"Translate 5 5 5\nIdentity\n" + points, 2, "[-0.25 0.75 -0.25 0.75 -5.25 -4.75]"},
    };
    for (const Case& c : cases) {
        writeFile(dir.file("points.rib"), c.archive);
        RunResult run = runRibexpand(dir, "--check-bounds scene.rib");
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string warning =
            c.outside == 0 ? "" : "ribexpand: scene.rib:3: Procedural: " + std::to_string(c.outside) +
                                      " of 2 points lie outside the bound [-1 1 -1 1 -1 1]; what it emitted spans " +
                                      c.extent + "\n";
        EXPECT_EQ(run.err, warning) << c.archive;
    }
}

TEST(Ribexpand, WarnsOnceWhenAnInlineDeclarationRetypesAStandardVariable)
{
    ScratchDir dir;
    // Three warnings are due. "v" is a float, so a color retypes it, once although two lines use
    // the token; "N" is a normal and not a point; "width" is a single float and not a pair.
    // "varying float width" changes only the storage class, "vertex float[2] st" agrees with the
    // standard, and "Cd" is not a standard variable, so these stay silent.
    const std::string scene = "WorldBegin\n"
                              "Points \"P\" [0 0 0] \"vertex color v\" [1 0 0] \"varying float width\" [1]\n"
                              "Points \"P\" [0 0 0] \"vertex color v\" [0 1 0] \"vertex float[2] st\" [0 1]\n"
                              "Points \"P\" [0 0 0] \"vertex point N\" [0 0 1] \"constant float[2] width\" [1 2]\n"
                              "Points \"P\" [0 0 0] \"vertex color Cd\" [1 1 1]\n"
                              "WorldEnd\n";
    writeFile(dir.file("scene.rib"), scene);
    RunResult run = runRibexpand(dir, "scene.rib");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(occurrences(run.err, "\n"), 3u) << run.err;
    EXPECT_NE(run.err.find("ribexpand: scene.rib:2: Points: \"vertex color v\" gives the standard variable \"v\" (float)"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("scene.rib:4: Points: \"vertex point N\" gives the standard variable \"N\" (normal)"),
              std::string::npos);
    EXPECT_NE(run.err.find("scene.rib:4: Points: \"constant float[2] width\" gives the standard variable \"width\" (float)"),
              std::string::npos);
    // The warnings do not alter the scene: the declarations are written out as they were given.
    EXPECT_EQ(canonical(parseOrFail(run.out)), canonical(parseOrFail(scene)));

    // What procedurals emit is checked too, once per token for the whole run.
    writeFile(dir.file("procedural.rib"), "Option \"searchpath\" \"procedural\" [\"" + proceduralDir + "\"]\n"
                                          "WorldBegin\n"
                                          "Procedural \"DynamicLoad\" [\"test_procedural\" \"colour v\"] [-1 1 -1 1 -1 1]\n"
                                          "WorldEnd\n");
    // Both files are inputs of one run and procedural.rib comes first. It therefore gets the
    // single warning for this token, and the same token in scene.rib is passed over in silence.
    RunResult emitted = runRibexpand(dir, "procedural.rib scene.rib");
    EXPECT_EQ(emitted.status, 0) << emitted.err;
    EXPECT_EQ(occurrences(emitted.err, "\"vertex color v\" gives"), 1u) << emitted.err;
    EXPECT_NE(emitted.err.find("ribexpand: procedural.rib:3: Procedural: RiPointsV: \"vertex color v\" gives the "
                               "standard variable \"v\" (float) another type or size"),
              std::string::npos)
        << emitted.err;
    // Two of the four are the lines of scene.rib. The other two come from the procedural, one for
    // each motion sample.
    EXPECT_EQ(occurrences(emitted.out, "\"vertex color v\""), 4u);
}

TEST(Ribexpand, IndentStopsGrowingPastSixteenBlocks)
{
    // Each line of the output is the input line, indented by two spaces per open
    // block up to 16 blocks.
    constexpr size_t depth = 40;
    // The number is the count of blocks open around the line, so a begin request and its matching
    // end request carry the same one. WorldBegin and the 39 attribute blocks together make 40
    // around the sphere.
    std::vector<std::pair<std::string, size_t>> lines; // request, blocks open around it
    lines.push_back({"WorldBegin", 0});
    for (size_t i = 1; i < depth; ++i)
        lines.push_back({"AttributeBegin", i});
    lines.push_back({"Sphere 1 -1 1 360", depth});
    // Counts down to 1 and stops at 0, so the unsigned index does not wrap around.
    for (size_t i = depth - 1; i >= 1; --i)
        lines.push_back({"AttributeEnd", i});
    lines.push_back({"WorldEnd", 0});
    std::string scene, expected;
    for (const auto& [request, blocks] : lines) {
        scene += request + "\n";
        expected += std::string(2 * std::min<size_t>(blocks, 16), ' ') + request + "\n";
    }
    ScratchDir dir;
    writeFile(dir.file("deep.rib"), scene);
    RunResult run = runRibexpand(dir, "deep.rib");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected);
}

// Requests and comments of a RIB text, apart: a writer may move a comment
// that follows a request's last argument ahead of that request.
struct RequestsAndComments {
    std::string requests, comments;
};

// Each group keeps its own order, so a comment that moves past a request is tolerated while
// swapped requests or swapped comments still show.
RequestsAndComments splitComments(const std::vector<RibRequest>& all)
{
    std::vector<RibRequest> requests, comments;
    for (const RibRequest& r : all)
        (r.isComment() ? comments : requests).push_back(r);
    return {canonicalRequests(requests), canonicalRequests(comments)};
}

TEST(Ribexpand, EveryBinaryReferenceReadsAsItsAsciiTwin)
{
    // The child runs in the scratch folder and receives these paths as they are, so the macro has
    // to hold an absolute path.
    const std::filesystem::path data = std::filesystem::path(MOTEFALL_TEST_DATA_DIR) / "rib-binary";
    size_t samples = 0;
    ScratchDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
        std::string name = entry.path().filename().string();
        size_t suffix = name.find(".bin.rib");
        if (suffix == std::string::npos)
            continue;
        ++samples;
        // The part in front of ".bin.rib" names the twin: a sample x.bin.rib is compared with
        // x.rib in the same folder.
        std::string twin = (data / (name.substr(0, suffix) + ".rib")).string();
        RunResult binary = runRibexpand(dir, "--keep-archives -o binary.rib " + test_process::Quote(entry.path().string()));
        RunResult ascii = runRibexpand(dir, "--keep-archives -o ascii.rib " + test_process::Quote(twin));
        // The statuses are compared with each other and not with 0, so a pair may hold a fault as
        // long as both forms report it the same way.
        EXPECT_EQ(binary.status, ascii.status) << name << ": " << binary.err;
        // Every number goes through the ASCII writer, which keeps the bits.
        RequestsAndComments fromBinary = splitComments(parseOrFail(readFile(dir.file("binary.rib"))));
        RequestsAndComments fromAscii = splitComments(parseOrFail(readFile(dir.file("ascii.rib"))));
        EXPECT_EQ(fromBinary.requests, fromAscii.requests) << name;
        EXPECT_EQ(fromBinary.comments, fromAscii.comments) << name;
        // Two empty outputs would be equal as well, so the binary side must have produced
        // something.
        EXPECT_GT(fromBinary.requests.size(), 0u) << name;
    }
    // Without a lower limit the test would pass on a folder in which no sample was found.
    EXPECT_GE(samples, 7u);
}

TEST(Ribexpand, BinaryFaultsNameTheByteOffsetAndShortIntegersReadAsAsked)
{
    ScratchDir dir;
    // The text in angle brackets is hexadecimal and the rest is literal. The first line takes 19
    // bytes, offsets 0 to 18, and "Sphere " takes 7 more, so the reserved code A7, 0247 in octal,
    // stands at byte 26. The Shutter request with its single number begins at byte 40.
    writeFile(dir.file("in.rib"), hexBytes("<CC 00 96>Format<A6 00 81 01 40 80 F0 80 01>\n"
                                           "Sphere <A7> 1\n"
                                           "<CC 01 97>Shutter<A6 01 80 01>\n"
                                           "WorldBegin\nWorldEnd\n"));
    // The byte F0 is 240 when read unsigned and -16 when read signed; unsigned is the default. The
    // width 01 40 is 320 either way, since its top bit is clear.
    struct Case {
        const char* option;
        const char* format;
    } cases[] = {{"", "Format 320 240 1"}, {"--rib-ints=unsigned", "Format 320 240 1"},
                 {"--rib-ints=signed", "Format 320 -16 1"}};
    for (const Case& c : cases) {
        RunResult run = runRibexpand(dir, std::string(c.option) + " in.rib");
        EXPECT_EQ(run.status, 1) << c.option;
        EXPECT_EQ(run.out, std::string(c.format) + "\nWorldBegin\nWorldEnd\n") << c.option;
        EXPECT_EQ(run.err, "ribexpand: in.rib: byte 26: Sphere: reserved code 0247\n"
                           "ribexpand: in.rib: byte 40: Shutter: expects two numbers\n")
            << c.option;
    }
    // The same bytes compressed, through standard input.
    gzFile packed = gzopen(dir.file("in.rib.gz").c_str(), "wb");
    ASSERT_NE(packed, nullptr);
    const std::string bytes = readFile(dir.file("in.rib"));
    ASSERT_EQ(gzwrite(packed, bytes.data(), unsigned(bytes.size())), int(bytes.size()));
    // Closing writes the rest of the compressed data and the gzip trailer, so it has to succeed
    // before the child reads the file.
    ASSERT_EQ(gzclose(packed), Z_OK);
    // The offset is still 26, so it counts uncompressed bytes. With no file name to show, the
    // message says "standard input".
    RunResult piped = runRibexpand(dir, "< in.rib.gz");
    EXPECT_EQ(piped.out, "Format 320 240 1\nWorldBegin\nWorldEnd\n");
    EXPECT_NE(piped.err.find("ribexpand: standard input: byte 26: Sphere: reserved code 0247"), std::string::npos)
        << piped.err;
}

TEST(Ribexpand, RunProgramIsPassedOnNotRunAndByte0377EndsTheFile)
{
    ScratchDir dir;
    // Built with a count, because a string literal passed as a C string would end at its first
    // zero byte. The 24 bytes are six 4-byte floats, read back as the bound [0 0 0 0 0 0].
    const std::string sixZeros(6 * 4, '\0');
    writeFile(dir.file("in.rib"), hexBytes("<CC 00 9A>Procedural<A6 00 9A>RunProgram[<99>touch ran<90>]<C8 06>") +
                                      sixZeros + hexBytes("<FF>Sphere 1 -1 1 360\n"));
    RunResult run = runRibexpand(dir, "in.rib");
    EXPECT_EQ(run.status, 0) << run.err;
    // The byte FF, 0377 in octal, ends the input, so the Sphere after it is neither written nor
    // reported.
    EXPECT_EQ(run.out, "Procedural \"RunProgram\" [\"touch ran\" \"\"] [0 0 0 0 0 0]\n");
    // If the program were run, its touch would leave a file of this name in the working folder,
    // which is the scratch folder.
    EXPECT_FALSE(std::filesystem::exists(dir.file("ran")));
}

// Every RIB scene the tests and examples hold.
std::vector<std::string> testScenes()
{
    namespace fs = std::filesystem;
    std::vector<std::string> scenes;
    // The three roots must exist, because the iterator throws on a missing folder. The order of
    // entries within a folder is unspecified, so callers must not rely on it.
    for (const fs::path& root : {fs::path(MOTEFALL_TEST_DATA_DIR), fs::path(MOTEFALL_SOURCE_DIR) / "examples",
                                 fs::path(MOTEFALL_SOURCE_DIR) / "fuzz/platform/renderer/corpus"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            std::string name = entry.path().filename().string();
            auto endsWith = [&](const std::string& suffix) {
                return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
            };
            if (entry.is_regular_file() && (endsWith(".rib") || endsWith(".rib.gz")))
                scenes.push_back(entry.path().string());
        }
    }
    return scenes;
}

// ribexpand -b to binaryName, then ribexpand of that, gives the ASCII output.
void expectBinaryRoundTrip(const ScratchDir& dir, const std::string& scene, const std::string& binaryName)
{
    // Archives are kept because the binary file is read back from the scratch folder, where the
    // files that a scene names relative to itself are not found.
    RunResult ascii = runRibexpand(dir, "--keep-archives -o ascii.rib " + test_process::Quote(scene));
    RunResult binary = runRibexpand(dir, "--keep-archives -b -o " + binaryName + " " + test_process::Quote(scene));
    EXPECT_EQ(binary.status, ascii.status) << scene << ": " << binary.err;
    RunResult back = runRibexpand(dir, "--keep-archives -o back.rib " + binaryName);
    // Must be 0 even when the scene itself has faults: faulty requests were already dropped when
    // the binary file was written.
    EXPECT_EQ(back.status, 0) << scene << ": " << back.err;
    std::string expected = readFile(dir.file("ascii.rib")), written = readFile(dir.file(binaryName));
    EXPECT_EQ(readFile(dir.file("back.rib")), expected) << scene;
    // Compressed when the name ends in .gz; otherwise no request is ASCII text.
    if (binaryName.size() > 3 && binaryName.compare(binaryName.size() - 3, 3, ".gz") == 0) {
        // 1f 8b are the two bytes with which a gzip file starts.
        EXPECT_EQ(written.compare(0, 2, "\x1f\x8b"), 0) << scene;
    } else if (expected.find("WorldBegin\n") != std::string::npos) {
        // Checked only when the ASCII output has a WorldBegin line; a scene without one gives
        // nothing to look for.
        EXPECT_EQ(written.find("WorldBegin\n"), std::string::npos) << scene;
    }
}

TEST(Ribexpand, BinaryOutputReadsBackAsTheAsciiOutput)
{
    ScratchDir dir;
    std::vector<std::string> scenes = testScenes();
    // A lower limit, so that an empty scene list cannot let the test pass without comparing
    // anything.
    EXPECT_GE(scenes.size(), 20u);
    for (const std::string& scene : scenes)
        expectBinaryRoundTrip(dir, scene, "binary.rib");
    // Points from a procedural are encoded straight from their arrays.
    writeFile(dir.file("procedural.rib"),
              proceduralScene("nested", "Option \"searchpath\" \"procedural\" [\"" + proceduralDir + "\"]\n"));
    for (const char* binaryName : {"binary.rib", "binary.rib.gz"})
        expectBinaryRoundTrip(dir, dir.file("procedural.rib"), binaryName);
}

TEST(Ribexpand, UsageAndHelp)
{
    ScratchDir dir;
    RunResult help = runRibexpand(dir, "--help");
    EXPECT_EQ(help.status, 0);
    // The help text goes to standard output and has to begin with the usage line, which the prefix
    // test with rfind checks. A rejected command line puts its usage text on standard error
    // instead.
    EXPECT_EQ(help.out.rfind("usage: ribexpand [-o OUT] [IN ...]", 0), 0u);
    RunResult bad = runRibexpand(dir, "--frobnicate");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("usage: ribexpand"), std::string::npos);
    RunResult noName = runRibexpand(dir, "-o");
    EXPECT_EQ(noName.status, 2);
}

} // namespace
