// The pcache tool as a user runs it: exit status, output streams, convert.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../../support/test_process.h"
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
    using test_process::Quote;
    const std::string command = test_process::Program(PCACHE_PATH) + " " + arguments + " >" + Quote(out) + " 2>" + Quote(err);
    return {test_process::Run(command), readFile(out), readFile(err)};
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

} // namespace
