// ribexpand end to end: a scene passes through unchanged in meaning, a test
// procedural is loaded and expanded in place, faults are reported with their
// location and a failing exit status.
#include "ri_test_support.h"
#include "rib_format.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const std::string ribexpand = RIBEXPAND;
const std::string procedural = TEST_PROCEDURAL;
const std::string proceduralDir = std::filesystem::path(procedural).parent_path().string();

struct RunResult {
    int status;
    std::string out, err;
};

RunResult runRibexpand(const ScratchDir& dir, const std::string& arguments)
{
    RunResult run;
    run.status = runCommand("cd '" + dir.path() + "' && '" + ribexpand + "' " + arguments, dir.file("stdout"),
                            dir.file("stderr"));
    run.out = readFile(dir.file("stdout"));
    run.err = readFile(dir.file("stderr"));
    return run;
}

std::vector<RibRequest> parseOrFail(const std::string& text)
{
    std::vector<std::string> errors;
    auto requests = RibParseText(text, "output", &errors);
    EXPECT_TRUE(errors.empty()) << errors.front();
    return requests;
}

TEST(Ribexpand, PassesASceneThroughUnchangedInMeaning)
{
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
    RunResult run = runRibexpand(dir, "-o out.rib scene.rib");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(canonicalRequests(parseOrFail(readFile(dir.file("out.rib")))), canonicalRequests(parseOrFail(scene)));

    // Standard input to standard output gives the same.
    RunResult piped = runRibexpand(dir, "< scene.rib");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, readFile(dir.file("out.rib")));
}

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
    const std::vector<std::string> expected = {"Shutter", "Option", "Option", "WorldBegin", "AttributeBegin",
                                               "MotionBegin", "Points", "Points", "MotionEnd", "AttributeEnd",
                                               "WorldEnd"};
    ASSERT_EQ(names, expected);
    // The motion times come from the tracked shutter and offset.
    EXPECT_EQ(out[5].args.at(0).floats, std::vector<float>({-0.5f, 0.5f}));
    EXPECT_EQ(out[6].find("P")->value.floats, std::vector<float>({0, 0, 0, 1, 2, 3, 2, 4, 6}));
    EXPECT_EQ(out[7].find("P")->value.floats, std::vector<float>({1, 0, 0, 2, 2, 3, 3, 4, 6}));
    const RibParameter* width = out[7].find("width");
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->token, "constant float width");
    EXPECT_EQ(width->value.floats, std::vector<float>({0.5f}));
}

TEST(Ribexpand, ProceduralOutputNeverEntersRibOnStandardOutput)
{
    ScratchDir dir;
    writeFile(dir.file("in.rib"),
              proceduralScene("nested", "Option \"searchpath\" \"procedural\" [\"" + proceduralDir + "\"]\n"));
    RunResult run = runRibexpand(dir, "in.rib");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("test_procedural:"), std::string::npos);
    EXPECT_NE(run.err.find("test_procedural: 2 points"), std::string::npos) << run.err;
    // The nested procedural's points appear in place.
    auto out = parseOrFail(run.out);
    EXPECT_EQ(requestsNamed(out, "Points").size(), 2u);
    EXPECT_EQ(requestsNamed(out, "Procedural").size(), 0u);
}

