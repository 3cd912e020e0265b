// The host's scene: node names, full and partial path names, lookup faults.
#include "MHostScene.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks how the one scene returned by MHostScene::instance() names its nodes and finds them
// again. The fixture empties that shared scene before and after each test, so no node of one test
// takes a name in the next. create and found turn the scene's calls, which give a status and fill
// a node pointer, into a plain pointer and a plain text, so a lookup's path or its error fits in
// one comparison.
class HostScene : public ::testing::Test {
protected:
    void SetUp() override { scene.clear(); }
    void TearDown() override { scene.clear(); }

    MHostNode* create(const char* type, const char* name, MHostNode* parent = nullptr)
    {
        MHostNode* node = nullptr;
        const MStatus status = scene.createNode(type, name, parent, node);
        // An ASSERT would not compile here: it returns void, and this method returns a pointer.
        EXPECT_FALSE(status.error()) << status.errorString().asChar();
        return node;
    }
    // The node is used only on success. A failure gets an "error: " prefix, so it cannot pass for
    // a path.
    std::string found(const char* name)
    {
        MHostNode* node = nullptr;
        const MStatus status = scene.find(name, node);
        return status.error() ? std::string("error: ") + status.errorString().asChar()
                              : std::string(MHostScene::fullPathName(node).asChar());
    }

    MHostScene& scene = MHostScene::instance();
};

TEST_F(HostScene, NamesAndPaths)
{
    MHostNode* left = create("transform", "left");
    MHostNode* right = create("transform", "right");
    MHostNode* leftShape = create("particle", "shape", left);
    create("particle", "shape", right);
    EXPECT_STREQ(create("particle", "")->name.asChar(), "particle1");
    EXPECT_STREQ(create("particle", "")->name.asChar(), "particle2");
    // A sibling's name gets a free number in place of its trailing digits.
    EXPECT_STREQ(create("particle", "shape", left)->name.asChar(), "shape1");
    EXPECT_STREQ(create("particle", "shape7", left)->name.asChar(), "shape7");
    // shape7 is taken under left, so its 7 is dropped and the count restarts: shape1 is taken too,
    // which leaves shape2.
    EXPECT_STREQ(create("particle", "shape7", left)->name.asChar(), "shape2");

    EXPECT_STREQ(MHostScene::fullPathName(leftShape).asChar(), "|left|shape");
    // Two nodes are called shape, so the parent is needed to tell them apart; left is unique by
    // itself.
    EXPECT_STREQ(scene.partialPathName(leftShape).asChar(), "left|shape");
    EXPECT_STREQ(scene.partialPathName(left).asChar(), "left");

    EXPECT_EQ(found("left"), "|left");
    EXPECT_EQ(found("left|shape"), "|left|shape");
    EXPECT_EQ(found("|right|shape"), "|right|shape");
    // A bare name matches at any depth, so both shapes answer. A leading bar starts at the top
    // level, where no shape exists.
    EXPECT_EQ(found("shape"), "error: More than one object matches name: shape");
    EXPECT_EQ(found("|shape"), "error: No object matches name: |shape");
    EXPECT_EQ(found("eft"), "error: No object matches name: eft");
    EXPECT_EQ(found(""), "error: No object matches name: ");
}

TEST_F(HostScene, InvalidNamesAreRefused)
{
    for (const char* name : {"a|b", "1st", "-flag", "with space", "tab\there"}) {
        MHostNode* node = nullptr;
        const MStatus status = scene.createNode("particle", name, nullptr, node);
        EXPECT_EQ(status.statusCode(), MStatus::kInvalidParameter) << name;
        EXPECT_EQ(std::string(status.errorString().asChar()),
                  std::string("createNode: invalid node name '") + name + "'");
    }
    // A refused name must leave no half-made node behind.
    EXPECT_TRUE(scene.nodes().empty());
}

}  // namespace
