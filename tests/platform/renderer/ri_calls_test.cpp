// The Ri calls: option tracking and RxOption, archive records, compressed
// output, and misuse reported without a crash.
#include "ri_test_support.h"
#include "rx.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(RxOption, AnswersShutterAndOffsetAsTracked)
{
    ScratchDir dir;
    RiBegin(const_cast<RtToken>(dir.file("o.rib").c_str()));
    // The -1 values show that the zeros checked below were really written by RxOption as defaults,
    // before any RiShutter call.
    RtFloat shutter[2] = {-1, -1};
    RxInfoType_t type = RxInfoInteger;
    int count = 0;
    ASSERT_EQ(RxOption("Shutter", shutter, sizeof(shutter), &type, &count), 0);
    EXPECT_EQ(shutter[0], 0.0f);
    EXPECT_EQ(shutter[1], 0.0f);
    EXPECT_EQ(type, RxInfoFloat);
    EXPECT_EQ(count, 2);

    RiShutter(0.25f, 0.75f);
    RtFloat offset = 0.5f;
    // An option set through RiOption is read back as category and name joined by a colon,
    // "shutter:offset", separate from the "Shutter" that RiShutter sets.
    RiOption(const_cast<RtToken>("shutter"), "offset", &offset, RI_NULL);
    ASSERT_EQ(RxOption("Shutter", shutter, sizeof(shutter), &type, &count), 0);
    EXPECT_EQ(shutter[0], 0.25f);
    EXPECT_EQ(shutter[1], 0.75f);
    RtFloat readOffset = 0;
    ASSERT_EQ(RxOption("shutter:offset", &readOffset, sizeof(readOffset), &type, &count), 0);
    EXPECT_EQ(readOffset, 0.5f);
    EXPECT_EQ(count, 1);

    // Options set inside a frame are restored at its end.
    RiFrameBegin(1);
    RiShutter(2, 3);
    RiFrameEnd();
    RxOption("Shutter", shutter, sizeof(shutter), &type, &count);
    // The value set before the frame is back; without the restore this would be 3.
    EXPECT_EQ(shutter[1], 0.75f);

    // Too small a buffer: the needed size, nothing written.
    RtFloat one[2] = {9, 9};
    // Four bytes hold one RtFloat and the shutter has two, so the answer is 2 * 4 = 8. The result
    // therefore has three meanings: 0 for success, a positive size for a short buffer and -1 for
    // an unknown name.
    EXPECT_EQ(RxOption("Shutter", one, 4, &type, &count), 8);
    EXPECT_EQ(one[0], 9.0f);
    EXPECT_EQ(RxOption("no such option", one, sizeof(one), &type, &count), -1);
    RiEnd();

    // Asked after RiEnd, so the call has to work with no context open; the name comes back
    // unchanged.
    EXPECT_STREQ(RxCacheFile("cache.0001.bgeo"), "cache.0001.bgeo");
}

TEST(RiArchiveRecord, VerbatimCommentAndStructureRecords)
{
    ScratchDir dir;
    std::string path = dir.file("records.rib");
    RiBegin(const_cast<RtToken>(path.c_str()));
    // The record type selects the prefix: ## for structure, # for a comment and none for verbatim.
    RiArchiveRecord(RI_STRUCTURE, const_cast<char*>("RenderMan RIB"));
    RiArchiveRecord(RI_COMMENT, const_cast<char*>("frame %d"), 12);
    RiWorldBegin();
    // The text is passed as the argument of "%s", so the %d inside it must reach the file as it
    // stands. It has no final newline, yet WorldEnd must start on its own line.
    RiArchiveRecord(RI_VERBATIM, const_cast<char*>("%s"), "Attribute \"user\" \"float %d\" [1]\n  Sphere 1 -1 1 360");
    RiWorldEnd();
    RiEnd();
    EXPECT_EQ(readFile(path),
              "##RenderMan RIB\n"
              "#frame 12\n"
              "WorldBegin\n"
              "Attribute \"user\" \"float %d\" [1]\n  Sphere 1 -1 1 360\n"
              "WorldEnd\n");
}

TEST(RiBegin, GzipOutputWhenTheNameEndsInGz)
{
    ScratchDir dir;
    std::string path = dir.file("scene.rib.gz");
    // Reading the requests back also requires the parser to accept the compressed file.
    auto requests = writeAndRead(path, [] {
        RiWorldBegin();
        RiSphere(1, -1, 1, 360, RI_NULL);
        RiWorldEnd();
    });
    std::string raw = readFile(path);
    ASSERT_GE(raw.size(), 2u);
    // char may be signed, in which case 0x8b would be negative and the comparison would fail
    // without the cast.
    EXPECT_EQ(static_cast<unsigned char>(raw[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(raw[1]), 0x8b);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].name, "Sphere");
}

