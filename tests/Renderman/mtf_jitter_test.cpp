// Jitter: offsets checked bit for bit against a reference built from the raw
// table, the fixed and adaptive radii, seed offsets, and the cases without
// positions or ids.
#include "mtf_attrMap.h"
#include "mtf_jitter.h"
#include "mtf_sincos.h"
#include "mtf_test_particles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

using namespace mtf_test;

namespace {

// Displacement along x, y and z that a test adds to a particle's old position to get the expected
// new one.
struct Offset
{
    float x, y, z;
};

// The expected offset of a particle, read straight from the raw table: the
// position (id * 123 + seed) taken modulo 2^32 in 64-bit arithmetic, then
// three consecutive entries.
Offset ReferenceOffset(const mtf_rand& rand, int64_t id, int seed, float R)
{
    // The sum is formed in signed 64 bits and then masked, so a negative id wraps as 32-bit
    // arithmetic would: id -1 with seed 1 gives -122, which becomes 4294967174.
    const uint64_t cell = static_cast<uint64_t>(id * 123 + seed) & 0xFFFFFFFFull;
    // The mask has to come before this reduction because 2^32 is not a multiple of the table size.
    // With 10000 entries, 4294967174 lands on 7174; reducing the unmasked 64-bit value would land
    // elsewhere.
    const uint64_t k = cell % rand._Size;
    float u[3];
    // Each of the three reads wraps on its own, so a start at the last entry, 9999, continues with
    // entries 0 and 1.
    for (int j = 0; j < 3; ++j)
        u[j] = static_cast<float>(rand._Values[(k + j) % rand._Size]) / 4294967296.0f;
    // The square root is taken before R is applied, so R keeps its sign and a negative amount
    // gives a negative radius.
    const float radius = std::sqrt(u[0]) * R;
    // The subtraction is in single precision, the product with pi in double, and the result is
    // rounded once to float. Another order could change the last bit, which the exact comparisons
    // would report. Theta spans -pi/2 to pi/2, and phi below spans -pi to pi.
    const float theta = static_cast<float>(3.141592653589793 * static_cast<double>(u[1] - 0.5f));
    const float phi = static_cast<float>(6.283185307179586 * static_cast<double>(u[2] - 0.5f));
    // The parentheses matter: float multiplication is not associative, so radius times the theta
    // factor must be formed before the phi factor is applied.
    return {JitterSin(phi) * (radius * JitterCos(theta)), JitterSin(phi) * (radius * JitterSin(theta)),
            JitterCos(phi) * radius};
}

// Input for one particle set: three position floats per particle and one id each. LoadMap takes
// the particle count from ids, so ids must be filled even when they are not to be loaded.
struct Cloud
{
    std::vector<float> positions;
    std::vector<float> ids;
};

// The fixed seed makes a run repeatable, but the standard distributions may differ between
// libraries, so tests compare against the returned cloud and never against literal coordinates.
Cloud RandomCloud(int n, unsigned seed)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> coord(-10.0f, 10.0f);
    // Negative ids exercise the modulo 2^32 wrap, and every id in this range is exactly
    // representable as a float.
    std::uniform_int_distribution<int> id(-50000, 50000);
    Cloud cloud;
    for (int i = 0; i < 3 * n; ++i)
        cloud.positions.push_back(coord(engine));
    for (int i = 0; i < n; ++i)
        cloud.ids.push_back(static_cast<float>(id(engine)));
    return cloud;
}

// A map of `sizes` partitions, each loaded from the same cloud.
void LoadMap(mtf_attrMap& map, const Cloud& cloud, const std::vector<int>& sizes, bool withIds = true,
             bool withPositions = true)
{
    const int n = static_cast<int>(cloud.ids.size());
    Particles particles = MakeParticles(n);
    if (withPositions)
        AddVectors(particles, "position", cloud.positions);
    if (withIds)
        AddFloats(particles, "id", 1, cloud.ids);
    AddFloats(particles, "radiusPP", 1, {});
    // Attributes are registered first, then the partition sizes are reserved, then each partition
    // is filled. Every partition reads the same set from its first particle, so sizes {300, 120}
    // put particles 0 to 119 of the cloud into partition 1.
    map.AddPartioAttrs(particles.get());
    map.Reserve(sizes);
    for (size_t p = 0; p < sizes.size(); ++p)
        map.Load(particles.get(), static_cast<int>(p));
}

