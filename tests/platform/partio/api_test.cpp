// The container and dispatch behaviour callers rely on: records, contiguity, strings, fixed
// attributes, extension rules and the messages of read/write.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <sstream>

#include "test_support.h"

using namespace partio_test;

namespace {

// Exercises Partio through its public calls: first a particle set in memory, then the choice of
// reader or writer by file name. The set is filled and read back by particle, as one contiguous
// array and through its string tables. The dispatch tests check two separate outputs, the stream
// handed to the call and the process's own stderr, because a failure may write to either or both.
// Pointers that a test keeps are handed to a guard at once, null ones included.
TEST(PartioContainer, RecordsStorageAndStrings)
{
    Partio::ParticlesDataMutable* p = Partio::create();
    Released release{p};
    Partio::ParticleAttribute position = p->addAttribute("position", Partio::VECTOR, 3);
    Partio::ParticleAttribute id = p->addAttribute("id", Partio::INT, 1);
    EXPECT_EQ(position.attributeIndex, 0);
    EXPECT_EQ(id.attributeIndex, 1);

    testing::internal::CaptureStderr();
    // A taken name is refused even with another type and count. The caller gets a record of type
    // NONE with index -1, and the set keeps its two attributes.
    Partio::ParticleAttribute again = p->addAttribute("id", Partio::FLOAT, 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Partio: addAttribute failed because attr 'id' already exists\n");
    EXPECT_EQ(again.type, Partio::NONE);
    EXPECT_EQ(again.attributeIndex, -1);
    EXPECT_EQ(p->numAttributes(), 2);

    Partio::ParticleAttribute record;
    // The marker shows that a failed lookup leaves the caller's record alone. Index 2 is one past
    // the last attribute, and "ID" fails because names are case-sensitive.
    record.name = "untouched";
    EXPECT_FALSE(p->attributeInfo(2, record));
    EXPECT_FALSE(p->attributeInfo("ID", record));
    EXPECT_EQ(record.name, "untouched");

    // Values written particle by particle lie contiguously, count per particle, across growth.
    for (int i = 0; i < 25; ++i) {
        Partio::ParticleIndex n = p->addParticle();
        // The pointer is fetched anew for each particle, since growing contiguous storage can move
        // it.
        float* x = p->dataWrite<float>(position, n);
        x[0] = float(i), x[1] = float(-i), x[2] = 0.5f;
        *p->dataWrite<int>(id, n) = i * 10;
    }
    // The call returns the index of the first new particle: 25 exist, so the five new ones are 25
    // to 29.
    EXPECT_EQ(p->addParticles(5), Partio::ParticleIndex(25));
    const float* all = p->data<float>(position, 0);
    for (int i = 0; i < 25; ++i) {
        // Each particle takes three floats, so 3 * i + 1 is its second component: for i = 4,
        // all[13] must be -4.
        EXPECT_EQ(all[3 * i + 1], float(-i));
        EXPECT_EQ(p->data<int>(id, 0)[i], i * 10);
    }
    testing::internal::CaptureStderr();
    // With 30 particles the last valid index is 29. Index 30 gives null and a line on stderr.
    EXPECT_EQ(p->data<float>(position, 30), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Invalid attempt to set particle value on index 30 in data with 30 particles.\n");

    Partio::ParticleAttribute state = p->addAttribute("state", Partio::INDEXEDSTR, 1);
    // Registering a known string returns its old index, so "a" stays 0 and the table keeps one
    // entry for each text.
    EXPECT_EQ(p->registerIndexedStr(state, "a"), 0);
    EXPECT_EQ(p->registerIndexedStr(state, "b"), 1);
    EXPECT_EQ(p->registerIndexedStr(state, "a"), 0);
    EXPECT_EQ(p->lookupIndexedStr(state, "b"), 1);
    EXPECT_EQ(p->lookupIndexedStr(state, "c"), -1);
    // Replaces the text at index 1, so particles that store 1 would now read "c". Index 7 lies
    // outside the table and changes nothing.
    p->setIndexedStr(state, 1, "c");
    p->setIndexedStr(state, 7, "ignored");
    EXPECT_EQ(p->indexedStrs(state), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(p->lookupIndexedStr(state, "b"), -1);
    EXPECT_EQ(p->lookupIndexedStr(state, "c"), 1);

    // Fixed attributes hold one value for the whole set and are numbered apart from particle
    // attributes. This is number 0, so the lookup of 1 below must fail although three particle
    // attributes exist.
    Partio::FixedAttribute frame = p->addFixedAttribute("frame", Partio::INT, 2);
    const int values[2] = {7, -8};
    p->setFixed(frame, values);
    EXPECT_EQ(p->fixedData<int>(frame)[1], -8);
    Partio::FixedAttribute found;
    ASSERT_TRUE(p->fixedAttributeInfo("frame", found));
    EXPECT_EQ(found.count, 2);
    EXPECT_FALSE(p->fixedAttributeInfo(1, found));

    std::vector<float> asFloat(2);
    // The picks are out of order on purpose and the result keeps their order: particle 3 holds 30,
    // particle 1 holds 10.
    const Partio::ParticleIndex picks[2] = {3, 1};
    p->dataAsFloat(id, 2, picks, false, asFloat.data());
    EXPECT_EQ(asFloat, (std::vector<float>{30.0f, 10.0f}));
}

// One file name with the text expected on each of the two outputs. The expected stream lines are
// written without the path, which namingFile adds for the comparison.
struct DispatchCase {
    const char* name;        // file name, relative to the reference folder unless absolute
    bool header;             // readHeaders instead of read
    const char* errorStream; // expected text on the error stream
    const char* standardError;
};

TEST(PartioDispatch, ExtensionRulesAndMessages)
{
    const std::string dir = referenceDir() + "/";
    // The table below keeps only c_str() pointers into these two strings, so they must live as
    // long as it does.
    const std::string missing = scratchDir() + "/missing.bgeo";
    const std::string missingGeo = scratchDir() + "/missing.geo.gz";
    // The extension is what follows the last dot, after one lower-case .gz is taken off. So
    // only.gz has none left, small.bgeo.gz.gz leaves gz, and GZ is not taken off. A slash does not
    // stop the search, hence "dir/file". Case counts too: BGEO is not bgeo.
    const std::vector<DispatchCase> cases = {
        {"noextension", false, "Partio: No extension detected in filename\n", ""},
        {"only.gz", false, "Partio: No extension detected in filename\n", ""},
        {"small.BGEO", false, "Partio: No reader defined for extension BGEO\n", ""},
        {"small.bgeo.gz.gz", false, "Partio: No reader defined for extension gz\n", ""},
        {"small.bgeo.GZ", false, "Partio: No reader defined for extension GZ\n", ""},
        {"/no.such.dir/file", true, "Partio: No reader defined for extension dir/file\n", ""},
        {"small.rib", true, "Partio: No reader defined for extension rib\n", ""},
        {missing.c_str(), false, "", "Bad file attempting to read header\n"},
        {missingGeo.c_str(), true, "", "Bad file attempting to read header\n"},
    };
    for (const DispatchCase& c : cases) {
        std::string path = c.name[0] == '/' ? c.name : dir + c.name;
        std::ostringstream errors;
        // Google Test allows one stderr capture at a time, so each round must fetch its text
        // before the next one starts.
        testing::internal::CaptureStderr();
        Partio::ParticlesInfo* p = c.header ? Partio::readHeaders(path.c_str(), true, errors)
                                            : static_cast<Partio::ParticlesInfo*>(Partio::read(path.c_str(), true, errors));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.standardError) << c.name;
        Released release{p};
        EXPECT_EQ(p, nullptr) << c.name;
        // Rows without a stream text skip this check; the missing files are compared in full
        // below.
        if (*c.errorStream) {
            EXPECT_EQ(errors.str(), namingFile(path, c.errorStream)) << c.name;
        }
    }
    // Missing files: the two open texts, told apart from malformed data.
    std::ostringstream errors;
    testing::internal::CaptureStderr();
    // The wording depends on the reader chosen: bgeo says "Unable to open file", geo says "Can't
    // open particle data file". Both calls add to the same stream, so their order counts.
    EXPECT_EQ(Partio::read(missing.c_str(), true, errors), nullptr);
    EXPECT_EQ(Partio::read(missingGeo.c_str(), true, errors), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.str(), "Partio: Unable to open file " + missing +
                                ": No such file or directory\nPartio: Can't open particle data file: " + missingGeo +
                                ": No such file or directory\n");

    // Quiet reads keep the dispatcher's lines but drop the reader's.
    std::ostringstream quiet;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Partio::read(missing.c_str(), false, quiet), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(quiet.str(), "");
    // The stream still held nothing after the quiet failure above, so the whole text must come
    // from this call.
    EXPECT_EQ(Partio::read("x.unknown", false, quiet), nullptr);
    EXPECT_EQ(quiet.str(), "Partio: x.unknown: No reader defined for extension unknown\n");

    Partio::ParticlesDataMutable* sample = makeSample(3, false, false);
    Released releaseSample{sample};
    std::ostringstream writeErrors;
    // Verbose is off, yet both refusals are reported, because they arise while the writer is being
    // chosen.
    EXPECT_FALSE(Partio::write((scratchDir() + "/out.pts").c_str(), *sample, false, false, writeErrors));
    EXPECT_FALSE(Partio::write((scratchDir() + "/out.gz").c_str(), *sample, false, false, writeErrors));
    // Both calls share one stream, so the lines must appear in call order. out.gz has no format
    // left once .gz is taken off.
    EXPECT_EQ(writeErrors.str(), namingFile(scratchDir() + "/out.pts", "Partio: No writer defined for extension pts\n") +
                                     namingFile(scratchDir() + "/out.gz", "Partio: No extension detected in filename\n"));
}

TEST(PartioDispatch, GzipIsRecognisedByContentNotName)
{
    // A plain file named .gz and a gzip file without .gz both read like the original.
    const std::string plainAsGz = scratchDir() + "/plain.bgeo.gz";
    const std::string gzAsPlain = scratchDir() + "/packed.bgeo";
    // The contents are crossed: the plain bytes get the .gz name and the packed bytes get the
    // plain one.
    writeFile(plainAsGz, readFile(referenceDir() + "/small.bgeo"));
    writeFile(gzAsPlain, readFile(referenceDir() + "/small.bgeo.gz"));
    for (const std::string& path : {plainAsGz, gzAsPlain}) {
        Partio::ParticlesDataMutable* p = Partio::read(path.c_str());
        Released release{p};
        ASSERT_NE(p, nullptr) << path;
        EXPECT_EQ(p->numParticles(), 20);
    }
    // forceCompressed compresses a name without .gz.
    Partio::ParticlesDataMutable* sample = makeSample(4, false, false);
    Released releaseSample{sample};
    const std::string forced = scratchDir() + "/forced.pda";
    EXPECT_TRUE(Partio::write(forced.c_str(), *sample, true));
    // A gzip stream starts with the bytes 1f 8b, so two bytes are enough to show that the file was
    // compressed.
    EXPECT_EQ(readFile(forced).substr(0, 2), "\x1f\x8b");
    // The name forced.pda gives no hint of compression, so this read works only if the content is
    // examined.
    Partio::ParticlesDataMutable* back = Partio::read(forced.c_str());
    Released releaseBack{back};
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->numParticles(), 4);
}

TEST(PartioDispatch, EmptyFileGivesTheOpenLines)
{
    // An empty file fails like a missing one: the sniffer's line, then the reader's open text.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"empty.bgeo", "Unable to open file "},
        {"empty.atbl", "Unable to open file "},
        {"empty.hclassic", "Can't open particle data file: "},
        {"empty.pda", "Can't open particle data file: "},
        {"empty.pts", "Can't open particle data file: "},
    };
    for (const auto& c : cases) {
        const std::string path = scratchDir() + "/" + c.first;
        writeFile(path, "");
        // Reading headers and reading the whole file must fail in the same way.
        for (bool header : {false, true}) {
            std::ostringstream errors;
            testing::internal::CaptureStderr();
            Partio::ParticlesInfo* p = header ? Partio::readHeaders(path.c_str(), true, errors)
                                              : static_cast<Partio::ParticlesInfo*>(Partio::read(path.c_str(), true, errors));
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bad file attempting to read header\n") << c.first;
            Released release{p};
            EXPECT_EQ(p, nullptr) << c.first;
            // The whole stream is compared, so a second line about bad data would fail the test.
            EXPECT_EQ(errors.str(), std::string("Partio: ") + c.second + path + "\n");
        }
    }
}

TEST(PartioDispatch, OnlyRegularFilesAreOpened)
{
    // A FIFO without a writer would block an open for ever; a device never ends; a folder is no cache.
    const std::string dir = scratchDir() + "/special";
    // One call makes both the special folder and, inside it, a folder whose name looks like a
    // cache file.
    std::filesystem::create_directories(dir + "/folder.bgeo");
    struct Case {
        const char* name;
        const char* reason;
    };
    std::vector<Case> cases = {{"folder.bgeo", "not a regular file (a directory)"}};
#if !defined(_WIN32) // FIFOs, devices, link loops and permission bits are POSIX
    // mkfifo and create_symlink fail when the name exists, so the scratch folder must not still
    // hold these entries from an earlier run.
    ASSERT_EQ(mkfifo((dir + "/pipe.pdb").c_str(), 0600), 0);
    // The link is followed, so the reason names the kind of its target, a character device.
    std::filesystem::create_symlink("/dev/urandom", dir + "/random.pda");
    // A link that points to itself can never be resolved, so the system's own error text is
    // expected.
    std::filesystem::create_symlink(dir + "/loop.bgeo", dir + "/loop.bgeo");
    const std::string unreadable = dir + "/unreadable.bgeo";
    // The content is a good bgeo file, so the permission bits are the one reason left for a
    // failure. They are removed only after writing.
    writeFile(unreadable, readFile(referenceDir() + "/small.bgeo"));
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);
    cases.push_back({"pipe.pdb", "not a regular file (a FIFO)"});
    cases.push_back({"random.pda", "not a regular file (a character device)"});
    cases.push_back({"loop.bgeo", "Too many levels of symbolic links"});
    // Root reads files whatever their permission bits say.
    if (geteuid() != 0) cases.push_back({"unreadable.bgeo", "Permission denied"});
#endif
    for (const Case& c : cases)
        for (bool header : {false, true}) {
            const std::string path = dir + "/" + c.name;
            std::ostringstream errors;
            testing::internal::CaptureStderr();
            Partio::ParticlesInfo* p = header ? Partio::readHeaders(path.c_str(), true, errors)
                                              : static_cast<Partio::ParticlesInfo*>(Partio::read(path.c_str(), true, errors));
            testing::internal::GetCapturedStderr();
            Released release{p};
            EXPECT_EQ(p, nullptr) << c.name;
            // One reason, one line: the refusal must not be followed by a reader's own message.
            EXPECT_EQ(lineCount(errors.str()), 1) << errors.str();
            EXPECT_NE(errors.str().find(path + ": " + c.reason), std::string::npos) << errors.str();
        }
}

} // namespace
