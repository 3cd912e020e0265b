// Maya nCache .mc files, built by hand: channel mapping, the particle count from `id`, channels of
// another length, and malformed or unsupported files.
#include <Partio.h>

#include <gtest/gtest.h>

#include <sstream>
#include <zlib.h>

#include "particle_files.h"

using namespace partio_test;

namespace {

// Checks Partio's reading of Maya caches against files put together in memory. mcFile() turns a
// list of channels into a header chunk and a data block chunk; the tests write those bytes to a
// scratch file, some after damaging or cutting them, read it back and compare particles and
// messages. A channel's `elements` is written as given and need not match its values.
// threeParticles is shared and constant, so tests that vary it work on a copy.
struct McChannel {
    std::string name;
    std::string tag; // DBLA, FVCA or another data tag
    uint32_t elements;
    std::vector<double> doubles; // DBLA values
    std::vector<float> floats;   // FVCA values, three per element; raw bytes for other tags
};

// `tag` must have four characters. The size leaves out the padding: the 19 bytes of
// "nParticleShape1_id" with its null are written as size 19 and followed by one zero byte.
void appendChunk(std::string& bytes, const char* tag, const std::string& content)
{
    bytes += std::string(tag, 4);
    appendBigEndian(bytes, int32_t(content.size()));
    bytes += content;
    // The outer remainder keeps content whose length is a multiple of 4 from getting four extra
    // zeros.
    bytes.append((4 - content.size() % 4) % 4, '\0');
}

std::string mcFile(const std::vector<McChannel>& channels)
{
    // The header content comes to 4 + 3 * 12 = 40 bytes, 48 with its outer tag and size; the fixed
    // byte positions in the tests below depend on this.
    std::string header = "CACH";
    appendChunk(header, "VRSN", std::string("0.1\0", 4));
    std::string time;
    appendBigEndian(time, int32_t(250));
    appendChunk(header, "STIM", time);
    appendChunk(header, "ETIM", time);

    std::string block = "MYCH";
    for (const McChannel& channel : channels) {
        appendChunk(block, "CHNM", channel.name + '\0');
        std::string size;
        appendBigEndian(size, channel.elements);
        appendChunk(block, "SIZE", size);
        std::string data;
        for (double v : channel.doubles) appendBigEndian(data, v);
        for (float v : channel.floats) appendBigEndian(data, v);
        appendChunk(block, channel.tag.c_str(), data);
    }
    std::string bytes;
    appendChunk(bytes, "FOR4", header);
    appendChunk(bytes, "FOR4", block);
    return bytes;
}

// The count channel has one element against three ids, so it is no particle attribute. Position is
// referred to below by its index 2.
const std::vector<McChannel> threeParticles = {
    {"nParticleShape1_id", "DBLA", 3, {5, 6, 7}, {}},
    {"nParticleShape1_count", "DBLA", 1, {3}, {}},
    {"nParticleShape1_position", "FVCA", 3, {}, {1, 2, 3, -0.f, 1e-7f, 5, 3e38f, -8, 9}},
    {"nParticleShape1_age", "DBLA", 3, {0.5, -7.25, 1e10}, {}},
};

} // namespace

TEST(McReader, MapsChannelsAndTakesTheCountFromId)
{
    const std::string path = scratchFile("three.mc");
    writeFile(path, mcFile(threeParticles));
    std::ostringstream errors;
    Particles p = readParticles(path, errors);
    ASSERT_TRUE(p) << errors.str();
    EXPECT_EQ(errors.str(), "");
    EXPECT_EQ(p->numParticles(), 3);
    // Names lose everything up to the first underscore, and the list keeps file order. Of the DBLA
    // channels id becomes INT and age FLOAT.
    EXPECT_EQ(attributeList(*p), "id INT 1, position VECTOR 3, age FLOAT 1");
    EXPECT_EQ(intsOf(*p, "id"), (std::vector<int>{5, 6, 7}));
    EXPECT_TRUE(sameBits(valuesOf(*p, "position"), threeParticles[2].floats));
    EXPECT_EQ(valuesOf(*p, "age"), (std::vector<float>{0.5f, -7.25f, 1e10f}));

    Headers headers(Partio::readHeaders(path.c_str(), true, errors));
    ASSERT_TRUE(headers);
    EXPECT_EQ(headers->numParticles(), 3);
    EXPECT_EQ(attributeList(*headers), attributeList(*p));
}

