// The pcache tool as a user runs it: exit status, output streams, convert.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

#include "particle_files.h"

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

#if defined(PARTIO_READS_VDB)
// Every attribute and fixed attribute of a point grid survives the way to .bgeo. (A string table
// with a repeated entry would not: bgeo reading keeps such a table shorter, as Partio does.)
TEST(Pcache, ConvertReadsVdb)
{
    const std::string in = referenceDir("vdb-points") + "/made_types.vdb";
    const std::string out = scratchDir() + "/from_vdb.bgeo";
    ToolRun r = pcache("convert " + in + " " + out);
    ASSERT_EQ(r.status, 0) << r.err;
    std::ostringstream quiet;
    Partio::ParticlesDataMutable* vdb = Partio::read(in.c_str(), true, quiet);
    Partio::ParticlesDataMutable* bgeo = Partio::read(out.c_str());
    Released releaseVdb{vdb}, releaseBgeo{bgeo};
    ASSERT_NE(vdb, nullptr);
    ASSERT_NE(bgeo, nullptr);
    ASSERT_EQ(attributeList(*bgeo), attributeList(*vdb));
    for (int i = 0; i < vdb->numAttributes(); ++i) {
        Partio::ParticleAttribute a;
        vdb->attributeInfo(i, a);
        EXPECT_TRUE(sameBits(valuesOf(*bgeo, a.name.c_str()), valuesOf(*vdb, a.name.c_str()))) << a.name;
    }
    EXPECT_EQ(bgeo->numFixedAttributes(), vdb->numFixedAttributes());
}
#endif

} // namespace
