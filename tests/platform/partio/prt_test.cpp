// Krakatoa .prt caches: record size with multi-component channels, every channel type, half floats,
// the writer's conventions and damaged bodies.
#include <Partio.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <zlib.h>

#include "io/half.h"
#include "particle_files.h"

using namespace partio_test;

// Partio's own reader takes the record size from the last channel's offset plus ONE element, so
// this layout (a VECTOR last) reads as garbage there; every value must come back here.
TEST(PrtWriter, RoundTripsWithAMultiComponentChannelLast)
{
    // Packed in this order a record is 12 + 8 + 4 + 12 = 36 bytes. The last offset, 24, plus one
    // 4-byte element would give 28, and every particle after the first would be read from the
    // wrong place.
    Particles p = makeParticles(3001, {{"position", Partio::VECTOR, 3},
                                       {"life", Partio::FLOAT, 2},
                                       {"id", Partio::INT, 1},
                                       {"velocity", Partio::VECTOR, 3}});
    for (const char* name : {"a.prt", "a.prt.gz"}) {
        SCOPED_TRACE(name);
        std::ostringstream errors;
        const std::string path = scratchFile(name);
        ASSERT_TRUE(Partio::write(path.c_str(), *p, false, true, errors)) << errors.str();
        const std::string bytes = readFile(path);
        EXPECT_EQ(bytes.compare(0, 4, "\xc0PRT"), 0) << "a .gz name still gives a plain file";
        EXPECT_NE(bytes.find("Velocity"), std::string::npos) << "first letter raised";
        Particles back = readParticles(path, errors);
        ASSERT_TRUE(back) << errors.str();
        // The attribute list matches although the file says 'Velocity', so the reader has to lower
        // the first letter again.
        EXPECT_EQ(attributeList(*back), attributeList(*p));
        for (const char* attribute : {"position", "life", "velocity"})
            EXPECT_TRUE(sameBits(valuesOf(*back, attribute), valuesOf(*p, attribute))) << attribute;
        EXPECT_EQ(intsOf(*back, "id"), intsOf(*p, "id"));
    }
}

TEST(PrtWriter, ZeroParticlesWriteNoFile)
{
    Particles p = makeParticles(0, {{"position", Partio::VECTOR, 3}});
    const std::string path = scratchFile("zero.prt");
    std::ostringstream errors;
    // Writing no particles counts as success, so a true result does not prove that a file exists.
    EXPECT_TRUE(Partio::write(path.c_str(), *p, false, true, errors));
    EXPECT_FALSE(fileExists(path));
}

TEST(PrtWriter, StringAttributesAreLeftOutOfTheChannelTable)
{
    // The string attribute comes first, so leaving it out must also leave 'id' at the right offset
    // in the record.
    Particles p = makeParticles(4, {{"state", Partio::INDEXEDSTR, 1}, {"id", Partio::INT, 1}});
    const std::string path = scratchFile("strings.prt");
    std::ostringstream errors;
    ASSERT_TRUE(Partio::write(path.c_str(), *p, false, true, errors));
    Particles back = readParticles(path, errors);
    ASSERT_TRUE(back) << errors.str();
    EXPECT_EQ(attributeList(*back), "id INT 1");
    EXPECT_EQ(intsOf(*back, "id"), intsOf(*p, "id"));
}

