// MArgParser and MArgDatabase against a syntax: flags by either name, typed
// arguments, object limits, and the faults each rule gives.
#include <maya/MArgDatabase.h>
#include <maya/MArgList.h>
#include <maya/MSyntax.h>

#include "MHostScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

MSyntax exportLikeSyntax()
{
    MSyntax syntax;
    syntax.addFlag("-st", "-sampleTime", MSyntax::kDouble);
    syntax.addFlag("-a", "-addStep");
    syntax.addFlag("n", "name", MSyntax::kString);
    syntax.addFlag("-c", "-count", MSyntax::kLong, MSyntax::kUnsigned);
    syntax.addFlag("-on", "-enabled", MSyntax::kBoolean);
    syntax.setObjectType(MSyntax::kStringObjects, 0, 2);
    syntax.setCommandName("probe");
    return syntax;
}

MArgList words(const std::vector<const char*>& list)
{
    MArgList args;
    for (const char* word : list)
        args.addArg(MString(word));
    return args;
}

std::vector<std::string> objectsOf(const MArgParser& parser)
{
    MStringArray objects;
    parser.getObjects(objects);
    std::vector<std::string> out;
    for (unsigned int i = 0; i < objects.length(); ++i)
        out.push_back(objects[i].asChar());
    return out;
}

TEST(ArgParser, FlagsAnswerToEitherNameWithOrWithoutDash)
{
    MStatus status;
    MArgParser parser(exportLikeSyntax(), words({"-sampleTime", "-1.5", "shape", "-a"}), &status);
    ASSERT_FALSE(status.error());
    for (const char* name : {"st", "-st", "sampleTime", "-sampleTime", "a", "-addStep"})
        EXPECT_TRUE(parser.isFlagSet(name)) << name;
    EXPECT_FALSE(parser.isFlagSet("name"));
    MStatus unknown;
    EXPECT_FALSE(parser.isFlagSet("bogus", &unknown));
    EXPECT_TRUE(unknown.error());

    double time = 0.0;
    EXPECT_FALSE(parser.getFlagArgument("st", 0, time).error());
    EXPECT_EQ(time, -1.5);
    EXPECT_TRUE(parser.getFlagArgument("st", 1, time).error());
    EXPECT_EQ(time, -1.5);
    MString name("unchanged");
    EXPECT_TRUE(parser.getFlagArgument("name", 0, name).error());
    EXPECT_EQ(std::string(name.asChar()), "unchanged");
    EXPECT_EQ(objectsOf(parser), std::vector<std::string>{"shape"});
    EXPECT_EQ(parser.numberOfFlagsUsed(), 2u);
}

TEST(ArgParser, TypedArgumentsAndValueLikeWords)
{
    MStatus status;
    MArgParser parser(exportLikeSyntax(),
                      words({"-count", "-3", "7", "-n", "-a", "-on", "off", "-", "-2"}), &status);
    ASSERT_FALSE(status.error()) << status.errorString().asChar();
    int first = 0;
    unsigned int second = 0;
    EXPECT_FALSE(parser.getFlagArgument("count", 0, first).error());
    EXPECT_FALSE(parser.getFlagArgument("count", 1, second).error());
    EXPECT_EQ(first, -3);
    EXPECT_EQ(second, 7u);
    // A string flag takes the next word even when it looks like a flag.
    MString name;
    parser.getFlagArgument("name", 0, name);
    EXPECT_EQ(std::string(name.asChar()), "-a");
    EXPECT_FALSE(parser.isFlagSet("addStep"));
    bool enabled = true;
    EXPECT_FALSE(parser.getFlagArgument("enabled", 0, enabled).error());
    EXPECT_FALSE(enabled);
    EXPECT_EQ(objectsOf(parser), (std::vector<std::string>{"-", "-2"}));
}

// Plug-ins build argument lists from literals; a literal is a word, never a bool.
TEST(ArgList, ArgumentsOfEachTypeBecomeWords)
{
    MArgList args;
    args.addArg("-sampleTime");
    args.addArg(-2.5);
    args.addArg(7);
    args.addArg(false);
    ASSERT_EQ(args.length(), 4u);
    EXPECT_EQ(std::string(args.asString(0).asChar()), "-sampleTime");
    EXPECT_EQ(args.asDouble(1), -2.5);
    EXPECT_EQ(args.asInt(2), 7);
    MStatus status;
    EXPECT_FALSE(args.asBool(3, &status));
    EXPECT_FALSE(status.error());

    MArgParser parser(exportLikeSyntax(), args, &status);
    ASSERT_FALSE(status.error()) << status.errorString().asChar();
    double time = 0.0;
    parser.getFlagArgument("sampleTime", 0, time);
    EXPECT_EQ(time, -2.5);
    EXPECT_EQ(objectsOf(parser), (std::vector<std::string>{"7", "false"}));
}

