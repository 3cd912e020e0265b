// Maya .pdb caches: layout detection, the writers' exact bytes, round trips and malformed channels.
#include <Partio.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <tuple>

#include "particle_files.h"

using namespace partio_test;

namespace {

// One particle takes 12 + 8 + 4 + 12 = 36 bytes here, mixing floats, an int and two- and
// three-component values, so a wrong type or component count shows up after a round trip.
const std::vector<AttributeShape> pdbAttributes = {
    {"position", Partio::VECTOR, 3}, {"life", Partio::FLOAT, 2}, {"id", Partio::INT, 1}, {"v", Partio::VECTOR, 3}};

// A failed ASSERT leaves only this helper, not the calling test, which goes on to its next check.
// Count and attribute list come first because the loop looks attributes up in the second set by
// the names found in the first.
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
    // One stream collects the messages of the reference read and the three detected reads, so the
    // check after the loop covers all four.
    std::ostringstream errors;
    Particles expected = readParticles(referenceFile("small.pdb32"), errors);
    ASSERT_TRUE(expected) << errors.str();

    std::string junkPointer = readFile(referenceFile("small.pdb32"));
    // Offset 66 is the first name pointer: a 60-byte header, then 6 bytes ahead of the channel
    // record. The explicit length 4 keeps the trailing zero byte; without it three bytes would
    // replace four and shift the rest of the file.
    junkPointer.replace(66, 4, "\x63\xf6\x01\x00", 4);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"zero_pointer", readFile(referenceFile("small.pdb32"))},
                 {"stale_pointer", junkPointer},
                 {"64_bit", readFile(referenceFile("small.pdb64"))}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The plain .pdb ending gives the reader no hint of the layout, so it has to come from the
        // bytes.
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
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two binary files into the
        // log.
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
        // Comparing two booleans tests both directions: a .gz name must give the gzip signature 1f
        // 8b, and a plain name must not.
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
    // The fixed fields take 4 + 2 + 2 + 4 + 4 + 4 + 4 = 24 bytes and the zeros below bring the
    // header to 60. The particle count sits at offset 16 and the channel count at 20; the
    // malformed-file test patches and cuts by these offsets.
    appendValue<int32_t>(bytes, 670);
    appendValue<uint16_t>(bytes, 1);
    appendValue<uint16_t>(bytes, 0);
    appendValue<float>(bytes, 1.f);
    appendValue<float>(bytes, 0.f);
    appendValue<uint32_t>(bytes, count);
    appendValue<uint32_t>(bytes, uint32_t(channels.size()));
    bytes.append(36, '\0');
    for (const auto& [name, type, size] : channels) {
        // The length is given because the literal starts with a zero byte and would otherwise
        // append nothing.
        bytes.append("\0\0\x01\0\0\0", 6);
        // The first four bytes of the record stay zero, which makes the name pointer 0; the type
        // code follows at offset 4.
        std::string record(36, '\0');
        std::memcpy(&record[4], &type, 4);
        bytes += record + name + '\0';
        // From here to the data there are 20 bytes: type, bytes per particle, count, 1 and a zero
        // pointer.
        appendValue<int32_t>(bytes, type);
        appendValue<uint32_t>(bytes, size);
        appendValue<uint32_t>(bytes, count);
        appendValue<int32_t>(bytes, 1);
        appendValue<uint32_t>(bytes, 0);
        // The byte values restart at 0 for each channel and wrap after 255.
        for (uint32_t b = 0; b < count * size; ++b) bytes.push_back(char(b));
    }
    return bytes;
}

} // namespace

// The 'flags' data is 2 * 1 = 2 bytes. Stepping over any other amount would make the reader take
// the header of 'id' from the wrong place.
TEST(PdbReader, SkipsChannelsOfUnmappedTypesAndReadsOn)
{
    const std::string path = scratchFile("skip.pdb32");
    writeFile(path, pdb32File(2, {{"flags", 4, 1}, {"id", 3, 4}}));
    std::ostringstream errors;
    Particles p = readParticles(path, errors);
    ASSERT_TRUE(p) << errors.str();
    EXPECT_EQ(errors.str(), namingFile(path, "Partio: Attribute 'flags' cannot map type\n"));
    EXPECT_EQ(attributeList(*p), "id INT 1");
    // The data of 'id' is 00 01 02 ... 07, so the first little-endian int is 0x03020100 and the
    // second 0x07060504.
    EXPECT_EQ(intsOf(*p, "id"), (std::vector<int>{0x03020100, 0x07060504}));
}

