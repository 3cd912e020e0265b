// Replication: every partition becomes a copy of the first, for every
// attribute and component.
#include "mtf_attrMap.h"
#include "mtf_test_particles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace mtf_test;

namespace {

// Sets whose every value differs, so a copy from the wrong place shows.
Particles MakeSet(int n, float base)
{
    // Bases are 1000 apart in the tests and the values of a set stay within 100 of its base, so a
    // value shows which set it came from.
    Particles particles = MakeParticles(n);
    std::vector<float> P, v, width;
    std::vector<int> id;
    for (int i = 0; i < n; ++i) {
        for (int d = 0; d < 3; ++d) {
            P.push_back(base + 10 * i + d);
            // Velocity is the negated position, so mixing up the two vector attributes would show.
            v.push_back(-(base + 10 * i + d));
        }
        width.push_back(base + 0.5f * i);
        id.push_back(static_cast<int>(base) + i);
    }
    AddVectors(particles, "position", P);
    AddVectors(particles, "velocity", v);
    AddFloats(particles, "radiusPP", 1, width);
    AddInts(particles, "id", 1, id);
    particles->addAttribute("label", Partio::INDEXEDSTR, 1);
    return particles;
}

TEST(Replicate, EveryPartitionEqualsTheFirst)
{
    // The cases cover equal sizes, later partitions smaller than the first, one larger than the
    // first, and an empty one in the middle.
    const struct { std::vector<int> sizes; } cases[] = {{{4, 4, 4}}, {{4, 2, 3}}, {{3, 7}}, {{2, 0, 5}}};
    for (const auto& c : cases) {
        mtf_attrMap map;
        std::vector<Particles> sets;
        // A partition of size 0 still gets a set with one particle, from which nothing is loaded.
        // The vector keeps every set alive until loading is finished.
        for (size_t p = 0; p < c.sizes.size(); ++p)
            sets.push_back(MakeSet(std::max(1, c.sizes[p]), 1000.0f * (p + 1)));
        map.AddPartioAttrs(sets[0].get());
        map.Reserve(c.sizes);
        for (size_t p = 0; p < c.sizes.size(); ++p)
            map.Load(sets[p].get(), static_cast<int>(p));
        // The first partition is copied before Replicate runs, so it can serve both as the
        // expected source and as proof that the call leaves it intact.
        std::map<std::string, std::vector<float>> first;
        for (size_t a = 0; a < map._Attributes.size(); ++a)
            first[map._RI_Names[a]] = Slice(map._ParticleData.at(map._RI_Names[a]).get(), 0,
                                            size_t(map._Attributes[a].count) * c.sizes[0]);

        map.Replicate();

        EXPECT_EQ(map._PartitionSizes, c.sizes);
        for (size_t a = 0; a < map._Attributes.size(); ++a) {
            const size_t count = map._Attributes[a].count;
            const float* array = map._ParticleData.at(map._RI_Names[a]).get();
            const std::vector<float>& source = first[map._RI_Names[a]];
            EXPECT_EQ(Slice(array, 0, source.size()), source) << "the first partition is not altered";
            // In {3, 7}, particle 5 of partition 1 must equal particle 5 % 3 = 2 of the first
            // partition, and it sits at table index 3 + 5 = 8.
            for (size_t p = 1; p < c.sizes.size(); ++p)
                for (int k = 0; k < c.sizes[p]; ++k) {
                    // A partition larger than the first repeats it.
                    const size_t from = count * (k % c.sizes[0]);
                    const size_t to = count * (map._PartitionOffsets[p] + k);
                    EXPECT_EQ(Slice(array, to, to + count), Slice(source.data(), from, from + count))
                        << map._RI_Names[a] << " partition " << p << " particle " << k;
                }
        }
    }
}

TEST(Replicate, LaterPartitionCopiesTheLeadingParticlesOfTheTable)
{
    // Partition 3 (offset 4, size 4) takes particles 0 to 3 of the table as
    // they stand after partitions 1 and 2 were copied: the first partition's
    // two, then partition 1 and 2 (each the first particle).
    const std::vector<int> sizes = {2, 1, 1, 4};
    mtf_attrMap map;
    std::vector<Particles> sets;
    for (size_t p = 0; p < sizes.size(); ++p)
        sets.push_back(MakeSet(sizes[p], 1000.0f * (p + 1)));
    map.AddPartioAttrs(sets[0].get());
    map.Reserve(sizes);
    for (size_t p = 0; p < sizes.size(); ++p)
        map.Load(sets[p].get(), static_cast<int>(p));
    // Partitions are filled in order, so the source of the last one depends on the copies made
    // before it. The table then starts 1000, 1001, 1000, 1000 in the id column.
    map.Replicate();
    // The last value tells the rule apart from repeating the first partition: particle 3 of
    // partition 3 copies table entry 3, which is 1000, whereas 3 % 2 = 1 would give 1001.
    EXPECT_EQ(Slice(map._ParticleData.at("vertex float id").get(), 0, 8),
              (std::vector<float>{1000, 1001, 1000, 1000, 1000, 1001, 1000, 1000}));
    // Floats 12 to 23 are the positions of particles 4 to 7. Only particle 5 has the 1010 triple,
    // which agrees with the ids above.
    EXPECT_EQ(Slice(map._ParticleData.at("P").get(), 12, 24),
              (std::vector<float>{1000, 1001, 1002, 1010, 1011, 1012, 1000, 1001, 1002, 1000, 1001,
                                  1002}));
}

TEST(Replicate, SinglePartitionIsLeftAlone)
{
    Particles set = MakeSet(3, 5.0f);
    mtf_attrMap map;
    map.AddPartioAttrs(set.get());
    map.Reserve({3});
    map.Load(set.get(), 0);
    const std::vector<float> before = Slice(map._ParticleData.at("P").get(), 0, 9);
    // With one partition there is nothing to copy to, and the source must come through unchanged.
    map.Replicate();
    EXPECT_EQ(Slice(map._ParticleData.at("P").get(), 0, 9), before);
}

}  // namespace