TEST(RiMisuse, IsReportedNeverACrash)
{
    // `calls` is a plain function pointer, so the lambdas cannot capture anything and each builds
    // its own data. `message` is a std::string because the last case joins its text at run time.
    struct Case {
        const char* what;
        void (*calls)();
        std::string message;
    } cases[] = {
        {"call outside a context", [] { RiWorldBegin(); }, "RiWorldBegin: called outside RiBegin/RiEnd"},
        {"unbalanced MotionEnd", [] { RiBegin(const_cast<RtToken>("/dev/null")); RiMotionEnd(); RiEnd(); },
         "RiMotionEnd: no motion block is open"},
        {"too few samples",
         [] {
             RiBegin(const_cast<RtToken>("/dev/null"));
             // The times are variadic arguments and are read as doubles, so they must be written
             // 0.0 and 1.0; an integer literal here would be undefined behaviour.
             RiMotionBegin(2, 0.0, 1.0);
             RiSphere(1, -1, 1, 360, RI_NULL);
             RiMotionEnd();
             RiEnd();
         },
         "RiMotionEnd: the motion block has 2 times but 1 calls"},
        {"too many samples",
         [] {
             RiBegin(const_cast<RtToken>("/dev/null"));
             RtFloat times[] = {0, 1};
             RiMotionBeginV(2, times);
             // Three calls against two times; the mismatch is reported at RiMotionEnd, not at the
             // surplus call.
             for (int i = 0; i < 3; ++i)
                 RiTranslate(1, 0, 0);
             RiMotionEnd();
             RiEnd();
         },
         "RiMotionEnd: the motion block has 2 times but 3 calls"},
        {"unbalanced end", [] { RiBegin(const_cast<RtToken>("/dev/null")); RiAttributeBegin(); RiWorldEnd(); RiAttributeEnd(); RiEnd(); },
         "RiWorldEnd: no WorldBegin is open (the innermost block is AttributeBegin)"},
        {"block left open", [] { RiBegin(const_cast<RtToken>("/dev/null")); RiWorldBegin(); RiEnd(); },
         "RiEnd: WorldBegin is still open"},
        {"unwritable output", [] { RiBegin(const_cast<RtToken>("/nonexistent/dir/x.rib")); RiEnd(); },
         "RiBegin: cannot open \"/nonexistent/dir/x.rib\" for writing: "},
        {"no P", [] { RiBegin(const_cast<RtToken>("/dev/null")); RiPoints(1, RI_NULL); RiEnd(); },
         "RiPointsV: no \"P\" among the parameters"},
        {"null values",
         [] {
             RiBegin(const_cast<RtToken>("/dev/null"));
             RtToken tokens[] = {RI_P};
             // The token is present but its pointer is null, which must be told apart from the
             // case above where "P" is absent.
             RtPointer parms[] = {nullptr};
             RiPointsV(1, 1, tokens, parms);
             RiEnd();
         },
         "RiPointsV: \"P\" has no values"},
        {"nested RiBegin", [] { RiBegin(const_cast<RtToken>("/dev/null")); RiBegin(const_cast<RtToken>("/dev/null")); RiEnd(); },
         "RiBegin: a context is already open"},
        {"missing library",
         [] {
             RiBegin(const_cast<RtToken>("/dev/null"));
             // RtString is a pointer to non-const char, so the arguments are local arrays instead
             // of literals.
             char name[] = "no_such_procedural", params[] = "";
             RtString args[] = {name, params};
             RtBound bound = {0, 1, 0, 1, 0, 1};
             RiProcedural(args, bound, RiProcDynamicLoad, nullptr);
             RiEnd();
         },
         "RiProcDynamicLoad: cannot load \"no_such_procedural\": " + missingLibrary("no_such_procedural")},
    };
    for (const Case& c : cases) {
        // A new object for each case empties the list, so a message from an earlier case cannot
        // satisfy this one.
        CapturedErrors errors;
        c.calls();
        // The match is on a substring, so the "unwritable output" text can stop before the
        // system's own reason.
        EXPECT_TRUE(errors.contains(c.message)) << c.what << ": "
                                                << (errors.messages().empty() ? "no message" : errors.messages()[0]);
        // It runs while `errors` is still alive, so a complaint about a surplus RiEnd is captured
        // and not printed.
        RiEnd(); // leaves no context behind, whatever the case did
    }
}

TEST(RiMotion, TwoSamplesInsideAMotionBlock)
{
    ScratchDir dir;
    CapturedErrors errors;
    RtFloat p0[] = {1, 2, 3}, p1[] = {2, 2, 1};
    auto requests = writeAndRead(dir.file("motion.rib"), [&] {
        RtFloat times[] = {0, 0.5f};
        RiMotionBeginV(2, times);
        // RI_NULL ends the variadic token and value list; without it the call would read past its
        // arguments.
        RiPoints(1, RI_P, p0, RI_NULL);
        RiPoints(1, RI_P, p1, RI_NULL);
        RiMotionEnd();
    });
    EXPECT_TRUE(errors.messages().empty());
    // MotionBegin, two Points and MotionEnd: each sample stays a request of its own inside the
    // block.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].name, "MotionBegin");
    EXPECT_EQ(requests[0].args.at(0).floats, std::vector<float>({0, 0.5f}));
    EXPECT_EQ(requests[1].find("P")->value.floats, std::vector<float>({1, 2, 3}));
    EXPECT_EQ(requests[2].find("P")->value.floats, std::vector<float>({2, 2, 1}));
    EXPECT_EQ(requests[3].name, "MotionEnd");
}

} // namespace
