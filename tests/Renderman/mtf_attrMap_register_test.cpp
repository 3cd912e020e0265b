// Attribute map registration: cache names to RenderMan declarations, roles,
// skipped attributes, and the constant attributes.
#include "mtf_attrMap.h"
#include "mtf_test_particles.h"
#include "param.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace mtf_test;

namespace {

// The special meanings an attribute can have for the map, each matched by one index member. NoRole
// marks a row where none of those indices may be set.
enum Role { NoRole, Position, Normal, Velocity, Width, Id };

// Gives the attribute index the map holds for a role, with -1 meaning that no attribute has taken
// it. NoRole falls to the default and also gives -1.
int RoleIndex(const mtf_attrMap& map, Role role)
{
    switch (role) {
    case Position: return map._PositionIndex;
    case Normal: return map._NormalIndex;
    case Velocity: return map._VelocityIndex;
    case Width: return map._WidthIndex;
    case Id: return map._IdIndex;
    default: return -1;
    }
}

TEST(AttrMap, DeclarationAndRoleOfEachCacheName)
{
    // Each row registers one attribute alone. Known names match in several letter cases, but the
    // component count decides as well: "P" with three components becomes the position, while "P"
    // with one becomes plain "vertex float P" without a role. VECTOR and FLOAT differ for other
    // names: "Cd" is a color as VECTOR and float[3] as FLOAT. storedCount departs from count only
    // for opacity names, which are stored with three components whatever the cache has. The
    // velocity role is taken at one, two or three components.
    const struct {
        const char* name;
        Partio::ParticleAttributeType type;
        int count;
        const char* declaration;
        int storedCount;
        Role role;
    } cases[] = {
        {"Position", Partio::VECTOR, 3, "P", 3, Position},
        {"POS", Partio::VECTOR, 3, "P", 3, Position},
        {"p", Partio::FLOAT, 3, "P", 3, Position},
        {"P", Partio::FLOAT, 1, "vertex float P", 1, NoRole},
        {"N", Partio::VECTOR, 3, "vertex normal N", 3, Normal},
        {"Normal", Partio::FLOAT, 3, "vertex normal N", 3, Normal},
        {"N", Partio::FLOAT, 1, "vertex float N", 1, NoRole},
        {"rgbPP", Partio::VECTOR, 3, "Cs", 3, NoRole},
        {"COLOR", Partio::FLOAT, 3, "Cs", 3, NoRole},
        {"rgbPP", Partio::FLOAT, 1, "vertex float rgbPP", 1, NoRole},
        {"Cd", Partio::VECTOR, 3, "vertex color Cd", 3, NoRole},
        {"Cd", Partio::FLOAT, 3, "vertex float[3] Cd", 3, NoRole},
        {"uv", Partio::FLOAT, 2, "vertex float[2] uv", 2, NoRole},
        {"opacityPP", Partio::FLOAT, 1, "Os", 3, NoRole},
        {"Opacity", Partio::FLOAT, 1, "Os", 3, NoRole},
        {"density", Partio::VECTOR, 3, "Os", 3, NoRole},
        {"Density", Partio::FLOAT, 2, "Os", 3, NoRole},
        {"OPACITY", Partio::INT, 1, "Os", 3, NoRole},
        {"radiusPP", Partio::FLOAT, 1, "varying float width", 1, Width},
        {"RadiusPP", Partio::INT, 1, "varying float width", 1, Width},
        {"radiusPP", Partio::FLOAT, 3, "vertex float[3] radiusPP", 3, NoRole},
        {"radius", Partio::FLOAT, 1, "vertex float radius", 1, NoRole},
        {"speed", Partio::FLOAT, 1, "vertex float speed", 1, Velocity},
        {"velocity", Partio::VECTOR, 3, "vertex color velocity", 3, Velocity},
        {"Vel", Partio::VECTOR, 3, "vertex color Vel", 3, Velocity},
        {"V", Partio::FLOAT, 2, "vertex float[2] V", 2, Velocity},
        {"id", Partio::INT, 1, "vertex float id", 1, Id},
        {"Id", Partio::FLOAT, 1, "vertex float Id", 1, Id},
        {"ID", Partio::INT, 2, "vertex float[2] ID", 2, NoRole},
        {"ids", Partio::INT, 1, "vertex float ids", 1, NoRole},
        {"temperature", Partio::FLOAT, 3, "vertex float[3] temperature", 3, NoRole},
        {"Force", Partio::VECTOR, 3, "vertex color Force", 3, NoRole},
        {"age", Partio::INT, 1, "vertex float age", 1, NoRole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + Partio::TypeName(c.type) + " " + std::to_string(c.count));
        // A new particle set and map for each row, so the attribute under test has index 0 and no
        // role is left over from an earlier row.
        Particles particles = MakeParticles(1);
        particles->addAttribute(c.name, c.type, c.count);
        mtf_attrMap map;
        map.AddPartioAttrs(particles.get());
        ASSERT_EQ(map.NumAttributes(), 1);
        ASSERT_EQ(map._RI_Names.size(), 1u);
        EXPECT_EQ(map._RI_Names[0], c.declaration);
        // The map keeps the cache's own name and type beside the declaration; Load later finds the
        // attribute in a data set by that name.
        EXPECT_EQ(map._Attributes[0].name, c.name);
        EXPECT_EQ(map._Attributes[0].type, c.type);
        EXPECT_EQ(map._Attributes[0].count, c.storedCount);
        // With a single attribute the expected role must hold index 0 and the others -1. A NoRole
        // row therefore requires -1 from all five.
        for (Role role : {Position, Normal, Velocity, Width, Id})
            EXPECT_EQ(RoleIndex(map, role), role == c.role ? 0 : -1) << "role " << role;
    }
}

TEST(AttrMap, SkippedAttributesTakeNoPositionAndLastRoleWins)
{
    // The two string attributes are skipped without using up an index, so position, id and pos
    // become 0, 1 and 2.
    Particles particles = MakeParticles(2);
    particles->addAttribute("label", Partio::INDEXEDSTR, 1);
    particles->addAttribute("position", Partio::VECTOR, 3);
    particles->addAttribute("id", Partio::INT, 1);
    particles->addAttribute("name", Partio::INDEXEDSTR, 1);
    particles->addAttribute("pos", Partio::VECTOR, 3);
    mtf_attrMap map;
    map.AddPartioAttrs(particles.get());
    EXPECT_EQ(map.NumAttributes(), 3);
    ASSERT_EQ(map._Attributes.size(), 3u);
    // Two cache names that share a declaration both stay in the list, so "P" appears twice.
    EXPECT_EQ(map._RI_Names, (std::vector<std::string>{"P", "vertex float id", "P"}));
    // Both "position" and "pos" claim the role. The later one wins, which gives index 2 instead of
    // 0.
    EXPECT_EQ(map._PositionIndex, 2);
    EXPECT_EQ(map._IdIndex, 1);
    EXPECT_EQ(map._VelocityIndex, -1);
}

TEST(AttrMap, NullDataSetIsReportedAndChangesNothing)
{
    // Capturing has to begin before the call, since the message is written to stderr during it.
    mtf_attrMap map;
    testing::internal::CaptureStderr();
    map.AddPartioAttrs(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "mtf_attrMap::AddPartioAttrs error. No Particles Data\n");
    EXPECT_EQ(map.NumAttributes(), 0);
    EXPECT_TRUE(map._Attributes.empty());
    EXPECT_EQ(map._PositionIndex, -1);
}

TEST(AttrMap, StandardAttributesFollowTheParticleAttributes)
{
    // A set with particles but no attributes, so that whatever is counted afterwards comes from
    // the constants.
    Particles empty = MakeParticles(3);
    mtf_param param;
    param.radius = 0.5f;
    param.radius_scale = 2.0f;
    param.type = 4;
    param.radius_space_code = 2;
    mtf_attrMap map;
    map.AddPartioAttrs(empty.get());
    // NumAttributes counts particle attributes only, whereas NumAttributesTotal also counts the
    // constants.
    EXPECT_EQ(map.NumAttributes(), 0);
    map.AddStandardAttributes(&param);
    EXPECT_EQ(map.NumAttributesTotal(), 3);
    EXPECT_EQ(map._ConstNames,
              (std::vector<std::string>{"string type", "constant string widthspace", "constant float width"}));
    EXPECT_EQ(map._ConstTypes, (std::vector<Partio::ParticleAttributeType>{Partio::INDEXEDSTR, Partio::INDEXEDSTR,
                                                                           Partio::FLOAT}));
    // The numeric codes in the parameters become strings: type 4 gives "disk" and radius space
    // code 2 gives "world".
    EXPECT_STREQ(map._ConstStringData.at("string type")[0], "disk");
    EXPECT_STREQ(map._ConstStringData.at("constant string widthspace")[0], "world");
    // The constant width is radius times radius_scale: 0.5 * 2.0 = 1.0.
    EXPECT_EQ(map._ConstFloatData.at("constant float width")[0], 1.0f);

    // A null parameter block leaves the map without any constants.
    mtf_attrMap untouched;
    untouched.AddStandardAttributes(nullptr);
    EXPECT_EQ(untouched.NumAttributesTotal(), 0);
}

TEST(AttrMap, ConstantsOfEveryKind)
{
    mtf_attrMap map;
    map.AddConstAttr_Float("constant float k", 1.5f);
    // The same name is added twice on purpose, to show how the name list and the value table treat
    // a duplicate.
    map.AddConstAttr_Float("constant float k", 2.5f);
    int seven = 7;
    map.AddConstAttr_Int("constant int n", seven);
    float vector[3] = {1.0f, -2.0f, 3.0f};
    map.AddConstAttr_Vector("constant color c", vector);
    // Changing the caller's array after the call shows that the map stored a copy: -2 must still
    // be found below. The text buffer gets the same treatment.
    vector[1] = 99.0f;
    char text[] = "hello";
    map.AddConstAttr_String("constant string s", text);
    text[0] = 'j';

    // The name and type lists keep one entry per call in call order, duplicates included, and stay
    // parallel to each other.
    EXPECT_EQ(map._ConstNames, (std::vector<std::string>{"constant float k", "constant float k", "constant int n",
                                                         "constant color c", "constant string s"}));
    EXPECT_EQ(map._ConstTypes, (std::vector<Partio::ParticleAttributeType>{
                                   Partio::FLOAT, Partio::FLOAT, Partio::INT, Partio::VECTOR, Partio::INDEXEDSTR}));
    // Values are keyed by name, so the second "constant float k" replaced the first. The two
    // entries are that one and the color, which shares the float table.
    EXPECT_EQ(map._ConstFloatData.size(), 2u);
    EXPECT_EQ(map._ConstFloatData.at("constant float k")[0], 2.5f);
    EXPECT_EQ(map._ConstIntData.at("constant int n")[0], 7);
    const float* stored = map._ConstFloatData.at("constant color c").get();
    EXPECT_EQ(std::vector<float>(stored, stored + 3), (std::vector<float>{1.0f, -2.0f, 3.0f}));
    EXPECT_STREQ(map._ConstStringData.at("constant string s")[0], "hello");
    // Five calls count as five, although the values sit under only four different names.
    EXPECT_EQ(map.NumAttributesTotal(), 5);
}

TEST(AttrMap, UntypedAttributeIsNotRegistered)
{
    Particles particles = MakeParticles(2);
    // The returned handle tells which type the library really gave the attribute; the guard below
    // relies on it.
    Partio::ParticleAttribute none = particles->addAttribute("position", Partio::NONE, 3);
    particles->addAttribute("id", Partio::INT, 1);
    Partio::ParticleAttribute probe;
    // The test means something only if the library kept the attribute and left it untyped.
    // Otherwise it is skipped instead of failing.
    if (none.type != Partio::NONE || !particles->attributeInfo("position", probe))
        GTEST_SKIP() << "the particle library does not hold untyped attributes";
    mtf_attrMap map;
    map.AddPartioAttrs(particles.get());
    EXPECT_EQ(map.NumAttributes(), 1);
    EXPECT_EQ(map._RI_Names, (std::vector<std::string>{"vertex float id"}));
    // The name "position" alone is not enough to claim the role, and the id that follows moves up
    // to index 0.
    EXPECT_EQ(map._PositionIndex, -1);
    EXPECT_EQ(map._IdIndex, 0);
}

}  // namespace
