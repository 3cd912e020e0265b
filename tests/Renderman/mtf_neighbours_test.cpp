// Neighbour distances: the search against brute force, coincident points, a
// regular grid, once per map, and the first partition only.
#include "mtf_attrMap.h"
#include "mtf_neighbours.h"
#include "mtf_test_particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

using namespace mtf_test;

namespace {

// Brute-force distance from particle i to its nearest other particle:
// squared distances summed in double, then the single-precision root.
float BruteForceDistance(const std::vector<float>& P, int n, int i)
{
    // Infinity remains the answer when no other particle gives a usable distance, which is what
    // non-finite points are expected to report.
    double best = std::numeric_limits<double>::infinity();
    for (int j = 0; j < n; ++j) {
        // The particle is skipped by index and not by position, so a coincident neighbour still
        // counts and gives 0.
        if (j == i)
            continue;
        double sum = 0;
        for (int d = 0; d < 3; ++d) {
            // Both coordinates are widened before subtracting, so the difference is not rounded to
            // single precision.
            const double diff = double(P[3 * size_t(i) + d]) - double(P[3 * size_t(j) + d]);
            sum += diff * diff;
        }
        // The argument order matters. std::min returns its first argument when the comparison
        // involves NaN, so a NaN sum leaves best unchanged; swapped, it would replace it.
        best = std::min(best, sum);
    }
    return std::sqrt(static_cast<float>(best));
}

// The cost grows with the square of n, so this is used for sets of up to a few thousand points.
// The larger test calls BruteForceDistance on a sample instead.
std::vector<float> BruteForceDistances(const std::vector<float>& P, int n)
{
    std::vector<float> result(n);
    for (int i = 0; i < n; ++i)
        result[i] = BruteForceDistance(P, n, i);
    return result;
}

// Each partition is filled from the start of P, so a size below the particle count takes the
// leading particles. ComputeNeighbourDistances needs the map reserved and loaded in this order
// beforehand.
void LoadPositions(mtf_attrMap& map, const std::vector<float>& P, const std::vector<int>& sizes)
{
    Particles particles = MakeParticles(static_cast<int>(P.size() / 3));
    AddVectors(particles, "position", P);
    map.AddPartioAttrs(particles.get());
    map.Reserve(sizes);
    for (size_t p = 0; p < sizes.size(); ++p)
        map.Load(particles.get(), static_cast<int>(p));
}

TEST(NeighbourDistances, MatchBruteForceOnRandomPoints)
{
    std::mt19937 engine(42);
    std::uniform_real_distribution<float> coord(-1.0f, 1.0f);
    // Two is the smallest count in which a particle has a neighbour.
    for (int n : {2, 3, 17, 1000}) {
        std::vector<float> P(3 * n);
        for (float& v : P)
            v = coord(engine);
        // The edits below touch particles up to index 9, so they apply only to the sets of 17 and
        // 1000.
        if (n > 10) {
            // Coincident particles and a clustered pair.
            for (int d = 0; d < 3; ++d) {
                P[3 * 5 + d] = P[3 * 2 + d];
                // The pair ends up roughly 1.7e-6 apart, far closer than the other points
                // typically are, which tests small distances without making them zero.
                P[3 * 9 + d] = P[3 * 8 + d] + 1e-6f;
            }
        }
        mtf_attrMap map;
        LoadPositions(map, P, {n});
        map.ComputeNeighbourDistances();
        EXPECT_FALSE(map._NeighbourDistancesPending);
        const std::vector<float> expected = BruteForceDistances(P, n);
        ASSERT_EQ(map._NeighbourDistances.size(), size_t(n));
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(map._NeighbourDistances[i], expected[i]) << "n " << n << " particle " << i;
        if (n > 10) {
            EXPECT_EQ(map._NeighbourDistances[2], 0.0f);
            EXPECT_EQ(map._NeighbourDistances[5], 0.0f);
        }
    }
}

// Layouts that unbalance a search structure: both methods, and the choice
// between them, must still agree with brute force, bit for bit.
TEST(NeighbourDistances, MatchBruteForceOnHostileLayouts)
{
    std::mt19937 engine(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::normal_distribution<float> spread(0.0f, 1.0f);
    const float inf = std::numeric_limits<float>::infinity();
    // Each entry builds its points when called. The generators share one engine by reference, so
    // reordering or adding entries changes the points drawn by those that follow.
    const struct {
        const char* name;
        std::function<std::vector<float>()> make;
    } layouts[] = {
        {"most at one position, a few apart",
         [&] {
             // Particles 0, 300, 600, 900 and 1200 are moved away; the other 1495 share one
             // position and must report 0.
             std::vector<float> P(3 * 1500, 2.5f);
             for (int i = 0; i < 5; ++i)
                 for (int d = 0; d < 3; ++d)
                     P[3 * (300 * i) + d] = 2.5f + unit(engine);
             return P;
         }},
        {"runs of shared positions",
         [&] {
             std::vector<float> P;
             for (int i = 0; i < 400; ++i) {
                 const float x = unit(engine), y = unit(engine), z = unit(engine);
                 // Runs have length 1, 2, 3 and 4 in turn, 1000 points in all. The runs of one
                 // keep non-zero distances among the zeros.
                 for (int k = 0; k < 1 + i % 4; ++k)
                     P.insert(P.end(), {x, y, z});
             }
             return P;
         }},
        {"tight clusters in a wide box",
         [&] {
             std::vector<float> P;
             for (int c = 0; c < 4; ++c) {
                 // The first cluster is thousands of times tighter than the others, so no single
                 // cell size suits all four.
                 const float cx = 1000.0f * unit(engine), scale = c == 0 ? 1e-4f : 0.5f;
                 for (int i = 0; i < 400; ++i)
                     for (int d = 0; d < 3; ++d)
                         P.push_back((d == 0 ? cx : 0.0f) + scale * spread(engine));
             }
             // One far point stretches the bounding box, leaving most of its volume empty.
             P.insert(P.end(), {-5000.0f, 0.0f, 0.0f});
             return P;
         }},
        {"a plane and a line",
         [&] {
             std::vector<float> P;
             for (int i = 0; i < 800; ++i)
                 P.insert(P.end(), {unit(engine), unit(engine), 3.0f});
             for (int i = 0; i < 400; ++i)
                 P.insert(P.end(), {0.0f, 0.0f, 10.0f * unit(engine)});
             return P;
         }},
        {"large coordinates, small spacing",
         [&] {
             std::vector<float> P;
             // Near 1e6 adjacent floats are 0.0625 apart, so this 10 by 10 by 10 lattice puts
             // neighbours one representable step from each other. Any rounding of a coordinate
             // would change the distances.
             for (int i = 0; i < 1000; ++i)
                 P.insert(P.end(), {1e6f + 0.0625f * float(i % 10), -1e6f + 0.0625f * float(i / 10 % 10),
                                    1e6f + 0.0625f * float(i / 100)});
             return P;
         }},
        {"non-finite coordinates",
         [&] {
             std::vector<float> P;
             for (int i = 0; i < 500; ++i)
                 P.insert(P.end(), {unit(engine), unit(engine), unit(engine)});
             // Particle 7 gets a NaN, and 8 and 9 share an infinite y, so the difference between
             // those two is NaN and is ignored. All four altered particles are expected to report
             // infinity, while the finite ones must be unaffected.
             P[3 * 7] = std::nanf("");
             P[3 * 8 + 1] = inf;
             P[3 * 9 + 1] = inf;
             P[3 * 10 + 2] = -inf;
             return P;
         }},
        {"spacing growing along a line, a sparse cloud around it",
         [&] {
             std::vector<float> P;
             float x = 1.0f;
             // After 299 steps x is near 2.2e6, so gaps range from 0.05 to about 1e5, and the line
             // spans the length of the cloud added next.
             for (int i = 0; i < 300; ++i, x *= 1.05f)
                 P.insert(P.end(), {x, 0.0f, 0.0f});
             for (int i = 0; i < 300; ++i)
                 P.insert(P.end(), {2e6f * unit(engine), 1e5f * unit(engine), 1e5f * unit(engine)});
             return P;
         }},
        {"one finite point among non-finite ones",
         [&] { return std::vector<float>{1, 2, 3, inf, 0, 0, std::nanf(""), 0, 0}; }},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const std::vector<float> P = layout.make();
        const int n = static_cast<int>(P.size() / 3);
        const std::vector<float> expected = BruteForceDistances(P, n);
        for (NeighbourSearch method : {NeighbourSearch::Automatic, NeighbourSearch::Grid, NeighbourSearch::Tree}) {
            // A distance is never negative, so an entry the search failed to write remains visible
            // as -1.
            std::vector<float> got(n, -1.0f);
            NearestOtherDistances(P.data(), n, got.data(), method);
            // Comparing bytes is stricter than ==, since it also tells 0 from -0.
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(std::memcmp(&got[i], &expected[i], sizeof(float)), 0)
                    << "method " << int(method) << " particle " << i << ": " << got[i] << " against "
                    << expected[i];
        }
    }
}

// At production density: the grid and the tree agree on every one of 100k
// points, and brute force over all of them agrees on a sample of queries.
TEST(NeighbourDistances, HundredThousandPointsAgreeWithBruteForce)
{
    const int n = 100000;
    std::mt19937 engine(99);
    std::uniform_real_distribution<float> coord(0.0f, 100.0f);
    std::vector<float> P(3 * size_t(n));
    for (float& v : P)
        v = coord(engine);
    std::vector<float> grid(n), tree(n);
    NearestOtherDistances(P.data(), n, grid.data(), NeighbourSearch::Grid);
    NearestOtherDistances(P.data(), n, tree.data(), NeighbourSearch::Tree);
    // Once both methods agree on every point, checking the grid against brute force also vouches
    // for the tree.
    ASSERT_EQ(0, std::memcmp(grid.data(), tree.data(), sizeof(float) * n));
    // Every 97th particle gives 1031 queries, about 1e8 pair distances instead of the 1e10 a full
    // check would take.
    for (int i = 0; i < n; i += 97)
        ASSERT_EQ(grid[i], BruteForceDistance(P, n, i)) << "particle " << i;
}

TEST(NeighbourDistances, RegularGridGivesTheSpacing)
{
    const float s = 0.1f;
    std::vector<float> P;
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 6; ++y)
            for (int z = 0; z < 5; ++z) {
                // Products such as 3 * 0.1f are rounded, so the gaps differ slightly from s and
                // the check below needs a tolerance.
                P.push_back(x * s);
                P.push_back(y * s);
                P.push_back(z * s);
            }
    mtf_attrMap map;
    LoadPositions(map, P, {int(P.size() / 3)});
    map.ComputeNeighbourDistances();
    for (float d : map._NeighbourDistances)
        EXPECT_NEAR(d, s, 1e-6f);
}

TEST(NeighbourDistances, ComputedOnceOverTheFirstPartition)
{
    std::vector<float> P = {0, 0, 0, 3, 0, 0, 0.5f, 0, 0, 9, 9, 9};
    mtf_attrMap map;
    // The first partition holds x = 0 and x = 3, hence distance 3 for both. Particle 2 at x = 0.5
    // is only in the second partition; had it been searched, particle 0 would report 0.5.
    LoadPositions(map, P, {2, 4});
    map.ComputeNeighbourDistances();
    EXPECT_EQ(map._NeighbourDistances, (std::vector<float>{3, 3}));

    // Particle 1 moves to x = 1 and the first partition grows to four, so a second search would
    // return four entries. Getting the old two back shows that the table is kept.
    map._ParticleData.at("P")[3] = 1.0f;
    map.Reserve({4});
    map.ComputeNeighbourDistances();
    EXPECT_EQ(map._NeighbourDistances, (std::vector<float>{3, 3}));
}

TEST(NeighbourDistances, LoneOrAbsentParticlesGetNoDistance)
{
    mtf_attrMap lone;
    LoadPositions(lone, {1, 2, 3, 4, 5, 6}, {1, 1});
    lone.ComputeNeighbourDistances();
    // A particle with no other in its partition gets 0, not the infinity that the brute-force
    // helper would return, and the second partition does not serve as a neighbour.
    EXPECT_EQ(lone._NeighbourDistances, (std::vector<float>{0.0f}));

    mtf_attrMap empty;
    LoadPositions(empty, {1, 2, 3}, {0, 1});
    empty.ComputeNeighbourDistances();
    EXPECT_TRUE(empty._NeighbourDistances.empty());
    // An empty first partition still counts as done: the table stays empty and the flag is
    // cleared.
    EXPECT_FALSE(empty._NeighbourDistancesPending);

    mtf_attrMap noPositions;
    Particles particles = MakeParticles(3);
    AddFloats(particles, "mass", 1, {1, 2, 3});
    noPositions.AddPartioAttrs(particles.get());
    noPositions.Reserve({3});
    noPositions.Load(particles.get(), 0);
    noPositions.ComputeNeighbourDistances();
    // Without positions the table still has one entry per particle of the first partition, all
    // zero.
    EXPECT_EQ(noPositions._NeighbourDistances, (std::vector<float>{0, 0, 0}));
}

}  // namespace