namespace {

// The offset is the channel's byte position within a particle's record. Nothing here checks
// offsets against types or against the record, so callers must keep them in step.
struct PrtChannel {
    const char* name;
    int32_t type;
    int32_t arity;
    int32_t offset;
};

// A file with the given channels and the given record bytes for every particle, with the optional
// extras the format allows: a longer header and longer channel entries.
std::string prtFile(const std::vector<PrtChannel>& channels, int64_t count, const std::string& records,
                    uint32_t headerLength = 56, int32_t entryLength = 44)
{
    std::string bytes("\xc0PRT\r\n\x1a\n", 8);
    // The fixed header is 8 + 4 + 32 + 4 + 8 = 56 bytes: signature, this length, the padded text,
    // the 1 and the particle count.
    appendValue<uint32_t>(bytes, headerLength);
    bytes += std::string("Extensible Particle Format", 26) + std::string(6, '\0');
    appendValue<int32_t>(bytes, 1);
    appendValue<int64_t>(bytes, count);
    // headerLength must be at least 56, since the unsigned subtraction would otherwise wrap to a
    // huge size.
    bytes.append(headerLength - 56, '\x55');
    appendValue<int32_t>(bytes, 4);
    appendValue<int32_t>(bytes, int32_t(channels.size()));
    appendValue<int32_t>(bytes, entryLength);
    for (const PrtChannel& channel : channels) {
        std::string name(32, '\0');
        // The name may fill all 32 bytes, in which case no terminating zero is stored; a longer
        // one would write past the buffer.
        std::memcpy(&name[0], channel.name, std::strlen(channel.name));
        bytes += name;
        appendValue(bytes, channel.type);
        appendValue(bytes, channel.arity);
        appendValue(bytes, channel.offset);
        // Each entry has its full 44 bytes even when a smaller length is declared. The test also
        // keeps the size_t subtraction from wrapping for lengths such as 40 or -1.
        if (entryLength > 44) bytes.append(size_t(entryLength) - 44, '\x77');
    }
    std::string body(compressBound(uLong(records.size())), '\0');
    // compress takes the buffer's capacity in size and returns the bytes it used there, so the
    // body is cut to that afterwards. Empty records still give a valid zlib stream.
    uLongf size = uLongf(body.size());
    compress(reinterpret_cast<Bytef*>(&body[0]), &size, reinterpret_cast<const Bytef*>(records.data()), uLong(records.size()));
    body.resize(size);
    return bytes + body;
}

} // namespace

// One channel of every type code, out of table order in the record, plus a channel of an unknown
// type that is left out; entries and header longer than the minimum are stepped over.
TEST(PrtReader, ConvertsEveryChannelType)
{
    // 'Unknown' and 'F32' share offset 45 because the unknown type has no bytes in the record.
    // Several channels lie at odd offsets, such as the 32-bit one at 7, so values cannot be read
    // as aligned.
    const std::vector<PrtChannel> channels = {
        {"I8", 9, 2, 0},        {"U8", 10, 1, 2},   {"I16", 0, 1, 3},  {"U16", 6, 1, 5},
        {"I32", 1, 1, 7},       {"U32", 7, 1, 11},  {"I64", 2, 1, 15}, {"U64", 8, 1, 23},
        {"Half", 3, 3, 31},     {"F64", 5, 1, 37},  {"Unknown", 42, 1, 45}, {"F32", 4, 2, 45},
        {"Position", 4, 3, 53}};
    std::string record;
    record += "\x80\x7f";            // int8 -128, 127
    record += "\xff";                // uint8 255
    appendValue<int16_t>(record, -300);
    appendValue<uint16_t>(record, 65535);
    appendValue<int32_t>(record, -2000000000);
    appendValue<uint32_t>(record, 3000000000u);
    appendValue<int64_t>(record, (int64_t(5) << 32) + 17);
    appendValue<uint64_t>(record, 0xFFFFFFFFFFFFFFFFull);
    for (uint16_t half : {uint16_t(0x3C00), uint16_t(0x0001), uint16_t(0xFC00)}) appendValue(record, half);
    appendValue<double>(record, 1.0 / 3.0);
    appendValue<float>(record, -0.f);
    appendValue<float>(record, 1e-40f);
    for (float v : {1.f, 2.f, 3.f}) appendValue(record, v);
    // The offsets above are written by hand; the last channel ends at 53 + 12 = 65, and a record
    // of another size would make the checks below meaningless.
    ASSERT_EQ(record.size(), 65u);

    const std::string path = scratchFile("types.prt");
    // Header length 64 and entry length 52 each add 8 filler bytes, and the record is stored twice
    // for two particles.
    writeFile(path, prtFile(channels, 2, record + record, 64, 52));
    std::ostringstream errors;
    Particles p = readParticles(path, errors);
    ASSERT_TRUE(p) << errors.str();
    // Three components of a floating-point type become a VECTOR, other counts a FLOAT, and integer
    // types of every width become INT.
    EXPECT_EQ(attributeList(*p), "i8 INT 2, u8 INT 1, i16 INT 1, u16 INT 1, i32 INT 1, u32 INT 1, i64 INT 1, "
                                 "u64 INT 1, half VECTOR 3, f64 FLOAT 1, f32 FLOAT 2, position VECTOR 3");
    EXPECT_EQ(intsOf(*p, "i8"), (std::vector<int>{-128, 127, -128, 127}));
    EXPECT_EQ(intsOf(*p, "u8"), (std::vector<int>{255, 255}));
    EXPECT_EQ(intsOf(*p, "i16"), (std::vector<int>{-300, -300}));
    EXPECT_EQ(intsOf(*p, "u16"), (std::vector<int>{65535, 65535}));
    EXPECT_EQ(intsOf(*p, "i32"), (std::vector<int>{-2000000000, -2000000000}));
    // The 32 bits are kept as they are: 3000000000 - 4294967296 = -1294967296.
    EXPECT_EQ(intsOf(*p, "u32"), (std::vector<int>{int(3000000000u - 4294967296ll), int(3000000000u - 4294967296ll)}));
    // The low 32 bits remain: 5 * 2^32 + 17 becomes 17, and the all-ones value below becomes -1.
    EXPECT_EQ(intsOf(*p, "i64"), (std::vector<int>{17, 17}));
    EXPECT_EQ(intsOf(*p, "u64"), (std::vector<int>{-1, -1}));
    const float smallestHalf = std::ldexp(1.f, -24);
    EXPECT_TRUE(sameBits(valuesOf(*p, "half"), {1.f, smallestHalf, -INFINITY, 1.f, smallestHalf, -INFINITY}));
    EXPECT_TRUE(sameBits(valuesOf(*p, "f64"), {float(1.0 / 3.0), float(1.0 / 3.0)}));
    // An ordinary comparison treats -0 and 0 as equal, so the signs of the zeros need a check on
    // the bits.
    EXPECT_TRUE(sameBits(valuesOf(*p, "f32"), {-0.f, 1e-40f, -0.f, 1e-40f}));
    EXPECT_EQ(valuesOf(*p, "position"), (std::vector<float>{1, 2, 3, 1, 2, 3}));

    Headers headers(Partio::readHeaders(path.c_str(), true, errors));
    ASSERT_TRUE(headers);
    EXPECT_EQ(attributeList(*headers), attributeList(*p));
}

