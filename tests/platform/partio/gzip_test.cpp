// gzip input: every RFC 1952 header form, trailers not required, corrupt or cut streams fail cleanly.
#include <gtest/gtest.h>

#include <zlib.h>

#include <sstream>

#include "test_support.h"

using namespace partio_test;

namespace {

// Raw deflate data of `data`: a finished stream, or with Z_FULL_FLUSH one that stops at a byte
// boundary with more to come.
std::string rawDeflate(const std::string& data, int flush = Z_FINISH)
{
    z_stream z{};
    // Negative window bits make zlib emit bare deflate data without its own header and checksum,
    // which lets the tests put any gzip header in front.
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The buffer must hold the whole output, as deflate is called only once. deflateBound covers a
    // finished stream, and the 64 extra bytes leave room for the marker a flush adds.
    std::string out(deflateBound(&z, uLong(data.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = uInt(out.size());
    deflate(&z, flush);
    // avail_out is the unused tail of the buffer; cutting it off leaves just the compressed bytes.
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// Builds the eight bytes that end a gzip member: the CRC-32 of the uncompressed data, then its
// length modulo 2^32, both lowest byte first. A length of 300 (0x12c) becomes 2c 01 00 00.
std::string trailer(const std::string& data)
{
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
    std::string t;
    for (int i = 0; i < 4; ++i) t += char((crc >> (8 * i)) & 0xff);
    for (int i = 0; i < 4; ++i) t += char((data.size() >> (8 * i)) & 0xff);
    return t;
}

// Result of one read. The struct doesn't release p, so each test hands it to a Released.
struct Outcome {
    Partio::ParticlesDataMutable* p;
    std::string errors;
    std::string standardError;
};

// Writes the bytes to the scratch directory and reads them back verbosely, keeping both message
// channels apart. GoogleTest permits one standard error capture at a time, so callers must have
// ended theirs first.
Outcome readBytes(const std::string& name, const std::string& bytes)
{
    const std::string path = scratchDir() + "/" + name;
    writeFile(path, bytes);
    std::ostringstream errors;
    testing::internal::CaptureStderr();
    Partio::ParticlesDataMutable* p = Partio::read(path.c_str(), true, errors);
    const std::string standardError = testing::internal::GetCapturedStderr();
    return {p, errors.str(), standardError};
}

TEST(PartioGzip, EveryHeaderFieldIsParsed)
{
    const std::string data = readFile(referenceDir() + "/small.bgeo");
    const std::string body = rawDeflate(data) + trailer(data);
    const std::string base("\x1f\x8b\x08", 3);
    // The length is given because the text starts with zero bytes, which would otherwise end the
    // string at once. The strings below that hold zeros need theirs for the same reason.
    const std::string fixed("\0\0\0\0\0\xff", 6);
    struct Case {
        const char* label;
        std::string header;
    };
    // Each flag bit announces one optional field after the ten fixed bytes. 0x1e sets 2, 4, 8 and
    // 16 together, and the fields then follow in the order extra, name, comment, header crc, not
    // in bit order. An extra field starts with its two-byte length, so 03 00 precedes abc. The
    // header crc values are made up, so these cases also need the reader to accept one that
    // doesn't match.
    const std::vector<Case> cases = {
        {"no flags", base + '\0' + fixed},
        {"text flag", base + '\x01' + fixed},
        {"header crc", base + '\x02' + fixed + std::string("\x12\x34", 2)},
        {"extra field", base + '\x04' + fixed + std::string("\x03\0abc", 5)},
        {"name", base + '\x08' + fixed + std::string("small.bgeo\0", 11)},
        {"comment", base + '\x10' + fixed + std::string("a comment\0", 10)},
        {"all fields", base + '\x1e' + fixed + std::string("\x01\0x", 3) + std::string("n\0", 2) +
                           std::string("c\0", 2) + std::string("\0\0", 2)},
    };
    // All cases share one body, so a header field skipped by a wrong length would start inflating
    // at the wrong byte and lose the 20 particles.
    for (const Case& c : cases) {
        Outcome o = readBytes("header.bgeo.gz", c.header + body);
        Released release{o.p};
        ASSERT_NE(o.p, nullptr) << c.label << ": " << o.errors;
        EXPECT_EQ(o.p->numParticles(), 20) << c.label;
    }
}

TEST(PartioGzip, BadStreamsFailWithOneLineNamingTheFile)
{
    const std::string data = readFile(referenceDir() + "/small.bgeo");
    const std::string header("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10);
    const std::string deflated = rawDeflate(data);

    // Missing trailer: all data is there, so the read succeeds.
    Outcome noTrailer = readBytes("notrailer.bgeo", header + deflated);
    Released r1{noTrailer.p};
    EXPECT_NE(noTrailer.p, nullptr) << noTrailer.errors;

    std::string corrupt = header + deflated + trailer(data);
    // The header takes bytes 0 to 9, so this damages the third to fifth bytes of the deflate data
    // and leaves the header valid.
    corrupt[12] = char(0xff), corrupt[13] = char(0xff), corrupt[14] = char(0xff);
    struct Case {
        const char* label;
        std::string bytes;
        const char* expected;
        const char* standardError; // start of the one line the gzip layer prints on standard error, if any
    };
    const std::vector<Case> cases = {
        {"cut inside the data", header + deflated.substr(0, deflated.size() / 2), "gzip stream ends early", ""},
        {"corrupt data", corrupt, "gzip data is corrupt", "gzip error "},
        {"cut inside the header", header.substr(0, 6), "gzip header ends early",
         "gzip: got to end of file after only reading gzip header\n"},
    };
    for (const Case& c : cases) {
        // The case's position in the vector gives each its own file name, bad_0 to bad_2. This
        // needs c to be a reference to the element, not a copy.
        const std::string name = std::string("bad_") + std::to_string(&c - &cases[0]) + ".bgeo";
        Outcome o = readBytes(name, c.bytes);
        Released release{o.p};
        EXPECT_EQ(o.p, nullptr) << c.label;
        EXPECT_NE(o.errors.find(scratchDir() + "/" + name), std::string::npos) << c.label << ": " << o.errors;
        EXPECT_NE(o.errors.find(c.expected), std::string::npos) << c.label << ": " << o.errors;
        EXPECT_EQ(std::count(o.errors.begin(), o.errors.end(), '\n'), 1) << o.errors;
        // rfind from position 0 can match only at the start. An empty expectation matches any
        // text, so it is the newline count below that demands silence in that case.
        EXPECT_EQ(o.standardError.rfind(c.standardError, 0), 0u) << c.label << ": " << o.standardError;
        EXPECT_EQ(std::count(o.standardError.begin(), o.standardError.end(), '\n'), *c.standardError ? 1 : 0)
            << c.label << ": " << o.standardError;
    }
}

TEST(PartioGzip, InflatesOnlyWhatTheReaderConsumes)
{
    // The stream turns corrupt right after the header (a block of the reserved type): a
    // headers-only read never gets there, a full read does and fails with the gzip line.
    const std::string header("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10);
    // The full flush ends on a byte boundary without a final block, so the next byte begins a new
    // block. The low three bits of 0xff mark it as the last block and give it type 3, which
    // deflate reserves.
    const std::string bytes =
        header + rawDeflate("ATTRIBUTES position TYPES V NUMBER_OF_PARTICLES: 2\nBEGIN DATA\n", Z_FULL_FLUSH) +
        std::string(16, '\xff');
    const std::string path = scratchDir() + "/late.pda";
    writeFile(path, bytes);
    std::ostringstream errors;
    testing::internal::CaptureStderr();
    Partio::ParticlesInfo* headers = Partio::readHeaders(path.c_str(), true, errors);
    // Ending the capture here also frees it for readBytes, which starts its own.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    Released releaseHeaders{headers};
    ASSERT_NE(headers, nullptr) << errors.str();
    EXPECT_EQ(headers->numParticles(), 2);

    // Rewrites the same file with the same bytes, so only the kind of read differs, and path is
    // still the name to look for in the error.
    Outcome full = readBytes("late.pda", bytes);
    Released releaseFull{full.p};
    EXPECT_EQ(full.p, nullptr);
    EXPECT_NE(full.errors.find(path), std::string::npos) << full.errors;
    EXPECT_EQ(full.standardError, "gzip error invalid block type\n");

    // More values than the header declares: the read stops at the declared count.
    Outcome overfull = readBytes("overfull.pda", header + rawDeflate("ATTRIBUTES mass TYPES R NUMBER_OF_PARTICLES: 2\n"
                                                                      "BEGIN DATA\n" + std::string(400000, '7') + " 8 9\n"));
    // The 400000 sevens form one long token, the first value; 8 is the second and 9 is left over.
    Released releaseOverfull{overfull.p};
    ASSERT_NE(overfull.p, nullptr) << overfull.errors;
    EXPECT_EQ(overfull.p->numParticles(), 2);
}

TEST(PartioGzip, OtherCompressionMethodIsReadAsPlainData)
{
    // The third byte is the compression method, 7 here where gzip uses 8. The bytes then reach the
    // bgeo reader unchanged, which rejects them by their magic.
    std::string bytes("\x1f\x8b\x07\0\0\0\0\0\0\xff", 10);
    const std::string path = scratchDir() + "/method7.bgeo";
    writeFile(path, bytes);
    std::ostringstream errors;
    testing::internal::CaptureStderr();
    Partio::ParticlesDataMutable* p = Partio::read(path.c_str(), true, errors);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "gzip: compression method not 0x8\n");
    Released release{p};
    EXPECT_EQ(p, nullptr);
    EXPECT_NE(errors.str().find("doesn't match bgeo magic"), std::string::npos) << errors.str();
}

// Raw inflate of the deflate data after a 10-byte header; `used` gets the compressed bytes consumed.
std::string rawInflate(const std::string& member, size_t& used)
{
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    // Skips exactly ten bytes, which is right only for a header without optional fields. The
    // member must be at least that long, or the unsigned subtraction on the next line wraps.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data())) + 10;
    z.avail_in = uInt(member.size() - 10);
    std::string out;
    char buffer[4096];
    int status = Z_OK;
    // Stops at the end of the stream or on any error. Input that is cut short ends the loop too,
    // because inflate returns Z_BUF_ERROR once it can make no progress.
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    // total_in counts from after the header, so adding 10 gives the offset in member where the
    // trailer begins.
    used = 10 + size_t(z.total_in);
    inflateEnd(&z);
    // Partial output is dropped unless the stream ended properly, so a damaged member can't pass
    // for a shorter valid one.
    return status == Z_STREAM_END ? out : std::string();
}

TEST(PartioGzip, WrittenMembersFollowTheLayout)
{
    Partio::ParticlesDataMutable* sample = makeSample(20, true, true);
    Released release{sample};
    // Name suffix or forced compression; each compressed file holds the plain file's bytes.
    struct Case {
        const char* plain;
        const char* compressed;
        bool forced;
    };
    const std::vector<Case> cases = {
        {"w.bgeo", "w.bgeo.gz", false},     {"w.bhclassic", "wf.bhclassic", true}, {"w.geo", "w.geo.gz", false},
        {"w.hclassic", "wf.hclassic", true}, {"w.pda", "w.pda.gz", false},           {"w.rib", "w.rib.gz", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compressed);
        const std::string plain = scratchDir() + "/" + c.plain, packed = scratchDir() + "/" + c.compressed;
        std::ostringstream errors;
        ASSERT_TRUE(Partio::write(plain.c_str(), *sample, false, false, errors));
        ASSERT_TRUE(Partio::write(packed.c_str(), *sample, c.forced, false, errors));
        const std::string bytes = readFile(packed);
        // Header and trailer take 10 + 8 = 18 bytes, so anything longer has some deflate data. The
        // assertion also meets rawInflate's need for ten bytes.
        ASSERT_GT(bytes.size(), 18u);
        EXPECT_EQ(bytes.substr(0, 10), std::string("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10));
        size_t used = 0;
        const std::string content = rawInflate(bytes, used);
        EXPECT_EQ(content, readFile(plain));
        // Compares everything after the deflate data, so the file must end right after the eight
        // trailer bytes.
        EXPECT_EQ(bytes.substr(used), trailer(content));
    }

    // Only the first member is read: a second member or other bytes after it change nothing.
    const std::string packed = readFile(scratchDir() + "/w.pda.gz");
    const std::string other = scratchDir() + "/other.pda.gz";
    Partio::ParticlesDataMutable* few = makeSample(3, false, false);
    Released releaseFew{few};
    Partio::write(other.c_str(), *few);
    for (const std::string& tail : {readFile(other), std::string("not gzip at all")}) {
        // The name has no .gz suffix, so the reader must recognise the compression from the
        // content.
        Outcome o = readBytes("twomembers.pda", packed + tail);
        Released releaseRead{o.p};
        ASSERT_NE(o.p, nullptr) << o.errors;
        EXPECT_EQ(o.p->numParticles(), 20);
    }
}

} // namespace
