// The pcache tool as a user runs it: exit status, output streams, convert.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/wait.h>

#include "test_support.h"

using namespace partio_test;

namespace {

struct ToolRun {
    int status;
    std::string out, err;
};

ToolRun pcache(const std::string& arguments)
{
    const std::string out = scratchDir() + "/pcache.out", err = scratchDir() + "/pcache.err";
    const std::string command = std::string(PCACHE_PATH) + " " + arguments + " >" + out + " 2>" + err;
    int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(out), readFile(err)};
}

TEST(Pcache, ExitStatusAndStreams)
{
    const std::string small = referenceDir() + "/small.bgeo";
    struct Case {
        std::string arguments;
        int status;
        bool stdoutEmpty;
        const char* inStderr;
    };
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
    EXPECT_EQ(pcache("info --json " + small).out, readFile(small + ".json"));
}

TEST(Pcache, ConvertWritesTheOtherFormat)
{
    const std::string out = scratchDir() + "/converted.geo.gz";
    ToolRun r = pcache("convert " + referenceDir() + "/small.bgeo " + out);
    ASSERT_EQ(r.status, 0) << r.err;
    Partio::ParticlesDataMutable* p = Partio::read(out.c_str());
    Released release{p};
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->numParticles(), 20);
    EXPECT_EQ(p->numAttributes(), 7);
}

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
    ASSERT_EQ(converted->numParticles(), 400);
    ASSERT_EQ(converted->numAttributes(), original->numAttributes());
    for (int i = 0; i < original->numAttributes(); ++i) {
        Partio::ParticleAttribute a, b;
        original->attributeInfo(i, a);
        ASSERT_TRUE(converted->attributeInfo(a.name.c_str(), b)) << a.name;
        EXPECT_EQ(b.count, a.count) << a.name;
        EXPECT_EQ(std::memcmp(original->data<char>(a, 0), converted->data<char>(b, 0), size_t(400 * a.count) * 4), 0) << a.name;
        EXPECT_EQ(converted->indexedStrs(b), original->indexedStrs(a)) << a.name;
    }
}

} // namespace