TEST(ArgParser, FaultsGiveInvalidParameterAndKeepWhatParsedBefore)
{
    struct Case {
        std::vector<const char*> args;
        const char* message;
    };
    const Case cases[] = {
        {{"-a", "-bogus"}, "probe: Invalid flag: -bogus"},
        {{"-a", "-st"}, "probe: Flag -st needs 1 argument"},
        {{"-a", "-c", "1"}, "probe: Flag -c needs 2 arguments"},
        {{"-a", "-st", "1x"}, "probe: Invalid argument for flag -st: '1x' is not a number"},
        {{"-a", "-c", "1.5", "2"}, "probe: Invalid argument for flag -c: '1.5' is not an integer"},
        {{"-a", "-c", "1", "-2"}, "probe: Invalid argument for flag -c: '-2' is not a non-negative integer"},
        {{"-a", "-on", "maybe"}, "probe: Invalid argument for flag -on: 'maybe' is not a boolean"},
        {{"-a", "x", "y", "z"}, "probe: Too many objects: 3 given, at most 2"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        MStatus status;
        MArgParser parser(exportLikeSyntax(), words(c.args), &status);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status.statusCode(), MStatus::kInvalidParameter) << c.message;
        EXPECT_EQ(std::string(status.errorString().asChar()), c.message);
        EXPECT_EQ(printed, std::string("Error: ") + c.message + "\n");
        EXPECT_TRUE(parser.isFlagSet("addStep")) << c.message;
    }
}

TEST(ArgParser, ObjectRules)
{
    MSyntax none;
    none.setCommandName("bare");
    MSyntax atLeastOne;
    atLeastOne.setObjectType(MSyntax::kStringObjects, 1);
    atLeastOne.setCommandName("one");
    testing::internal::CaptureStderr();
    MStatus status;
    MArgParser unexpected(none, words({"thing"}), &status);
    EXPECT_EQ(std::string(status.errorString().asChar()), "bare: Unexpected argument: thing");
    MArgParser tooFew(atLeastOne, words({}), &status);
    EXPECT_EQ(std::string(status.errorString().asChar()), "one: Too few objects: 0 given, at least 1");
    testing::internal::GetCapturedStderr();
}

TEST(ArgParser, AddFlagRefusesClashes)
{
    MSyntax syntax;
    EXPECT_FALSE(syntax.addFlag("-e", "-emit").error());
    EXPECT_TRUE(syntax.addFlag("-e", "-edit").error());
    EXPECT_TRUE(syntax.addFlag("-x", "emit").error());
    EXPECT_TRUE(syntax.addFlag("", "-empty").error());
    EXPECT_EQ(syntax.flags().size(), 1u);
}

TEST(ArgDatabase, SelectionListObjectsAreLookedUp)
{
    MHostScene& scene = MHostScene::instance();
    scene.clear();
    MHostNode *left = nullptr, *right = nullptr, *shape = nullptr;
    scene.createNode("transform", "left", nullptr, left);
    scene.createNode("transform", "right", nullptr, right);
    scene.createNode("particle", "shape", left, shape);
    scene.createNode("particle", "shape", right, shape);

    MSyntax syntax;
    syntax.setObjectType(MSyntax::kSelectionList, 0, 1);
    syntax.setCommandName("pick");
    MStatus status;
    MArgDatabase found(syntax, words({"right|shape"}), &status);
    ASSERT_FALSE(status.error());
    MSelectionList list;
    found.getObjects(list);
    MDagPath path;
    ASSERT_FALSE(list.getDagPath(0, path).error());
    EXPECT_EQ(std::string(path.fullPathName().asChar()), "|right|shape");

    testing::internal::CaptureStderr();
    MArgDatabase ambiguous(syntax, words({"shape"}), &status);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string(status.errorString().asChar()), "pick: More than one object matches name: shape");
    ambiguous.getObjects(list);
    EXPECT_EQ(list.length(), 0u);
    MDagPath empty;
    EXPECT_TRUE(list.getDagPath(0, empty).error());
    MStatus nameStatus;
    EXPECT_EQ(std::string(empty.fullPathName(&nameStatus).asChar()), "");
    EXPECT_TRUE(nameStatus.error());
    scene.clear();
}

}  // namespace