// Exact equality holds only if the moved position comes from one single-precision addition of the
// same offset. The comparison treats 0 and -0 as equal and fails on NaN.
void ExpectMovedBy(const float* before, const float* after, const Offset& offset, const std::string& where)
{
    EXPECT_EQ(after[0], before[0] + offset.x) << where;
    EXPECT_EQ(after[1], before[1] + offset.y) << where;
    EXPECT_EQ(after[2], before[2] + offset.z) << where;
}

TEST(Jitter, FixedOffsetsMatchTheReferenceBitForBit)
{
    const Cloud cloud = RandomCloud(300, 7);
    const struct {
        std::vector<int> sizes;
        int partitionArgument;
        float amount;
    } cases[] = {
        {{300}, 0, 0.25f},
        {{300}, 1, 0.25f},
        {{300}, 3, -1.5f},
        {{300, 300, 300}, 1, 0.75f},
        {{300, 120}, 9, 2.0f},
    };
    for (const auto& c : cases) {
        mtf_attrMap map;
        LoadMap(map, cloud, c.sizes);
        // Jitter moves the positions in place, so the starting values are copied out before the
        // call.
        const std::vector<float> before(map._ParticleData.at("P").get(),
                                        map._ParticleData.at("P").get() + 3 * map.NumParticles());
        map.Jitter(c.amount, false, -1.0f, c.partitionArgument);
        const float* after = map._ParticleData.at("P").get();
        for (int p = 0; p < map.NumPartitions(); ++p) {
            // With several partitions the seed is the partition's own index and the argument has
            // no influence: sizes {300, 120} with argument 9 use seeds 0 and 1. With a single
            // partition the argument is the seed, so {300} with argument 3 uses 3.
            const int seed = c.sizes.size() > 1 ? p : c.partitionArgument;
            for (int i = 0; i < c.sizes[p]; ++i) {
                // Index in the whole table, where partitions lie one after another: particle 5 of
                // partition 1 in {300, 120} is 305, and its x is at float 915. The id is still
                // looked up by i, since each partition was loaded from the start of the cloud.
                const size_t k = size_t(map._PartitionOffsets[p]) + i;
                const Offset offset = ReferenceOffset(map._Rand, static_cast<int64_t>(cloud.ids[i]), seed, c.amount);
                ExpectMovedBy(&before[3 * k], &after[3 * k], offset,
                              "partition " + std::to_string(p) + " particle " + std::to_string(i));
                const float length = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
                // The first draw is at most 1, so the offset cannot be longer than the absolute
                // amount. The small factor allows for rounding in the sines, cosines and squares.
                EXPECT_LE(length, std::fabs(c.amount) * 1.0001f);
            }
        }
    }
}

TEST(Jitter, TablePositionFollowsIdAndSeedOffset)
{
    // Raw entries set so that the draws reveal which entries were read.
    mtf_attrMap map;
    Cloud cloud{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {5, 10005, -1, 5}};
    LoadMap(map, cloud, {4});
    // The largest product, 9999 * 400000 = 3999600000, still fits in 32 bits, so the entries rise
    // without wrapping and no two are equal. They must be written before Jitter draws from the
    // table.
    for (uint32_t i = 0; i < map._Rand._Size; ++i)
        map._Rand._Values[i] = i * 400000u;
    map.Jitter(1.0f, false, -1.0f, 1);
    const float* P = map._ParticleData.at("P").get();
    const float zeros[3] = {0, 0, 0};
    // id 5 with seed offset 1 reads entries 616, 617 and 618.
    const Offset id5 = ReferenceOffset(map._Rand, 5, 1, 1.0f);
    // This tests the reference itself, without Jitter: 246400000 / 2^32 is about 0.0574, so with
    // amount 1 the offset should be about 0.2395 long.
    const float u1 = static_cast<float>(616u * 400000u) / 4294967296.0f;
    EXPECT_NEAR(std::sqrt(id5.x * id5.x + id5.y * id5.y + id5.z * id5.z), std::sqrt(u1), 1e-6)
        << "the radius is the square root of the first draw";
    ExpectMovedBy(zeros, P, id5, "id 5");
    // 10005 * 123 + 1 = 1230616, which is 616 modulo 10000. Ids that differ by the table size
    // therefore move alike.
    ExpectMovedBy(zeros, P + 3, id5, "id 10005 shares the entries of id 5");
    ExpectMovedBy(zeros, P + 6, ReferenceOffset(map._Rand, -1, 1, 1.0f), "id -1");
    ExpectMovedBy(zeros, P + 9, id5, "id 5 again");
}

