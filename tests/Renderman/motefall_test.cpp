// Driver steps of Subdivide: partition names, normalising, motion times, the
// existence test and the entry points' handling of the block.
#include "motefall.h"
#include "param.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(DriverNames, FirstPartTokenBecomesOneBasedNumber)
{
    struct Case
    {
        const char* pattern;
        int index;
        const char* name;
    };
    const std::vector<Case> cases = {
        {"/c/a.$PART.bgeo", 0, "/c/a.1.bgeo"},
        {"/c/a.$PART.bgeo", 2, "/c/a.3.bgeo"},
        {"$PART", 9, "10"},
        {"p$PART/$PART.bgeo", 1, "p2/$PART.bgeo"},
        {"/c/plain.bgeo", 4, "/c/plain.bgeo"},
        {"/c/$part.$PAR.bgeo", 0, "/c/$part.$PAR.bgeo"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.name, PartitionFileName(c.pattern, c.index))
            << c.pattern << " index " << c.index;
}

TEST(DriverNames, ReplaceChangesOnlyTheFirstOccurrence)
{
    std::string text = "aXbXc";
    EXPECT_TRUE(replace(text, "X", "--"));
    EXPECT_EQ("a--bXc", text);
    EXPECT_FALSE(replace(text, "Y", "z"));
    EXPECT_EQ("a--bXc", text);
    EXPECT_TRUE(replace(text, "a--b", ""));
    EXPECT_EQ("Xc", text);
}

TEST(DriverFiles, ExistenceOfFilesAndDirectories)
{
    char dir_template[] = "/tmp/motefall_exists_XXXXXX";
    const char* dir = mkdtemp(dir_template);
    ASSERT_NE(nullptr, dir);
    const std::string file = std::string(dir) + "/a file.bgeo";
    std::ofstream(file) << "x";
    EXPECT_TRUE(FileExists(dir));
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(file + ".missing"));
    EXPECT_FALSE(FileExists(""));
    std::remove(file.c_str());
    rmdir(dir);
}

TEST(DriverNormalise, ReplicateOneAndFewPartitions)
{
    struct Case
    {
        int partitions, replicate;
        int want_partitions, want_replicate;
    };
    const std::vector<Case> cases = {
        {1, 1, 1, 0},  {0, 0, 1, 0},  {-4, 3, 1, 3}, {2, 1, 2, 0},
        {3, 2, 3, 2},  {1, -1, 1, -1}, {1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        mtf_param p;
        p.partitions = c.partitions;
        p.replicate = c.replicate;
        NormaliseParameters(p);
        EXPECT_EQ(c.want_partitions, p.partitions) << c.partitions << "/" << c.replicate;
        EXPECT_EQ(c.want_replicate, p.replicate) << c.partitions << "/" << c.replicate;
        NormaliseParameters(p);  // a second time changes nothing
        EXPECT_EQ(c.want_partitions, p.partitions);
        EXPECT_EQ(c.want_replicate, p.replicate);
    }
}

TEST(DriverMotion, TimesFromShutterAndOffset)
{
    struct Case
    {
        float open, close, offset;
        float t0, t1;
    };
    const std::vector<Case> cases = {
        {0.0f, 1.0f, 0.5f, -0.5f, 0.5f},
        {0.0f, 1.0f, 0.0f, 0.0f, 1.0f},
        {0.25f, 0.25f, 0.0f, 0.25f, 0.25f},
        {-0.25f, 0.25f, -1.0f, 0.75f, 1.25f},
        // The close time is rebuilt as (close - open) + open in single
        // precision: 1.5 - 1e8 rounds to -1e8, so the second time is 0.
        {-1e8f, 1.5f, 0.0f, -1e8f, 0.0f},
    };
    for (const Case& c : cases) {
        float t[2] = {-7.0f, -7.0f};
        MotionTimes(c.open, c.close, c.offset, t);
        EXPECT_EQ(c.t0, t[0]) << c.open << " " << c.close << " " << c.offset;
        EXPECT_EQ(c.t1, t[1]) << c.open << " " << c.close << " " << c.offset;
    }
}

TEST(DriverEntryPoints, ConvertParametersKeepsWhatParsedBeforeAFailure)
{
    char text[] = "--file a.bgeo --partitions 3 --jitter bad --radius 2";
    testing::internal::CaptureStderr();
    void* block = ConvertParameters(text);
    EXPECT_EQ("motefall: Error parsing parameter string.\n",
              testing::internal::GetCapturedStderr());
    ASSERT_NE(nullptr, block);
    const mtf_param* p = static_cast<const mtf_param*>(block);
    EXPECT_EQ("a.bgeo", p->file);
    EXPECT_EQ(3, p->partitions);
    EXPECT_EQ(0.0f, p->jitter);
    EXPECT_EQ(1.0f, p->radius);
    Free(block);
}

}  // namespace
