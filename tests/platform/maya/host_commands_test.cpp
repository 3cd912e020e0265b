// Commands through the host: command-line splitting, Python calls turned into
// flag words, results handed back, and a command run from inside another.
#include <maya/MArgDatabase.h>
#include <maya/MGlobal.h>
#include <maya/MPxCommand.h>

#include "MHostCommandLine.h"
#include "MHostCommands.h"
#include "MHostPlugins.h"
#include "MHostPython.h"
#include "MHostScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> lastWords;

// Records the words it gets, answers with them, and may run a nested command.
class RecordCommand : public MPxCommand {
public:
    static void* creator() { return new RecordCommand; }
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        syntax.addFlag("-f", "-flag");
        syntax.addFlag("-v", "-value", MSyntax::kDouble);
        syntax.addFlag("-p", "-pair", MSyntax::kString, MSyntax::kString);
        syntax.addFlag("-in", "-inner", MSyntax::kString);
        syntax.setObjectType(MSyntax::kStringObjects);
        return syntax;
    }
    MStatus doIt(const MArgList& args) override
    {
        MStatus status;
        MArgDatabase parsed(syntax(), args, &status);
        lastWords.clear();
        MStringArray words;
        for (unsigned int i = 0; i < args.length(); ++i) {
            lastWords.push_back(args.asString(i).asChar());
            words.append(args.asString(i));
        }
        setResult(words);
        if (parsed.isFlagSet("inner")) {
            MString inner;
            parsed.getFlagArgument("inner", 0, inner);
            MGlobal::executeCommand(inner);
        }
        return status;
    }
};

class HostCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        MHostScene::instance().clear();
        ASSERT_FALSE(MHostCommands::instance()
                         .add("record", RecordCommand::creator, RecordCommand::newSyntax, &owner)
                         .error());
    }
    void TearDown() override
    {
        MHostCommands::instance().remove("record", &owner);
        MHostScene::instance().clear();
    }
    static std::string python(const char* statement)
    {
        MStatus status;
        const std::string text = MGlobal::executePythonCommandStringResult(statement, false, false, &status).asChar();
        EXPECT_FALSE(status.error()) << statement;
        return text;
    }

    MHostPlugin owner;
};

TEST(CommandLine, SplitsStatementsAndWords)
{
    std::vector<std::vector<MString>> statements;
    ASSERT_FALSE(splitCommandLine("a -x 1 \"two words\";; b \"semi;colon\" \"q\\\"\\\\\\n\"\t c ;", statements)
                     .error());
    ASSERT_EQ(statements.size(), 2u);
    const std::vector<std::string> first = {"a", "-x", "1", "two words"};
    const std::vector<std::string> second = {"b", "semi;colon", "q\"\\\n", "c"};
    for (size_t s = 0; s < 2; ++s) {
        const std::vector<std::string>& expected = s == 0 ? first : second;
        ASSERT_EQ(statements[s].size(), expected.size());
        for (size_t w = 0; w < expected.size(); ++w)
            EXPECT_EQ(std::string(statements[s][w].asChar()), expected[w]);
    }
    ASSERT_FALSE(splitCommandLine("a \"\" b", statements).error());
    ASSERT_EQ(statements[0].size(), 3u);
    EXPECT_EQ(statements[0][1].length(), 0u);
    EXPECT_TRUE(splitCommandLine("a \"open", statements).error());
}

TEST_F(HostCommands, PythonCallsBecomeFlagWords)
{
    python("from maya import cmds");
    python("cmds.record('obj', f=True, value=0.1, pair=('x', 'y'))");
    EXPECT_EQ(lastWords, (std::vector<std::string>{"-f", "-value", "0.1", "-pair", "x", "y", "obj"}));
    python("cmds.record(['a', 'b'], flag=False, v=-2)");
    EXPECT_EQ(lastWords, (std::vector<std::string>{"-v", "-2", "a", "b"}));
    EXPECT_EQ(python("cmds.record('z', flag=True)"), "['-flag', 'z']");
    EXPECT_EQ(python("type(cmds.createNode('particle', n='dust')).__name__"), "str");
}

