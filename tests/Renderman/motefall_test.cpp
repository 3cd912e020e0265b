// Driver steps of Subdivide: partition names, normalising, motion times, the
// existence test and the entry points' handling of the block.
#include "motefall.h"
#include "param.h"
#include "runner_fixture.h"

#include <Partio.h>
#include <ri.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The index counts from zero and the name from one, so index 9 gives "10". A second token in the
// pattern stays as it is, and so does a token in another case or cut short.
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

// The text is edited in place and the result tells whether the part was found; a miss leaves the
// text untouched. Each step works on the outcome of the one before, so their order matters.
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
    const std::string dir = test_process::MakeScratchFolder("motefall_exists_");
    ASSERT_FALSE(dir.empty());
    const std::string file = dir + "/a file.bgeo";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // checks.
    std::ofstream(file) << "x";
    EXPECT_TRUE(FileExists(dir));
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(file + ".missing"));
    EXPECT_FALSE(FileExists(""));
    // The file goes first, since std::filesystem::remove does not delete a folder that still has
    // entries.
    std::remove(file.c_str());
    std::filesystem::remove(dir);
}

// Partition counts below 1 become 1, and a replicate count of exactly 1 becomes 0, meaning no
// replication. Other replicate values pass through, negative ones included: -4 and 3 give 1 and 3.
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

// The offset is subtracted from both shutter times: open 0, close 1 and offset 0.5 give -0.5 and
// 0.5. A negative offset thus moves the times later.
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
        // No case expects -7, so an element that MotionTimes leaves unwritten shows up as a
        // failure.
        float t[2] = {-7.0f, -7.0f};
        MotionTimes(c.open, c.close, c.offset, t);
        // The comparison is exact on purpose: the order of the float operations is part of what is
        // checked, as the last case shows.
        EXPECT_EQ(c.t0, t[0]) << c.open << " " << c.close << " " << c.offset;
        EXPECT_EQ(c.t1, t[1]) << c.open << " " << c.close << " " << c.offset;
    }
}

