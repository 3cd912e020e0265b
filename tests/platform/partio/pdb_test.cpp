// Maya .pdb caches: layout detection, the writers' exact bytes, round trips and malformed channels.
#include <Partio.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <tuple>

#include "particle_files.h"

using namespace partio_test;

namespace {

const std::vector<AttributeSpec> pdbAttributes = {
    {"position", Partio::VECTOR, 3}, {"life", Partio::FLOAT, 2}, {"id", Partio::INT, 1}, {"v", Partio::VECTOR, 3}};

void expectSameParticles(const Partio::ParticlesData& expected, const Partio::ParticlesData& actual)
{
    ASSERT_EQ(expected.numParticles(), actual.numParticles());
    ASSERT_EQ(attributeList(expected), attributeList(actual));
    for (int a = 0; a < expected.numAttributes(); ++a) {
        Partio::ParticleAttribute attribute;
        expected.attributeInfo(a, attribute);
        EXPECT_TRUE(sameBits(valuesOf(expected, attribute.name.c_str()), valuesOf(actual, attribute.name.c_str())))
            << attribute.name;
    }
}

} // namespace

// Partio itself picks the 64-bit layout for 32-bit files whose first name pointer is 0; the
// detection here reads those, 64-bit files and 32-bit files with a stale pointer alike.
TEST(PdbReader, DetectsEitherLayoutFromTheFirstChannel)
{
    std::ostringstream errors;
    Particles expected = readParticles(referenceFile("small.pdb32"), errors);
    ASSERT_TRUE(expected) << errors.str();

    std::string junkPointer = readFile(referenceFile("small.pdb32"));
    junkPointer.replace(66, 4, "\x63\xf6\x01\x00", 4);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"zero_pointer", readFile(referenceFile("small.pdb32"))},
                 {"stale_pointer", junkPointer},
                 {"64_bit", readFile(referenceFile("small.pdb64"))}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratchFile(std::string(c.name) + ".pdb");
        writeFile(path, c.bytes);
        Particles detected = readParticles(path, errors);
        ASSERT_TRUE(detected) << errors.str();
        expectSameParticles(*expected, *detected);
    }
    EXPECT_EQ(errors.str(), "");
}

// Written files are byte for byte those of the reference writer, in both layouts, and `pdb`
// writes the 32-bit layout.
TEST(PdbWriter, ReproducesReferenceFilesExactly)
{
    const struct {
        const char* reference;
        const char* written;
    } cases[] = {{"small.pdb32", "out.pdb32"}, {"small.pdb64", "out.pdb64"}, {"small.pdb32", "out.pdb"},
                 {"zero.pdb64", "zero.pdb64"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        std::ostringstream errors;
        Particles p = readParticles(referenceFile(c.reference), errors);
        ASSERT_TRUE(p) << errors.str();
        const std::string path = scratchFile(c.written);
        ASSERT_TRUE(Partio::write(path.c_str(), *p, false, true, errors)) << errors.str();
        EXPECT_TRUE(readFile(path) == readFile(referenceFile(c.reference)));
    }
}

TEST(PdbWriter, RoundTripsPlainAndCompressed)
{
    Particles p = makeParticles(37, pdbAttributes);
    for (const char* name : {"a.pdb", "a.pdb.gz", "a.pdb32", "a.pdb32.gz", "a.pdb64", "a.pdb64.gz"}) {
        SCOPED_TRACE(name);
        std::ostringstream errors;
        const std::string path = scratchFile(name);
        ASSERT_TRUE(Partio::write(path.c_str(), *p, false, true, errors)) << errors.str();
        const bool gzip = readFile(path).compare(0, 2, "\x1f\x8b") == 0;
        EXPECT_EQ(gzip, std::string(name).find(".gz") != std::string::npos);
        Particles back = readParticles(path, errors);
        ASSERT_TRUE(back) << errors.str();
        expectSameParticles(*p, *back);
        Headers headers(Partio::readHeaders(path.c_str(), true, errors));
        ASSERT_TRUE(headers);
        EXPECT_EQ(headers->numParticles(), 37);
        EXPECT_EQ(attributeList(*headers), attributeList(*p));
    }
}

namespace {

// A 32-bit file with one channel per (name, type code, bytes per particle); values are bytes 0, 1, ...
std::string pdb32File(uint32_t count, const std::vector<std::tuple<std::string, int32_t, uint32_t>>& channels)
{
    std::string bytes;
    appendValue<int32_t>(bytes, 670);
    appendValue<uint16_t>(bytes, 1);
    appendValue<uint16_t>(bytes, 0);
    appendValue<float>(bytes, 1.f);
    appendValue<float>(bytes, 0.f);
    appendValue<uint32_t>(bytes, count);
    appendValue<uint32_t>(bytes, uint32_t(channels.size()));
    bytes.append(36, '\0');
    for (const auto& [name, type, size] : channels) {
        bytes.append("\0\0\x01\0\0\0", 6);
        std::string record(36, '\0');
        std::memcpy(&record[4], &type, 4);
        bytes += record + name + '\0';
        appendValue<int32_t>(bytes, type);
        appendValue<uint32_t>(bytes, size);
        appendValue<uint32_t>(bytes, count);
        appendValue<int32_t>(bytes, 1);
        appendValue<uint32_t>(bytes, 0);
        for (uint32_t b = 0; b < count * size; ++b) bytes.push_back(char(b));
    }
    return bytes;
}

} // namespace

TEST(PdbReader, SkipsChannelsOfUnmappedTypesAndReadsOn)
{
    const std::string path = scratchFile("skip.pdb32");
    writeFile(path, pdb32File(2, {{"flags", 4, 1}, {"id", 3, 4}}));
    std::ostringstream errors;
    Particles p = readParticles(path, errors);
    ASSERT_TRUE(p) << errors.str();
    EXPECT_EQ(errors.str(), "Partio: Attribute 'flags' cannot map type\n");
    EXPECT_EQ(attributeList(*p), "id INT 1");
    EXPECT_EQ(intsOf(*p, "id"), (std::vector<int>{0x03020100, 0x07060504}));
}

TEST(PdbReader, MalformedFilesAreNullWithAMessage)
{
    std::string badMagic = pdb32File(2, {{"id", 3, 4}});
    badMagic[0] = 'x';
    std::string manyChannels = pdb32File(2, {{"id", 3, 4}});
    manyChannels[20] = '\x7f';
    std::string hugeChannel = pdb32File(2, {{"id", 3, 4}});
    hugeChannel.replace(hugeChannel.size() - 8 - 16, 4, "\0\0\0\x40", 4); // datasize of 1 GiB
    std::string noNul = pdb32File(1, {{std::string(100, 'n'), 3, 4}});
    noNul.resize(60 + 6 + 36 + 50);
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {{"magic", badMagic, "Partio: failed to get PDB magic\n"},
                 {"channels", manyChannels, "more than the file holds"},
                 {"datasize", hugeChannel, "more than the file holds"},
                 {"odd_size", pdb32File(2, {{"id", 3, 3}}), "not a whole number of 4-byte values"},
                 {"name", noNul, "pdb channel name ends early"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratchFile(std::string(c.name) + ".pdb");
        writeFile(path, c.bytes);
        std::ostringstream errors;
        EXPECT_FALSE(readParticles(path, errors));
        EXPECT_NE(errors.str().find(c.message), std::string::npos) << errors.str();
        EXPECT_EQ(errors.str().find('\n'), errors.str().size() - 1) << "one line: " << errors.str();
        EXPECT_FALSE(Headers(Partio::readHeaders(path.c_str(), true, errors)));
    }
}