TEST(PdbReader, MalformedFilesAreNullWithAMessage)
{
    std::string badMagic = pdb32File(2, {{"id", 3, 4}});
    // 670 is stored as 9e 02 00 00; the new first byte 0x78 makes it 632.
    badMagic[0] = 'x';
    std::string manyChannels = pdb32File(2, {{"id", 3, 4}});
    // Byte 20 is the low byte of the channel count, so the file claims 127 channels and holds one.
    manyChannels[20] = '\x7f';
    std::string hugeChannel = pdb32File(2, {{"id", 3, 4}});
    // Counting back from the end: 8 data bytes, then the 16 bytes made up of datasize, count, 1
    // and the pointer.
    hugeChannel.replace(hugeChannel.size() - 8 - 16, 4, "\0\0\0\x40", 4); // datasize of 1 GiB
    std::string noNul = pdb32File(1, {{std::string(100, 'n'), 3, 4}});
    // The name starts at 60 + 6 + 36 = 102, so the cut keeps 50 of its 100 letters and no
    // terminating zero.
    noNul.resize(60 + 6 + 36 + 50);
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {{"magic", badMagic, "failed to get PDB magic\n"},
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
        EXPECT_NE(errors.str().find(path), std::string::npos) << errors.str();
        // The first newline must be the last character. An empty text would pass as well, since
        // npos equals size_t(0) - 1, but the message check above rejects that.
        EXPECT_EQ(errors.str().find('\n'), errors.str().size() - 1) << "one line: " << errors.str();
        // This call comes last because it may add its own message to the same stream, which would
        // upset the one-line check.
        EXPECT_FALSE(Headers(Partio::readHeaders(path.c_str(), true, errors)));
    }
}

namespace {

// The type code goes into the file as given, known to the reader or not. The component count is
// not stored: 12 bytes per particle stand for three 4-byte values.
struct PdbChannel {
    std::string name;
    int32_t type;
    uint32_t bytesPerParticle;
};

// A file in either layout as Maya leaves it: stale pointers in every pointer field and, like the
// shipped sample, a channel I/O header with a magic byte and junk padding. Values are the bytes
// 0, 3, 6, ... of each channel in turn, continuing across channels.
std::string pdbFile(bool wide, uint32_t count, const std::vector<PdbChannel>& channels)
{
    const size_t pointer = wide ? 8 : 4;
    // The 32-bit layout takes the first four bytes of the value, on a little-endian machine its
    // low half: 0x7f0012345670 is stored as 0x12345670.
    auto appendPointer = [&](std::string& bytes, uint64_t value) { bytes.append(reinterpret_cast<const char*>(&value), pointer); };
    std::string bytes;
    appendValue<int32_t>(bytes, 670);
    appendValue<uint16_t>(bytes, 1);
    appendValue<uint16_t>(bytes, 0);
    appendValue<float>(bytes, 1.f);
    appendValue<float>(bytes, 2.5f);
    appendValue<uint32_t>(bytes, count);
    appendValue<uint32_t>(bytes, uint32_t(channels.size()));
    // With the 24 bytes before it and the pointer after it, the header comes to 60 bytes, or 64 in
    // the wide layout.
    bytes.append(32, '\0');
    appendPointer(bytes, 0x7f0012345670ull);
    // Declared outside the loop so that two channels of the same name and size still hold
    // different bytes, which lets the test tell which 'id' was kept.
    unsigned char next = 0;
    for (const PdbChannel& channel : channels) {
        bytes.append("\x63\xa7\x01\x00\x00\x00", 6);
        appendPointer(bytes, 0x7f00abcdef10ull);
        appendValue<int32_t>(bytes, channel.type);
        appendValue<uint32_t>(bytes, 0);
        appendValue<uint32_t>(bytes, 0);
        // The count must be at least 1 here, as 0 - 1 would wrap to 0xFFFFFFFF.
        appendValue<uint32_t>(bytes, count - 1);
        bytes.append(wide ? 8 : 4, '\0'); // hide, disconnect, padding
        // These pointers complete a channel record of 36 bytes, or 56 in the wide layout.
        for (int p = 0; p < 3; ++p) appendPointer(bytes, 0x7f00abcdef20ull + 16 * p);
        bytes += channel.name + '\0';
        // Four 4-byte fields and a pointer separate the name from the data: 20 bytes, or 24 when
        // wide. The test below adds the same amounts to find the values.
        appendValue<int32_t>(bytes, channel.type);
        appendValue<uint32_t>(bytes, channel.bytesPerParticle);
        appendValue<uint32_t>(bytes, count);
        appendValue<int32_t>(bytes, 1);
        appendPointer(bytes, 0x7f00abcdef80ull);
        for (uint32_t b = 0; b < count * channel.bytesPerParticle; ++b, next = uint8_t(next + 3)) bytes.push_back(char(next));
    }
    return bytes;
}

// The bytes pdbFile stored for one particle value, as the reader's 4-byte words.
template <class T>
std::vector<T> storedWords(const std::string& file, size_t at, size_t words)
{
    // T must be a 4-byte type, and at + words * 4 must not pass the end of the file. Copying with
    // memcpy matters because the names leave the data at unaligned offsets.
    std::vector<T> values(words);
    std::memcpy(values.data(), file.data() + at, words * 4);
    return values;
}

} // namespace

