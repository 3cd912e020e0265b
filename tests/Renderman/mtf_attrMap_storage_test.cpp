// Attribute map storage: partition layout, reuse and reallocation of the
// arrays, and the copy of each attribute into its partition's slice.
#include "mtf_attrMap.h"
#include "mtf_test_particles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace mtf_test;

namespace {

// Marks array elements that no load has touched. It must differ from the values the tests load, or
// a stray write could go unnoticed.
const float kUnwritten = -12345.0f;

// Fills the whole array of each attribute, over all partitions. Reserve must have run first,
// because at() throws for an array that does not exist. The length uses the stored count, so a
// scalar opacity fills three floats per particle.
void FillArrays(mtf_attrMap& map, float value)
{
    for (size_t i = 0; i < map._Attributes.size(); ++i)
        std::fill_n(map._ParticleData.at(map._RI_Names[i]).get(),
                    size_t(map._Attributes[i].count) * map.NumParticles(), value);
}

TEST(AttrMap, ReserveLaysOutRunningOffsets)
{
    // An offset is the sum of the sizes before it: {3, 0, 4} gives {0, 3, 3} and a total of 7. An
    // empty partition therefore shares its offset with the next one.
    const struct {
        std::vector<int> sizes;
        std::vector<int> offsets;
        int total;
    } cases[] = {
        {{5}, {0}, 5},
        {{3, 0, 4}, {0, 3, 3}, 7},
        {{0}, {0}, 0},
        {{2, 2, 2, 2}, {0, 2, 4, 6}, 8},
    };
    for (const auto& c : cases) {
        // A single particle is enough, because the layout follows the sizes passed to Reserve and
        // not the set that was registered.
        Particles particles = MakeParticles(1);
        particles->addAttribute("position", Partio::VECTOR, 3);
        particles->addAttribute("opacityPP", Partio::FLOAT, 1);
        particles->addAttribute("label", Partio::INDEXEDSTR, 1);
        mtf_attrMap map;
        map.AddPartioAttrs(particles.get());
        map.Reserve(c.sizes);
        EXPECT_EQ(map._PartitionSizes, c.sizes);
        EXPECT_EQ(map._PartitionOffsets, c.offsets);
        EXPECT_EQ(map.NumParticles(), c.total);
        EXPECT_EQ(map.NumPartitions(), int(c.sizes.size()));
        // Position and opacity get one array each; the string attribute is not registered and gets
        // none.
        EXPECT_EQ(map._ParticleData.size(), 2u);
    }
}

TEST(AttrMap, ReserveKeepsArraysWhileTheTotalStays)
{
    Particles particles = MakeParticles(7);
    AddVectors(particles, "position", {});
    mtf_attrMap map;
    map.AddPartioAttrs(particles.get());
    map.Reserve({4, 3});
    FillArrays(map, 2.0f);
    const float* before = map._ParticleData.at("P").get();

    // The total is 7 again, so the same array with its contents stays and only the boundary
    // between the partitions moves, from particle 4 to particle 2.
    map.Reserve({2, 5});
    EXPECT_EQ(map._ParticleData.at("P").get(), before);
    EXPECT_EQ(map._PartitionOffsets, (std::vector<int>{0, 2}));
    EXPECT_EQ(Slice(before, 0, 21), std::vector<float>(21, 2.0f));

    // A different total replaces the arrays: the old one is released, the
    // new one is sized for the new total.
    boost::shared_array<float> keep = map._ParticleData.at("P");
    // Holding the old array in `keep` stops its memory from being reused, so the different address
    // below proves a new allocation.
    map.Reserve({6});
    EXPECT_NE(map._ParticleData.at("P").get(), keep.get());
    // A count of 1 means `keep` is the last owner and the map has let go of the old array.
    EXPECT_EQ(keep.use_count(), 1);
    EXPECT_EQ(map.NumParticles(), 6);
}

TEST(AttrMap, LoadWritesOnlyThePartitionSlice)
{
    Particles particles = MakeParticles(3);
    AddVectors(particles, "position", {1, 2, 3, 4, 5, 6, 7, 8, 9});
    AddFloats(particles, "radiusPP", 1, {0.1f, 0.2f, 0.3f});
    AddInts(particles, "id", 1, {7, -2, 2147483647});
    mtf_attrMap map;
    map.AddPartioAttrs(particles.get());
    // Partition 1 begins after two particles: at float 6 in P, and at float 2 in the
    // single-component arrays.
    map.Reserve({2, 3});
    FillArrays(map, kUnwritten);
    map.Load(particles.get(), 1);

    const float* P = map._ParticleData.at("P").get();
    // Slice takes a half-open range, so 0 to 6 covers the two particles of partition 0, which must
    // still hold the marker.
    EXPECT_EQ(Slice(P, 0, 6), std::vector<float>(6, kUnwritten));
    EXPECT_EQ(Slice(P, 6, 15), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    const float* width = map._ParticleData.at("varying float width").get();
    EXPECT_EQ(Slice(width, 0, 5), (std::vector<float>{kUnwritten, kUnwritten, 0.1f, 0.2f, 0.3f}));
    const float* id = map._ParticleData.at("vertex float id").get();
    // Integers are stored as floats. 2147483647 has no exact float and rounds up to 2147483648.
    EXPECT_EQ(Slice(id, 0, 5), (std::vector<float>{kUnwritten, kUnwritten, 7.0f, -2.0f, 2147483648.0f}));

    // Partition 0 takes the first two particles of the set.
    map.Load(particles.get(), 0);
    // The set holds three particles but the partition only two, so the third is left out and does
    // not spill into partition 1.
    EXPECT_EQ(Slice(P, 0, 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Slice(id, 0, 2), (std::vector<float>{7.0f, -2.0f}));
}

TEST(AttrMap, EmptyPartitionLoadsNothing)
{
    Particles particles = MakeParticles(4);
    AddVectors(particles, "position", {});
    mtf_attrMap map;
    map.AddPartioAttrs(particles.get());
    // The empty partition 1 has offset 3, the same as partition 2. Copying even one of the set's
    // four particles would overwrite the start of partition 2.
    map.Reserve({3, 0, 4});
    FillArrays(map, kUnwritten);
    map.Load(particles.get(), 1);
    EXPECT_EQ(Slice(map._ParticleData.at("P").get(), 0, 21), std::vector<float>(21, kUnwritten));
}

TEST(AttrMap, OpacityBecomesThreeComponents)
{
    // One component is repeated three times. With two, the last is repeated: {0.1, 0.2} becomes
    // {0.1, 0.2, 0.2}. Three pass through unchanged, and of four the last is dropped. Integers
    // follow the same rule after conversion to float, with no clamping: -1, 2 and 3 stay as they
    // are.
    const struct {
        const char* name;
        Partio::ParticleAttributeType type;
        int count;
        std::vector<float> floats;
        std::vector<int> ints;
        std::vector<float> expected;  // the two particles' Os
    } cases[] = {
        {"opacityPP", Partio::FLOAT, 1, {0.5f, 1.0f}, {}, {0.5f, 0.5f, 0.5f, 1, 1, 1}},
        {"Opacity", Partio::VECTOR, 3, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, {}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}},
        {"density", Partio::FLOAT, 3, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, {}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}},
        {"density", Partio::FLOAT, 2, {0.1f, 0.2f, 0.3f, 0.4f}, {}, {0.1f, 0.2f, 0.2f, 0.3f, 0.4f, 0.4f}},
        {"density", Partio::FLOAT, 4, {1, 2, 3, 4, 5, 6, 7, 8}, {}, {1, 2, 3, 5, 6, 7}},
        {"opacity", Partio::INT, 1, {}, {1, 0}, {1, 1, 1, 0, 0, 0}},
        {"opacity", Partio::INT, 3, {}, {1, 0, 1, -1, 2, 3}, {1, 0, 1, -1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + Partio::TypeName(c.type) + " " + std::to_string(c.count));
        Particles particles = MakeParticles(2);
        if (c.type == Partio::INT)
            AddInts(particles, c.name, c.count, c.ints);
        else
            AddFloats(particles, c.name, c.count, c.floats, c.type);
        mtf_attrMap map;
        map.AddPartioAttrs(particles.get());
        // The loaded partition lies between two others, so a write past either end of its floats 6
        // to 11 shows up in a neighbor's markers.
        map.Reserve({2, 2, 1});
        FillArrays(map, kUnwritten);
        map.Load(particles.get(), 1);
        const float* Os = map._ParticleData.at("Os").get();
        EXPECT_EQ(Slice(Os, 0, 6), std::vector<float>(6, kUnwritten));
        EXPECT_EQ(Slice(Os, 6, 12), c.expected);
        EXPECT_EQ(Slice(Os, 12, 15), std::vector<float>(3, kUnwritten));
    }
}

// Both cache names are declared as "P" and arrays are keyed by declaration, so they share one
// array. Load copies in registration order, which leaves the values of the attribute registered
// last.
TEST(AttrMap, SharedDeclarationKeepsTheLaterAttribute)
{
    Particles particles = MakeParticles(2);
    AddVectors(particles, "position", {1, 1, 1, 1, 1, 1});
    AddVectors(particles, "P", {2, 2, 2, 2, 2, 2});
    mtf_attrMap map;
    map.AddPartioAttrs(particles.get());
    map.Reserve({2});
    map.Load(particles.get(), 0);
    EXPECT_EQ(map._ParticleData.size(), 1u);
    EXPECT_EQ(Slice(map._ParticleData.at("P").get(), 0, 6), std::vector<float>(6, 2.0f));
}

TEST(AttrMap, LoadFaultsAreReportedAndLoadNothing)
{
    Particles first = MakeParticles(3);
    AddVectors(first, "position", {1, 2, 3, 4, 5, 6, 7, 8, 9});
    Particles small = MakeParticles(2);
    AddVectors(small, "position", {});
    mtf_attrMap map;
    map.AddPartioAttrs(first.get());
    // Two partitions of three particles: valid indices are 0 and 1, and a set needs at least three
    // particles.
    map.Reserve({3, 3});
    FillArrays(map, kUnwritten);
    const float* P = map._ParticleData.at("P").get();

    // Each row breaks one precondition of Load: a data set, enough particles for the partition,
    // and a partition index within the reserved range on both sides.
    const struct {
        Partio::ParticlesData* data;
        int partition;
        const char* message;
    } cases[] = {
        {nullptr, 0, "mtf_attrMap::Load error. No Particles Data\n"},
        {small.get(), 1, "mtf_attrMap::Load error. Particles Data holds 2 particles, partition 1 needs 3\n"},
        {first.get(), 2, "mtf_attrMap::Load error. No storage reserved for partition 2\n"},
        {first.get(), -1, "mtf_attrMap::Load error. No storage reserved for partition -1\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(map.Load(c.data, c.partition));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        // Checks both partitions in full, 6 particles * 3 floats, so a write to the wrong
        // partition would be caught as well.
        EXPECT_EQ(Slice(P, 0, 18), std::vector<float>(18, kUnwritten)) << c.message;
    }
}

TEST(AttrMap, LaterDataSetIsReadByAttributeName)
{
    Particles first = MakeParticles(2);
    AddVectors(first, "position", {});
    AddFloats(first, "radiusPP", 1, {});
    // Holds the registered attributes in another order, plus an unregistered "mass". Copying by
    // index instead of by name would put the wrong values in the arrays.
    Particles reordered = MakeParticles(2);
    AddFloats(reordered, "mass", 1, {9, 9});
    AddFloats(reordered, "radiusPP", 1, {0.25f, 0.5f});
    AddVectors(reordered, "position", {1, 2, 3, 4, 5, 6});
    // Has a "position", but with one component instead of three, which counts as a mismatch just
    // as a missing attribute does.
    Particles lacking = MakeParticles(2);
    AddFloats(lacking, "position", 1, {7, 8});

    mtf_attrMap map;
    map.AddPartioAttrs(first.get());
    map.Reserve({2, 2});
    FillArrays(map, kUnwritten);
    map.Load(reordered.get(), 0);
    EXPECT_EQ(Slice(map._ParticleData.at("P").get(), 0, 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Slice(map._ParticleData.at("varying float width").get(), 0, 2), (std::vector<float>{0.25f, 0.5f}));

    // A set that lacks one attribute loads none: no slice is left half
    // written. Position is the first registered attribute it lacks.
    EXPECT_EQ(map.MismatchedAttribute(lacking.get()), "position");
    EXPECT_EQ(map.MismatchedAttribute(reordered.get()), "");
    // Its position matches and only the radius is missing. If Load copied before checking all
    // attributes, the 7s and 8s would already be in P when the fault was found.
    Particles noWidth = MakeParticles(2);
    AddVectors(noWidth, "position", {7, 7, 7, 8, 8, 8});
    for (Partio::ParticlesData* later : std::vector<Partio::ParticlesData*>{lacking.get(), noWidth.get()}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(map.Load(later, 1));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "mtf_attrMap::Load error. Attribute " + map.MismatchedAttribute(later) +
                      " missing, or of another type or count\n");
        // Partition 1 begins at particle 2: floats 6 to 11 of P and 2 to 3 of the widths must
        // still hold the marker.
        EXPECT_EQ(Slice(map._ParticleData.at("P").get(), 6, 12), std::vector<float>(6, kUnwritten));
        EXPECT_EQ(Slice(map._ParticleData.at("varying float width").get(), 2, 4),
                  std::vector<float>(2, kUnwritten));
    }
    EXPECT_EQ(map.MismatchedAttribute(noWidth.get()), "radiusPP");
}

TEST(AttrMap, ConversionHelpers)
{
    // 16777217 is 2^24 + 1, the first positive integer a float cannot hold, and it rounds to
    // 16777216. The minimum int is a power of two and converts exactly.
    int ints[4] = {0, -7, 16777217, std::numeric_limits<int>::min()};
    int_to_float_inplace(ints, 4);
    float floats[4];
    // The call leaves float bits in the int array. Copying the bytes reads them back without
    // accessing an int object through a float pointer, which the language does not allow.
    std::memcpy(floats, ints, sizeof floats);
    EXPECT_EQ(floats[0], 0.0f);
    EXPECT_EQ(floats[1], -7.0f);
    EXPECT_EQ(floats[2], 16777216.0f);
    EXPECT_EQ(floats[3], -2147483648.0f);

    const float source[2] = {0.25f, -1.0f};
    // Two scalars fill six floats; the seventh is a guard that must keep its marker.
    float target[7];
    std::fill_n(target, 7, kUnwritten);
    scalar_to_color(source, target, 2);
    EXPECT_EQ(std::vector<float>(target, target + 7),
              (std::vector<float>{0.25f, 0.25f, 0.25f, -1, -1, -1, kUnwritten}));
}

}  // namespace
