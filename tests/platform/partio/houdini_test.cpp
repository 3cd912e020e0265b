// Houdini JSON geometry made by hand: the paged value layout, the mapping to particle attributes,
// clean failures, the scf1 container and detection by content, in every encoding.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "houdini_writer.h"
#include "io/scf.h"
#include "particle_files.h"

using namespace partio_test;
using houdini_test::Encoding;
using houdini_test::JsonWriter;

namespace {

using Values = std::function<void(JsonWriter&)>;

// One attribute of a hand-made file: its definition and its values block (or whole body).
struct Attribute {
    // The last two parameters have defaults, so a plain point attribute can be written as a braced
    // list that ends with its values writer. String and global attributes must spell them out in
    // this order.
    Attribute(std::string name, std::string type, std::string storage, std::string typeInfo, int size, Values values,
              bool global = false, std::vector<std::string> strings = {})
        : name(std::move(name)), type(std::move(type)), storage(std::move(storage)), typeInfo(std::move(typeInfo)),
          size(size), values(std::move(values)), global(global), strings(std::move(strings))
    {
    }
    std::string name, type, storage, typeInfo;
    int size;
    Values values; // writes the values block's form key and value
    bool global;
    std::vector<std::string> strings; // string attributes
};

// Writes one attribute as a pair of arrays: the definition (scope, type, name, options) and the
// body (size, storage, defaults or strings, values block). The values callback runs while the
// block's array is still open, so it must write complete key/value pairs and close whatever it
// opens.
void writeAttribute(JsonWriter& w, const Attribute& a)
{
    w.beginArray().beginArray();
    w.key("scope").string("public").key("type").string(a.type).key("name").string(a.name).key("options").beginMap();
    // An empty typeInfo leaves the options map empty. Tests use that to see how a reader maps an
    // attribute with no type information.
    if (!a.typeInfo.empty()) w.key("type").beginMap().key("type").string("string").key("value").string(a.typeInfo).endMap();
    w.endMap().endArray();
    // A string attribute stores indices into its strings table, so its storage is written as int32
    // here and in the values block, and a.storage is ignored.
    w.beginArray().key("size").integer(a.size).key("storage").string(a.type == "string" ? "int32" : a.storage);
    if (a.type == "string") {
        w.key("strings").beginArray();
        for (const std::string& s : a.strings) w.string(s);
        w.endArray().key("indices");
    } else {
        w.key("defaults").beginArray().key("size").integer(1).key("storage").string("fpreal64").key("values").beginArray().real(0).endArray().endArray();
        w.key("values");
    }
    w.beginArray().key("size").integer(a.size).key("storage").string(a.type == "string" ? "int32" : a.storage);
    a.values(w);
    // Closes, from the inside out, the values block, the body and the definition/body pair.
    w.endArray().endArray().endArray();
}

// A whole file: header keys, the attributes, an empty primitive list and a point group.
std::string geometry(Encoding encoding, int64_t points, const std::vector<Attribute>& attributes)
{
    // The point count goes into the header exactly as given and is not compared with the
    // attributes. The fault tests rely on this to build documents whose count and values disagree.
    JsonWriter w(encoding);
    w.beginArray().key("fileversion").string("18.5.506").key("hasindex").boolean(false).key("pointcount").integer(points);
    w.key("vertexcount").integer(0).key("primitivecount").integer(0).key("info").beginMap().key("software").string("test").endMap();
    w.key("topology").beginArray().key("pointref").beginArray().key("indices").beginArray().endArray().endArray().endArray();
    w.key("attributes").beginArray();
    // Two passes sort the attributes into the point and global lists. Order is kept within each
    // list, so a global attribute may stand anywhere in the vector without shifting the point
    // attributes.
    for (bool global : {false, true}) {
        w.key(global ? "globalattributes" : "pointattributes").beginArray();
        for (const Attribute& a : attributes)
            if (a.global == global) writeAttribute(w, a);
        w.endArray();
    }
    // The primitives and point groups come after the attributes. The tests of headers-only reads
    // depend on this order, because they damage or cut off this tail and still expect the
    // attributes to be found.
    w.endArray().key("primitives").beginArray().endArray();
    w.key("pointgroups").beginArray().beginArray().beginArray().key("name").string("g").endArray();
    w.beginArray().key("selection").beginArray().key("unordered").beginArray().key("i8").beginArray().integer(1).endArray().endArray().endArray().endArray();
    w.endArray().endArray();
    return w.endArray().bytes();
}

// Writes the values point by point, one inner array per row. Neither the number of rows nor their
// lengths are checked, which lets a test write a tuple that is too long or leave a point out.
Values tuples(std::vector<std::vector<double>> rows)
{
    // The rows are captured by value because the callback runs later, inside writeAttribute, when
    // the parameter no longer exists.
    return [rows](JsonWriter& w) {
        w.key("tuples").beginArray();
        for (const auto& row : rows) {
            w.beginArray();
            for (double v : row) w.real(v);
            w.endArray();
        }
        w.endArray();
    };
}

// Writes the values component by component, one uniform array per component. Two points (1 2 3 1)
// and (4 5 6 1) are therefore passed as {1,4}, {2,5}, {3,6}, {1,1}.
Values arrays(std::vector<std::vector<double>> columns)
{
    return [columns](JsonWriter& w) {
        w.key("arrays").beginArray();
        for (const auto& column : columns) w.uniform(0x1a, column.data(), column.size());
        w.endArray();
    };
}

// rawpagedata with its layout keys; `element` picks the uniform element type (0: one real64
// token per value, as Houdini 13 to 16.5 write).
Values paged(int64_t pageSize, std::vector<int64_t> packing, std::vector<std::vector<bool>> flags, std::vector<double> raw,
             unsigned char element = 0x19)
{
    // Copies everything into the callback, since one returned writer can be run again for several
    // encodings after the arguments are gone.
    return [=](JsonWriter& w) {
        w.key("pagesize").integer(pageSize);
        // An empty packing leaves the key out altogether, so the whole tuple counts as a single
        // group. No empty list is written.
        if (!packing.empty()) {
            w.key("packing").beginArray();
            for (int64_t p : packing) w.integer(p);
            w.endArray();
        }
        // The outer list has one entry per packing group, and each entry has one flag per page. An
        // empty inner list is still written and holds the place of its group, as in {{}, {true}},
        // where the second group alone is constant.
        if (!flags.empty()) {
            w.key("constantpageflags").beginArray();
            for (const auto& f : flags) w.flags(f);
            w.endArray();
        }
        w.key("rawpagedata");
        // The raw values arrive as doubles and are narrowed here to the type that the element code
        // announces, since the bytes handed to uniform must match it. A code other than 0, 0x19,
        // 0x1a and 0x13 is written from int64 values. Whole numbers such as 4294967297 pass
        // through double exactly.
        if (element == 0) {
            w.beginArray();
            for (double v : raw) w.real(v);
            w.endArray();
        } else if (element == 0x19) {
            std::vector<float> f(raw.begin(), raw.end());
            w.uniform(element, f.data(), f.size());
        } else if (element == 0x1a) {
            w.uniform(element, raw.data(), raw.size());
        } else if (element == 0x13) {
            std::vector<int32_t> i(raw.begin(), raw.end());
            w.uniform(element, i.data(), i.size());
        } else {
            std::vector<int64_t> i(raw.begin(), raw.end());
            w.uniform(element, i.data(), i.size());
        }
    };
}

// Gives point i the position (i, -i, 0.5). Documents with points need a valid P to be accepted, so
// tests of other attributes add this one to keep P out of the result.
Attribute pointP(int64_t points)
{
    std::vector<std::vector<double>> rows;
    for (int64_t i = 0; i < points; ++i) rows.push_back({double(i), double(-i), 0.5});
    return {"P", "numeric", "fpreal32", "point", 3, tuples(rows)};
}

// Every way the same document can be stored: ASCII, binary (both byte orders), gzip and scf1 with
// chunks far smaller than the document.
struct Wrapping {
    // Names the wrapping in failure traces; the extension below becomes part of the scratch file's
    // name.
    const char* name;
    Encoding encoding;
    const char* extension;
    size_t block; // scf1 chunk size; 0: not framed
};
// A block of 61 bytes makes chunks end in the middle of tokens and values, so a reader that
// assumes a value lies whole in one chunk fails on the "sc" row.
const Wrapping wrappings[] = {
    {"ascii", Encoding::Ascii, "geo", 0},
    {"binary", Encoding::Binary, "bgeo", 0},
    {"bigendian", Encoding::BinaryBigEndian, "bhclassic", 0},
    {"sc", Encoding::Binary, "bgeo.sc", 61},
    {"asciisc", Encoding::Ascii, "geo.sc", 1 << 20},
};

// A block of 0 returns the bytes unchanged, so callers can pass every row of the table through
// here without a special case.
std::string wrapped(const Wrapping& how, const std::string& bytes)
{
    return how.block ? houdini_test::frameScf(bytes, how.block) : bytes;
}

// Writes the bytes to a scratch file and reads them back through the public entry points, with
// messages going to errors. A repeated name overwrites the earlier file, so the tests can loop
// over many variants under one name.
Particles readMade(const std::string& name, const std::string& bytes, std::ostream& errors, bool headers = false)
{
    const std::string path = scratchFile(name);
    writeFile(path, bytes);
    // The cast lets one owning type hold the result of either kind of read. After a headers-only
    // read, callers look at counts and attribute descriptions but not at values.
    if (headers) return Particles(static_cast<Partio::ParticlesDataMutable*>(Partio::readHeaders(path.c_str(), true, errors)));
    return Particles(Partio::read(path.c_str(), true, errors));
}

// One layout with its stored and its decoded values. In raw, pages follow one another; within a
// page come the packing groups in order, each with one entry if its flag is set and otherwise one
// entry per point of the page. In expected, the values stand point by point with all components
// together.
struct PagedCase {
    const char* what;
    int64_t points;
    int size;
    int64_t pageSize;
    std::vector<int64_t> packing;
    std::vector<std::vector<bool>> flags;
    std::vector<double> raw;
    std::vector<float> expected;
};

TEST(HoudiniJson, PagedValuesFollowPagesGroupsAndConstantFlags)
{
    // In the first case page 0 has points 0 and 1: group one varies (1 2, 3 4) and group two is
    // the constant 5. Page 1 has point 2 alone: group one is the constant 6 7 and group two is 8.
    // That gives 1 2 5, 3 4 5, 6 7 8. In the third case the missing flags count as false, so only
    // page 0 of the first component is constant.
    std::vector<PagedCase> cases = {
        {"two groups, constant pages in each", 3, 3, 2, {2, 1}, {{false, true}, {true, false}},
         {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 5, 3, 4, 5, 6, 7, 8}},
        {"constant first and last page, short last page", 5, 3, 2, {}, {{true, false, true}},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"flags shorter than the pages, fewer entries than groups", 4, 2, 2, {1, 1}, {{true}},
         {1, 2, 3, 4, 5, 6, 7}, {1, 2, 1, 3, 4, 6, 5, 7}},
        {"no layout keys beyond the page size", 3, 2, 1024, {}, {}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        {"one element per page", 3, 1, 1, {}, {{false, true, false}}, {1, 2, 3}, {1, 2, 3}},
    };
    // Long runs of varying pages go from the source straight into the attribute, across chunks
    // that end inside a value; a constant page splits the run.
    PagedCase run{"long runs around a constant page", 60000, 1, 1024, {}, {{false, false, true}}, {}, {}};
    // With 1024 points per page, points 2048 to 3071 are page 2, the constant one, and raw holds a
    // single 7 for them between 1023.5 and 1536. The flags stop there, so later pages vary. The
    // last page is short: 60000 - 58 * 1024 = 608 points. Multiples of 0.5 in this range are exact
    // in float, so the results can be compared for equality.
    for (int i = 0; i < 60000; ++i) {
        if (i < 2048 || i >= 3072) run.raw.push_back(i * 0.5);
        run.expected.push_back(i >= 2048 && i < 3072 ? 7.0f : float(i * 0.5));
        if (i == 2048) run.raw.push_back(7);
    }
    cases.push_back(run);
    for (const PagedCase& c : cases)
        for (const Wrapping& how : wrappings)
            for (unsigned char element : {0x19, 0x00}) {
                // Element 0x19 stores the raw data as one uniform float array and 0 stores a token
                // per value. Both must decode alike.
                SCOPED_TRACE(std::string(c.what) + " / " + how.name + (element ? " uniform" : " tokens"));
                Attribute v{"v", "numeric", "fpreal32", "", c.size, paged(c.pageSize, c.packing, c.flags, c.raw, element)};
                std::ostringstream errors;
                Particles p = readMade(std::string("paged.") + how.extension,
                                       wrapped(how, geometry(how.encoding, c.points, {pointP(c.points), v})), errors);
                ASSERT_NE(p, nullptr) << errors.str();
                // A good file must leave the error stream empty, so a warning alone fails the
                // test.
                EXPECT_EQ(errors.str(), "");
                EXPECT_EQ(valuesOf(*p, "v"), c.expected);
            }
}

TEST(HoudiniJson, PositionDropsTheHomogeneousComponentInEveryForm)
{
    // Two points, P size 4 (x y z w): packed [3, 1] with w in a constant page, as Houdini 13 wrote it.
    const std::vector<float> expected = {1, 2, 3, 4, 5, 6};
    // All four forms describe the points (1 2 3 1) and (4 5 6 1). In the first, the xyz group
    // lists both points and the w group has a single 1 for the page. Its empty flags entry is
    // needed so that {true} applies to the second group and not the first.
    const std::vector<Values> forms = {
        paged(1024, {3, 1}, {{}, {true}}, {1, 2, 3, 4, 5, 6, 1}, 0),
        paged(1024, {}, {}, {1, 2, 3, 1, 4, 5, 6, 1}),
        tuples({{1, 2, 3, 1}, {4, 5, 6, 1}}),
        arrays({{1, 4}, {2, 5}, {3, 6}, {1, 1}}),
    };
    for (const Wrapping& how : wrappings)
        for (size_t f = 0; f < forms.size(); ++f) {
            SCOPED_TRACE(std::string(how.name) + " form " + std::to_string(f));
            Attribute n{"N", "numeric", "fpreal32", "normal", 3, tuples({{0, 0, 1}, {0, 1, 0}})};
            Attribute p{"P", "numeric", "fpreal32", "hpoint", 4, forms[f]};
            std::ostringstream errors;
            // P after another attribute still becomes attribute 0.
            Particles set = readMade(std::string("hpoint.") + how.extension, wrapped(how, geometry(how.encoding, 2, {n, p})), errors);
            ASSERT_NE(set, nullptr) << errors.str();
            // P moves ahead of N although the file lists N first, and N becomes a VECTOR because
            // of its "normal" type information.
            EXPECT_EQ(attributeList(*set), "position VECTOR 3, N VECTOR 3");
            EXPECT_EQ(valuesOf(*set, "position"), expected);
        }
}

TEST(HoudiniJson, AttributesMapByStorageTypeInfoAndKind)
{
    const int64_t n = 2;
    // Type information decides between VECTOR and FLOAT: Cd is a color and becomes VECTOR 3, while
    // rest has none and stays FLOAT 3. It does not turn integers into vectors (id), and the fourth
    // component is dropped for P but kept for hp. The second point Cd clashes with the first,
    // whereas the global Cd is accepted because fixed attributes have names of their own.
    const std::vector<Attribute> attributes = {
        {"Cd", "numeric", "fpreal32", "color", 3, tuples({{1, 0, 0}, {0, 1, 0}})},
        {"rest", "numeric", "fpreal64", "", 3, tuples({{1, 2, 3}, {4, 5, 6}})},
        {"orient", "numeric", "fpreal32", "quaternion", 4, tuples({{0, 0, 0, 1}, {0, 0, 1, 0}})},
        {"hp", "numeric", "fpreal32", "hpoint", 4, tuples({{1, 2, 3, 1}, {4, 5, 6, 1}})},
        {"xform", "numeric", "fpreal32", "matrix", 9, paged(1024, {}, {{true}}, {1, 0, 0, 0, 1, 0, 0, 0, 1})},
        {"id", "numeric", "int32", "vector", 3, paged(1024, {}, {}, {1, 2, 3, -4, -5, -6}, 0x13)},
        {"big", "numeric", "int64", "", 1, paged(1024, {}, {}, {4294967297.0, -3}, 0x14)},
        {"trunc", "numeric", "int32", "", 1, paged(1024, {}, {}, {2.75, -2.75}, 0x1a)},
        {"name", "string", "", "", 1, paged(1024, {}, {}, {1, -1}, 0x13), false, {"a", "b"}},
        {"weird", "numeric", "fpreal128", "", 1, tuples({{1}, {2}})},
        {"position", "numeric", "fpreal32", "", 1, tuples({{1}, {2}})},
        {"Cd", "numeric", "fpreal32", "", 1, tuples({{1}, {2}})},
        {"empty", "string", "", "", 0, tuples({}), false, {}},
        {"captured", "indexpair", "", "", 1, tuples({{1}, {2}})},
        {"frame", "numeric", "int32", "", 1, tuples({{24}}), true},
        {"varmap", "string", "", "", 2, tuples({{1, 0}}), true, {"a -> A", "b -> B"}},
        {"Cd", "numeric", "fpreal32", "color", 3, tuples({{0.5, 0.25, 1}}), true},
    };
    std::vector<Attribute> all = {pointP(n)};
    all.insert(all.end(), attributes.begin(), attributes.end());
    // Both kinds of read must agree on attributes and on skip messages, since these come from the
    // definitions. Values are compared only after a full read.
    for (const Wrapping& how : wrappings)
        for (bool headers : {false, true}) {
            SCOPED_TRACE(std::string(how.name) + (headers ? " headers" : " read"));
            std::ostringstream errors;
            Particles p = readMade(std::string("mapping.") + how.extension, wrapped(how, geometry(how.encoding, n, all)), errors, headers);
            ASSERT_NE(p, nullptr) << errors.str();
            EXPECT_EQ(attributeList(*p), "position VECTOR 3, Cd VECTOR 3, rest FLOAT 3, orient FLOAT 4, hp FLOAT 4, "
                                         "xform FLOAT 9, id INT 3, big INT 1, trunc INT 1, name INDEXEDSTR 1");
            ASSERT_EQ(p->numFixedAttributes(), 3);
            std::string fixed;
            for (int i = 0; i < p->numFixedAttributes(); ++i) {
                Partio::FixedAttribute a;
                p->fixedAttributeInfo(i, a);
                fixed += a.name + " " + Partio::TypeName(a.type) + " " + std::to_string(a.count) + ";";
            }
            // The global attributes keep their own file order, although they are mixed with point
            // attributes in the vector above.
            EXPECT_EQ(fixed, "frame INT 1;varmap INDEXEDSTR 2;Cd VECTOR 3;");
            // One line per skipped attribute that deserves one (unknown storage, 'position', a
            // repeated name), and one for the int64 values that did not fit.
            const std::string text = errors.str();
            EXPECT_NE(text.find("'weird' skipped: unknown storage 'fpreal128'"), std::string::npos) << text;
            EXPECT_NE(text.find("'position' skipped"), std::string::npos) << text;
            EXPECT_NE(text.find("'Cd' skipped: the name is used twice"), std::string::npos) << text;
            // A string attribute of size 0 and an indexpair attribute are left out without a
            // message, unlike the three above.
            EXPECT_EQ(text.find("'empty'"), std::string::npos) << text;
            EXPECT_EQ(text.find("'captured'"), std::string::npos) << text;
            // This warning depends on the values, which a headers-only read does not convert, so
            // it must appear in the full read and be absent otherwise.
            EXPECT_EQ(text.find("low 32 bits") != std::string::npos, !headers) << text;
            if (headers) continue;
            // The nine raw values form one constant page, so both points receive the same matrix.
            EXPECT_EQ(valuesOf(*p, "xform"), std::vector<float>({1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
            EXPECT_EQ(intsOf(*p, "id"), std::vector<int>({1, 2, 3, -4, -5, -6}));
            // 4294967297 is 2^32 + 1, so its low 32 bits are 1. The -3 fits and keeps its sign.
            EXPECT_EQ(intsOf(*p, "big"), std::vector<int>({1, -3}));
            // Stored reals are cut toward zero for integer storage: -2.75 gives -2, where rounding
            // down would give -3.
            EXPECT_EQ(intsOf(*p, "trunc"), std::vector<int>({2, -2}));
            Partio::ParticleAttribute name;
            ASSERT_TRUE(p->attributeInfo("name", name));
            EXPECT_EQ(p->indexedStrs(name), std::vector<std::string>({"a", "b"}));
            // An index of -1 passes through unchanged and is not treated as outside the table.
            EXPECT_EQ(intsOf(*p, "name"), std::vector<int>({1, -1}));
            Partio::FixedAttribute frame, varmap, cd;
            p->fixedAttributeInfo("frame", frame);
            p->fixedAttributeInfo("varmap", varmap);
            p->fixedAttributeInfo("Cd", cd);
            EXPECT_EQ(*p->fixedData<int>(frame), 24);
            EXPECT_EQ(p->fixedData<int>(varmap)[0], 1);
            EXPECT_EQ(p->fixedData<int>(varmap)[1], 0);
            EXPECT_EQ(p->fixedIndexedStrs(varmap), std::vector<std::string>({"a -> A", "b -> B"}));
            EXPECT_EQ(p->fixedData<float>(cd)[1], 0.25f);
        }
}

// Doubles round to the nearest float; beyond FLT_MAX plus half its last step they become infinite.
TEST(HoudiniJson, FloatConversionRoundsAndSaturatesToInfinity)
{
    // FLT_MAX is about 3.40282347e38. The fourth value lies above it by less than half a step and
    // rounds back to it. The fifth is exactly halfway to the next step, and the tie goes to
    // infinity. 1e-50 is below the smallest float and becomes 0.
    const std::vector<double> stored = {0.1, 1e300, -1e300, 3.4028235e38, 3.4028235677973366e38, -0.0, 1e-50};
    const std::vector<float> expected = {0.1f, INFINITY, -INFINITY, 3.40282347e38f, INFINITY, -0.0f, 0.0f};
    for (Encoding e : {Encoding::Ascii, Encoding::Binary}) {
        Attribute v{"v", "numeric", "fpreal64", "", 1, paged(1024, {}, {}, stored, 0x1a)};
        std::ostringstream errors;
        const int n = int(stored.size());
        Particles p = readMade(e == Encoding::Ascii ? "wide.geo" : "wide.bgeo", geometry(e, n, {pointP(n), v}), errors);
        ASSERT_NE(p, nullptr) << errors.str();
        // Compares bits because -0.0f == 0.0f is true, so an ordinary comparison would not notice
        // a lost sign.
        EXPECT_TRUE(sameBits(valuesOf(*p, "v"), expected));
    }
}

// A document without points may leave out P, yet the result still has a position attribute. With
// points, the same omission is an error, as the fault cases below check.
TEST(HoudiniJson, ZeroPointsGivePositionWithoutValues)
{
    for (const Wrapping& how : wrappings) {
        std::ostringstream errors;
        Particles p = readMade(std::string("none.") + how.extension, wrapped(how, geometry(how.encoding, 0, {})), errors);
        ASSERT_NE(p, nullptr) << how.name << ": " << errors.str();
        EXPECT_EQ(p->numParticles(), 0);
        EXPECT_EQ(attributeList(*p), "position VECTOR 3");
    }
}

// A document with one fault and the words its message must contain.
struct FaultCase {
    // The document is built by a function because each case is needed in both ASCII and binary
    // form.
    const char* what;
    std::function<std::string(Encoding)> bytes;
    const char* message;
    // True if the fault lies in the header keys or attribute definitions, so that a headers-only
    // read must fail too. False if it lies in the values, where such a read must succeed.
    bool headerFails;
};

// Puts a correct P before the attribute under test, so the failure can come only from v.
std::string withV(Encoding e, int64_t points, Values values, std::string storage = "fpreal32", int size = 1)
{
    return geometry(e, points, {pointP(points), {"v", "numeric", storage, "", size, values}});
}

TEST(HoudiniJson, MalformedDocumentsFailWithOneMessage)
{
    // Uses pages of two points with neither packing nor flags. Three points of size 1 need 2 + 1 =
    // 3 raw values, so two are too few and four too many.
    auto raw = [](std::vector<double> values) { return paged(2, {}, {}, values); };
    // The limits are tested close by: packing {1, 1} adds up to 2 for a size of 3, two flag
    // entries meet the one group implied without packing, and string index 2 is the first outside
    // a table of two. The count of 2000000000 with a single tuple must be refused by comparing it
    // with the data at hand, before memory is taken for that many points.
    const std::vector<FaultCase> cases = {
        {"fewer raw values than the pages use", [&](Encoding e) { return withV(e, 3, raw({1, 2})); }, "fewer", false},
        {"more raw values than the pages use", [&](Encoding e) { return withV(e, 3, raw({1, 2, 3, 4})); }, "more values", false},
        {"packing that does not add up", [](Encoding e) { return withV(e, 1, paged(2, {1, 1}, {}, {1, 2, 3}), "fpreal32", 3); }, "packing", false},
        {"more flag entries than groups", [](Encoding e) { return withV(e, 1, paged(2, {}, {{true}, {true}}, {1})); }, "constantpageflags", false},
        {"page size 0", [](Encoding e) { return withV(e, 1, paged(0, {}, {}, {1})); }, "pagesize", false},
        {"tuples count differs", [](Encoding e) { return withV(e, 3, tuples({{1}, {2}})); }, "tuples holds 2", false},
        {"tuple longer than the size", [](Encoding e) { return withV(e, 1, tuples({{1, 2}})); }, "tuple holds more", false},
        {"arrays not size x n", [](Encoding e) { return withV(e, 2, arrays({{1, 2}}), "fpreal32", 2); }, "arrays holds 1", false},
        {"values block without a form", [](Encoding e) { return withV(e, 1, [](JsonWriter& w) { w.key("pagesize").integer(1); }); }, "no values", false},
        {"string index past its table",
         [](Encoding e) { return geometry(e, 1, {pointP(1), {"s", "string", "", "", 1, paged(2, {}, {}, {2}, 0x13), false, {"a", "b"}}}); },
         "string index 2 is outside its table of 2", false},
        {"integer storage for P",
         [](Encoding e) { return geometry(e, 1, {{"P", "numeric", "int32", "point", 3, tuples({{1, 2, 3}})}}); }, "P must be numeric", true},
        {"P of two components",
         [](Encoding e) { return geometry(e, 1, {{"P", "numeric", "fpreal32", "point", 2, tuples({{1, 2}})}}); }, "P must be numeric", true},
        {"points without P", [](Encoding e) { return geometry(e, 2, {}); }, "no point attribute 'P'", true},
        {"a count beyond the data",
         [](Encoding e) { return geometry(e, 2000000000, {{"P", "numeric", "fpreal32", "point", 3, tuples({{1, 2, 3}})}}); },
         "more than the data holds", false},
        {"pointcount missing", [](Encoding e) { return JsonWriter(e).beginArray().key("primitives").beginArray().endArray().endArray().bytes(); }, "no pointcount", true},
        {"odd key/value list", [](Encoding e) { return JsonWriter(e).beginArray().key("pointcount").endArray().bytes(); }, "odd number", true},
        {"negative pointcount", [](Encoding e) { return JsonWriter(e).beginArray().key("pointcount").integer(-1).endArray().bytes(); }, "pointcount", true},
    };
    for (const FaultCase& c : cases)
        for (Encoding e : {Encoding::Ascii, Encoding::Binary})
            for (bool headers : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (e == Encoding::Ascii ? " ascii" : " binary") + (headers ? " headers" : ""));
                std::ostringstream errors;
                const std::string name = e == Encoding::Ascii ? "fault.geo" : "fault.bgeo";
                Particles p = readMade(name, c.bytes(e), errors, headers);
                // The header must be readable here even though a full read of the same bytes
                // fails.
                if (headers && !c.headerFails) {
                    EXPECT_NE(p, nullptr) << "values are not checked by a headers-only read: " << errors.str();
                    continue;
                }
                EXPECT_EQ(p, nullptr);
                const std::string text = errors.str();
                // One newline means one message: a failure deep in the parser must not be reported
                // again by its callers.
                EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
                EXPECT_NE(text.find(scratchFile(name)), std::string::npos) << text;
                EXPECT_NE(text.find(c.message), std::string::npos) << text;
            }
}

TEST(HoudiniJson, BrokenBinaryTokensFailWithOneMessage)
{
    // A top-level list whose first key is an unknown one, so that its value is skipped as JSON.
    const std::string start = std::string("\x7fNSJb", 5) + "\x5b\x27\x04junk";
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // start.substr(0, 6) keeps the five magic bytes and the token that opens the list, so the
    // fault sits where a key is expected. The pieces are appended as C strings, so a zero byte in
    // one would cut it short. The two lengths ending in 0x7f claim about 2^31 elements or bytes
    // and must be checked against the remaining data.
    const std::vector<Case> cases = {
        {"unknown token", start + "\x3a", "unknown binary JSON token 0x3a"},
        {"reserved length byte", start.substr(0, 6) + "\x27\xf3", "reserved length byte 0xf3"},
        {"undefined token id", start.substr(0, 6) + "\x26\x07", "undefined token id 7"},
        {"uniform array of maps", start + "\x40\x7b\x01", "unsupported element 0x7b"},
        {"uniform array longer than the data", start + "\x40\x13\xf4\xff\xff\xff\x7f", "data ends early"},
        {"string longer than the data", start.substr(0, 6) + "\x27\xf4\xff\xff\xff\x7f", "data ends early"},
        {"map end closing an array", start + "\x11\x01\x7d", "unexpected 0x7d"},
        {"magic without a value", std::string("\x7fNSJb", 5), "data ends early"},
    };
    for (const Case& c : cases) {
        std::ostringstream errors;
        EXPECT_EQ(readMade("tokens.bgeo", c.bytes, errors), nullptr) << c.what;
        EXPECT_NE(errors.str().find(c.message), std::string::npos) << c.what << ": " << errors.str();
    }
}

TEST(HoudiniJson, HeadersStopAfterTheAttributes)
{
    // Values that the full read rejects and a broken end: the header still reads.
    for (Encoding e : {Encoding::Ascii, Encoding::Binary}) {
        // P is declared with four components but its tuple has three, which a full read refuses.
        // The definition alone is enough for the header.
        std::string bytes = geometry(e, 1, {{"P", "numeric", "fpreal32", "hpoint", 4, tuples({{1, 2, 3}})}});
        // Cuts into the point groups, well after the attributes, so the document also lacks its
        // closing tokens.
        bytes = bytes.substr(0, bytes.size() - 20);
        std::ostringstream errors;
        Particles header = readMade("stop.bgeo", bytes, errors, true);
        ASSERT_NE(header, nullptr) << errors.str();
        EXPECT_EQ(header->numParticles(), 1);
        EXPECT_EQ(attributeList(*header), "position VECTOR 3");
        // The same bytes must fail in a full read, which shows that the header read succeeded by
        // stopping early and not by tolerating the damage.
        EXPECT_EQ(readMade("stop.bgeo", bytes, errors), nullptr);
    }
}

TEST(HoudiniJson, ContentDecidesTheReaderUnderEachKey)
{
    const std::string json = geometry(Encoding::Binary, 2, {pointP(2)});
    // Leading white space checks that detection looks past it to the first real character.
    const std::string ascii = "  \n\t" + geometry(Encoding::Ascii, 2, {pointP(2)});
    const std::string classic = readFile(referenceFile("small.bgeo"));
    const std::string classicText = readFile(referenceFile("small.geo"));
    struct Case {
        const char* name;
        std::string bytes;
        int particles; // -1: the read fails
        const char* message;
    };
    // JSON is accepted under each classic name, framed or not. Names ending in .sc are stricter:
    // they require a container, and .bgeo.sc also requires JSON inside it, so the framed classic
    // file fails. An empty message matches any text, so the c.geo row checks only that the read
    // fails. The last row changes the final magic byte, so the bytes no longer count as JSON and
    // the classic reader reports them.
    const std::vector<Case> cases = {
        {"j.bgeo", json, 2, ""},
        {"j.itbl", ascii, 2, ""},
        {"j.geo", json, 2, ""},
        {"j.hclassic", ascii, 2, ""},
        {"j.bgeo", houdini_test::frameScf(ascii, 100), 2, ""},
        {"j.bgeo.sc", houdini_test::frameScf(json, 100), 2, ""},
        {"c.bgeo", classic, 20, ""},
        {"c.geo", classicText, 20, ""},
        {"c.sc", classic, -1, "not an scf1 container"},
        {"j.sc", json, -1, "not an scf1 container"},
        {"c.bgeo.sc", houdini_test::frameScf(classic, 1 << 20), -1, "not JSON geometry"},
        {"c.geo", classic, -1, ""},
        {"n.bgeo", std::string("\x7fNSJa", 5) + json.substr(5), -1, "Attempting to read new BGEO format"},
    };
    for (const Case& c : cases) {
        std::ostringstream errors;
        // Keeps anything printed to stderr during the read out of the test log. The capture must
        // end before the assertions, because a failing ASSERT returns from the test and googletest
        // allows one stderr capture at a time.
        testing::internal::CaptureStderr();
        Particles p = readMade(c.name, c.bytes, errors);
        testing::internal::GetCapturedStderr();
        if (c.particles < 0) {
            EXPECT_EQ(p, nullptr) << c.name;
            EXPECT_NE(errors.str().find(c.message), std::string::npos) << c.name << ": " << errors.str();
        } else {
            ASSERT_NE(p, nullptr) << c.name << ": " << errors.str();
            EXPECT_EQ(p->numParticles(), c.particles) << c.name;
        }
    }
}

// The inner stream of a three-chunk container whose attributes fill the first chunk only.
std::string containerOf(std::string& inner)
{
    // A chunk size of half the length plus one splits the document in two: 401 bytes would give
    // chunks of 201 and 200. The index of such a container takes 24 bytes, which the callers
    // depend on.
    inner = geometry(Encoding::Binary, 3, {pointP(3)});
    return houdini_test::frameScf(inner, inner.size() / 2 + 1);
}

// Reads eight bytes, most significant first. The caller must make sure that at + 8 does not pass
// the end.
uint64_t bigEndianAt(const std::string& bytes, size_t at)
{
    uint64_t v = 0;
    // The cast to uint8_t matters where char is signed: a byte of 0x80 or more would otherwise be
    // sign-extended and overwrite the higher bits with ones.
    for (size_t i = 0; i < 8; ++i) v = (v << 8) | uint8_t(bytes[at + i]);
    return v;
}

// The inverse of bigEndianAt. It overwrites eight existing bytes and does not lengthen the string.
void putBigEndian(std::string& bytes, size_t at, uint64_t v)
{
    for (size_t i = 0; i < 8; ++i) bytes[at + i] = char((v >> (8 * (7 - i))) & 0xff);
}

TEST(HoudiniContainer, BrokenFramesAndChunksFailWithOneMessage)
{
    std::string inner;
    const std::string good = containerOf(inner);
    // The container is read from its end: the last 12 bytes are the 8-byte index length and the
    // end marker, and the index lies directly before them.
    const size_t end = good.size(), indexLength = size_t(bigEndianAt(good, end - 12));
    const size_t index = end - 12 - indexLength;
    // The cases below write to fixed places in the index: the second chunk's offset at 0, the
    // block size at 8 and another size at 16. These places hold for two chunks only, so a
    // different length must stop the test here.
    ASSERT_EQ(indexLength, 24u);
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* message;
    };
    // The first chunk starts at byte 12, after the container header. In the blosc header, byte 2
    // holds the flags, whose top three bits name the codec, and 0xe1 sets them to 7, which no
    // codec uses. Bytes 12 to 15 hold the compressed size, low byte first, so two bytes of 0x7f
    // make it at least 32639.
    const std::vector<Case> cases = {
        {"end marker missing", [](std::string& b) { b.resize(b.size() - 1); }, "end marker"},
        {"index length not 16 + 8k", [&](std::string& b) { putBigEndian(b, end - 12, 20); }, "index length 20"},
        {"index longer than the file", [&](std::string& b) { putBigEndian(b, end - 12, 1u << 30); }, "outside the file"},
        {"offsets not increasing", [&](std::string& b) { putBigEndian(b, index, 0); }, "not increasing"},
        {"offset past the index", [&](std::string& b) { putBigEndian(b, index, end); }, "not increasing"},
        {"block size not the chunk's", [&](std::string& b) { putBigEndian(b, index + 8, bigEndianAt(b, index + 8) + 1); }, "the index says"},
        {"chunk bigger than its room", [](std::string& b) { b[12 + 12] = '\x7f'; b[12 + 13] = '\x7f'; }, "its room"},
        {"chunk expands beyond any codec", [&](std::string& b) { putBigEndian(b, index + 16, uint64_t(1) << 30); }, "more than blosc can expand"},
        {"unknown codec", [](std::string& b) { b[12 + 2] = char(0xe1); }, "blosc chunk 1 of 2 is corrupt"},
        // Without checksums a damaged chunk may still decompress: then the JSON inside fails.
        {"flipped compressed bytes", [&](std::string& b) { for (size_t i = 12 + 32; i < 12 + 60; ++i) b[i] = char(~b[i]); }, ""},
    };
    // Headers-only reads must fail as well: the index is checked before decoding, and the damaged
    // chunk is the first, which holds the start of the document.
    for (const Case& c : cases)
        for (bool headers : {false, true}) {
            // Each run damages a fresh copy, so the positions taken from the good container stay
            // valid and faults do not add up.
            std::string bytes = good;
            c.damage(bytes);
            std::ostringstream errors;
            Particles p = readMade("broken.bgeo.sc", bytes, errors, headers);
            EXPECT_EQ(p, nullptr) << c.what;
            const std::string text = errors.str();
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << c.what << ": " << text;
            EXPECT_NE(text.find(scratchFile("broken.bgeo.sc")), std::string::npos) << text;
            EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
        }
}

TEST(HoudiniContainer, HeadersDecodeOnlyTheChunksTheyNeed)
{
    // The attributes end in chunk 1 of 2; chunk 2 with an unknown codec fails the read only.
    std::string inner = geometry(Encoding::Binary, 3, {pointP(3)});
    // Ends the first chunk just past the "primitives" key: its ten letters and two more bytes. The
    // search does not stop at the earlier "primitivecount", which differs in its last letters.
    const size_t attributesEnd = inner.find("primitives") + 12;
    std::string bytes = houdini_test::frameScf(inner, attributesEnd);
    const size_t index = bytes.size() - 12 - 24;
    // Offsets in the index count from the end of the 12-byte container header, so 12 is added to
    // get a position in the file.
    const size_t second = 12 + size_t(bigEndianAt(bytes, index));
    bytes[second + 2] = char(0xe1);
    std::ostringstream errors;
    Particles header = readMade("partial.bgeo.sc", bytes, errors, true);
    ASSERT_NE(header, nullptr) << errors.str();
    EXPECT_EQ(header->numParticles(), 3);
    // The full read reaches the second chunk and must name it. The stream is shared with the
    // header read, so the check below searches the text and does not compare it whole.
    EXPECT_EQ(readMade("partial.bgeo.sc", bytes, errors), nullptr);
    EXPECT_NE(errors.str().find("blosc chunk 2 of 2"), std::string::npos) << errors.str();
}

TEST(HoudiniContainer, ChunksAreDecodedOneAtATimeOnDemand)
{
    // 1000 bytes in chunks of 300 give four chunks, the last of 100 bytes. The pattern repeats
    // after 256 bytes, which is not the chunk size, so neighbouring chunks differ and a mix-up
    // shows.
    std::string inner(1000, '\0');
    for (size_t i = 0; i < inner.size(); ++i) inner[i] = char(i * 7);
    const std::string path = scratchFile("chunks.sc");
    writeFile(path, houdini_test::frameScf(inner, 300));
    std::ostringstream errors;
    auto file = Partio::InputFile::open(path.c_str(), &errors, Partio::OpenFailure::UnableToOpen);
    ASSERT_NE(file, nullptr);
    std::string problem;
    auto source = Partio::ScfSource::open(*file, problem);
    ASSERT_NE(source, nullptr) << problem;
    // Opening reads the index alone: the chunk count and total size are known before a chunk has
    // been decoded.
    EXPECT_EQ(source->chunkCount(), 4u);
    EXPECT_EQ(source->chunksDecoded(), 0u);
    EXPECT_EQ(source->remaining(), 1000u);
    // A read never runs into the next chunk while the current one has bytes left.
    std::string out(1000, '\0');
    EXPECT_EQ(source->read(&out[0], 10), 10u);
    EXPECT_EQ(source->chunksDecoded(), 1u);
    // Of the 990 bytes asked for, only the 290 left in the first chunk are returned. Callers must
    // therefore loop, because a short read does not mean the end.
    EXPECT_EQ(source->read(&out[10], 990), 290u);
    EXPECT_EQ(source->chunksDecoded(), 1u);
    // Skipping crosses chunks without handing their bytes out.
    EXPECT_EQ(source->skip(350), 350u);
    // The skip goes from byte 300 to 650, through the whole second chunk and 50 bytes into the
    // third, so both have been decoded.
    EXPECT_EQ(source->chunksDecoded(), 3u);
    EXPECT_EQ(source->remaining(), 350u);
    // Reading resumes at 650 and stores each byte at its own position in the document. The loop
    // ends on a read of 0 bytes, after 250 bytes from the third chunk and 100 from the fourth.
    size_t at = 650;
    while (size_t got = source->read(&out[at], out.size() - at)) at += got;
    EXPECT_EQ(at, 1000u);
    EXPECT_EQ(source->chunksDecoded(), 4u);
    // Skipping at the end returns 0 and, as the empty fault below shows, is not an error.
    EXPECT_EQ(source->skip(1), 0u);
    // Bytes 300 to 649 were skipped and never reached out, so both strings get the same filler
    // there. The final comparison then covers just the bytes that were read.
    std::fill(out.begin() + 300, out.begin() + 650, inner[300]);
    std::fill(inner.begin() + 300, inner.begin() + 650, inner[300]);
    EXPECT_EQ(source->fault(), "");
    EXPECT_EQ(out, inner);
}

TEST(HoudiniContainer, ReferenceChunkCorruptedFailsCleanly)
{
    const std::string good = readFile(referenceDir("houdini") + "/labs_curve_branches.bgeo.sc");
    // Damages 64 bytes at three places, one near the start of the first chunk. The reference file
    // must be at least 178000 bytes long, since the writes below do not check its size.
    for (size_t at : {size_t(12 + 20), size_t(100000), size_t(177896 + 40)}) {
        std::string bytes = good;
        // XOR with a nonzero value is sure to change each byte, whereas writing a fixed value
        // could leave some as they were.
        for (size_t i = at; i < at + 64; ++i) bytes[i] = char(bytes[i] ^ 0x5a);
        std::ostringstream errors;
        EXPECT_EQ(readMade("corrupt.bgeo.sc", bytes, errors), nullptr) << at;
        EXPECT_NE(errors.str().find(scratchFile("corrupt.bgeo.sc")), std::string::npos) << errors.str();
    }
}

} // namespace