TEST(Jitter, NegativeAmountNegatesTheOffset)
{
    // At the origin the moved position is the offset itself.
    Cloud cloud = RandomCloud(50, 3);
    // Adding an offset to a non-zero coordinate rounds, and the rounding need not mirror for the
    // opposite sign. Starting from zero makes exact negation a valid expectation.
    std::fill(cloud.positions.begin(), cloud.positions.end(), 0.0f);
    mtf_attrMap plus, minus;
    LoadMap(plus, cloud, {50});
    LoadMap(minus, cloud, {50});
    plus.Jitter(0.5f, false, -1.0f, 0);
    minus.Jitter(-0.5f, false, -1.0f, 0);
    const float* a = plus._ParticleData.at("P").get();
    const float* b = minus._ParticleData.at("P").get();
    // Only the radius depends on the amount; both maps draw the same angles, so all 150 components
    // flip sign together.
    for (int k = 0; k < 150; ++k)
        EXPECT_EQ(a[k], -b[k]) << k;
}

TEST(Jitter, ZeroAmountMovesNothingAndSearchesNothing)
{
    const Cloud cloud = RandomCloud(20, 5);
    mtf_attrMap map;
    LoadMap(map, cloud, {20});
    // Adaptive mode is on and a bound is given, so only the zero amount can be what prevents the
    // neighbour search.
    map.Jitter(0.0f, true, 1.0f, 0);
    EXPECT_EQ(Slice(map._ParticleData.at("P").get(), 0, 60), cloud.positions);
    // The flag must stay set, so that a later adaptive call with a non-zero amount still computes
    // the distances.
    EXPECT_TRUE(map._NeighbourDistancesPending);
    EXPECT_TRUE(map._NeighbourDistances.empty());
}

TEST(Jitter, AdaptiveRadiusFollowsTheNeighbourDistance)
{
    // Along x: particles 0 and 1 coincide, 2 is 1 away from 3, 4 is 4 away.
    Cloud cloud{{0, 0, 0, 0, 0, 0, 10, 0, 0, 11, 0, 0, 15, 0, 0}, {1, 2, 3, 4, 5}};
    // A bound of zero or less makes R the amount times the distance: 0.5 * 4 = 2. A positive bound
    // makes it amount * bound * smootherstep(0, bound, distance): with bound 2, distance 4
    // saturates and gives 0.5 * 2 * 1 = 1, while bound 8 gives the factor 4 in the last row.
    const struct {
        float amount, bound;
        std::vector<float> radius;  // expected R per particle
    } cases[] = {
        {0.5f, -1.0f, {0.0f, 0.0f, 0.5f, 0.5f, 2.0f}},
        {0.5f, 0.0f, {0.0f, 0.0f, 0.5f, 0.5f, 2.0f}},
        {0.5f, 2.0f, {0.0f, 0.0f, 0.5f, 0.5f, 1.0f}},  // 1 is half of the bound: smootherstep gives 0.5
        {0.5f, 8.0f, {0.0f, 0.0f, 4.0f * smootherstep(0.0f, 8.0f, 1.0f), 4.0f * smootherstep(0.0f, 8.0f, 1.0f),
                      4.0f * smootherstep(0.0f, 8.0f, 4.0f)}},
    };
    for (const auto& c : cases) {
        mtf_attrMap map;
        LoadMap(map, cloud, {5});
        map.Jitter(c.amount, true, c.bound, 2);
        // Particles 0 and 1 get distance 0 and hence radius 0, so coincident particles stay
        // together instead of being pushed apart.
        ASSERT_EQ(map._NeighbourDistances, (std::vector<float>{0, 0, 1, 1, 4}));
        const float* P = map._ParticleData.at("P").get();
        for (int i = 0; i < 5; ++i)
            ExpectMovedBy(&cloud.positions[3 * i], P + 3 * i,
                          ReferenceOffset(map._Rand, static_cast<int64_t>(cloud.ids[i]), 2, c.radius[i]),
                          "bound " + std::to_string(c.bound) + " particle " + std::to_string(i));
    }
}

