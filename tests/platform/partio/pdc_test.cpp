// Maya .pdc caches: the writer's exact bytes, round trips, records the reader steps over and
// malformed headers.
#include <Partio.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "particle_files.h"

using namespace partio_test;

TEST(PdcWriter, ReproducesReferenceFileExactly)
{
    std::ostringstream errors;
    Particles p = readParticles(referenceFile("small.pdc"), errors);
    ASSERT_TRUE(p) << errors.str();
    const std::string path = scratchFile("out.pdc");
    ASSERT_TRUE(Partio::write(path.c_str(), *p, false, true, errors)) << errors.str();
    EXPECT_TRUE(readFile(path) == readFile(referenceFile("small.pdc")));
    // The stream served both the read and the write, so neither may print anything.
    EXPECT_EQ(errors.str(), "");
}

// Floats and vectors come back exactly; ints become FLOAT by value (the format has no int type);
// a FLOAT with two components keeps its first, with a warning.
TEST(PdcWriter, RoundTripsPlainAndCompressed)
{
    // The INT and the two-component FLOAT are the attributes that cannot survive unchanged; the
    // other two must.
    Particles p = makeParticles(23, {{"position", Partio::VECTOR, 3},
                                     {"radiusPP", Partio::FLOAT, 1},
                                     {"particleId", Partio::INT, 1},
                                     {"life", Partio::FLOAT, 2}});
    for (const char* name : {"a.pdc", "a.pdc.gz"}) {
        SCOPED_TRACE(name);
        std::ostringstream errors;
        const std::string path = scratchFile(name);
        ASSERT_TRUE(Partio::write(path.c_str(), *p, false, true, errors));
        // Dropping a component is a warning, not a failure: write has returned true and the text
        // names the attribute.
        EXPECT_NE(errors.str().find("'life'"), std::string::npos) << errors.str();
        EXPECT_EQ(readFile(path).compare(0, 2, "\x1f\x8b") == 0, std::string(name).find(".gz") != std::string::npos);

        Particles back = readParticles(path, errors);
        ASSERT_TRUE(back) << errors.str();
        EXPECT_EQ(attributeList(*back), "position VECTOR 3, radiusPP FLOAT 1, particleId FLOAT 1, life FLOAT 1");
        EXPECT_TRUE(sameBits(valuesOf(*back, "position"), valuesOf(*p, "position")));
        EXPECT_TRUE(sameBits(valuesOf(*back, "radiusPP"), valuesOf(*p, "radiusPP")));
        const std::vector<int> ids = intsOf(*p, "particleId");
        const std::vector<float> life = valuesOf(*p, "life");
        std::vector<float> idsAsFloat, firstLife;
        for (size_t i = 0; i < ids.size(); ++i) {
            // This follows the value through the file: the int is stored as a double, which holds
            // any 32-bit int exactly, and is rounded once when narrowed to float.
            idsAsFloat.push_back(float(double(ids[i])));
            // Values lie particle by particle, two for each, so the first component of particle 5
            // is at index 10.
            firstLife.push_back(life[2 * i]);
        }
        EXPECT_TRUE(sameBits(valuesOf(*back, "particleId"), idsAsFloat));
        EXPECT_TRUE(sameBits(valuesOf(*back, "life"), firstLife));
        Headers headers(Partio::readHeaders(path.c_str(), true, errors));
        ASSERT_TRUE(headers);
        EXPECT_EQ(headers->numParticles(), 23);
        // The header list is held against the particles read back, not the ones written, because
        // the types changed on the way.
        EXPECT_EQ(attributeList(*headers), attributeList(*back));
    }
}

namespace {

// The header is 28 bytes: the magic and six big-endian words, with the particle count fifth and
// the record count last. Both counts are signed and unchecked, so a test can declare a negative
// number or more records than it appends.
std::string pdcHeader(int32_t count, int32_t attributes)
{
    std::string bytes = "PDC ";
    for (int32_t value : {1, 1, 0, 0, count, attributes}) appendBigEndian(bytes, value);
    return bytes;
}

// The name is stored with its length and no terminating zero. The caller must append the data
// itself, in the amount the type asks for: with count particles, type 3 takes count doubles and
// type 5 takes 3 * count.
void appendRecord(std::string& bytes, const std::string& name, int32_t type)
{
    appendBigEndian(bytes, int32_t(name.size()));
    bytes += name;
    appendBigEndian(bytes, type);
}

} // namespace

