// Attribute map emission: the points primitives that reach the renderer
// interface (written as RIB and read back), the motion block, the value
// pointers and the width scaling.
#include "mtf_attrMap.h"
#include "mtf_test_particles.h"
#include "param.h"

#include "../../platform/renderer/rib_parser.h"

#include <ri.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

using namespace mtf_test;

namespace {

// The requests (comments left out) that `emit` makes between RiBegin on a
// file and RiEnd.
std::vector<RibRequest> Capture(const std::function<void()>& emit)
{
    const std::string path = testing::TempDir() + "mtf_render_" + std::to_string(getpid()) + ".rib";
    // A file name passed to RiBegin sends the Ri calls made by `emit` into that file as RIB, until
    // RiEnd closes it.
    RiBegin(const_cast<char*>(path.c_str()));
    emit();
    RiEnd();
    std::vector<RibRequest> requests;
    std::vector<std::string> errors;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot be
    // used in a function that returns one. After a parse failure the caller still gets whatever
    // was read.
    EXPECT_TRUE(RibParseFile(path, requests, errors)) << (errors.empty() ? path : errors[0]);
    std::remove(path.c_str());
    std::vector<RibRequest> kept;
    // Requests are moved out of the parsed list, which is not used again.
    for (RibRequest& request : requests)
        if (!request.isComment())
            kept.push_back(std::move(request));
    return kept;
}

// Reduces the output to its request names in order, so one comparison checks the whole structure,
// motion block included.
std::vector<std::string> Names(const std::vector<RibRequest>& requests)
{
    std::vector<std::string> names;
    for (const RibRequest& request : requests)
        names.push_back(request.name);
    return names;
}

std::vector<std::string> Tokens(const RibRequest& request)
{
    std::vector<std::string> tokens;
    for (const RibParameter& parameter : request.params)
        tokens.push_back(parameter.token);
    return tokens;
}

// Looks a parameter up by its full declaration and takes the first match. The reference points
// into `request`, so it is valid only while that request lives.
const std::vector<float>& FloatsOf(const RibRequest& request, const std::string& token)
{
    for (const RibParameter& parameter : request.params)
        if (parameter.token == token)
            return parameter.value.floats;
    ADD_FAILURE() << request.name << " has no " << token;
    // Static, so that the reference returned after a failed lookup stays valid once the function
    // ends.
    static const std::vector<float> none;
    return none;
}

// One particle at (1, 2, 3) moving with `velocity`, plus a radius and an id.
void LoadMovingParticle(mtf_attrMap& map, const std::vector<float>& velocity, int velocityCount = 3)
{
    Particles particles = MakeParticles(1);
    AddVectors(particles, "position", {1, 2, 3});
    // velocityCount picks the case: 3 adds a vector velocity, another positive count adds "speed"
    // with that many components, and 0 adds no velocity at all.
    if (velocityCount == 3)
        AddVectors(particles, "velocity", velocity);
    else if (velocityCount > 0)
        AddFloats(particles, "speed", velocityCount, velocity);
    map.AddPartioAttrs(particles.get());
    mtf_param param;
    map.AddStandardAttributes(&param);
    // Storage for exactly the one particle; it must exist before Load copies into partition 0.
    map.Reserve({1});
    map.Load(particles.get(), 0);
}

TEST(AttrMapRender, FourAttributeCacheGivesSevenTokensValueForValue)
{
    Particles particles = MakeParticles(2);
    AddVectors(particles, "position", {1, 2, 3, 4, 5, 6});
    AddVectors(particles, "velocity", {0.5f, 0, 0, 0, -1, 0});
    AddFloats(particles, "radiusPP", 1, {0.25f, 0.125f});
    AddInts(particles, "id", 1, {17, -4});
    mtf_param param;
    param.radius = 0.5f;
    param.radius_scale = 3.0f;
    param.type = 3;
    param.radius_space_code = 1;
    mtf_attrMap map;
    map.AddPartioAttrs(particles.get());
    map.AddStandardAttributes(&param);
    map.Reserve({2});
    map.Load(particles.get(), 0);
    // Must follow Load, because it multiplies the widths already stored for partition 0. Loading
    // afterwards would put the unscaled values back.
    map.ScaleRadius(param.radius_scale, 0);
    EXPECT_EQ(map.NumAttributesTotal(), 7);

    // Identical times keep the output to a single Points request without a motion block.
    float times[2] = {0.0f, 0.0f};
    const std::vector<RibRequest> requests = Capture([&] { map.Render(2, 1.0f, times); });
    ASSERT_EQ(Names(requests), (std::vector<std::string>{"Points"}));
    const RibRequest& points = requests[0];
    EXPECT_EQ(Tokens(points),
              (std::vector<std::string>{"P", "vertex color velocity", "varying float width", "vertex float id",
                                        "string type", "constant string widthspace", "constant float width"}));
    EXPECT_EQ(FloatsOf(points, "P"), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(FloatsOf(points, "vertex color velocity"), (std::vector<float>{0.5f, 0, 0, 0, -1, 0}));
    // The loaded radii times radius_scale: 0.25 * 3 = 0.75 and 0.125 * 3 = 0.375.
    EXPECT_EQ(FloatsOf(points, "varying float width"), (std::vector<float>{0.75f, 0.375f}));
    EXPECT_EQ(FloatsOf(points, "vertex float id"), (std::vector<float>{17, -4}));
    // Indices 4 and 5 are the first constants after the four particle attributes. Type 3 gives
    // "sphere" and radius space code 1 gives "object".
    EXPECT_EQ(points.params[4].value.strings, (std::vector<std::string>{"sphere"}));
    EXPECT_EQ(points.params[5].value.strings, (std::vector<std::string>{"object"}));
    // Comes from the parameters alone, 0.5 * 3 = 1.5, and is independent of the ScaleRadius call.
    EXPECT_EQ(FloatsOf(points, "constant float width"), (std::vector<float>{1.5f}));
}

TEST(AttrMapRender, MotionBlockOnlyWhenTimesDifferAndVelocityScales)
{
    // Each sample is position + velocity * velocityScale * time, with time taken as it stands and
    // not relative to the first sample. In the second row x is 1 + 4 * -0.25 = 0 and then 1 + 4 *
    // 0.25 = 2; in the third, 1 + 4 * 0.5 * 1 = 3. The last four rows each lack one condition for
    // motion: differing times, a nonzero scale, or at least two samples. They expect the loaded
    // position, even where both times are 0.5.
    const struct {
        int nsamples;
        float times[2];
        float velocityScale;
        std::vector<float> velocity;
        std::vector<std::vector<float>> samples;  // P of each RiPointsV
    } cases[] = {
        {2, {0.0f, 0.5f}, 1.0f, {2, 0, -4}, {{1, 2, 3}, {2, 2, 1}}},
        {2, {-0.25f, 0.25f}, 1.0f, {4, 0, 0}, {{0, 2, 3}, {2, 2, 3}}},
        {2, {0.0f, 1.0f}, 0.5f, {4, 2, 0}, {{1, 2, 3}, {3, 3, 3}}},
        {2, {0.5f, 0.5f}, 1.0f, {4, 0, 0}, {{1, 2, 3}}},
        {2, {0.0f, 1.0f}, 0.0f, {4, 0, 0}, {{1, 2, 3}}},
        {1, {0.0f, 1.0f}, 1.0f, {4, 0, 0}, {{1, 2, 3}}},
        {0, {0.0f, 1.0f}, 1.0f, {4, 0, 0}, {{1, 2, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("nsamples " + std::to_string(c.nsamples) + " times " + std::to_string(c.times[0]) + " " +
                     std::to_string(c.times[1]) + " scale " + std::to_string(c.velocityScale));
        mtf_attrMap map;
        // A new map for each row, so no row starts from positions that another one has moved.
        LoadMovingParticle(map, c.velocity);
        float times[2] = {c.times[0], c.times[1]};
        const std::vector<RibRequest> requests = Capture([&] { map.Render(c.nsamples, c.velocityScale, times); });
        // The number of expected samples tells whether the row should produce a motion block.
        if (c.samples.size() == 2) {
            ASSERT_EQ(Names(requests), (std::vector<std::string>{"MotionBegin", "Points", "Points", "MotionEnd"}));
            // The first argument of MotionBegin is the list of sample times.
            EXPECT_EQ(requests[0].args.at(0).floats, (std::vector<float>{c.times[0], c.times[1]}));
            EXPECT_EQ(FloatsOf(requests[1], "P"), c.samples[0]);
            EXPECT_EQ(FloatsOf(requests[2], "P"), c.samples[1]);
            // RenderMan needs the primitives inside a motion block to match in their parameter
            // lists; only the values may differ.
            EXPECT_EQ(Tokens(requests[1]), Tokens(requests[2]));
        } else {
            ASSERT_EQ(Names(requests), (std::vector<std::string>{"Points"}));
            EXPECT_EQ(FloatsOf(requests[0], "P"), c.samples[0]);
            // Besides the output, the stored array is checked: without motion, Render must leave
            // the positions as loaded.
            EXPECT_EQ(Slice(map._ParticleData.at("P").get(), 0, 3), c.samples[0]) << "positions unchanged";
        }
    }
}

TEST(AttrMapRender, MotionWithoutAThreeComponentVelocityRepeatsTheSample)
{
    // With 0 there is no velocity attribute; with 1 the scalar "speed" takes the velocity role but
    // gives no direction to move in. Times and scale still ask for motion, so the block is written
    // with two equal samples.
    for (int velocityCount : {0, 1}) {
        mtf_attrMap map;
        LoadMovingParticle(map, {5}, velocityCount);
        float times[2] = {0.0f, 1.0f};
        const std::vector<RibRequest> requests = Capture([&] { map.Render(2, 1.0f, times); });
        ASSERT_EQ(Names(requests), (std::vector<std::string>{"MotionBegin", "Points", "Points", "MotionEnd"}));
        EXPECT_EQ(FloatsOf(requests[1], "P"), (std::vector<float>{1, 2, 3}));
        EXPECT_EQ(FloatsOf(requests[2], "P"), (std::vector<float>{1, 2, 3}));
    }
}

TEST(AttrMapRender, MergedPartitionsMoveAndScaleBySlice)
{
    Particles first = MakeParticles(2);
    AddVectors(first, "position", {0, 0, 0, 1, 1, 1});
    AddVectors(first, "velocity", {1, 0, 0, 1, 0, 0});
    AddFloats(first, "radiusPP", 1, {0.1f, 0.3f});
    Particles second = MakeParticles(3);
    AddVectors(second, "position", {5, 5, 5, 6, 6, 6, 7, 7, 7});
    AddVectors(second, "velocity", {0, 2, 0, 0, 2, 0, 0, 2, 0});
    AddFloats(second, "radiusPP", 1, {1, 2, 3});
    mtf_attrMap map;
    // Only the first set is registered. The second one can be loaded because it has the same
    // attributes by name, type and count.
    map.AddPartioAttrs(first.get());
    // Particles 0 and 1 belong to partition 0 and particles 2 to 4 to partition 1, so the position
    // floats split at 6 and the widths at 2.
    map.Reserve({2, 3});
    map.Load(first.get(), 0);
    map.Load(second.get(), 1);

    // Only partition 0 doubles; 1, 2 and 3 must stay. Doubling a float is exact, so 0.1f * 2
    // equals 0.2f and the comparison needs no tolerance.
    map.ScaleRadius(2.0f, 0);
    EXPECT_EQ(Slice(map._ParticleData.at("varying float width").get(), 0, 5),
              (std::vector<float>{0.2f, 0.6f, 1, 2, 3}));
    // Moves partition 1 alone, in the stored array, by velocity * 0.5 * 2.0. Its y values rise by
    // 2, from 5, 6, 7 to 7, 8, 9.
    map.MotionStep(0.5f, 2.0f, 1);
    EXPECT_EQ(Slice(map._ParticleData.at("P").get(), 0, 15),
              (std::vector<float>{0, 0, 0, 1, 1, 1, 5, 7, 5, 6, 8, 6, 7, 9, 7}));

    // Render emits both partitions in one Points request and starts from the positions already
    // moved. At time 1 partition 0 has gained 1 in x, and partition 1 another 2 in y, so 7 becomes
    // 9.
    float times[2] = {0.0f, 1.0f};
    const std::vector<RibRequest> requests = Capture([&] { map.Render(2, 1.0f, times); });
    ASSERT_EQ(Names(requests), (std::vector<std::string>{"MotionBegin", "Points", "Points", "MotionEnd"}));
    EXPECT_EQ(FloatsOf(requests[2], "P"), (std::vector<float>{1, 0, 0, 2, 1, 1, 5, 9, 5, 6, 10, 6, 7, 11, 7}));
    // Motion changes positions only; the widths keep the values ScaleRadius left.
    EXPECT_EQ(FloatsOf(requests[1], "varying float width"), (std::vector<float>{0.2f, 0.6f, 1, 2, 3}));
}

TEST(AttrMapRender, ValuesPointIntoTheMapAndTokensAreCopies)
{
    Particles particles = MakeParticles(3);
    // The values are irrelevant, since this test never calls Load and compares only addresses and
    // tokens.
    AddVectors(particles, "position", {});
    AddInts(particles, "id", 1, {});
    mtf_attrMap map;
    map.AddPartioAttrs(particles.get());
    map.AddConstAttr_Int("constant int k", 4);
    float color[3] = {1, 2, 3};
    map.AddConstAttr_Vector("constant color c", color);
    map.AddConstAttr_String("constant string s", "x");
    map.Reserve({1, 2});

    // Each token is an array allocated for the caller, who has to release it with delete[] as the
    // loop does.
    std::vector<char*> tokens = map.RI_tokens();
    ASSERT_EQ(tokens.size(), 5u);
    const char* expected[] = {"P", "vertex float id", "constant int k", "constant color c", "constant string s"};
    for (size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_STREQ(tokens[i], expected[i]);
        delete[] tokens[i];
    }

    for (int partition : {0, 1}) {
        // With sizes {1, 2} the offsets are 0 and 1, counted in particles. Each pointer advances
        // by offset times component count: three floats for P in partition 1, one for the id.
        const int offset = map._PartitionOffsets[partition];
        std::vector<void*> parms = map.RI_parms(partition);
        ASSERT_EQ(parms.size(), 5u);
        EXPECT_EQ(parms[0], map._ParticleData.at("P").get() + 3 * offset);
        EXPECT_EQ(parms[1], map._ParticleData.at("vertex float id").get() + offset);
        if (partition == 0) {
            EXPECT_EQ(parms[2], map._ConstIntData.at("constant int k").get());
            EXPECT_EQ(parms[3], map._ConstFloatData.at("constant color c").get());
            EXPECT_EQ(parms[4], map._ConstStringData.at("constant string s").get());
            // A string parameter points to a char* and not to the characters, so it takes one more
            // dereference to reach the text.
            EXPECT_STREQ(*static_cast<char**>(parms[4]), "x");
        }
    }
}

}  // namespace