TEST(Jitter, LaterPartitionsReuseTheFirstPartitionsDistances)
{
    Cloud cloud{{0, 0, 0, 2, 0, 0, 7, 0, 0}, {1, 2, 3}};
    mtf_attrMap map;
    LoadMap(map, cloud, {2, 3});
    map.Jitter(1.0f, true, -1.0f, 0);
    // Only the two particles of partition 0 are searched. In partition 1, particle 2 is 5 away
    // from its nearest neighbour, so the radius 2 expected for it below can only come from reused
    // entries.
    ASSERT_EQ(map._NeighbourDistances, (std::vector<float>{2, 2}));
    const float* P = map._ParticleData.at("P").get();
    // Partition 1: particles 0 and 1 use entries 0 and 1; particle 2 lies
    // beyond the table and wraps to entry 0.
    for (int i = 0; i < 3; ++i)
        ExpectMovedBy(&cloud.positions[3 * i], P + 3 * (2 + i),
                      ReferenceOffset(map._Rand, static_cast<int64_t>(cloud.ids[i]), 1, 2.0f),
                      "partition 1 particle " + std::to_string(i));

    // A second call keeps the table, although the positions have moved.
    map._NeighbourDistances[0] = 3.0f;
    map.Jitter(1.0f, true, -1.0f, 0);
    EXPECT_EQ(map._NeighbourDistances, (std::vector<float>{3, 2}));
}

TEST(Jitter, WithoutIdsTheIndexSelectsTheTablePosition)
{
    const Cloud cloud = RandomCloud(10, 11);
    mtf_attrMap map;
    LoadMap(map, cloud, {10, 10}, false);
    ASSERT_EQ(map._IdIndex, -1);
    map.Jitter(0.3f, false, -1.0f, 0);
    const float* P = map._ParticleData.at("P").get();
    // The index restarts in each partition and the seed tells them apart: particle 0 of partition
    // 1 starts at entry 0 * 123 + 1 = 1, not at one derived from its place 10 in the whole table.
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < 10; ++i)
            ExpectMovedBy(&cloud.positions[3 * i], P + 3 * (10 * p + i), ReferenceOffset(map._Rand, i, p, 0.3f),
                          "particle " + std::to_string(i));
}

TEST(Jitter, WithoutPositionsNothingMoves)
{
    const Cloud cloud = RandomCloud(10, 13);
    mtf_attrMap map;
    LoadMap(map, cloud, {10}, true, false);
    ASSERT_EQ(map._PositionIndex, -1);
    const std::vector<float> ids = Slice(map._ParticleData.at("vertex float id").get(), 0, 10);
    // Adaptive mode is requested as well, so the call must cope with absent positions before it
    // can use any distance. The ids are compared to show that no other array is moved in their
    // place.
    map.Jitter(0.3f, true, -1.0f, 0);
    EXPECT_EQ(Slice(map._ParticleData.at("vertex float id").get(), 0, 10), ids);
}

