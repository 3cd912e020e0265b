// ribexpand end to end: a scene passes through unchanged in meaning, a test
// procedural is loaded and expanded in place, faults are reported with their
// location and a failing exit status.
#include "ri_test_support.h"
#include "rib_format.h"

#include "../../support/test_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
    run.status = runCommand(test_process::InFolder(dir.path(), test_process::Program(ribexpand) + " " + arguments),
                            dir.file("stdout"), dir.file("stderr"));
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

std::string canonical(const std::vector<RibRequest>& requests)
{
    std::string text;
    for (const RibRequest& r : requests) {
        RibAppendRequest(text, r);
        text += '\n';
    }
    return text;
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
    EXPECT_EQ(canonical(parseOrFail(readFile(dir.file("out.rib")))), canonical(parseOrFail(scene)));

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

TEST(Ribexpand, LoadsALibraryNamedWithOrWithoutItsSuffix)
{
    ScratchDir dir;
    const std::string inFolder = (std::filesystem::path(proceduralDir) / "test_procedural").generic_string();
    for (const std::string& name : {std::string("test_procedural"), "test_procedural" + librarySuffix, inFolder,
                                    inFolder + librarySuffix}) {
        writeFile(dir.file("in.rib"), "Option \"searchpath\" \"procedural\" [\"" + proceduralDir +
                                          "\"]\nWorldBegin\nProcedural \"DynamicLoad\" [\"" + name +
                                          "\" \"points 2\"] [-1 1 -1 1 -1 1]\nWorldEnd\n");
        RunResult run = runRibexpand(dir, "-o out.rib in.rib");
        EXPECT_EQ(run.status, 0) << name << ": " << run.err;
        EXPECT_EQ(requestsNamed(parseOrFail(readFile(dir.file("out.rib"))), "Points").size(), 2u) << name;
    }
}

TEST(Ribexpand, ReadsAndWritesFilesNamedInUtf8)
{
    // Names are UTF-8 throughout; Windows opens them, and takes them from the
    // command line, through wide characters.
    ScratchDir dir;
    const std::string folder = dir.file("sc\xC3\xA8nes \xE7\xB2\x92\xE5\xAD\x90");  // "scènes 粒子"
    ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(folder)));
    std::filesystem::copy_file(procedural, std::filesystem::u8path(folder + "/test_procedural" + librarySuffix));
    std::ofstream(std::filesystem::u8path(folder + "/in.rib")) << proceduralScene("points 2", "");
    for (const std::string out : {"/out.rib", "/out.rib.gz"}) {
        using test_process::Quote;
        RunResult run = runRibexpand(dir, "-o " + Quote(folder + out) + " " + Quote(folder + "/in.rib"));
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<RibRequest> requests;
        std::vector<std::string> errors;
        EXPECT_TRUE(RibParseFile(folder + out, requests, errors)) << out;
        EXPECT_EQ(requestsNamed(requests, "Points").size(), 2u) << out;
    }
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
        std::filesystem::copy_file(procedural, dir.file(std::string(sub) + "/test_procedural" + librarySuffix));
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
        {"scenes/a.rib", "/path/test_procedural"},
        {"scenes/b.rib", "/scenes/test_procedural"},
        {"< cwd/c.rib", "/cwd/test_procedural"},
    };
    for (const Case& c : cases) {
        std::string command = test_process::Program(ribexpand) + " " +
                              (c.arguments[0] == '<' ? std::string("< ../") + (c.arguments + 2) : std::string("../") + c.arguments);
        int status = runCommand(test_process::InFolder(dir.file("cwd"), command), dir.file("stdout"), dir.file("stderr"));
        EXPECT_EQ(status, 0) << readFile(dir.file("stderr"));
        EXPECT_NE(readFile(dir.file("stdout")).find(c.found + librarySuffix), std::string::npos)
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
    EXPECT_NE(run.err.find("ribexpand: bad.rib:2: Procedural: RiProcDynamicLoad: cannot load \"missing_procedural\": " +
                           missingLibrary("missing_procedural")),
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
