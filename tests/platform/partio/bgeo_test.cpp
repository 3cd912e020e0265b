// bgeo input the reference files do not cover: bad magic and version, string attributes, counts
// beyond the file, unknown primitives and vertex attributes, every attribute type in every section,
// and the writer's byte layout.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "particle_files.h"
#include "test_support.h"

using namespace partio_test;

namespace {

// Builds classic bgeo bytes, big-endian.
struct Bytes {
    // The bytes so far, in file order. Each method appends to them and returns the object, so a
    // chain of calls reads like the layout. A copy has its own bytes, which lets a test patch one
    // variant and keep the other.
    std::string s;
    Bytes& i32(int32_t v)
    {
        // The highest byte goes first: -2 becomes ff ff ff fe. The cast to unsigned makes the
        // shift plain for negative numbers.
        for (int b = 3; b >= 0; --b) s += char((uint32_t(v) >> (8 * b)) & 0xff);
        return *this;
    }
    Bytes& u16(uint16_t v)
    {
        // Two bytes, high one first: 258 becomes 01 02.
        s += char(v >> 8);
        s += char(v & 0xff);
        return *this;
    }
    // Adds the characters alone. Where the format wants a length, the caller writes it first with
    // u16.
    Bytes& text(const std::string& t)
    {
        s += t;
        return *this;
    }
    Bytes& f32(float f)
    {
        uint32_t v;
        // Copies the bit pattern instead of converting the value: 1.0f goes out as 3f 80 00 00.
        std::memcpy(&v, &f, 4);
        return i32(int32_t(v));
    }
};

// Header with `points` points, one float point attribute "mass", the given primitive and vertex counts.
Bytes header(int32_t points, int32_t primitives = 0, int32_t vertexAttributes = 0, int32_t primitiveAttributes = 0)
{
    Bytes b;
    // Five characters and nine integers, 41 bytes in all. The order is fixed: version, points,
    // primitives, two zeros, then the numbers of point, vertex, primitive and detail attributes.
    b.text("BgeoV").i32(5).i32(points).i32(primitives).i32(0).i32(0).i32(1).i32(vertexAttributes).i32(primitiveAttributes).i32(0);
    // A dictionary entry holds the name's length, the name, the component count, the type and one
    // default for each component, here 16 bytes.
    b.u16(4).text("mass").u16(1).i32(0).f32(0);
    return b;
}

// Appends five floats for each point: x, y, z, w and mass. Mass is half the index, so point 1 has
// 0.5. The number of points need not match the header, which is how truncated files are made.
Bytes withPoints(Bytes b, int points)
{
    for (int i = 0; i < points; ++i) b.f32(float(i)).f32(1).f32(2).f32(1).f32(0.5f * float(i));
    return b;
}

// What one read gave: the set, null on failure, and everything written to the error stream. The
// caller has to release the set.
struct Outcome {
    Partio::ParticlesDataMutable* p;
    std::string errors;
};

Outcome readBytes(const std::string& bytes)
{
    // Every call overwrites this one file, so a later look at it finds the bytes of the last call.
    // Expected messages contain the same path.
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
    // The bytes stop right after the type number. The reader has to give up there, so nothing more
    // is needed.
    stringAttribute.u16(1).text("s").u16(1).i32(2);
    Bytes unknownType = stringAttribute;
    // The type is the last integer and its low byte comes last, so this one byte turns type 2 into
    // 9.
    unknownType.s[unknownType.s.size() - 1] = 9;
    Bytes version4 = header(0);
    // The letters fill bytes 0 to 4 and the version bytes 5 to 8, so byte 8 is its low byte and 5
    // becomes 4.
    version4.s[8] = 4;
    struct Case {
        std::string bytes;
        std::string message;
    };
    // substr(4) replaces just the four magic bytes and keeps the rest of a good header. The magic
    // with a zero byte is built with an explicit length, or it would end there. In the last case
    // three points need 60 bytes and two supply 40.
    const std::vector<Case> cases = {
        {"\x7fNSJ" + header(0).s.substr(4),
         "Partio: " + path + ": Attempting to read new BGEO format, we only support old BGEO format. Try writing .bhclassic from "
         "Houdini.\n"},
        {"Bgeq" + header(0).s.substr(4), "Partio: Magic number 'Bgeq' of '" + path + "' doesn't match bgeo magic 'Bgeo\n"},
        // Bytes that are not printable are shown escaped, never raw.
        {std::string("\0B\n\xff", 4) + header(0).s.substr(4),
         "Partio: Magic number '\\x00B\\x0a\\xff' of '" + path + "' doesn't match bgeo magic 'Bgeo\n"},
        {version4.s, "Partio: " + path + ": BGEO must be version 5\n"},
        {stringAttribute.s, "Partio: " + path + ": found attr of type 'string', aborting\n"},
        {unknownType.s, "Partio: " + path + ": unknown attribute 9 type... aborting\n"},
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
    // The header announces one primitive, so the reader arrives at this type number after the
    // points.
    unknownPrimitive.i32(0x1234).i32(0);
    // Vertex attributes have no dictionary Partio knows: points kept, the rest skipped with a warning.
    Bytes vertexAttributes = withPoints(header(2, 0, 1), 2);
    struct Case {
        std::string bytes;
        std::string message;
    };
    const std::string path = scratchDir() + "/made.bgeo";
    const std::vector<Case> cases = {
        {unknownPrimitive.s, "Partio: " + path + ": Unrecognized Primitive Type: 0x1234 - Cannot process detail attributes\n"},
        {vertexAttributes.s,
         "Partio: " + path + ": vertex attributes are not supported; primitives and detail attributes skipped\n"},
    };
    for (const Case& c : cases) {
        Outcome o = readBytes(c.bytes);
        Released release{o.p};
        // Both reads report a problem and still return a set, so the error text alone does not
        // tell a caller that a read failed.
        ASSERT_NE(o.p, nullptr) << c.message;
        EXPECT_EQ(o.errors, c.message);
        ASSERT_EQ(o.p->numParticles(), 2);
        Partio::ParticleAttribute mass;
        ASSERT_TRUE(o.p->attributeInfo("mass", mass));
        // Point 1 has mass 0.5, which shows that values were loaded and not merely counted.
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
        // One primitive, no point attributes and one detail attribute, so every point is four
        // floats and nothing else.
        b.text("BgeoV").i32(5).i32(points).i32(1).i32(0).i32(0).i32(0).i32(0).i32(0).i32(1);
        for (int i = 0; i < points; ++i) b.f32(float(i)).f32(0).f32(0).f32(1);
        b.i32(0x8000).i32(points);
        for (int i = 0; i < points; ++i) {
            // 65535 points take 2 bytes for each number, 131070 in all; 65536 points take 4 bytes,
            // 262144 in all.
            if (points < 65536)
                b.u16(uint16_t(i));
            else
                b.i32(i);
        }
        // The default is 0 and the value 42, so reading one in place of the other would show. With
        // the wrong width the reader would look for this entry at the wrong offset.
        b.u16(5).text("frame").u16(1).i32(1).i32(0).i32(42);
        Outcome o = readBytes(b.s);
        Released release{o.p};
        ASSERT_NE(o.p, nullptr) << o.errors;
        Partio::FixedAttribute frame;
        ASSERT_TRUE(o.p->fixedAttributeInfo("frame", frame)) << points;
        EXPECT_EQ(o.p->fixedData<int>(frame)[0], 42);
    }
}

// Fixed attribute names with "TYPE count", in index order.
std::string fixedList(const Partio::ParticlesInfo& p)
{
    std::string text;
    for (int a = 0; a < p.numFixedAttributes(); ++a) {
        Partio::FixedAttribute attribute;
        p.fixedAttributeInfo(a, attribute);
        // The separator comes before each entry but the first, giving "frame FLOAT 1, path
        // INDEXEDSTR 1".
        text += (a ? ", " : "") + attribute.name + " " + Partio::TypeName(attribute.type) + " " +
                std::to_string(attribute.count);
    }
    return text;
}

// Works on a copy and returns it, so the result must be assigned back or the entry is lost.
Bytes dictionaryEntry(Bytes b, const std::string& name, uint16_t size, int32_t type,
                      const std::vector<std::string>& strings = {})
{
    b.u16(uint16_t(name.size())).text(name).u16(size).i32(type);
    // Type 4 carries a string table where the others carry defaults: the number of strings, then a
    // length and the text for each.
    if (type == 4) {
        b.i32(int32_t(strings.size()));
        for (const std::string& s : strings) b.u16(uint16_t(s.size())).text(s);
    } else {
        // A default takes four bytes for integers as well, so f32 serves every other type.
        for (int i = 0; i < size; ++i) b.f32(7.0f); // defaults, never used
    }
    return b;
}

// Two points with vector, int and index attributes; one Part primitive carrying an index and a float
// primitive attribute; detail float, index and 2-component vector attributes.
Bytes everySection(int extension = 0)
{
    Bytes b;
    // Two points and one primitive; three point, no vertex, two primitive and three detail
    // attributes. These counts must match the entries below, as the reader has nothing else to go
    // by.
    b.text("BgeoV").i32(5).i32(2).i32(1).i32(0).i32(0).i32(3).i32(0).i32(2).i32(3);
    b = dictionaryEntry(b, "Cd", 3, 5);
    b = dictionaryEntry(b, "id", 1, 1);
    b = dictionaryEntry(b, "name", 1, 4, {"piece0", "piece1"});
    // Values follow dictionary order after the position. Point 1 gets position 1.5, -2, 0.25,
    // colour 0.1, 0.2, 0.3, id 101 and name index 0, which is piece0.
    for (int i = 0; i < 2; ++i) {
        b.f32(1.5f * float(i)).f32(-2).f32(0.25f).f32(0.5f); // w = 0.5 must not matter
        b.f32(0.1f).f32(0.2f * float(i)).f32(0.3f).i32(100 + i).i32(1 - i);
    }
    b = dictionaryEntry(b, "group", 1, 4, {"g"});
    b = dictionaryEntry(b, "weight", 2, 0);
    // After the type and the vertex count come vertices 0 and 1, then the primitive's own values:
    // index 0 for group and two floats for weight.
    b.i32(0x8000).i32(2).u16(0).u16(1).i32(0).f32(1).f32(2);
    b = dictionaryEntry(b, "frame", 1, 0);
    b = dictionaryEntry(b, "path", 1, 4, {"/obj/a", "/obj/b"});
    b = dictionaryEntry(b, "bounds", 2, 5);
    // The detail values come after all three dictionary entries, not each behind its own: 24 for
    // frame, index 1 for path, -1 and 1 for bounds.
    b.f32(24).i32(1).f32(-1).f32(1);
    for (int i = 0; i < extension; ++i) b.i32(0); // groups and trailer, never read
    return b;
}

TEST(BgeoReader, EveryAttributeTypeInEverySection)
{
    // Three extra integers follow the detail values and must neither stop the read nor cause a
    // message.
    Outcome o = readBytes(everySection(3).s);
    Released release{o.p};
    ASSERT_NE(o.p, nullptr) << o.errors;
    EXPECT_EQ(o.errors, "");
    const Partio::ParticlesDataMutable& p = *o.p;
    ASSERT_EQ(p.numParticles(), 2);
    // position comes first although it has no dictionary entry. The primitive's group and weight
    // must show up in neither list.
    EXPECT_EQ(attributeList(p), "position VECTOR 3, Cd VECTOR 3, id INT 1, name INDEXEDSTR 1");
    EXPECT_EQ(fixedList(p), "frame FLOAT 1, path INDEXEDSTR 1, bounds VECTOR 2");
    EXPECT_EQ(valuesOf(p, "position"), (std::vector<float>{0, -2, 0.25f, 1.5f, -2, 0.25f}));
    EXPECT_EQ(valuesOf(p, "Cd"), (std::vector<float>{0.1f, 0, 0.3f, 0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(intsOf(p, "id"), (std::vector<int>{100, 101}));
    // The particle stores the table index, not the text: point 0 holds 1, which is piece1.
    EXPECT_EQ(intsOf(p, "name"), (std::vector<int>{1, 0}));
    Partio::ParticleAttribute name;
    ASSERT_TRUE(p.attributeInfo("name", name));
    EXPECT_EQ(p.indexedStrs(name), (std::vector<std::string>{"piece0", "piece1"}));
    Partio::FixedAttribute frame, path, bounds;
    ASSERT_TRUE(p.fixedAttributeInfo("frame", frame));
    ASSERT_TRUE(p.fixedAttributeInfo("path", path));
    ASSERT_TRUE(p.fixedAttributeInfo("bounds", bounds));
    EXPECT_EQ(p.fixedData<float>(frame)[0], 24.0f);
    EXPECT_EQ(p.fixedData<int>(path)[0], 1);
    EXPECT_EQ(p.fixedIndexedStrs(path), (std::vector<std::string>{"/obj/a", "/obj/b"}));
    EXPECT_EQ(p.fixedData<float>(bounds)[0], -1.0f);
    EXPECT_EQ(p.fixedData<float>(bounds)[1], 1.0f);

    // Headers: the same records, fixed records included, without reading any string table.
    const std::string file = scratchDir() + "/made.bgeo";
    std::ostringstream errors;
    Headers headers(Partio::readHeaders(file.c_str(), true, errors));
    ASSERT_NE(headers, nullptr) << errors.str();
    EXPECT_EQ(headers->numParticles(), 2);
    EXPECT_EQ(attributeList(*headers), attributeList(p));
    EXPECT_EQ(fixedList(*headers), fixedList(p));
    EXPECT_EQ(errors.str(), "");
}

TEST(BgeoReader, AliasExtensionsReadTheSameBytes)
{
    // No extra bytes this time, so the file ends right after the last detail value, and that must
    // be accepted too.
    const std::string bytes = everySection().s;
    for (const char* extension : {"bhclassic", "itbl", "atbl"}) {
        const std::string path = scratchDir() + "/made." + extension;
        writeFile(path, bytes);
        std::ostringstream errors;
        Particles p(Partio::read(path.c_str(), true, errors));
        ASSERT_NE(p, nullptr) << extension << errors.str();
        EXPECT_EQ(attributeList(*p), "position VECTOR 3, Cd VECTOR 3, id INT 1, name INDEXEDSTR 1") << extension;
        EXPECT_EQ(p->numFixedAttributes(), 3) << extension;
    }
}

TEST(BgeoReader, RepeatedTableStringIsReported)
{
    Bytes b;
    b.text("BgeoV").i32(5).i32(1).i32(0).i32(0).i32(0).i32(1).i32(0).i32(0).i32(1);
    // The second "a" gets its old index 0 where 2 was expected. That shifts "c" to 2 where 3 was
    // expected, so one repeat gives two messages.
    b = dictionaryEntry(b, "name", 1, 4, {"a", "b", "a", "c"});
    b.f32(0).f32(0).f32(0).f32(1).i32(3);
    b = dictionaryEntry(b, "tag", 1, 4, {"x", "x"});
    b.i32(0);
    Outcome o = readBytes(b.s);
    Released release{o.p};
    // A repeated string is reported but does not end the read, and the detail table after it is
    // still loaded.
    ASSERT_NE(o.p, nullptr) << o.errors;
    EXPECT_EQ(o.errors, namingFile(scratchDir() + "/made.bgeo",
                                   "Partio: error on read, expected registerIndexStr to return index 2 but got 0 for string a\n"
                        "Partio: error on read, expected registerIndexStr to return index 3 but got 2 for string c\n"
                        "Partio: error on read, expected registerIndexStr to return index 1 but got 0 for string x\n"));
    Partio::ParticleAttribute name;
    ASSERT_TRUE(o.p->attributeInfo("name", name));
    EXPECT_EQ(o.p->indexedStrs(name), (std::vector<std::string>{"a", "b", "c"}));
    Partio::FixedAttribute tag;
    ASSERT_TRUE(o.p->fixedAttributeInfo("tag", tag));
    EXPECT_EQ(o.p->fixedIndexedStrs(tag), (std::vector<std::string>{"x"}));
}

TEST(BgeoWriter, BytesFollowTheLayout)
{
    Particles p(Partio::create());
    Partio::ParticleAttribute mass = p->addAttribute("mass", Partio::FLOAT, 1);
    // position is added after mass on purpose: the file has to begin each point with it whatever
    // its place in the set.
    Partio::ParticleAttribute position = p->addAttribute("position", Partio::VECTOR, 3);
    Partio::ParticleAttribute id = p->addAttribute("id", Partio::INT, 2);
    Partio::ParticleAttribute state = p->addAttribute("state", Partio::INDEXEDSTR, 1);
    Partio::FixedAttribute frame = p->addFixedAttribute("frame", Partio::INT, 1);
    Partio::FixedAttribute path = p->addFixedAttribute("path", Partio::INDEXEDSTR, 1);
    p->registerIndexedStr(state, "idle");
    p->registerIndexedStr(state, "busy");
    // The strings must be registered before the values below refer to them. /obj is the first one
    // in its table, so its index is 0.
    p->registerFixedIndexedStr(path, "/obj");
    *p->fixedDataWrite<int>(frame) = 12;
    *p->fixedDataWrite<int>(path) = 0;
    p->addParticles(2);
    for (int i = 0; i < 2; ++i) {
        *p->dataWrite<float>(mass, i) = 0.5f + float(i);
        float* x = p->dataWrite<float>(position, i);
        x[0] = float(i), x[1] = -1.5f, x[2] = 3;
        p->dataWrite<int>(id, i)[0] = 10 + i;
        p->dataWrite<int>(id, i)[1] = -i;
        *p->dataWrite<int>(state, i) = 1 - i;
    }

    Bytes expected;
    // Three point attributes are counted, not four, because position is part of every point and
    // gets no dictionary entry.
    expected.text("BgeoV").i32(5).i32(2).i32(0).i32(0).i32(0).i32(3).i32(0).i32(0).i32(2);
    expected.u16(4).text("mass").u16(1).i32(0).i32(0);
    // One zero default for each component, so id with two components has two.
    expected.u16(2).text("id").u16(2).i32(1).i32(0).i32(0);
    expected.u16(5).text("state").u16(1).i32(4).i32(2).u16(4).text("idle").u16(4).text("busy");
    // Point 0 must come out as 0, -1.5, 3, then w = 1, mass 0.5, id 10 and 0, and state index 1
    // for busy.
    for (int i = 0; i < 2; ++i)
        expected.f32(float(i)).f32(-1.5f).f32(3).f32(1).f32(0.5f + float(i)).i32(10 + i).i32(-i).i32(1 - i);
    expected.u16(5).text("frame").u16(1).i32(1).i32(0);
    expected.u16(4).text("path").u16(1).i32(4).i32(1).u16(4).text("/obj");
    // Both detail values follow both entries: frame 12, then index 0 for path.
    expected.i32(12).i32(0);
    // The length is given because the text starts with a zero byte, which would otherwise end it
    // at once.
    expected.s += std::string("\x00\xff", 2);

    const std::string file = scratchDir() + "/layout.bgeo";
    std::ostringstream errors;
    // Compression is off, so the file can be compared byte for byte.
    EXPECT_TRUE(Partio::write(file.c_str(), *p, false, true, errors));
    EXPECT_EQ(errors.str(), "");
    EXPECT_EQ(readFile(file), expected.s);
}

} // namespace
