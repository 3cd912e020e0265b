// A context opened with a request sink is handed the requests that the RIB
// writer would have written for the same scene, procedurals expanded.
#include "ri_test_support.h"
#include "rib_request_sink.h"
#include "rib_scene.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct Collector : RibRequestSink {
    std::vector<RibRequest> requests;
    void request(const RibRequest& r) override { requests.push_back(r); }
};

TEST(RibRequestSink, ReceivesWhatTheWriterWrites)
{
    const std::string proceduralDir = std::filesystem::path(TEST_PROCEDURAL).parent_path().string();
    ScratchDir dir;
    writeFile(dir.file("scene.rib"),
              "Option \"searchpath\" \"procedural\" [\"" + proceduralDir + "\"]\n"
              "Option \"shutter\" \"offset\" [0.25]\n"
              "Shutter 0 1\nDeclare \"heat\" \"vertex float\"\nFormat 32 32 1\n"
              "FrameBegin 2\nWorldBegin\n# particles\nAttributeBegin\nColor [1 0.5 0]\nTranslate 0 1 2\n"
              "MotionBegin [0 1]\nPoints \"P\" [0 0 0] \"heat\" [1]\nPoints \"P\" [1 0 0] \"heat\" [2]\nMotionEnd\n"
              "Procedural \"DynamicLoad\" [\"test_procedural\" \"nested\"] [-1 1 -1 1 -1 1]\n"
              "Procedural \"DelayedReadArchive\" [\"later.rib\"] [-1 1 -1 1 -1 1]\n"
              "AttributeEnd\nWorldEnd\nFrameEnd\n");
    writeFile(dir.file("later.rib"), "Color [0 1 0]\nPoints \"P\" [0 2 0]\n");
    RibSceneBegin("test");
    RiBegin(const_cast<RtToken>(dir.file("out.rib").c_str()));
    RibRunScene(dir.file("scene.rib"));
    RiEnd();
    ASSERT_EQ(RibSceneErrors(), 0);
    std::vector<RibRequest> written;
    std::vector<std::string> errors;
    ASSERT_TRUE(RibParseFile(dir.file("out.rib"), written, errors)) << errors.front();

    Collector sink;
    RibSceneBegin("test");
    RiBeginWithSink(sink);
    RibRunScene(dir.file("scene.rib"));
    RiEnd();
    RiErrorHandler(RiErrorPrint);
    EXPECT_EQ(RibSceneErrors(), 0);
    EXPECT_EQ(canonical(sink.requests), canonical(written));
    // The nested procedural's points and the archive's made it through as values.
    EXPECT_EQ(requestsNamed(sink.requests, "Points").size(), 5u);
}

TEST(RibRequestSink, PrimitivesOfManyChunksArriveWhole)
{
    // Lists this long are formatted in chunks on several threads.
    constexpr RtInt npoints = 50000;
    std::vector<float> p(3 * npoints);
    std::vector<int> ids(npoints);
    for (RtInt i = 0; i < npoints; ++i) {
        p[3 * i] = float(i) * 0.001f;
        p[3 * i + 1] = -float(i) / 7.0f;
        p[3 * i + 2] = float(i % 97);
        ids[i] = i * 40503 - 1000000;
    }
    char idToken[] = "varying int id";
    RtToken tokens[] = {RI_P, idToken};
    RtPointer parms[] = {p.data(), ids.data()};
    Collector sink;
    RiBeginWithSink(sink);
    RiPointsV(npoints, 2, tokens, parms);
    RiEnd();
    auto points = requestsNamed(sink.requests, "Points");
    ASSERT_EQ(points.size(), 1u);
    const RibParameter* position = points[0]->find("P");
    const RibParameter* id = points[0]->find("varying int id");
    ASSERT_TRUE(position && id);
    EXPECT_TRUE(position->value.floats == p);
    EXPECT_TRUE(id->value.ints == ids);
}

} // namespace