// Partio drops every channel of 8 to 15 bytes, which empties a one-particle cache; channels are
// kept here when their length is the particle count. Ids are truncated toward zero.
TEST(McReader, OneParticleCacheKeepsItsChannels)
{
    const std::string path = scratchFile("one.mc");
    // The channels hold 8 and 12 bytes, both within the range named above. Rounding down would
    // make the id -42.
    writeFile(path, mcFile({{"shape_id", "DBLA", 1, {-41.9}, {}}, {"shape_position", "FVCA", 1, {}, {1, 2, 3}}}));
    std::ostringstream errors;
    Particles p = readParticles(path, errors);
    ASSERT_TRUE(p) << errors.str();
    EXPECT_EQ(attributeList(*p), "id INT 1, position VECTOR 3");
    EXPECT_EQ(intsOf(*p, "id"), (std::vector<int>{-41}));
    EXPECT_EQ(valuesOf(*p, "position"), (std::vector<float>{1, 2, 3}));
}

TEST(McReader, UnmappedDataTagIsReportedAndSkipped)
{
    std::vector<McChannel> channels = threeParticles;
    // Its three elements match the particle count, so it counts as particle data and is reported;
    // position and age behind it must still be read.
    channels.insert(channels.begin() + 1, McChannel{"shape_flags", "FBCA", 3, {}, {1, 2, 3}});
    const std::string path = scratchFile("tags.mc");
    writeFile(path, mcFile(channels));
    std::ostringstream errors;
    Particles p = readParticles(path, errors);
    ASSERT_TRUE(p) << errors.str();
    EXPECT_EQ(errors.str(), namingFile(path, "Partio: Attribute 'flags FBCA' cannot map type\n"));
    EXPECT_EQ(attributeList(*p), "id INT 1, position VECTOR 3, age FLOAT 1");
}