TEST_F(HostCommands, FailuresRaiseRuntimeErrorInPython)
{
    testing::internal::CaptureStderr();
    python("from maya import cmds\n"
           "caught = []\n"
           "for call in (lambda: cmds.record(bogus=True), lambda: cmds.record(v='x'),\n"
           "             lambda: cmds.nothing_here, lambda: cmds.loadPlugin('/no/such/plugin.so')):\n"
           "    try:\n"
           "        call()\n"
           "    except (RuntimeError, AttributeError) as e:\n"
           "        caught.append(type(e).__name__ + ': ' + str(e))\n");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(python("caught[0]"), "RuntimeError: record: Invalid flag: -bogus");
    EXPECT_EQ(python("caught[1]"), "RuntimeError: record: Invalid argument for flag -v: 'x' is not a number");
    EXPECT_EQ(python("caught[2]"), "AttributeError: module 'maya.cmds' has no command 'nothing_here'");
    EXPECT_EQ(python("caught[3]"), "RuntimeError: loadPlugin: /no/such/plugin.so did not load");
}

TEST_F(HostCommands, ErrorsNamingBytesThatAreNotUtf8KeepTheirMessage)
{
    // The names reach the host as bytes, or as a str carrying escaped bytes;
    // the exception's text comes back here byte for byte, as standard error got it.
    const char* calls[] = {"cmds.createNode('transform', name=b'a\\xff|b')",
                           "cmds.createNode('transform', parent=b'no\\xc3')",
                           "mel.eval('createNode transform -name \\udcff|x')"};
    python("from maya import cmds, mel");
    for (const char* call : calls) {
        testing::internal::CaptureStderr();
        python((std::string("try:\n    ") + call +
                "\n    caught = ''\nexcept RuntimeError as e:\n    caught = str(e)\n")
                   .c_str());
        const std::string printed = testing::internal::GetCapturedStderr();
        const std::string raised = python("caught");
        ASSERT_FALSE(raised.empty()) << call;
        EXPECT_EQ("Error: " + raised + "\n", printed) << call;
    }
}

TEST_F(HostCommands, NestedCommandKeepsTheOuterResult)
{
    MHostResult result;
    ASSERT_FALSE(MHostCommands::instance().runLine("record -inner \"record inner\" outer", result).error());
    ASSERT_EQ(result.kind(), MHostResult::kStringArray);
    EXPECT_EQ(result.text(), MString("-inner record inner outer"));
    EXPECT_EQ(lastWords, std::vector<std::string>{"inner"});

    ASSERT_FALSE(MHostCommands::instance().runLine("record first; record second", result).error());
    EXPECT_EQ(result.text(), MString("second"));
    EXPECT_EQ(MHostCommands::instance().runLine("no_such_command 1", result).statusCode(), MStatus::kNotFound);
}

TEST_F(HostCommands, HostCommandsInBothForms)
{
    python("from maya import cmds, mel");
    EXPECT_EQ(python("cmds.createNode('transform', name='rig')"), "rig");
    EXPECT_EQ(python("cmds.createNode('particle', n='dust', p='rig')"), "dust");
    EXPECT_EQ(python("mel.eval('createNode particle -name dust -parent rig')"), "dust1");
    EXPECT_EQ(python("cmds.createNode('particle', name='rig')"), "rig1");
    EXPECT_EQ(python("cmds.ls()"), "['rig', 'dust', 'dust1', 'rig1']");
    EXPECT_EQ(python("cmds.ls(long=True, type='particle')"), "['|rig|dust', '|rig|dust1', '|rig1']");
    EXPECT_EQ(python("cmds.ls('dust1', l=True)"), "['|rig|dust1']");
}

}  // namespace
