// readCached: one set per file name, reference counted, safe from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>

#include "test_support.h"

using namespace partio_test;

namespace {

// The returned path is the cache key. A second call with the same name gives the same path, so
// tests that share a name, such as small.geo, depend on the earlier one having released all its
// references.
std::string cachedCopy(const std::string& name)
{
    // A private copy, so that no other test holds the same cache key.
    const std::string path = scratchDir() + "/cached_" + name;
    std::filesystem::copy_file(referenceDir() + "/" + name, path, std::filesystem::copy_options::overwrite_existing);
    return path;
}

TEST(PartioCache, SameNameSharesOneSetUntilLastRelease)
{
    const std::string path = cachedCopy("small.bgeo");
    Partio::ParticlesData* first = Partio::readCached(path.c_str(), false);
    ASSERT_NE(first, nullptr);
    // This call asks for sorting while the first did not, yet it must get the same set: the sort
    // argument is not part of the key.
    Partio::ParticlesData* second = Partio::readCached(path.c_str(), true);
    EXPECT_EQ(first, second);
    // Both pointers name one object holding two references, so this drops the count to one and
    // must not free what second still reads.
    first->release();
    // Still held once: the data must be intact.
    Partio::ParticleAttribute position;
    ASSERT_TRUE(second->attributeInfo("position", position));
    EXPECT_EQ(second->data<float>(position, 0)[0], -1.0f);
    second->release();

    // After the last release the file is read again; changing it on disk shows that.
    std::filesystem::copy_file(referenceDir() + "/test.bgeo", path, std::filesystem::copy_options::overwrite_existing);
    // small.bgeo holds 20 particles and test.bgeo holds 5, so a count of 5 can only come from a
    // fresh read of the replaced file.
    Partio::ParticlesData* reloaded = Partio::readCached(path.c_str(), false);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->numParticles(), 5);
    reloaded->release();
}

TEST(PartioCache, FailureIsNotCached)
{
    const std::string path = scratchDir() + "/appears_later.bgeo";
    // A copy left by an earlier run would make the first load succeed, and would also make the
    // copy_file below throw, since it is called without overwrite_existing.
    std::filesystem::remove(path);
    testing::internal::CaptureStderr();
    // No stream is passed here, so the message is looked for on standard error.
    EXPECT_EQ(Partio::readCached(path.c_str(), false), nullptr);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("Unable to open file " + path), std::string::npos) << messages;
    std::filesystem::copy_file(referenceDir() + "/test.bgeo", path);
    // Same name as the failed load: had the null result been remembered, it would come back here
    // although the file now exists.
    Partio::ParticlesData* p = Partio::readCached(path.c_str(), false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->numParticles(), 5);
    p->release();
}

TEST(PartioCache, UncachedSetsAreFreedAtOnce)
{
    // Under the sanitizer build a leak or double free here fails the run.
    Partio::ParticlesDataMutable* p = Partio::read((referenceDir() + "/small.bgeo").c_str());
    ASSERT_NE(p, nullptr);
    // A set from read starts with one reference that belongs to the caller, so this single release
    // must free it. The same holds for the headers below.
    p->release();
    Partio::ParticlesInfo* h = Partio::readHeaders((referenceDir() + "/small.bgeo").c_str());
    ASSERT_NE(h, nullptr);
    h->release();
}

// Two phases over the same three files. In the first, the main thread holds a reference to each
// set, so each lookup must return that very pointer. In the second, nothing is held, so sets may
// be freed and reloaded at any moment and only their contents can be checked.
TEST(PartioCache, ConcurrentReadersShareAndRelease)
{
    const std::vector<std::string> paths = {cachedCopy("small.geo"), cachedCopy("small.bgeo.gz"), cachedCopy("reindeer.bgeo")};
    const int threads = 8, rounds = 50;
    // Atomic because all workers add to it; the total is checked once they have been joined.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> workers;
    std::vector<Partio::ParticlesData*> held(paths.size());
    // One reference held by the main thread for the whole run pins each set.
    for (size_t f = 0; f < paths.size(); ++f) {
        testing::internal::CaptureStderr();
        held[f] = Partio::readCached(paths[f].c_str(), false);
        testing::internal::GetCapturedStderr();
        ASSERT_NE(held[f], nullptr);
    }
    std::ostringstream ignored;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                // Spreads the threads over the files: in round 0, threads 0, 1 and 2 take files 0,
                // 1 and 2, while threads 3 and 6 meet thread 0 on file 0. Each thread moves on to
                // the next file every round.
                size_t f = size_t(t + r) % paths.size();
                Partio::ParticlesData* p = Partio::readCached(paths[f].c_str(), false, false, ignored);
                if (p != held[f]) ++mismatches;
                if (p) p->release();
            }
        });
    // Joining must come before the clear below, because destroying a std::thread that is still
    // joinable terminates the program.
    for (auto& w : workers) w.join();
    EXPECT_EQ(mismatches.load(), 0);
    // These are the last references, so the second phase starts with none of the three sets held.
    for (auto* p : held) p->release();

    // Unpinned, threads race to load and free the same names; every returned set must be whole.
    workers.clear();
    std::atomic<int> broken{0};
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                // As 7 leaves remainder 1 when divided by 3, this visits files in the same order
                // as t + r: thread 2 in round 1 gives 15 % 3 = 0, just as 3 % 3 does.
                size_t f = size_t(t * 7 + r) % paths.size();
                Partio::ParticlesData* p = Partio::readCached(paths[f].c_str(), false, false, ignored);
                // Index 2 is reindeer.bgeo with 16 particles; the other two files have 20.
                // Pointers can't be compared here, since a reload may give a new address.
                if (!p || p->numParticles() != (f == 2 ? 16 : 20)) ++broken;
                if (p) p->release();
            }
        });
    for (auto& w : workers) w.join();
    EXPECT_EQ(broken.load(), 0);
}