// Every half-float bit pattern against the value its fields describe.
TEST(HalfFloat, ConvertsEveryPatternExactly)
{
    // The counter is wider than the pattern; a 16-bit one would wrap to 0 and the loop would not
    // end.
    for (uint32_t bits = 0; bits < 65536; ++bits) {
        const int sign = bits & 0x8000 ? -1 : 1;
        const int exponent = (bits >> 10) & 0x1F;
        const int mantissa = bits & 0x3FF;
        const float value = Partio::halfToFloat(uint16_t(bits));
        // NaN is unequal even to itself, so its bits are compared instead. The 10-bit mantissa
        // moves up 13 places into the 23-bit one and the quiet bit is set: 0x7C01 gives 0x402000.
        if (exponent == 31 && mantissa != 0) {
            uint32_t floatBits;
            std::memcpy(&floatBits, &value, 4);
            EXPECT_TRUE(std::isnan(value)) << bits;
            EXPECT_EQ(floatBits & 0x7FFFFF, (uint32_t(mantissa) << 13) | 0x400000) << "quiet payload of " << bits;
            continue;
        }
        // Exponent 0 has no implicit leading 1. Otherwise 1024 + mantissa is scaled: 0x3C00 has
        // exponent 15 and mantissa 0, so 1024 * 2^-10 = 1.
        double expected = exponent == 31 ? INFINITY
                          : exponent == 0 ? std::ldexp(double(mantissa), -24)
                                          : std::ldexp(double(1024 + mantissa), exponent - 25);
        // Multiplying by the sign as a double turns pattern 0x8000 into -0, not 0.
        EXPECT_TRUE(sameBits({value}, {float(sign * expected)})) << bits;
    }
}

