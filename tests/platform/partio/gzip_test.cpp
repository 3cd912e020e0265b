// gzip input: every RFC 1952 header form, trailers not required, corrupt or cut streams fail cleanly.
#include <gtest/gtest.h>

#include <zlib.h>

#include <sstream>

#include "test_support.h"

using namespace partio_test;

namespace {

std::string rawDeflate(const std::string& data)
{
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

std::string trailer(const std::string& data)
{
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
    std::string t;
    for (int i = 0; i < 4; ++i) t += char((crc >> (8 * i)) & 0xff);
    for (int i = 0; i < 4; ++i) t += char((data.size() >> (8 * i)) & 0xff);
    return t;
}

struct Outcome {
    Partio::ParticlesDataMutable* p;
    std::string errors;
};

Outcome readBytes(const std::string& name, const std::string& bytes)
{
    const std::string path = scratchDir() + "/" + name;
    writeFile(path, bytes);
    std::ostringstream errors;
    testing::internal::CaptureStderr();
    Partio::ParticlesDataMutable* p = Partio::read(path.c_str(), true, errors);
    testing::internal::GetCapturedStderr();
    return {p, errors.str()};
}

TEST(PartioGzip, EveryHeaderFieldIsParsed)
{
    const std::string data = readFile(referenceDir() + "/small.bgeo");
    const std::string body = rawDeflate(data) + trailer(data);
    const std::string base("\x1f\x8b\x08", 3);
    const std::string fixed("\0\0\0\0\0\xff", 6);
    struct Case {
        const char* label;
        std::string header;
    };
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
    corrupt[12] = char(0xff), corrupt[13] = char(0xff), corrupt[14] = char(0xff);
    struct Case {
        const char* label;
        std::string bytes;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"cut inside the data", header + deflated.substr(0, deflated.size() / 2), "gzip stream ends early"},
        {"corrupt data", corrupt, "gzip data is corrupt"},
        {"cut inside the header", header.substr(0, 6), "gzip header ends early"},
    };
    for (const Case& c : cases) {
        const std::string name = std::string("bad_") + std::to_string(&c - &cases[0]) + ".bgeo";
        Outcome o = readBytes(name, c.bytes);
        Released release{o.p};
        EXPECT_EQ(o.p, nullptr) << c.label;
        EXPECT_NE(o.errors.find(scratchDir() + "/" + name), std::string::npos) << c.label << ": " << o.errors;
        EXPECT_NE(o.errors.find(c.expected), std::string::npos) << c.label << ": " << o.errors;
        EXPECT_EQ(std::count(o.errors.begin(), o.errors.end(), '\n'), 1) << o.errors;
    }
}

TEST(PartioGzip, OtherCompressionMethodIsReadAsPlainData)
{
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

} // namespace