// Parsing stops at the first bad value. The file and partition count before it are kept, while
// "--radius 2" after it is not applied and the radius stays 1. The caller still gets a block and
// has to free it.
TEST(DriverEntryPoints, ConvertParametersKeepsWhatParsedBeforeAFailure)
{
    // An array rather than a pointer to a literal, because ConvertParameters takes a writable
    // string.
    char text[] = "--file a.bgeo --partitions 3 --jitter bad --radius 2";
    testing::internal::CaptureStderr();
    void* block = ConvertParameters(text);
    EXPECT_EQ("motefall: Error parsing parameter string.\n"
              "motefall: Could not read the value of --jitter: \"bad\"\n",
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

// The preparation and the passes called in this process, with the renderer
// library writing to a file of the test's folder.
namespace prepared {

using runner::Folder;
using runner::Line;

struct Captured
{
    bool result = false;
    std::string out, err;
};

// Runs PreparePartitions between the start and end of both captures, so the texts hold the output
// of that one call. GoogleTest allows one capture per stream at a time, so both end before
// returning.
Captured Prepare(mtf_param& param, mtf_partitions& parts)
{
    Captured c;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    c.result = PreparePartitions(param, parts);
    c.err = testing::internal::GetCapturedStderr();
    c.out = testing::internal::GetCapturedStdout();
    return c;
}

// Names and sizes are parallel lists in partition order, and each file gives one count line in
// that same order.
TEST(DriverPreparation, CountLinesOnStandardOutputWordForWord)
{
    Folder dir;
    const std::string f1 = dir.WriteCache("a.1.bgeo", Line(3, 0));
    const std::string f2 = dir.WriteCache("a.2.bgeo", Line(120, 3));
    mtf_param param;
    param.file = dir.File("a.$PART.bgeo");
    param.partitions = 2;
    mtf_partitions parts;
    const Captured c = Prepare(param, parts);
    EXPECT_TRUE(c.result);
    EXPECT_EQ("Motefall: " + f1 + " particles: 3\nMotefall: " + f2 + " particles: 120\n", c.out);
    EXPECT_EQ("", c.err);
    EXPECT_EQ((std::vector<std::string>{f1, f2}), parts.names);
    EXPECT_EQ((std::vector<int>{3, 120}), parts.sizes);
    EXPECT_FALSE(parts.replicates);
}

// The names are tested in order before a count is printed. The list ends with the missing second
// name, the third is not reached though its file exists, and no sizes are filled in.
TEST(DriverPreparation, MissingFileOnStandardErrorWordForWord)
{
    Folder dir;
    dir.WriteCache("a.1.bgeo", Line(3, 0));
    dir.WriteCache("a.3.bgeo", Line(3, 0));
    mtf_param param;
    param.file = dir.File("a.$PART.bgeo");
    param.partitions = 3;
    mtf_partitions parts;
    const Captured c = Prepare(param, parts);
    EXPECT_FALSE(c.result);
    EXPECT_EQ("", c.out);
    EXPECT_EQ("motefall: File does not exist: " + dir.File("a.2.bgeo") + "\n", c.err);
    EXPECT_EQ(2u, parts.names.size());
    EXPECT_TRUE(parts.sizes.empty());
}

// Replicas need a single partition: with two partitions, "--replicate 4" is ignored and each
// partition gets a slot. Without merging, the replicas share one slot. MergedSizes repeats the
// size read from the file once per slot, so four merged replicas of 6 particles give {6, 6, 6, 6}.
TEST(DriverPreparation, ReplicaSlotsAndSizes)
{
    Folder dir;
    const std::string file = dir.WriteCache("r.bgeo", Line(6, 0));
    struct Case
    {
        const char* text;
        bool replicates;
        int slots;
        std::vector<int> sizes;
    };
    const std::vector<Case> cases = {
        {"--replicate 4 --merge_partitions", true, 4, {6, 6, 6, 6}},
        {"--replicate 4", true, 1, {6}},
        {"--replicate 4 --partitions 2 --merge_partitions", false, 2, {6, 6}},
        {"--replicate 1 --merge_partitions", false, 1, {6}},
        {"--partitions 2 --merge_partitions", false, 2, {6, 6}},
    };
    for (const Case& c : cases) {
        mtf_param param;
        // The flag "--merge_partitions" stands without a value here, followed directly by the next
        // option.
        param.from_string(std::string(c.text) + " --file " + file);
        mtf_partitions parts;
        const Captured got = Prepare(param, parts);
        EXPECT_TRUE(got.result) << c.text;
        EXPECT_EQ(c.replicates, parts.replicates) << c.text;
        EXPECT_EQ(c.slots, parts.slots) << c.text;
        EXPECT_EQ(c.sizes, parts.MergedSizes()) << c.text;
        // One file without "$PART": tested and read once.
        EXPECT_EQ((std::vector<std::string>{file}), parts.names) << c.text;
        EXPECT_EQ((std::vector<int>{6}), parts.sizes) << c.text;
    }
}

TEST(DriverPreparation, MergedTotalBeyondThirtyTwoBitsIsRefusedFirst)
{
    // Counts near the 32-bit limit are refused from the header counts,
    // before any name list or table is built for them.
    Folder dir;
    const std::string file = dir.WriteCache("h.bgeo", Line(6, 0));
    for (const char* text : {"--replicate 2147483647 --merge_partitions",
                             "--partitions 2147483647 --merge_partitions"}) {
        mtf_param param;
        param.from_string(std::string(text) + " --file " + file);
        mtf_partitions parts;
        const Captured got = Prepare(param, parts);
        EXPECT_FALSE(got.result) << text;
        // 6 particles times 2147483647 is 12884901882. The exact figure in the message shows that
        // the total is formed in more than 32 bits.
        EXPECT_EQ("motefall: Too many particles for one points primitive: 12884901882\n", got.err);
        // A single name means the refusal came before the list could grow to the requested
        // partition count.
        EXPECT_EQ(1u, parts.names.size()) << text;
    }
}

// The file exists, so it passes the existence test and preparation fails at reading the header.
// The text on standard error is left unchecked.
TEST(DriverPreparation, UnreadableHeaderEndsWithoutCountLine)
{
    Folder dir;
    std::ofstream(dir.File("junk.bgeo")) << "not a particle cache";
    mtf_param param;
    param.file = dir.File("junk.bgeo");
    mtf_partitions parts;
    const Captured c = Prepare(param, parts);
    EXPECT_FALSE(c.result);
    EXPECT_EQ("", c.out);
}

TEST(DriverPreparation, ShutterAndOffsetFromTheRenderer)
{
    Folder dir;
    // Given a file name, the renderer library writes RIB there. The options set next belong to
    // this context, so the times have to be asked for before RiEnd.
    RiBegin(const_cast<RtToken>(dir.File("shutter.rib").c_str()));
    RiShutter(0.0f, 1.0f);
    RtFloat offset = 0.5f;
    // Option values are passed by address, and RI_NULL ends the argument list.
    RiOption(const_cast<RtToken>("shutter"), "offset", &offset, RI_NULL);
    float times[2] = {0, 0};
    ShutterMotionTimes(times);
    RiEnd();
    EXPECT_EQ(-0.5f, times[0]);
    EXPECT_EQ(0.5f, times[1]);
}

TEST(DriverPasses, DataShorterThanItsHeaderIsNotRead)
{
    // A copy held in the particle cache outlives a rewrite of its file: the
    // header then promises more particles than the cached data holds.
    Folder dir;
    const std::string file = dir.WriteCache("stale.bgeo", Line(3, 0));
    // Holding this reference keeps the 3-particle data in Partio's cache. Without it, the later
    // read would load the rewritten file with its 50 particles, and header and data would agree.
    Partio::ParticlesData* held = Partio::readCached(file.c_str(), false);
    ASSERT_NE(nullptr, held);
    dir.WriteCache("stale.bgeo", Line(50, 0));

    const std::string rib = dir.File("stale.rib");
    RiBegin(const_cast<RtToken>(rib.c_str()));
    RiWorldBegin();
    char text[4096];
    std::snprintf(text, sizeof text, "--file %s --replicate 2 --merge_partitions", file.c_str());
    void* block = ConvertParameters(text);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Subdivide(block, 1.0f);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    Free(block);
    RiWorldEnd();
    RiEnd();
    // Released after Subdivide has run, since the mismatch lasts just as long as the reference is
    // held.
    held->release();

    // The count line comes from the header, so it says 50 even though the passes then refuse the
    // data.
    EXPECT_EQ("Motefall: " + file + " particles: 50\n", out);
    EXPECT_EQ("motefall: File holds fewer particles than its header: " + file + "\n", err);
    // Read after RiEnd, when the RIB file is finished. No primitive may appear, not even a partial
    // one.
    EXPECT_EQ(std::string::npos, runner::ReadFile(rib).find("Points"));
}

}  // namespace prepared

namespace prepared {

// Goes through the entry points, unlike the preparation test above: 1100000 times 2000 is
// 2200000000, just over the limit of 2147483647. Each factor fits 32 bits, so the product is what
// must be checked.
TEST(DriverPasses, MergedTableBeyondThirtyTwoBitsIsRefused)
{
    Folder dir;
    const std::string file = dir.WriteCache("wide.bgeo", Line(1100000, 0));
    const std::string rib = dir.File("wide.rib");
    RiBegin(const_cast<RtToken>(rib.c_str()));
    RiWorldBegin();
    // 2000 replicas of 1.1M particles do not fit a 32-bit particle count.
    std::string text = "--file " + file + " --replicate 2000 --merge_partitions";
    // Gives ConvertParameters a writable, null-terminated buffer without a fixed-size array.
    void* block = ConvertParameters(&text[0]);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Subdivide(block, 1.0f);
    const std::string err = testing::internal::GetCapturedStderr();
    // The count line is not compared here, but the capture still has to be ended before another
    // test can start one.
    testing::internal::GetCapturedStdout();
    Free(block);
    RiWorldEnd();
    RiEnd();
    EXPECT_EQ("motefall: Too many particles for one points primitive: 2200000000\n", err);
    EXPECT_EQ(std::string::npos, runner::ReadFile(rib).find("Points"));
}

}  // namespace prepared