TEST(PrtReader, DamagedFilesAreNullWithAMessage)
{
    const std::vector<PrtChannel> channels = {{"Id", 1, 1, 0}, {"V", 4, 3, 4}};
    std::string records;
    for (int i = 0; i < 50; ++i) {
        appendValue<int32_t>(records, i);
        for (float v : {1.f, 2.f, 3.f}) appendValue(records, v);
    }
    const std::string good = prtFile(channels, 50, records);
    // The compressed body starts after the header, the three table words and two entries: 56 + 12
    // + 88 = 156.
    const size_t body = 56 + 12 + 2 * 44;
    std::string corrupt = good;
    corrupt[body] = 0; // not a zlib header
    // The good file holds 50 records of 16 bytes. 'short_body' is a whole zlib stream with one
    // record too few, 'cut_body' stops inside the stream, 'huge' claims 32,000,000,000 bytes of
    // records, and 'table' keeps 30 of the 88 table bytes.
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {{"magic", "\xc0PRX" + good.substr(4), "failed to get PRT magic\n"},
                 {"short_body", prtFile(channels, 51, records), "ends after 50 of 51 particles"},
                 {"cut_body", good.substr(0, body + 20), "prt particle data ends after"},
                 {"corrupt", corrupt, "zlib"},
                 {"negative", prtFile(channels, -1, records), "negative particle count"},
                 {"huge", prtFile(channels, 2000000000, records), "more than the compressed data can hold"},
                 {"table", good.substr(0, 56 + 12 + 30), "2 channels, more than the file holds"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratchFile(std::string(c.name) + ".prt");
        writeFile(path, c.bytes);
        std::ostringstream errors;
        EXPECT_FALSE(readParticles(path, errors));
        EXPECT_NE(errors.str().find(c.message), std::string::npos) << errors.str();
        EXPECT_NE(errors.str().find(path), std::string::npos) << errors.str();
        EXPECT_EQ(errors.str().find('\n'), errors.str().size() - 1) << "one line: " << errors.str();
    }
}

// Files laid out as other writers make them: half-float vectors, a 64-bit ID, a name filling all
// 32 bytes of its entry, and an empty body for no particles.
TEST(PrtReader, ReadsFilesOfOtherWriters)
{
    const std::string longName = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef";
    // The entries point into longName, which therefore has to outlive this vector. A record is 12
    // + 6 + 8 + 4 = 30 bytes.
    const std::vector<PrtChannel> channels = {
        {"Position", 4, 3, 0}, {"Velocity", 3, 3, 12}, {"ID", 2, 1, 18}, {longName.c_str(), 4, 1, 26}};
    std::string records;
    for (int i = 0; i < 2; ++i) {
        for (float v : {1.f + i, 2.f, 3.f}) appendValue(records, v);
        for (uint16_t h : {uint16_t(0x3800), uint16_t(0xC000), uint16_t(0x0000)}) appendValue(records, h); // 0.5, -2, 0
        appendValue<int64_t>(records, 1000 + i);
        appendValue<float>(records, 1.5f - 7.5f * float(i));
    }
    // The empty file must load as a set of no particles with its attributes in place, not fail as
    // a damaged one.
    for (int64_t count : {2, 0}) {
        SCOPED_TRACE(count);
        const std::string path = scratchFile("other" + std::to_string(count) + ".prt");
        writeFile(path, prtFile(channels, count, count ? records : std::string()));
        std::ostringstream errors;
        Particles p = readParticles(path, errors);
        ASSERT_TRUE(p) << errors.str();
        EXPECT_EQ(errors.str(), "");
        EXPECT_EQ(p->numParticles(), count);
        // Only the first letter is lowered, so 'ID' becomes 'iD'.
        EXPECT_EQ(attributeList(*p), "position VECTOR 3, velocity VECTOR 3, iD INT 1, aBCDEFGHIJKLMNOPQRSTUVWXYZabcdef FLOAT 1");
        if (count) {
            EXPECT_EQ(valuesOf(*p, "position"), (std::vector<float>{1, 2, 3, 2, 2, 3}));
            EXPECT_EQ(valuesOf(*p, "velocity"), (std::vector<float>{0.5f, -2, 0, 0.5f, -2, 0}));
            EXPECT_EQ(intsOf(*p, "iD"), (std::vector<int>{1000, 1001}));
            EXPECT_TRUE(sameBits(valuesOf(*p, "aBCDEFGHIJKLMNOPQRSTUVWXYZabcdef"), {1.5f, -6.f}));
        }
        Headers headers(Partio::readHeaders(path.c_str(), true, errors));
        ASSERT_TRUE(headers);
        EXPECT_EQ(headers->numParticles(), count);
        EXPECT_EQ(attributeList(*headers), attributeList(*p));
    }
}

namespace {

// A failure comes back as ordinary text, so two failing inputs would compare equal; the caller has
// to check the size as well.
std::string inflated(const std::string& zlibBytes)
{
    std::string out;
    z_stream stream{};
    inflateInit(&stream);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zlibBytes.data()));
    stream.avail_in = uInt(zlibBytes.size());
    char buffer[4096];
    int status;
    // Z_OK means there is more to do. The loop ends at the end of the stream and also on damaged
    // or truncated input, which the status tells apart afterwards.
    do {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    } while (status == Z_OK);
    inflateEnd(&stream);
    return status == Z_STREAM_END ? out : "inflate failed";
}

} // namespace