TEST(Ribexpand, SearchesThePathThenTheSceneDirectoryThenTheWorkingDirectory)
{
    ScratchDir dir;
    for (const char* sub : {"path", "scenes", "cwd"}) {
        std::filesystem::create_directories(dir.file(sub));
        std::filesystem::copy_file(procedural, dir.file(std::string(sub) + "/test_procedural.so"));
    }
    std::string withPath = proceduralScene("where", "Option \"searchpath\" \"procedural\" [\"" + dir.file("path") + "\"]\n");
    std::string withoutPath = proceduralScene("where", "");
    writeFile(dir.file("scenes/a.rib"), withPath);
    writeFile(dir.file("scenes/b.rib"), withoutPath);
    writeFile(dir.file("cwd/c.rib"), withoutPath);
    struct Case {
        const char* arguments;
        const char* found;
    } cases[] = {
        {"scenes/a.rib", "/path/test_procedural.so"},
        {"scenes/b.rib", "/scenes/test_procedural.so"},
        {"< cwd/c.rib", "/cwd/test_procedural.so"},
    };
    for (const Case& c : cases) {
        std::string command = std::string("cd cwd && '") + ribexpand + "' " +
                              (c.arguments[0] == '<' ? std::string("< ../") + (c.arguments + 2) : std::string("../") + c.arguments);
        int status = runCommand("cd '" + dir.path() + "' && " + command, dir.file("stdout"), dir.file("stderr"));
        EXPECT_EQ(status, 0) << readFile(dir.file("stderr"));
        EXPECT_NE(readFile(dir.file("stdout")).find(c.found), std::string::npos)
            << c.arguments << ": " << readFile(dir.file("stdout"));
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
    EXPECT_NE(run.err.find("ribexpand: bad.rib:2: Procedural: RiProcDynamicLoad: cannot load \"missing_procedural\": "
                           "missing_procedural.so: cannot open shared object file"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("ribexpand: bad.rib:3: Points: parameter \"Cs\" has no value"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("ribexpand: bad.rib:4: Shutter: expects two numbers"), std::string::npos) << run.err;
    auto out = parseOrFail(readFile(dir.file("out.rib")));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1].name, "Sphere");

    RunResult unreadable = runRibexpand(dir, "-o out.rib no_such.rib");
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_NE(unreadable.err.find("ribexpand: cannot read no_such.rib: No such file or directory"), std::string::npos)
        << unreadable.err;
}

TEST(Ribexpand, IndentStopsGrowingPastSixteenBlocks)
{
    // Each line of the output is the input line, indented by two spaces per open
    // block up to 16 blocks.
    constexpr size_t depth = 40;
    std::vector<std::pair<std::string, size_t>> lines; // request, blocks open around it
    lines.push_back({"WorldBegin", 0});
    for (size_t i = 1; i < depth; ++i)
        lines.push_back({"AttributeBegin", i});
    lines.push_back({"Sphere 1 -1 1 360", depth});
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

RequestsAndComments splitComments(const std::vector<RibRequest>& all)
{
    std::vector<RibRequest> requests, comments;
    for (const RibRequest& r : all)
        (r.isComment() ? comments : requests).push_back(r);
    return {canonicalRequests(requests), canonicalRequests(comments)};
}

TEST(Ribexpand, EveryBinaryReferenceReadsAsItsAsciiTwin)
{
    const std::filesystem::path data = std::filesystem::path(MOTEFALL_TEST_DATA_DIR) / "rib-binary";
    size_t samples = 0;
    ScratchDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
        std::string name = entry.path().filename().string();
        size_t suffix = name.find(".bin.rib");
        if (suffix == std::string::npos)
            continue;
        ++samples;
        std::string twin = (data / (name.substr(0, suffix) + ".rib")).string();
        RunResult binary = runRibexpand(dir, "-o binary.rib '" + entry.path().string() + "'");
        RunResult ascii = runRibexpand(dir, "-o ascii.rib '" + twin + "'");
        EXPECT_EQ(binary.status, ascii.status) << name << ": " << binary.err;
        // Every number goes through the ASCII writer, which keeps the bits.
        RequestsAndComments fromBinary = splitComments(parseOrFail(readFile(dir.file("binary.rib"))));
        RequestsAndComments fromAscii = splitComments(parseOrFail(readFile(dir.file("ascii.rib"))));
        EXPECT_EQ(fromBinary.requests, fromAscii.requests) << name;
        EXPECT_EQ(fromBinary.comments, fromAscii.comments) << name;
        EXPECT_GT(fromBinary.requests.size(), 0u) << name;
    }
    EXPECT_GE(samples, 7u);
}

TEST(Ribexpand, BinaryFaultsNameTheByteOffsetAndShortIntegersReadAsAsked)
{
    ScratchDir dir;
    writeFile(dir.file("in.rib"), hexBytes("<CC 00 96>Format<A6 00 81 01 40 80 F0 80 01>\n"
                                           "Sphere <A7> 1\n"
                                           "<CC 01 97>Shutter<A6 01 80 01>\n"
                                           "WorldBegin\nWorldEnd\n"));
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
    ASSERT_EQ(runCommand("gzip -k '" + dir.file("in.rib") + "'", dir.file("o"), dir.file("e")), 0);
    RunResult piped = runRibexpand(dir, "< in.rib.gz");
    EXPECT_EQ(piped.out, "Format 320 240 1\nWorldBegin\nWorldEnd\n");
    EXPECT_NE(piped.err.find("ribexpand: standard input: byte 26: Sphere: reserved code 0247"), std::string::npos)
        << piped.err;
}

TEST(Ribexpand, RunProgramIsPassedOnNotRunAndByte0377EndsTheFile)
{
    ScratchDir dir;
    const std::string sixZeros(6 * 4, '\0');
    writeFile(dir.file("in.rib"), hexBytes("<CC 00 9A>Procedural<A6 00 9A>RunProgram[<99>touch ran<90>]<C8 06>") +
                                      sixZeros + hexBytes("<FF>Sphere 1 -1 1 360\n"));
    RunResult run = runRibexpand(dir, "in.rib");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Procedural \"RunProgram\" [\"touch ran\" \"\"] [0 0 0 0 0 0]\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("ran")));
}

// Every RIB scene the tests and examples hold.
std::vector<std::string> testScenes()
{
    namespace fs = std::filesystem;
    std::vector<std::string> scenes;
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
    RunResult ascii = runRibexpand(dir, "-o ascii.rib '" + scene + "'");
    RunResult binary = runRibexpand(dir, "-b -o " + binaryName + " '" + scene + "'");
    EXPECT_EQ(binary.status, ascii.status) << scene << ": " << binary.err;
    RunResult back = runRibexpand(dir, "-o back.rib " + binaryName);
    EXPECT_EQ(back.status, 0) << scene << ": " << back.err;
    std::string expected = readFile(dir.file("ascii.rib")), written = readFile(dir.file(binaryName));
    EXPECT_EQ(readFile(dir.file("back.rib")), expected) << scene;
    // Compressed when the name ends in .gz; otherwise no request is ASCII text.
    if (binaryName.size() > 3 && binaryName.compare(binaryName.size() - 3, 3, ".gz") == 0) {
        EXPECT_EQ(written.compare(0, 2, "\x1f\x8b"), 0) << scene;
    } else if (expected.find("WorldBegin\n") != std::string::npos) {
        EXPECT_EQ(written.find("WorldBegin\n"), std::string::npos) << scene;
    }
}

TEST(Ribexpand, BinaryOutputReadsBackAsTheAsciiOutput)
{
    ScratchDir dir;
    std::vector<std::string> scenes = testScenes();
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
    EXPECT_EQ(help.out.rfind("usage: ribexpand [-o OUT] [IN ...]", 0), 0u);
    RunResult bad = runRibexpand(dir, "--frobnicate");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("usage: ribexpand"), std::string::npos);
    RunResult noName = runRibexpand(dir, "-o");
    EXPECT_EQ(noName.status, 2);
}

} // namespace
