// The built procedural through the scene runner: the preparation's console
// lines, the four pass modes, the early ends, motion and the exports.
#include "mtf_attrMap.h"
#include "param.h"
#include "runner_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#if defined(MOTEFALL_RIBEXPAND)

namespace {

using runner::Folder;
using runner::Line;
using runner::Points;
using runner::Expansion;

// Runs the built procedural inside the scene runner and checks what it emits and prints. A test
// writes small caches into a folder, expands a scene that names them, and reads back the Points
// requests, the console text or both. Where jittered positions have to match, ReferencePositions
// drives the attribute map directly, in the order load, replicate, jitter, and its floats are
// compared exactly with the emitted ones. The seed offset is an argument of that function, and the
// values the tests pass for it define how the pass modes differ.
std::string Output(const Expansion& run)
{
    // The runner may send the procedural's standard output to its standard
    // error while the procedural runs; the lines are searched in both.
    return run.stdout_text + run.stderr_text;
}

// Runs the scene through the runner, which must end with status 0: the
// procedural reports its failures on the console, never to the renderer.
Expansion ExpandOk(const Folder& dir, const std::string& body,
                   const std::string& options = "Shutter 0 0\n")
{
    // The default options close the shutter at time 0, so motion blocks appear only in tests that
    // pass options of their own.
    Expansion run = dir.Expand(body, options);
    EXPECT_EQ(0, run.exit_code) << body << "\n" << run.stderr_text;
    return run;
}

// The capital M sets count lines apart from error lines, which begin with "motefall: ". The
// newline at the end keeps a count of 4 from matching 40.
std::string CountLine(const std::string& name, int count)
{
    return "Motefall: " + name + " particles: " + std::to_string(count) + "\n";
}

// A primitive without P gives an empty vector, so a comparison with a reference fails instead of
// crashing. The runner's numbers are doubles and are narrowed to float to meet the map's own
// values.
std::vector<float> Positions(const Points& points)
{
    std::vector<float> out;
    if (const runner::Value* p = points.Find("P"))
        for (double v : p->numbers)
            out.push_back(static_cast<float>(v));
    return out;
}

// Positions of `files` loaded into one map as the passes would, with the
// given seed offset handed to the jitter; `replicas` > 0 loads the first file
// into that many partitions and replicates.
std::vector<float> ReferencePositions(const std::vector<std::string>& files, int replicas,
                                      float jitter, bool adaptive, float bound, int seed_offset)
{
    mtf_attrMap map;
    std::vector<Partio::ParticlesData*> data;
    std::vector<int> sizes;
    // With replicas, each partition is read from files[0]; otherwise there is one partition per
    // file.
    const int parts = replicas > 0 ? replicas : static_cast<int>(files.size());
    for (int k = 0; k < parts; ++k) {
        data.push_back(Partio::read(files[replicas > 0 ? 0 : k].c_str()));
        sizes.push_back(data.back()->numParticles());
    }
    mtf_param param;
    // The first file alone decides which attributes the table has; the later ones are loaded into
    // that layout.
    map.AddPartioAttrs(data[0]);
    map.AddStandardAttributes(&param);
    // Reserve takes the sizes of all partitions at once, which is why every file is opened before
    // the first one is loaded.
    map.Reserve(sizes);
    for (int k = 0; k < parts; ++k)
        map.Load(data[k], k);
    // The map keeps its own values, so the files can go before the positions are read.
    for (Partio::ParticlesData* d : data)
        d->release();
    // Replicating comes before the jitter so that the copies can be moved apart; the merged
    // replica test expects the first two to differ.
    if (replicas > 0)
        map.Replicate();
    map.Jitter(jitter, adaptive, bound, seed_offset);
    // P holds three floats per particle, partition after partition. They are copied out because
    // the array belongs to the map, which ends with this function.
    const float* p = map._ParticleData["P"].get();
    return std::vector<float>(p, p + 3 * map.NumParticles());
}

// Both first and count are in particles: Slice(all, 4, 4) takes floats 12 to 23.
std::vector<float> Slice(const std::vector<float>& all, int first, int count)
{
    return std::vector<float>(all.begin() + 3 * first, all.begin() + 3 * (first + count));
}

TEST(RunnerPreparation, CountLinesInPartitionOrder)
{
    Folder dir;
    dir.WriteCache("a.1.bgeo", Line(2, 0));
    dir.WriteCache("a.2.bgeo", Line(3, 10));
    dir.WriteCache("a.3.bgeo", Line(4, 20));
    const Expansion run = ExpandOk(dir, Folder::Procedural("--file " + dir.File("a.$PART.bgeo") +
                                                  " --partitions 3"));
    const std::string out = Output(run);
    const std::string l1 = CountLine(dir.File("a.1.bgeo"), 2);
    const std::string l2 = CountLine(dir.File("a.2.bgeo"), 3);
    const std::string l3 = CountLine(dir.File("a.3.bgeo"), 4);
    // These three have to stop the test: find returns npos for a missing line, which is the
    // largest value, so a missing last line would pass the order checks below.
    ASSERT_NE(std::string::npos, out.find(l1)) << out;
    ASSERT_NE(std::string::npos, out.find(l2)) << out;
    ASSERT_NE(std::string::npos, out.find(l3)) << out;
    EXPECT_LT(out.find(l1), out.find(l2));
    EXPECT_LT(out.find(l2), out.find(l3));
    // Without merging, each partition becomes a primitive of its own.
    EXPECT_EQ(3, run.CountRequests("Points"));
}

TEST(RunnerPreparation, MissingSecondOfThreeStopsBeforeAnyCount)
{
    Folder dir;
    dir.WriteCache("a.1.bgeo", Line(2, 0));
    dir.WriteCache("a.3.bgeo", Line(4, 20));
    const Expansion run = ExpandOk(dir, Folder::Procedural("--file " + dir.File("a.$PART.bgeo") +
                                                  " --partitions 3 --merge_partitions"));
    EXPECT_NE(std::string::npos,
              run.stderr_text.find("motefall: File does not exist: " + dir.File("a.2.bgeo") +
                                   "\n"))
        << run.stderr_text;
    // The third file exists, but it must not be named: the check ends at the first file that is
    // missing.
    EXPECT_EQ(std::string::npos, Output(run).find("a.3.bgeo"));
    // No count line at all, so even the first file, which was found, goes unreported.
    EXPECT_EQ(std::string::npos, Output(run).find("Motefall: "));
    EXPECT_EQ(0, run.CountRequests("Points"));
}

// One five-particle file serves every case, so the numbers show how often it is counted, how many
// primitives come out, and how many particles each of them holds. Replicate 4 gives one count line
// and 4 primitives of 5, or, when merged, a single primitive of 20.
TEST(RunnerPreparation, OnePartitionFileCountedPerUse)
{
    Folder dir;
    const std::string file = dir.WriteCache("one.bgeo", Line(5, 0));
    struct Case
    {
        std::string params;
        size_t count_lines;
        int primitives;
        size_t particles_each;
    };
    const std::vector<Case> cases = {
        // No "$PART": the same name for both partitions.
        {"--partitions 2", 2, 2, 5},
        {"--partitions 2 --merge_partitions", 2, 1, 10},
        // Partitions below one behave as one; replicate 1 as none.
        {"--partitions 0", 1, 1, 5},
        {"--partitions -3 --replicate 1", 1, 1, 5},
        // Replicas of one partition: one count line.
        {"--replicate 4", 1, 4, 5},
        {"--replicate 4 --merge_partitions", 1, 1, 20},
        // Replicas need a single partition.
        {"--replicate 4 --partitions 2", 2, 2, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        const Expansion run = ExpandOk(dir, Folder::Procedural("--file " + file + " " + c.params));
        const std::string out = Output(run);
        size_t lines = 0;
        // Searching on from one past the last match finds every occurrence, where a single find
        // could not tell one report from two.
        for (size_t at = out.find(CountLine(file, 5)); at != std::string::npos;
             at = out.find(CountLine(file, 5), at + 1))
            ++lines;
        EXPECT_EQ(c.count_lines, lines) << out;
        const std::vector<Points> points = run.AllPoints();
        // Without a stop here, a wrong number of primitives could still pass the loop below, and
        // an empty list certainly would.
        ASSERT_EQ(static_cast<size_t>(c.primitives), points.size());
        for (const Points& p : points)
            EXPECT_EQ(c.particles_each, p.Count());
    }
}

TEST(RunnerPasses, SeparateAndMergedPartitionsKeepFileOrder)
{
    Folder dir;
    const std::string f1 = dir.WriteCache("p.1.bgeo", Line(3, 0, 1.0f));
    const std::string f2 = dir.WriteCache("p.2.bgeo", Line(5, 100, 2.0f));
    const std::string base = "--file " + dir.File("p.$PART.bgeo") + " --partitions 2";
    // With jitter 0 the reference is simply both files in one table: floats 0 to 8 belong to the
    // first and 9 to 23 to the second.
    const std::vector<float> plain = ReferencePositions({f1, f2}, 0, 0.0f, false, -1.0f, 0);

    const Expansion separate = ExpandOk(dir, Folder::Procedural(base));
    const std::vector<Points> sp = separate.AllPoints();
    ASSERT_EQ(2u, sp.size());
    EXPECT_EQ(Slice(plain, 0, 3), Positions(sp[0]));
    // The second primitive starts at particle 3 of the reference, right after the three of the
    // first file.
    EXPECT_EQ(Slice(plain, 3, 5), Positions(sp[1]));

    const Expansion merged = ExpandOk(dir, Folder::Procedural(base + " --merge_partitions"));
    const std::vector<Points> mp = merged.AllPoints();
    ASSERT_EQ(1u, mp.size());
    EXPECT_EQ(plain, Positions(mp[0]));
    // The default closed shutter must not open a motion block.
    EXPECT_EQ(0, merged.CountRequests("MotionBegin"));
}

#if defined(MOTEFALL_READS_VDB)
TEST(RunnerPasses, VdbPartitionsReadLikeAnyOtherCache)
{
    Folder dir;
    const std::string data = std::string(MOTEFALL_TEST_DATA_DIR) + "/vdb-points/";
    const std::string f1 = dir.File("p.1.vdb"), f2 = dir.File("p.2.vdb");
    std::filesystem::copy_file(data + "made_null.vdb", f1);
    // A merged table needs every attribute of the first file in the second.
    std::filesystem::copy_file(data + "made_null.vdb", f2);
    const std::vector<float> plain = ReferencePositions({f1, f2}, 0, 0.0f, false, -1.0f, 0);
    // Two copies of 20 particles make 40, with three floats each. The check also keeps an empty
    // reference from agreeing with an empty result.
    ASSERT_EQ(3u * 40u, plain.size());

    const Expansion merged =
        ExpandOk(dir, Folder::Procedural("--file " + dir.File("p.$PART.vdb") + " --partitions 2 --merge_partitions"));
    const std::string out = Output(merged);
    // Each partition reports its own copy, although the contents are the same.
    EXPECT_NE(std::string::npos, out.find(CountLine(f1, 20))) << out;
    EXPECT_NE(std::string::npos, out.find(CountLine(f2, 20))) << out;
    const std::vector<Points> points = merged.AllPoints();
    ASSERT_EQ(1u, points.size());
    EXPECT_EQ(plain, Positions(points[0]));
}
#endif

TEST(RunnerPasses, SeedOffsetsOfTheFourModes)
{
    Folder dir;
    const std::string f1 = dir.WriteCache("s.1.bgeo", Line(4, 7));
    const std::string f2 = dir.WriteCache("s.2.bgeo", Line(6, 7, 3.0f));
    // The number exists once as a float and once as text. 0.25 is exact in binary, so the parsed
    // value equals the one given to the reference.
    const float jitter = 0.25f;
    const std::string j = " --jitter 0.25";

    // Separate partitions: pass k jitters its one-partition map with offset k.
    {
        const Expansion run = ExpandOk(dir, Folder::Procedural(
            "--file " + dir.File("s.$PART.bgeo") + " --partitions 2" + j));
        const std::vector<Points> p = run.AllPoints();
        ASSERT_EQ(2u, p.size());
        // The map of each pass holds a single file, so the pass index can only reach the jitter
        // through the last argument, 0 here and 1 below.
        EXPECT_EQ(ReferencePositions({f1}, 0, jitter, false, -1, 0), Positions(p[0]));
        EXPECT_EQ(ReferencePositions({f2}, 0, jitter, false, -1, 1), Positions(p[1]));
    }
    // Merged partitions: one map, partition p jitters with offset p.
    {
        const Expansion run = ExpandOk(dir, Folder::Procedural(
            "--file " + dir.File("s.$PART.bgeo") + " --partitions 2 --merge_partitions" + j));
        const std::vector<Points> p = run.AllPoints();
        ASSERT_EQ(1u, p.size());
        // Both merged modes hand 1 to the reference, for two partitions here and for three
        // replicas below, where the separate modes hand over the pass index.
        EXPECT_EQ(ReferencePositions({f1, f2}, 0, jitter, false, -1, 1), Positions(p[0]));
    }
    // Separate replicas: replica k is the file jittered with offset k.
    {
        const Expansion run = ExpandOk(dir, Folder::Procedural("--file " + f1 + " --replicate 3" + j));
        const std::vector<Points> p = run.AllPoints();
        ASSERT_EQ(3u, p.size());
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(ReferencePositions({f1}, 0, jitter, false, -1, k), Positions(p[k]))
                << "replica " << k;
        // If the offset had no effect, the references would agree with one another too and the
        // loop above would still pass; this comparison rules that out.
        EXPECT_NE(Positions(p[0]), Positions(p[1]));
    }
    // Merged replicas: replicated, then one jitter over all partitions.
    {
        const Expansion run = ExpandOk(dir,
            Folder::Procedural("--file " + f1 + " --replicate 3 --merge_partitions" + j));
        const std::vector<Points> p = run.AllPoints();
        ASSERT_EQ(1u, p.size());
        // Four particles in three replicas.
        EXPECT_EQ(12u, p[0].Count());
        EXPECT_EQ(ReferencePositions({f1}, 3, jitter, false, -1, 1), Positions(p[0]));
        const std::vector<float> all = Positions(p[0]);
        // Particles 0 to 3 are the first replica and 4 to 7 the second; they must not lie on top
        // of each other.
        EXPECT_NE(Slice(all, 0, 4), Slice(all, 4, 4));
    }
}

TEST(RunnerPasses, AdaptiveJitterKeepsTheFirstPassDistances)
{
    // Without merging the distances of the first pass serve the later ones.
    Folder dir;
    std::vector<runner::Particle> dense = Line(4, 0);
    std::vector<runner::Particle> sparse = Line(4, 50);
    // Stretching x puts the particles of the second file 8 apart, while those of the first stay 1
    // apart.
    for (runner::Particle& q : sparse)
        q.x *= 8.0f;
    const std::string f1 = dir.WriteCache("d.1.bgeo", dense);
    dir.WriteCache("d.2.bgeo", sparse);
    const Expansion run = ExpandOk(dir, Folder::Procedural(
        "--file " + dir.File("d.$PART.bgeo") + " --partitions 2 --jitter 0.5 --jitter_adaptive"));
    const std::vector<Points> p = run.AllPoints();
    ASSERT_EQ(2u, p.size());
    // Jitter 0 yields the positions of the second file before any move, from which the distances
    // below are measured.
    const std::vector<float> loaded = ReferencePositions({dir.File("d.2.bgeo")}, 0, 0, false, -1, 0);
    const std::vector<float> moved = Positions(p[1]);
    ASSERT_EQ(loaded.size(), moved.size());
    for (size_t i = 0; i < moved.size(); i += 3) {
        const float d = std::sqrt((moved[i] - loaded[i]) * (moved[i] - loaded[i]) +
                                  (moved[i + 1] - loaded[i + 1]) * (moved[i + 1] - loaded[i + 1]) +
                                  (moved[i + 2] - loaded[i + 2]) * (moved[i + 2] - loaded[i + 2]));
        // Radius 0.5 x 1 (the spacing of the first file), not 0.5 x 8.
        EXPECT_LE(d, 0.5f * 1.0001f) << "particle " << i / 3;
    }
}

TEST(RunnerPasses, EmptySecondOfThreeEndsTheCall)
{
    Folder dir;
    dir.WriteCache("e.1.bgeo", Line(3, 0));
    dir.WriteCache("e.2.bgeo", {});
    dir.WriteCache("e.3.bgeo", Line(4, 20));
    const std::string base = "--file " + dir.File("e.$PART.bgeo") + " --partitions 3";

    const Expansion separate = ExpandOk(dir, Folder::Procedural(base));
    const std::vector<Points> sp = separate.AllPoints();
    // The first pass has already emitted its primitive when the second meets the empty file; the
    // third file is then not drawn, although it holds particles.
    ASSERT_EQ(1u, sp.size());
    EXPECT_EQ(3u, sp[0].Count());
    // All three headers were read before the passes.
    EXPECT_NE(std::string::npos, Output(separate).find(CountLine(dir.File("e.3.bgeo"), 4)));

    const Expansion merged = ExpandOk(dir, Folder::Procedural(base + " --merge_partitions"));
    // A merged primitive needs all its partitions, so here the empty one costs the particles of
    // the first file as well.
    EXPECT_EQ(0, merged.CountRequests("Points"));
    // The particles that vanish are accounted for, once per call.
    const std::string line = "motefall: File holds no particles, stopping: " + dir.File("e.2.bgeo") + "\n";
    for (const Expansion* run : {&separate, &merged}) {
        // The line has to appear, and a second search from just past it must find nothing, in both
        // modes.
        const size_t at = run->stderr_text.find(line);
        EXPECT_NE(std::string::npos, at) << run->stderr_text;
        EXPECT_EQ(std::string::npos, run->stderr_text.find(line, at + 1));
    }
}

TEST(RunnerPasses, SecondFileThatCannotFillTheTableEndsTheCall)
{
    // Each second file is refused with one line naming it: the first file's
    // primitive stays when the partitions are separate, and nothing is
    // emitted when they are merged.
    const std::string header0 =
        "ATTRIBUTES\n position velocity id\nTYPES\n V V I\nNUMBER_OF_PARTICLES: 0\nBEGIN DATA\n"
        "1 2 3 0 0 0 1\n4 5 6 0 0 0 2\n";
    struct Case
    {
        const char* what;
        // Receives the folder and a bare file name, because each case runs in a folder that does
        // not exist yet when the table is built.
        std::function<void(const Folder&, const std::string&)> write_second;
        std::string line;
    };
    // The first flag after the particles leaves out the ids and the second the positions. The last
    // row writes its text directly, since its header has to claim 0 particles above two rows of
    // data.
    const std::vector<Case> cases = {
        {"lacks id", [](const Folder& d, const std::string& f) { d.WriteCache(f, Line(2, 0), false); },
         "File lacks attribute id as the first file holds it, stopping"},
        {"lacks position", [](const Folder& d, const std::string& f) { d.WriteCache(f, Line(2, 0), true, false); },
         "File lacks attribute position as the first file holds it, stopping"},
        {"header count 0", [&](const Folder& d, const std::string& f) { std::ofstream(d.File(f)) << header0; },
         "File holds no particles, stopping"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so that no second file is left over from the case before.
        Folder dir;
        dir.WriteCache("c.1.pda", Line(3, 0));
        c.write_second(dir, "c.2.pda");
        const std::string line = "motefall: " + c.line + ": " + dir.File("c.2.pda") + "\n";
        const std::string base = "--file " + dir.File("c.$PART.pda") + " --partitions 2";
        const Expansion separate = ExpandOk(dir, Folder::Procedural(base));
        const std::vector<Points> sp = separate.AllPoints();
        // The refusal comes in the second pass, after the three particles of the first file have
        // been emitted.
        ASSERT_EQ(1u, sp.size());
        EXPECT_EQ(3u, sp[0].Count());
        EXPECT_NE(std::string::npos, separate.stderr_text.find(line)) << separate.stderr_text;
        const Expansion merged = ExpandOk(dir, Folder::Procedural(base + " --merge_partitions"));
        EXPECT_EQ(0, merged.CountRequests("Points"));
        EXPECT_NE(std::string::npos, merged.stderr_text.find(line)) << merged.stderr_text;
    }
    // Alone, a file whose header says 0 is an empty file, never an empty primitive.
    Folder dir;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // runner opens it.
    std::ofstream(dir.File("zero.pda")) << header0;
    const Expansion run = ExpandOk(dir, Folder::Procedural("--file " + dir.File("zero.pda")));
    // The two rows below the header must not be drawn: the count in the header decides.
    EXPECT_EQ(0, run.CountRequests("Points"));
    EXPECT_NE(std::string::npos,
              run.stderr_text.find("motefall: File holds no particles, stopping: " + dir.File("zero.pda")))
        << run.stderr_text;
}

TEST(RunnerPasses, NonFiniteValuesAreKeptAndCountedOncePerFile)
{
    Folder dir;
    std::vector<runner::Particle> particles = Line(5, 0);
    particles[1].x = std::nanf("");
    particles[1].vy = INFINITY;  // the same particle again
    particles[3].vz = -INFINITY;
    const std::string file = dir.WriteCache("nf.bgeo", particles);
    // Three merged replicas, yet the line must say 2 particles and not 6, and must appear once:
    // the count belongs to the file, not to its copies.
    const Expansion run = ExpandOk(dir, Folder::Procedural("--file " + file + " --replicate 3 --merge_partitions"));
    const std::string line =
        "motefall: File holds non-finite positions, widths or velocities in 2 particles: " + file + "\n";
    const size_t at = run.stderr_text.find(line);
    EXPECT_NE(std::string::npos, at) << run.stderr_text;
    EXPECT_EQ(std::string::npos, run.stderr_text.find(line, at + 1));
    const std::vector<Points> p = run.AllPoints();
    ASSERT_EQ(1u, p.size());
    // Five particles in three replicas; those with bad values are not dropped.
    ASSERT_EQ(15u, p[0].Count());
    // Float 3 is the x of particle 1, the one set to NaN.
    EXPECT_TRUE(std::isnan(Positions(p[0])[3]));
    // Entry 3 * 3 + 2 = 11 is the z velocity of particle 3, so the infinity passes through to the
    // output.
    EXPECT_TRUE(std::isinf(p[0].Find("vertex color velocity")->numbers[3 * 3 + 2]));
}

TEST(RunnerPasses, MotionBlockFromShutterAndOffset)
{
    Folder dir;
    const std::string file = dir.WriteCache("m.bgeo", {{1, 2, 3, 2, 0, -4, 0}});
    // The shutter runs from 0 to 1 and the offset is taken off both ends, which gives the times
    // -0.5 and 0.5 expected below.
    const std::string shutter = "Shutter 0 1\nOption \"shutter\" \"offset\" [0.5]\n";
    const Expansion run = ExpandOk(dir, Folder::Procedural("--file " + file), shutter);
    ASSERT_EQ(1, run.CountRequests("MotionBegin"));
    ASSERT_EQ(1, run.CountRequests("MotionEnd"));
    std::vector<double> times;
    for (const runner::Request& r : run.requests)
        if (r.name == "MotionBegin")
            times = r.args.at(0).numbers;
    EXPECT_EQ((std::vector<double>{-0.5, 0.5}), times);
    const std::vector<Points> p = run.AllPoints();
    // The motion block holds one Points request for each of its two times.
    ASSERT_EQ(2u, p.size());
    // The particle sits at (1, 2, 3) with velocity (2, 0, -4). At -0.5 that gives x = 1 - 1 = 0
    // and z = 3 + 2 = 5.
    EXPECT_EQ((std::vector<float>{0, 2, 5}), Positions(p[0]));
    // At 0.5 the same particle has x = 1 + 1 = 2 and z = 3 - 2 = 1; y has no velocity and stays 2.
    EXPECT_EQ((std::vector<float>{2, 2, 1}), Positions(p[1]));

    // A velocity scale of 0, or a closed shutter, writes no motion block.
    const Expansion still = ExpandOk(dir, Folder::Procedural("--file " + file + " --velocity_scale 0"),
                                 shutter);
    EXPECT_EQ(0, still.CountRequests("MotionBegin"));
    // The particles are still drawn, once and outside any motion block.
    EXPECT_EQ(1, still.CountRequests("Points"));
    const Expansion closed = ExpandOk(dir, Folder::Procedural("--file " + file), "Shutter 0.5 0.5\n");
    EXPECT_EQ(0, closed.CountRequests("MotionBegin"));
    EXPECT_EQ(1, closed.CountRequests("Points"));
}

TEST(RunnerPasses, JitterWithoutIdsOrPositionsStillEmits)
{
    Folder dir;
    // Without ids the particles still move, each within the jitter radius.
    const std::string noid = dir.WriteCache("noid.bgeo", Line(5, 0), false);
    const Expansion run = ExpandOk(dir, Folder::Procedural("--file " + noid + " --jitter 0.1"));
    const std::vector<Points> p = run.AllPoints();
    ASSERT_EQ(1u, p.size());
    const std::vector<float> moved = Positions(p[0]);
    // Five particles of three floats. An empty result would otherwise pass the loop without a
    // single check.
    ASSERT_EQ(15u, moved.size());
    bool any_moved = false;
    for (size_t i = 0; i < moved.size(); i += 3) {
        // Particle i starts at (i, 0, 0), so y and z are already offsets and only x needs its
        // start taken off.
        const float dx = moved[i] - static_cast<float>(i / 3);
        const float d = std::sqrt(dx * dx + moved[i + 1] * moved[i + 1] + moved[i + 2] * moved[i + 2]);
        EXPECT_LE(d, 0.1f * 1.0001f);
        any_moved = any_moved || d > 0.0f;
    }
    // The upper bound above also holds for particles that never moved, so at least one move is
    // required on top of it.
    EXPECT_TRUE(any_moved);

    // Without positions there is no primitive to draw: one line names the
    // file and nothing is emitted.
    const std::string nopos = dir.WriteCache("nopos.pda", Line(4, 0), true, false);
    const Expansion bare = ExpandOk(dir, Folder::Procedural("--file " + nopos + " --jitter 0.1"));
    EXPECT_NE(std::string::npos,
              bare.stderr_text.find("motefall: File has no positions, nothing is emitted: " + nopos + "\n"))
        << bare.stderr_text;
    // The positions are missing although the ids are there, so the jitter has nothing to move and
    // no empty primitive may take its place.
    EXPECT_EQ(0, bare.CountRequests("Points"));
}

TEST(RunnerPasses, BadParameterTextIsReportedAndTheCallGoesOn)
{
    Folder dir;
    const std::string file = dir.WriteCache("bad.bgeo", Line(2, 0));
    // The file name stands before the item that fails, so it is already applied when the parse
    // stops and the particles can still be drawn.
    const Expansion run = ExpandOk(dir, Folder::Procedural("--file " + file + " --radius 2x"));
    EXPECT_NE(std::string::npos, run.stderr_text.find("motefall: Error parsing parameter string.\n"));
    EXPECT_EQ(1, run.CountRequests("Points"));
}

TEST(RunnerPasses, CachesInAFolderNamedInUtf8AreFoundAndRead)
{
    // Names are UTF-8 throughout; Windows opens them through wide characters.
    Folder dir;
    // The bytes are written as escapes so that the name does not depend on how the source file is
    // encoded. The same bytes are repeated below, where WriteCache takes a name relative to the
    // folder.
    const std::string folder = dir.File("cach\xC3\xA9s_\xE7\xB2\x92\xE5\xAD\x90");  // "cachés_粒子"
    // u8path reads the bytes as UTF-8, where a plain narrow path on Windows would go through the
    // system's own code page.
    ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(folder)));
    dir.WriteCache("cach\xC3\xA9s_\xE7\xB2\x92\xE5\xAD\x90/p.1.bgeo", Line(2, 0));
    dir.WriteCache("cach\xC3\xA9s_\xE7\xB2\x92\xE5\xAD\x90/p.2.bgeo", Line(3, 10));
    const Expansion run = ExpandOk(
        dir, Folder::Procedural("--file " + folder + "/p.$PART.bgeo --partitions 2 --merge_partitions"));
    const std::string out = Output(run);
    // The console must repeat the name byte for byte, without converting it.
    EXPECT_NE(std::string::npos, out.find(CountLine(folder + "/p.1.bgeo", 2))) << out;
    EXPECT_NE(std::string::npos, out.find(CountLine(folder + "/p.2.bgeo", 3))) << out;
    const std::vector<Points> points = run.AllPoints();
    ASSERT_EQ(1u, points.size()) << run.stderr_text;
    EXPECT_EQ(5u, points[0].Count());
}

TEST(RunnerPasses, EveryComponentOfArrayAttributesInItsParticlesPlace)
{
    // Attribute shapes side by side, merged over two partitions; value j of
    // component c of particle i is a number of its own.
    const struct {
        const char* name;
        Partio::ParticleAttributeType type;
        int count;
        // The declaration under which the values are looked up in the output. Integers are
        // expected as floats, and a vector as a color, except for the position, which becomes P.
        const char* token;
    } attributes[] = {
        {"position", Partio::VECTOR, 3, "P"},
        {"uv", Partio::FLOAT, 2, "vertex float[2] uv"},
        {"Cd", Partio::FLOAT, 3, "vertex float[3] Cd"},
        {"rest4", Partio::FLOAT, 4, "vertex float[4] rest4"},
        {"ID", Partio::INT, 2, "vertex float[2] ID"},
        {"mass", Partio::FLOAT, 1, "vertex float mass"},
        {"force", Partio::VECTOR, 3, "vertex color force"},
    };
    const int sizes[2] = {2, 3};
    auto value = [](int attribute, int particle, int component) {
        // No two values coincide, as there are fewer than ten components and fewer than a hundred
        // particles: 4031 can only be attribute 4, particle 3, component 1. A misplaced value
        // therefore tells where it came from.
        return 1000 * attribute + 10 * particle + component;
    };
    Folder dir;
    for (int part = 0; part < 2; ++part) {
        Partio::ParticlesDataMutable* data = Partio::create();
        data->addParticles(sizes[part]);
        for (int a = 0; a < 7; ++a) {
            const Partio::ParticleAttribute attr =
                data->addAttribute(attributes[a].name, attributes[a].type, attributes[a].count);
            for (int i = 0; i < sizes[part]; ++i)
                for (int c = 0; c < attr.count; ++c) {
                    // Particles are numbered on across the files, so the first one of the second
                    // file is number 2. The expected list can then simply run from 0 to 4 over the
                    // merged primitive.
                    const int v = value(a, i + part * sizes[0], c);
                    // The values are written through the type the attribute was added with, since
                    // integers and floats are read back differently.
                    if (attr.type == Partio::INT)
                        data->dataWrite<int>(attr, i)[c] = v;
                    else
                        data->dataWrite<float>(attr, i)[c] = static_cast<float>(v);
                }
        }
        // The names count partitions from 1, as "$PART" does when it is filled in.
        Partio::write(dir.File("a." + std::to_string(part + 1) + ".bgeo").c_str(), *data);
        data->release();
    }
    const Expansion run = ExpandOk(dir, Folder::Procedural("--file " + dir.File("a.$PART.bgeo") +
                                                           " --partitions 2 --merge_partitions"));
    const std::vector<Points> p = run.AllPoints();
    ASSERT_EQ(1u, p.size());
    for (int a = 0; a < 7; ++a) {
        SCOPED_TRACE(attributes[a].token);
        const runner::Value* values = p[0].Find(attributes[a].token);
        ASSERT_NE(nullptr, values);
        std::vector<double> expected;
        for (int i = 0; i < 5; ++i)
            for (int c = 0; c < attributes[a].count; ++c)
                expected.push_back(value(a, i, c));
        // The largest value is 6042, which a float holds exactly, so the comparison with doubles
        // needs no tolerance.
        EXPECT_EQ(expected, values->numbers);
    }

    // The runner's own parser reads the array declarations back: expanding
    // its output again gives the same text.
    const std::string again = dir.File("again.rib");
    using test_process::Quote;
    // The runner now gets its own first output as the scene, with separate files for the new text
    // and the errors so that the first result is not overwritten.
    const std::string command = test_process::Program(MOTEFALL_RIBEXPAND) + " -o " + Quote(again) + " " +
                                Quote(dir.File("out.rib")) + " 2>" + Quote(dir.File("again.err"));
    // Stops here on failure and shows the runner's errors, since there would be no second text
    // worth comparing.
    ASSERT_EQ(0, test_process::Run(command)) << runner::ReadFile(dir.File("again.err"));
    EXPECT_EQ(run.rib, runner::ReadFile(again));
}

TEST(RunnerPasses, TablesBeyondMemoryEndTheCallWithOneLine)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address space limit leaves the sanitizer no room";
#elif defined(_WIN32)
    GTEST_SKIP() << "the address space is limited with the POSIX shell's ulimit";
#endif
    Folder dir;
    const std::string one = dir.WriteCache("one.bgeo", Line(1, 0));
    const std::string many = dir.WriteCache("many.bgeo", Line(1000, 0));
    // The two cases fail in different places. One particle in 1000000000 partitions already runs
    // out while the partitions are laid out. 1000 particles times 1000000 replicas get past that
    // and ask for 1000000000 particles of 7 floats, about 28 GB at 4 bytes each.
    const struct {
        std::string params;
        std::string line;
    } cases[] = {
        {"--file " + one + " --replicate 1000000000 --merge_partitions",
         "motefall: out of memory laying out 1000000000 partitions\n"},
        {"--file " + many + " --replicate 1000000 --merge_partitions",
         "motefall: out of memory reserving 1000000000 particles of 7 floats each\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        // The renderer goes on with the next procedural.
        const Expansion run = dir.Expand(Folder::Procedural(c.params) + "\n" +
                                             Folder::Procedural("--file " + one),
                                         "Shutter 0 0\n", "ulimit -v 1000000 &&");
        EXPECT_EQ(0, run.exit_code) << run.stderr_text;
        EXPECT_NE(std::string::npos, run.stderr_text.find(c.line)) << run.stderr_text;
        const std::vector<Points> p = run.AllPoints();
        // The only primitive comes from the second procedural; the one that ran out of memory must
        // not have emitted any.
        ASSERT_EQ(1u, p.size());
        EXPECT_EQ(1u, p[0].Count());
    }
}

TEST(RunnerPasses, LibraryNotFoundFailsTheRun)
{
    // The status checks above can fail: a search path without the library
    // ends the runner with an error status.
    Folder dir;
    const std::string file = dir.WriteCache("lost.bgeo", Line(2, 0));
    // Calls Expand directly, because ExpandOk would count the expected error status as a failure.
    // The folder given as the search path holds the cache but no library.
    const Expansion run = dir.Expand(Folder::Procedural("--file " + file),
                                     "Option \"searchpath\" \"procedural\" [\"" + dir.path() +
                                         "\"]\nShutter 0 0\n");
    EXPECT_GT(run.exit_code, 0) << run.stderr_text;
    EXPECT_EQ(0, run.CountRequests("Points"));
}

#if defined(MOTEFALL_READS_SC)
TEST(RunnerPasses, HoudiniContainerPartitionsRenderTheirPoints)
{
    // A Houdini .bgeo.sc cache (blosc-compressed JSON geometry) as two partitions.
    Folder dir;
    const std::string source = std::string(MOTEFALL_TEST_DATA_DIR) + "/houdini/labs_wfc.bgeo.sc";
    for (const char* part : {"h.1.bgeo.sc", "h.2.bgeo.sc"}) {
        // Binary mode keeps the compressed bytes as they are. The stream closes at the end of each
        // turn, so both copies are complete before the run.
        std::ofstream out(dir.File(part), std::ios::binary);
        out << runner::ReadFile(source);
    }
    const Expansion run = ExpandOk(dir, Folder::Procedural("--file " + dir.File("h.$PART.bgeo.sc") +
                                                  " --partitions 2"));
    const std::string out = Output(run);
    EXPECT_NE(std::string::npos, out.find(CountLine(dir.File("h.1.bgeo.sc"), 400))) << out;
    EXPECT_NE(std::string::npos, out.find(CountLine(dir.File("h.2.bgeo.sc"), 400))) << out;
    // The expected values come straight from the source file through the particle library, not
    // through the attribute map.
    Partio::ParticlesData* data = Partio::read(source.c_str());
    ASSERT_NE(nullptr, data);
    Partio::ParticleAttribute position;
    ASSERT_TRUE(data->attributeInfo("position", position));
    // One pointer to particle 0 is used below as a flat array of 400 times 3 floats; it stays
    // valid only until the release at the end.
    const float* expected = data->data<float>(position, 0);
    const std::vector<Points> points = run.AllPoints();
    ASSERT_EQ(2u, points.size());
    for (const Points& p : points) {
        const std::vector<float> emitted = Positions(p);
        ASSERT_EQ(1200u, emitted.size());
        // The tolerance grows with the coordinate: near 0 it is 0.00001, and at 100 it is about
        // 0.001.
        for (size_t i = 0; i < emitted.size(); ++i)
            EXPECT_NEAR(expected[i], emitted[i], 1e-5f * (1.0f + std::fabs(expected[i]))) << i;
    }
    // Only now, because expected points into this data throughout the loop above.
    data->release();
}
#endif

#if !defined(_WIN32)  // a Windows build's exports are read by scripts/windows-check.sh
TEST(LibraryExports, OnlyTheThreeEntryPoints)
{
    // Lists the dynamic symbols the library itself defines; those it merely imports are left out.
    // The quotes keep a path with spaces in one piece.
    const std::string command = std::string("nm -D --defined-only '") + MOTEFALL_PROCEDURAL + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::set<std::string> names;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        // fgets keeps the line end, which would otherwise become part of the name and break the
        // comparison.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        // The name is the last word of a line, after the address and the type letter. A line
        // without a space is taken whole, so unexpected output shows up in the set instead of
        // vanishing.
        const size_t space = text.rfind(' ');
        names.insert(space == std::string::npos ? text : text.substr(space + 1));
    }
    // pclose returns the status of the command, so a failed listing is reported as such and not as
    // missing symbols.
    ASSERT_EQ(0, pclose(pipe));
    // Comparing whole sets catches both a missing entry point and any further symbol that becomes
    // visible.
    EXPECT_EQ((std::set<std::string>{"ConvertParameters", "Free", "Subdivide"}), names);
}
#endif

}  // namespace

#endif