// Single ints, doubles, vectors and int arrays have no attribute type; their data is stepped over so
// that the records after them still read.
TEST(PdcReader, StepsOverRecordsItDoesNotMap)
{
    // The 6 has to match the number of records appended below.
    std::string bytes = pdcHeader(2, 6);
    // Types 0, 2 and 4 hold a single value whatever the particle count: 4, 8 and 24 bytes. Type 1
    // holds one int per particle, here 8 bytes. A wrong size for one of them would misplace 'age'
    // and 'velocity'.
    appendRecord(bytes, "count", 0);
    appendBigEndian(bytes, int32_t(2));
    appendRecord(bytes, "ids", 1);
    appendBigEndian(bytes, int32_t(7));
    appendBigEndian(bytes, int32_t(8));
    appendRecord(bytes, "lifespan", 2);
    appendBigEndian(bytes, 4.5);
    appendRecord(bytes, "origin", 4);
    for (double v : {1.0, 2.0, 3.0}) appendBigEndian(bytes, v);
    appendRecord(bytes, "age", 3);
    // The second value is beyond the range of a float, so this also covers narrowing that
    // overflows.
    for (double v : {0.25, -1e300}) appendBigEndian(bytes, v);
    appendRecord(bytes, "velocity", 5);
    // 1e-50 is below the smallest float and is expected back as 0.
    for (double v : {1.0, 2.0, 3.0, -4.0, -5.0, 1e-50}) appendBigEndian(bytes, v);

    for (const char* name : {"steps.pdc", "steps.pdc.gz"}) {
        SCOPED_TRACE(name);
        const std::string path = scratchFile(name);
        writeFile(path, bytes);
        std::ostringstream errors;
        Particles p = readParticles(path, errors);
        ASSERT_TRUE(p) << errors.str();
        EXPECT_EQ(attributeList(*p), "age FLOAT 1, velocity VECTOR 3");
        EXPECT_EQ(valuesOf(*p, "age"), (std::vector<float>{0.25f, float(-1e300)}));
        EXPECT_EQ(valuesOf(*p, "velocity"), (std::vector<float>{1, 2, 3, -4, -5, 0}));
        Headers headers(Partio::readHeaders(path.c_str(), true, errors));
        ASSERT_TRUE(headers);
        EXPECT_EQ(attributeList(*headers), attributeList(*p));
    }
}

TEST(PdcReader, MalformedFilesAreNullWithAMessage)
{
    std::string longName = pdcHeader(1, 1);
    // The length claims 2147483647 bytes where 26 follow, so it has to be checked against the file
    // before it is used.
    appendBigEndian(longName, int32_t(0x7fffffff));
    longName += "abcdefghijklmnopqrstuvwxyz";
    std::string unknownType = pdcHeader(1, 1);
    // The size of an unknown type is unknown too, so this record cannot be stepped over like the
    // unmapped ones and the read has to fail.
    appendRecord(unknownType, "x", 9);
    appendBigEndian(unknownType, 1.0);
    // 1000 particles of three doubles need 24000 bytes; the file has 8.
    std::string shortData = pdcHeader(1000, 1);
    appendRecord(shortData, "x", 5);
    appendBigEndian(shortData, 1.0);
    int32_t wrongMagic;
    // The message prints the magic as a native int, so the expected number is made from the same
    // four bytes in memory.
    std::memcpy(&wrongMagic, "PDQ ", 4);
    // The 'attributes' file ends right after its header, and the 'count' file has no records, so a
    // negative count must be refused on its own.
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {{"magic", "PDQ " + pdcHeader(1, 0).substr(4),
                  "Partio: Magic number '" + std::to_string(wrongMagic) + "' of '" + scratchFile("magic.pdc") +
                      "' doesn't match pdc magic '541279312'\n"},
                 {"name_length", longName, "name length 2147483647"},
                 {"attributes", pdcHeader(1, 1000), "1000 attributes, more than the file holds"},
                 {"count", pdcHeader(-5, 0), "negative particle count"},
                 {"type", unknownType, "unknown data type 9"},
                 {"data", shortData, "more than the file holds"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratchFile(std::string(c.name) + ".pdc");
        writeFile(path, c.bytes);
        std::ostringstream errors;
        EXPECT_FALSE(readParticles(path, errors));
        EXPECT_NE(errors.str().find(c.message), std::string::npos) << errors.str();
        EXPECT_EQ(errors.str().find('\n'), errors.str().size() - 1) << "one line: " << errors.str();
    }
}

// The smallest records, an empty name over no particles, are what a file of that size can hold.
TEST(PdcReader, EmptyNameOverNoParticlesReads)
{
    // The two records take 8 and 9 bytes, 17 in all. A reader that assumed at least 9 bytes per
    // record would want 18 and refuse the file.
    std::string bytes = pdcHeader(0, 2);
    appendRecord(bytes, "", 3);
    appendRecord(bytes, "v", 5);
    const std::string path = scratchFile("empty.pdc");
    writeFile(path, bytes);
    std::ostringstream errors;
    Particles p = readParticles(path, errors);
    ASSERT_TRUE(p) << errors.str();
    // The leading space is what separates the empty name from its type.
    EXPECT_EQ(attributeList(*p), " FLOAT 1, v VECTOR 3");
}

// The version, byte-order and extra header words are not consulted: data is big-endian whatever
// they say, and doubles are narrowed to the nearest float.
TEST(PdcReader, IgnoresTheVersionAndByteOrderWords)
{
    std::string bytes = "PDC ";
    // The first four words differ from the 1, 1, 0, 0 of pdcHeader; 2 particles and 1 record
    // follow.
    for (int32_t value : {3, 0, 77, -1, 2, 1}) appendBigEndian(bytes, value);
    appendRecord(bytes, "radiusPP", 3);
    // 1e-310 is a valid double but far below the smallest float, so it is expected back as zero.
    for (double v : {0.1, 1e-310}) appendBigEndian(bytes, v);
    const std::string path = scratchFile("words.pdc");
    writeFile(path, bytes);
    std::ostringstream errors;
    Particles p = readParticles(path, errors);
    ASSERT_TRUE(p) << errors.str();
    EXPECT_EQ(p->numParticles(), 2);
    EXPECT_EQ(attributeList(*p), "radiusPP FLOAT 1");
    EXPECT_TRUE(sameBits(valuesOf(*p, "radiusPP"), {0.1f, 0.f}));
}