// Files whose readers fail after creating their set: the failure releases that set, which must not
// wait on the cache the failing load came through.
struct HostileFile {
    const char* name;
    std::string bytes;
};

// The inputs break in different ways: a binary file cut to half its size, a text file with a type
// letter Q in its header, and a text file that ends inside an open quote.
std::vector<HostileFile> hostileFiles()
{
    const std::string pdb32 = readFile(referenceDir() + "/small.pdb32");
    return {
        {"half.pdb32", pdb32.substr(0, pdb32.size() / 2)},
        {"letters.pda", "ATTRIBUTES position id TYPES V Q NUMBER_OF_PARTICLES: 1 BEGIN DATA 1 2 3 4"},
        {"unterminated.geo", "PGEOMETRY V5 NPoints 1 NPrims 0 NPointGroups 0 NPrimGroups 0 NPointAttrib 1 "
                             "NVertexAttrib 0 NPrimAttrib 0 NAttrib 0 PointAttrib name 1 index 1 \"never closed"},
    };
}

TEST(PartioCache, FailingLoadsReturnNullAndLeaveNoEntry)
{
    for (const HostileFile& file : hostileFiles()) {
        const std::string path = scratchDir() + "/" + file.name;
        writeFile(path, file.bytes);
        // The second attempt uses the same name with a new stream. Finding the path in that stream
        // again shows the file was really loaded again and not answered from an entry left by the
        // first failure.
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::ostringstream errors;
            testing::internal::CaptureStderr();
            Partio::ParticlesData* p = Partio::readCached(path.c_str(), false, true, errors);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(p, nullptr) << file.name;
            // Gives back a set that should not exist, so that a failed expectation doesn't also
            // leave the entry held for later tests.
            if (p) p->release();
            EXPECT_NE(errors.str().find(path), std::string::npos) << file.name << ": " << errors.str();
        }
    }
}

TEST(PartioCache, FailingAndSucceedingLoadsRunSideBySide)
{
    struct Target {
        std::string path;
        int particles; // -1: the load must fail
    };
    std::vector<Target> targets = {{cachedCopy("small.geo"), 20}, {cachedCopy("small.bgeo.gz"), 20},
                                   {cachedCopy("reindeer.bgeo"), 16}};
    for (const HostileFile& file : hostileFiles()) {
        // The prefix keeps these cache keys apart from those of the test before, which uses the
        // same file names.
        const std::string path = scratchDir() + "/mixed_" + file.name;
        writeFile(path, file.bytes);
        targets.push_back({path, -1});
    }
    const int threads = 8, rounds = 40;
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            std::ostringstream ignored;
            for (int r = 0; r < rounds; ++r) {
                // There are six targets, three good and three failing. Since 5 and 6 share no
                // factor, threads 0 to 5 start on targets 0, 5, 4, 3, 2 and 1, so good and failing
                // loads overlap; threads 6 and 7 start on 0 and 5 again.
                const Target& target = targets[size_t(t * 5 + r) % targets.size()];
                Partio::ParticlesData* p = Partio::readCached(target.path.c_str(), false, false, ignored);
                // A null set counts as -1, so one comparison covers both a load that should have
                // failed and one that should have succeeded.
                if ((p ? p->numParticles() : -1) != target.particles) ++wrong;
                if (p) p->release();
            }
        });
    for (auto& w : workers) w.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(PartioCache, SortWithoutAUsablePositionStillLoads)
{
    // sort needs a 3-component VECTOR position; without one it says so on standard error, and
    // only on the first load (a hit ignores the sort argument).
    struct Case {
        const char* file;
        const char* text;
        const char* message;
    };
    // The first file has no position at all; the second has one, but its type R makes it a single
    // float.
    const std::vector<Case> cases = {
        {"noposition.pda", "ATTRIBUTES mass TYPES R NUMBER_OF_PARTICLES: 2 BEGIN DATA 1 2",
         "Partio: sort, Failed to find position in particle\n"},
        {"flatposition.pda", "ATTRIBUTES position TYPES R NUMBER_OF_PARTICLES: 2 BEGIN DATA 1 2",
         "Partio: sort, position attribute is not a vector of size 3\n"},
    };
    for (const Case& c : cases) {
        const std::string path = scratchDir() + "/" + c.file;
        writeFile(path, c.text);
        testing::internal::CaptureStderr();
        Partio::ParticlesData* first = Partio::readCached(path.c_str(), true);
        Partio::ParticlesData* second = Partio::readCached(path.c_str(), true);
        // The capture spans both calls, so exact equality also proves that the second one printed
        // nothing.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.file;
        ASSERT_NE(first, nullptr) << c.file;
        EXPECT_EQ(first, second);
        EXPECT_EQ(first->numParticles(), 2);
        first->release();
        second->release();
    }
}

} // namespace