// Rewriting the reference file gives its header and channel table byte for byte, a body with the
// default-level zlib header, and the same records once inflated.
TEST(PrtWriter, ReproducesReferenceHeaderTableAndRecords)
{
    std::ostringstream errors;
    Particles p = readParticles(referenceFile("small.prt"), errors);
    ASSERT_TRUE(p) << errors.str();
    const std::string path = scratchFile("small.prt");
    ASSERT_TRUE(Partio::write(path.c_str(), *p, false, true, errors)) << errors.str();
    const std::string reference = readFile(referenceFile("small.prt"));
    const std::string written = readFile(path);
    const size_t body = 56 + 12 + size_t(p->numAttributes()) * 44;
    // This guards the substr calls below, which would throw if the offset lay beyond the end.
    ASSERT_GT(written.size(), body + 2);
    EXPECT_TRUE(written.compare(0, body, reference, 0, body) == 0);
    EXPECT_EQ(written.substr(body, 2), "\x78\x9c");
    const std::string records = inflated(written.substr(body));
    // 20 particles of 12 values of 4 bytes make 960 bytes, which also rules out the failure text
    // of inflated.
    EXPECT_EQ(records.size(), 20u * (3 + 3 + 1 + 1 + 3 + 1) * 4);
    // The compressed bytes can differ between zlib builds for the same data, so the records are
    // compared after inflating.
    EXPECT_TRUE(records == inflated(reference.substr(body)));
}

// Every entry holds its 44 bytes: a declared entry length below that steps over nothing more, and
// the table reads as usual.
TEST(PrtReader, DeclaredEntryLengthBelow44ReadsWholeEntries)
{
    const std::vector<PrtChannel> channels = {{"Id", 1, 1, 0}, {"V", 4, 3, 4}};
    std::string records;
    for (int i = 0; i < 3; ++i) {
        appendValue<int32_t>(records, 10 * i);
        for (float v : {1.f, -2.f, 0.5f * float(i)}) appendValue(records, v);
    }
    // Taking 40 as the distance between entries would start the second one 4 bytes early, and 0 or
    // -1 would not advance to it at all.
    for (int32_t entryLength : {40, 0, -1}) {
        SCOPED_TRACE(entryLength);
        const std::string path = scratchFile("entry" + std::to_string(entryLength) + ".prt");
        writeFile(path, prtFile(channels, 3, records, 56, entryLength));
        std::ostringstream errors;
        Particles p = readParticles(path, errors);
        ASSERT_TRUE(p) << errors.str();
        EXPECT_EQ(attributeList(*p), "id INT 1, v VECTOR 3");
        EXPECT_EQ(intsOf(*p, "id"), (std::vector<int>{0, 10, 20}));
        // The third value is 0.5 * i, so the particles end in 0, 0.5 and 1 and a mix-up between
        // records would show.
        EXPECT_EQ(valuesOf(*p, "v"), (std::vector<float>{1, -2, 0, 1, -2, 0.5f, 1, -2, 1}));
    }
}
