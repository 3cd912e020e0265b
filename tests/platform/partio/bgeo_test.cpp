// bgeo input the reference files do not cover: bad magic and version, string attributes, counts
// beyond the file, unknown primitives and vertex attributes.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "test_support.h"

using namespace partio_test;

namespace {

// Builds classic bgeo bytes, big-endian.
struct Bytes {
    std::string s;
    Bytes& i32(int32_t v)
    {
        for (int b = 3; b >= 0; --b) s += char((uint32_t(v) >> (8 * b)) & 0xff);
        return *this;
    }
    Bytes& u16(uint16_t v)
    {
        s += char(v >> 8);
        s += char(v & 0xff);
        return *this;
    }
    Bytes& text(const std::string& t)
    {
        s += t;
        return *this;
    }
    Bytes& f32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return i32(int32_t(v));
    }
};

// Header with `points` points, one float point attribute "mass", the given primitive and vertex counts.
Bytes header(int32_t points, int32_t primitives = 0, int32_t vertexAttributes = 0, int32_t primitiveAttributes = 0)
{
    Bytes b;
    b.text("BgeoV").i32(5).i32(points).i32(primitives).i32(0).i32(0).i32(1).i32(vertexAttributes).i32(primitiveAttributes).i32(0);
    b.u16(4).text("mass").u16(1).i32(0).f32(0);
    return b;
}

Bytes withPoints(Bytes b, int points)
{
    for (int i = 0; i < points; ++i) b.f32(float(i)).f32(1).f32(2).f32(1).f32(0.5f * float(i));
    return b;
}

struct Outcome {
    Partio::ParticlesDataMutable* p;
    std::string errors;
};

Outcome readBytes(const std::string& bytes)
{
    const std::string path = scratchDir() + "/made.bgeo";
    writeFile(path, bytes);
    std::ostringstream errors;
    Partio::ParticlesDataMutable* p = Partio::read(path.c_str(), true, errors);
    return {p, errors.str()};
}

TEST(BgeoReader, MalformedFilesFailWithTheirMessage)
{
    const std::string path = scratchDir() + "/made.bgeo";
    Bytes stringAttribute;
    stringAttribute.text("BgeoV").i32(5).i32(1).i32(0).i32(0).i32(0).i32(1).i32(0).i32(0).i32(0);
    stringAttribute.u16(1).text("s").u16(1).i32(2);
    Bytes unknownType = stringAttribute;
    unknownType.s[unknownType.s.size() - 1] = 9;
    Bytes version4 = header(0);
    version4.s[8] = 4;
    struct Case {
        std::string bytes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"\x7fNSJ" + header(0).s.substr(4),
         "Partio: Attempting to read new BGEO format, we only support old BGEO format. Try writing .bhclassic from "
         "Houdini.\n"},
        {"Bgeq" + header(0).s.substr(4), "Partio: Magic number 'Bgeq' of '" + path + "' doesn't match bgeo magic 'Bgeo\n"},
        {version4.s, "Partio: BGEO must be version 5\n"},
        {stringAttribute.s, "Partio: found attr of type 'string', aborting\n"},
        {unknownType.s, "Partio: unknown attribute 9 type... aborting\n"},
        // A header claiming more points than the file holds is refused before anything is allocated.
        {withPoints(header(2000000000), 2).s, "Partio: " + path + ": point data ends early (file is truncated)\n"},
        {withPoints(header(3), 2).s, "Partio: " + path + ": point data ends early (file is truncated)\n"},
    };
    for (const Case& c : cases) {
        Outcome o = readBytes(c.bytes);
        Released release{o.p};
        EXPECT_EQ(o.p, nullptr);
        EXPECT_EQ(o.errors, c.message);
    }
}

TEST(BgeoReader, UnreadableTailsKeepThePoints)
{
    // An unknown primitive type ends the read after the points, without fixed attributes.
    Bytes unknownPrimitive = withPoints(header(2, 1), 2);
    unknownPrimitive.i32(0x1234).i32(0);
    // Vertex attributes have no dictionary Partio knows: points kept, the rest skipped with a warning.
    Bytes vertexAttributes = withPoints(header(2, 0, 1), 2);
    struct Case {
        std::string bytes;
        std::string message;
    };
    const std::string path = scratchDir() + "/made.bgeo";
    const std::vector<Case> cases = {
        {unknownPrimitive.s, "Partio: Unrecognized Primitive Type: 0x1234 - Cannot process detail attributes\n"},
        {vertexAttributes.s,
         "Partio: " + path + ": vertex attributes are not supported; primitives and detail attributes skipped\n"},
    };
    for (const Case& c : cases) {
        Outcome o = readBytes(c.bytes);
        Released release{o.p};
        ASSERT_NE(o.p, nullptr) << c.message;
        EXPECT_EQ(o.errors, c.message);
        ASSERT_EQ(o.p->numParticles(), 2);
        Partio::ParticleAttribute mass;
        ASSERT_TRUE(o.p->attributeInfo("mass", mass));
        EXPECT_EQ(o.p->data<float>(mass, 1)[0], 0.5f);
        EXPECT_EQ(o.p->numFixedAttributes(), 0);
    }
}

TEST(BgeoReader, WideVertexNumbersFrom65536Points)
{
    // One Part primitive over all points: vertex numbers are 32-bit from 65536 points on, then a
    // detail attribute that only parses if the primitive was skipped by the right width.
    for (int points : {65535, 65536}) {
        Bytes b;
        b.text("BgeoV").i32(5).i32(points).i32(1).i32(0).i32(0).i32(0).i32(0).i32(0).i32(1);
        for (int i = 0; i < points; ++i) b.f32(float(i)).f32(0).f32(0).f32(1);
        b.i32(0x8000).i32(points);
        for (int i = 0; i < points; ++i) {
            if (points < 65536)
                b.u16(uint16_t(i));
            else
                b.i32(i);
        }
        b.u16(5).text("frame").u16(1).i32(1).i32(0).i32(42);
        Outcome o = readBytes(b.s);
        Released release{o.p};
        ASSERT_NE(o.p, nullptr) << o.errors;
        Partio::FixedAttribute frame;
        ASSERT_TRUE(o.p->fixedAttributeInfo("frame", frame)) << points;
        EXPECT_EQ(o.p->fixedData<int>(frame)[0], 42);
    }
}

} // namespace