namespace {

std::string gzipped(const std::string& bytes)
{
    // compressBound() reckons with the zlib wrapper; the extra 32 bytes cover the longer gzip one,
    // so that a single deflate call can finish.
    std::string out(compressBound(uLong(bytes.size())) + 32, '\0');
    z_stream stream{};
    // Adding 16 to the window bits asks for a gzip wrapper.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace

TEST(McReader, UnsupportedOrMalformedFilesAreNullWithAMessage)
{
    const std::string good = mcFile(threeParticles);
    std::string badMagic = good;
    badMagic.replace(0, 4, "FOR8");
    std::string longHeader = good;
    // The low byte of the header size goes from 40 to 44, so the header reaches four bytes into
    // the next chunk.
    longHeader[7] = 44;
    std::string badTag = good;
    badTag.replace(good.find("SIZE"), 4, "SIZF");
    std::string longBlock = good;
    // Bytes 52 to 55 are the size of the data block; 0x7f in the second of them claims over eight
    // million bytes.
    longBlock[53] = '\x7f';
    std::string countMismatch = mcFile({{"s_id", "DBLA", 3, {1, 2}, {}}});
    std::vector<McChannel> noId = threeParticles;
    noId.erase(noId.begin());
    // The name is also the scratch file name, which the magic case repeats in its message. The
    // numbers there are FOR8 and FOR4 read as big-endian integers.
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {{"magic", badMagic, "Partio: Magic number '1179603512' of '" + scratchFile("magic.mc") +
                                         "' doesn't match mc magic '1179603508'\n"},
                 {"gzip", gzipped(good), "gzip"},
                 {"header", longHeader, "header chunk"},
                 {"tag", badTag, "SIZE chunk"},
                 {"block", longBlock, "mc data block ends early"},
                 {"length", countMismatch, "holds 16 bytes, not the 24 of its 3 elements"},
                 {"no_id", mcFile(noId), "no id channel"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratchFile(std::string(c.name) + ".mc");
        writeFile(path, c.bytes);
        std::ostringstream errors;
        EXPECT_FALSE(readParticles(path, errors));
        EXPECT_FALSE(Headers(Partio::readHeaders(path.c_str(), true, errors)));
        EXPECT_NE(errors.str().find(c.message), std::string::npos) << errors.str();
    }
}

TEST(McReader, EveryTruncationIsNullWithAMessage)
{
    const std::string good = mcFile(threeParticles);
    const std::string path = scratchFile("cut.mc");
    // The uncut file is left out because it is valid. Its last byte is channel data, not padding,
    // so even the longest cut loses something.
    for (size_t size = 0; size < good.size(); ++size) {
        SCOPED_TRACE(size);
        writeFile(path, good.substr(0, size));
        std::ostringstream errors;
        EXPECT_FALSE(readParticles(path, errors));
        EXPECT_NE(errors.str().find("Partio: "), std::string::npos);
    }
}

TEST(McWriter, ThereIsNone)
{
    Particles p = makeParticles(2, {{"id", Partio::INT, 1}});
    std::ostringstream errors;
    EXPECT_FALSE(Partio::write(scratchFile("out.mc").c_str(), *p, false, true, errors));
    EXPECT_EQ(errors.str(), namingFile(scratchFile("out.mc"), "Partio: No writer defined for extension mc\n"));
}

// Layouts the other tests do not use: `id` last, names with no or several underscores, a
// per-object channel of a tag the reader does not map (not particle data, so not reported), and a
// second data block after the first, which is not read.
TEST(McReader, ReadsChannelsInAnyOrderAndOnlyTheFirstBlock)
{
    // With id last, the particle count is known only after the other channels have been passed.
    // The bounds channel has one element against two ids.
    const std::vector<McChannel> channels = {
        {"shape_rgb_PP", "FVCA", 2, {}, {0.5f, 0.25f, 1, 0, 0, -1}},
        {"mass", "DBLA", 2, {2.5, -0.125}, {}},
        {"shape_bounds", "FBCA", 1, {}, {1, 2, 3, 4, 5, 6}},
        {"shape_id", "DBLA", 2, {11, 12.99}, {}},
    };
    std::string bytes = mcFile(channels);
    // Dropping the first 48 bytes removes the header chunk and leaves a lone data block, whose
    // single id would change the count if it were read.
    bytes += mcFile({{"s_id", "DBLA", 1, {1}, {}}}).substr(48);
    const std::string path = scratchFile("order.mc");
    writeFile(path, bytes);
    std::ostringstream errors;
    Particles p = readParticles(path, errors);
    ASSERT_TRUE(p) << errors.str();
    EXPECT_EQ(errors.str(), "");
    EXPECT_EQ(p->numParticles(), 2);
    EXPECT_EQ(attributeList(*p), "rgb_PP VECTOR 3, mass FLOAT 1, id INT 1");
    EXPECT_EQ(valuesOf(*p, "rgb_PP"), (std::vector<float>{0.5f, 0.25f, 1, 0, 0, -1}));
    EXPECT_EQ(valuesOf(*p, "mass"), (std::vector<float>{2.5f, -0.125f}));
    EXPECT_EQ(intsOf(*p, "id"), (std::vector<int>{11, 12}));

    Headers headers(Partio::readHeaders(path.c_str(), true, errors));
    ASSERT_TRUE(headers);
    EXPECT_EQ(headers->numParticles(), 2);
    EXPECT_EQ(attributeList(*headers), attributeList(*p));
}