TEST(Jitter, IdsBeyondThe32BitRangeKeepTheirLow32Bits)
{
    // Floats of this size are 1024 apart, so the sum is held exactly and the low bits are not a
    // rounding effect.
    const float big = 8589935616.0f;      // 2^33 + 1024: low 32 bits 1024
    const float huge = 3.0e9f;            // low 32 bits as a signed value: -1294967296
    const float negative = -6442450944.0f;  // -(2^32 + 2^31): low 32 bits 2^31
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Cloud cloud{std::vector<float>(15, 0.0f), {big, huge, negative, inf, nan}};
    mtf_attrMap map;
    LoadMap(map, cloud, {5});
    map.Jitter(1.0f, false, -1.0f, 0);
    const float* P = map._ParticleData.at("P").get();
    const float zeros[3] = {0, 0, 0};
    // The reference is given ids already reduced to 32 bits. Signed or unsigned form makes no
    // difference there, since multiplying by 123 modulo 2^32 gives the same cell.
    ExpectMovedBy(zeros, P, ReferenceOffset(map._Rand, 1024, 0, 1.0f), "2^33 + 1024");
    ExpectMovedBy(zeros, P + 3, ReferenceOffset(map._Rand, -1294967296ll, 0, 1.0f), "3e9");
    ExpectMovedBy(zeros, P + 6, ReferenceOffset(map._Rand, 2147483648ll, 0, 1.0f), "-(2^32 + 2^31)");
    // Infinity and NaN have no integer value and are expected to act as id 0, reading entries 0, 1
    // and 2 with seed 0.
    ExpectMovedBy(zeros, P + 9, ReferenceOffset(map._Rand, 0, 0, 1.0f), "infinity");
    ExpectMovedBy(zeros, P + 12, ReferenceOffset(map._Rand, 0, 0, 1.0f), "NaN");
}

TEST(Jitter, SameSeedReplaysTheSameOffsets)
{
    const Cloud cloud = RandomCloud(100, 17);
    mtf_attrMap first, second;
    LoadMap(first, cloud, {100});
    LoadMap(second, cloud, {100});
    // The two maps share no state, so equal results mean that the table and the distances depend
    // on nothing but the inputs.
    first.Jitter(0.4f, true, 1.0f, 0);
    second.Jitter(0.4f, true, 1.0f, 0);
    EXPECT_EQ(Slice(first._ParticleData.at("P").get(), 0, 300), Slice(second._ParticleData.at("P").get(), 0, 300));
}

TEST(Jitter, Helpers)
{
    EXPECT_EQ(smootherstep(0.0f, 2.0f, 0.0f), 0.0f);
    EXPECT_EQ(smootherstep(0.0f, 2.0f, 1.0f), 0.5f);
    EXPECT_EQ(smootherstep(0.0f, 2.0f, 2.0f), 1.0f);
    EXPECT_EQ(smootherstep(0.0f, 2.0f, -3.0f), 0.0f);
    EXPECT_EQ(smootherstep(0.0f, 2.0f, 9.0f), 1.0f);
    // At 0.25 the polynomial is 0.005859 - 0.058594 + 0.15625, about 0.103516.
    EXPECT_NEAR(smootherstep(0.0f, 1.0f, 0.25f), 6 * std::pow(0.25, 5) - 15 * std::pow(0.25, 4) + 10 * std::pow(0.25, 3),
                1e-7);
    EXPECT_EQ(clamp(5.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(clamp(-5.0f, 0.0f, 1.0f), 0.0f);
    // NaN must come out as NaN, so a clamp written with comparisons that send it to a bound would
    // fail here.
    EXPECT_TRUE(std::isnan(clamp(std::nanf(""), 0.0f, 1.0f)));

    // Azimuth in the x-y plane from x toward y, polar angle from z.
    const struct { float in[3]; float out[3]; } cases[] = {
        {{2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}},
        {{2.0f, 0.0f, 1.5707964f}, {2.0f, 0.0f, 0.0f}},
        {{2.0f, 1.5707964f, 1.5707964f}, {0.0f, 2.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        float in[3] = {c.in[0], c.in[1], c.in[2]};
        float out[3];
        // The input is radius, azimuth, polar angle. The float 1.5707964 is not exactly pi/2, so
        // components that should be zero come out near 1e-7 and need the tolerance.
        SphericalCoordToCartesianCoord(in, out);
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(out[j], c.out[j], 1e-6f) << j;
    }
}

}  // namespace
