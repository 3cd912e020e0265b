// A context opened with a request sink is handed the requests that the RIB
// writer would have written for the same scene, procedurals expanded.
#include "ri_test_support.h"
#include "rib_request_sink.h"
#include "rib_scene.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Keeps a copy of each request in order of arrival, so the list can be compared after RiEnd.
struct Collector : RibRequestSink {
    std::vector<RibRequest> requests;
    void request(const RibRequest& r) override { requests.push_back(r); }
};

TEST(RibRequestSink, ReceivesWhatTheWriterWrites)
{
    // The scene names its procedural without a directory, so the directory goes into the search
    // path option.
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
    // The first pass writes a file and parses it back as the reference. A scene error ends the
    // test here, since the comparison would then prove little.
    RibSceneBegin("test");
    RiBegin(const_cast<RtToken>(dir.file("out.rib").c_str()));
    RibRunScene(dir.file("scene.rib"));
    RiEnd();
    ASSERT_EQ(RibSceneErrors(), 0);
    std::vector<RibRequest> written;
    std::vector<std::string> errors;
    ASSERT_TRUE(RibParseFile(dir.file("out.rib"), written, errors)) << errors.front();

    // The second pass runs the same scene into the sink, which is declared before RiBeginWithSink
    // so that it is still alive at RiEnd.
    Collector sink;
    RibSceneBegin("test");
    RiBeginWithSink(sink);
    RibRunScene(dir.file("scene.rib"));
    RiEnd();
    // Leaves the printing handler in place for later tests in the process.
    RiErrorHandler(RiErrorPrint);
    EXPECT_EQ(RibSceneErrors(), 0);
    EXPECT_EQ(canonical(sink.requests), canonical(written));
    // The nested procedural's points and the archive's made it through as values.
    EXPECT_EQ(requestsNamed(sink.requests, "Points").size(), 5u);
}

} // namespace