// Files not written by the library's own writer, in both layouts and under every key that reads
// them: counts follow datasize, unmapped types and a repeated name are stepped over, and the
// channel after them reads from the right place.
TEST(PdbReader, ReadsHandMadeFilesOfEitherLayout)
{
    // For three particles the unmapped 'ptr' takes 24 bytes and 'flags' 6, so the skipped lengths
    // differ and one is not a multiple of 4.
    const std::vector<PdbChannel> channels = {{"position", 1, 12}, {"uv", 1, 8},  {"life", 2, 8}, {"ptr", 5, 8},
                                              {"id", 3, 4},        {"id", 3, 4},  {"flags", 4, 2}, {"radiusPP", 2, 4}};
    const uint32_t count = 3;
    const struct {
        const char* name;
        bool wide;
    } cases[] = {{"auto32.pdb", false}, {"forced.pdb32", false}, {"auto64.pdb", true}, {"forced.pdb64", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = pdbFile(c.wide, count, channels);
        const std::string path = scratchFile(c.name);
        writeFile(path, bytes);
        std::ostringstream errors;
        // The duplicate-name message goes to standard error, not to the stream passed in. The
        // capture ends before the first ASSERT, which could otherwise leave the test with it still
        // running.
        testing::internal::CaptureStderr();
        Particles p = readParticles(path, errors);
        const std::string standardError = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(p) << errors.str();
        EXPECT_EQ(p->numParticles(), 3);
        // Component counts are bytes per particle divided by 4, so 'uv' with 8 bytes is a VECTOR
        // of 2.
        EXPECT_EQ(attributeList(*p), "position VECTOR 3, uv VECTOR 2, life FLOAT 2, id INT 1, radiusPP FLOAT 1");
        EXPECT_EQ(errors.str(), namingFile(path, "Partio: Attribute 'ptr' cannot map type\nPartio: Attribute 'flags' cannot map type\n"));
        EXPECT_EQ(standardError, "Partio: addAttribute failed because attr 'id' already exists\n");

        // Each channel's values end where the next channel's name ends; the last ones end the file.
        const size_t first = bytes.find(std::string("position") + '\0') + 9 + (c.wide ? 24 : 20);
        EXPECT_TRUE(sameBits(valuesOf(*p, "position"), storedWords<float>(bytes, first, 9)));
        const size_t id = bytes.find(std::string("id") + '\0') + 3 + (c.wide ? 24 : 20);
        // The first 'id' wins. Its data follows 36 + 24 + 24 + 24 = 108 bytes and starts at 108 *
        // 3 mod 256 = 68; the second would start at 104.
        EXPECT_EQ(intsOf(*p, "id"), storedWords<int>(bytes, id, 3));
        EXPECT_TRUE(sameBits(valuesOf(*p, "radiusPP"), storedWords<float>(bytes, bytes.size() - 12, 3)));

        Headers headers(Partio::readHeaders(path.c_str(), false, errors));
        ASSERT_TRUE(headers);
        EXPECT_EQ(headers->numParticles(), 3);
        Partio::ParticleAttribute radius;
        // Finding the last channel shows that the header read also got past the data of the seven
        // before it.
        EXPECT_TRUE(headers->attributeInfo("radiusPP", radius));
    }
}
