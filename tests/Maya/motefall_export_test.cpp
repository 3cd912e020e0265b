// motefall_export through the host: the plug-in loaded from its library, commands in
// command-line form, the hook defined in the host's Python, records read back from RIB.
#include <maya/MGlobal.h>
#include <maya/MObject.h>

#include "MHostCommands.h"
#include "MHostPlugins.h"
#include "MHostPython.h"
#include "MHostScene.h"

#include <ri.h>

#include "program_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test runs command lines against the loaded plug-in and checks what comes back: the command
// result, the paths in the Python list hook_calls, or the RIB written between beginRib and endRib.
// Scene, plug-ins, commands and interpreter are singletons or globals of the process, so SetUp and
// TearDown must reset them or one test's nodes, entries or hook would show up in the next.
class MotefallExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        MHostScene::instance().clear();
        MString name;
        ASSERT_FALSE(MHostPlugins::instance().load(MOTEFALL_PLUGIN, name).error());
        ASSERT_EQ(std::string(name.asChar()), "motefall_maya");
        // The tests compare whole lists of keys, so each one has to begin with no entries.
        run("motefall_export -flush");
        // The hook answers from a table the tests fill and records every path it gets.
        python("hook_calls = []\n"
               "hook_answers = {}\n"
               "def kv_motefall_RI(path):\n"
               "    hook_calls.append(path)\n"
               "    return hook_answers.get(path, 'text for ' + path)\n");
        // The running test's name is part of the file name, which keeps the tests from overwriting
        // each other's RIB.
        rib_ = testing::TempDir() + "motefall_export_" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + ".rib";
    }
    void TearDown() override
    {
        // A test may have deleted the hook itself; pop with a default accepts that, where a del
        // statement would raise NameError.
        python("globals().pop('kv_motefall_RI', None)");
        MHostPlugins::instance().unloadAll();
    }

    // ASSERT_FALSE needs a void function and returns only from this helper, so after a failed
    // statement the test body carries on.
    static void python(const char* statement)
    {
        ASSERT_FALSE(MGlobal::executePythonCommand(statement).error()) << statement;
    }
    // Evaluates the expression in the host's interpreter and returns its text, which is why
    // callers compare with strings such as "0" or "True".
    static std::string pythonText(const char* expression)
    {
        return MGlobal::executePythonCommandStringResult(expression).asChar();
    }

    // Runs one command line; the status and the result come back.
    static MStatus run(const std::string& line, MHostResult* result = nullptr)
    {
        // runLine takes a result in every case; this one receives it when the caller passed none.
        MHostResult ignored;
        return MHostCommands::instance().runLine(line.c_str(), result ? *result : ignored);
    }
    // Returns the keys in the order the command gives them, unsorted here, so that
    // ListIsInByteOrder can check that order.
    static std::vector<std::string> list()
    {
        MHostResult result;
        EXPECT_FALSE(run("motefall_export -list", &result).error());
        EXPECT_EQ(result.kind(), MHostResult::kStringArray);
        std::vector<std::string> keys;
        for (unsigned int i = 0; i < result.asStringArray().length(); ++i)
            keys.push_back(result.asStringArray()[i].asChar());
        return keys;
    }
    static bool contains(const std::string& object)
    {
        MHostResult result;
        EXPECT_FALSE(run("motefall_export -contains " + object, &result).error());
        EXPECT_EQ(result.kind(), MHostResult::kBool);
        return result.asBool();
    }
    // Without a parent the node sits at the top of the scene, so "dust" gets the path "|dust",
    // which is the form the entries and the hook use.
    static void node(const char* type, const char* name, MHostNode* parent = nullptr)
    {
        MHostNode* created = nullptr;
        ASSERT_FALSE(MHostScene::instance().createNode(type, name, parent, created).error());
    }

    // The RIB the commands in between write.
    void beginRib() { RiBegin(const_cast<char*>(rib_.c_str())); }
    std::string endRib()
    {
        // RiEnd must come before the read: until the RIB is finished, part of the output may not
        // have reached the file.
        RiEnd();
        return readFile(rib_);
    }

    std::string rib_;
};

TEST_F(MotefallExport, NoFlagDoesNothingAndAnswersNothing)
{
    node("particle", "dust");
    MHostResult result;
    EXPECT_FALSE(run("motefall_export dust", &result).error());
    EXPECT_EQ(result.kind(), MHostResult::kNone);
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(pythonText("len(hook_calls)"), "0");
}

TEST_F(MotefallExport, AddStepNeedsSampleTime)
{
    node("particle", "dust");
    // A step needs both flags. Either one alone succeeds without calling the hook or adding an
    // entry, while -a with -st -2.5 works, so a negative time counts as given.
    EXPECT_FALSE(run("motefall_export -addStep dust").error());
    EXPECT_FALSE(run("motefall_export -st 1 dust").error());
    EXPECT_FALSE(contains("dust"));
    EXPECT_EQ(pythonText("len(hook_calls)"), "0");

    EXPECT_FALSE(run("motefall_export -a -st -2.5 dust").error());
    EXPECT_TRUE(contains("dust"));
    EXPECT_EQ(pythonText("hook_calls"), "['|dust']");
}

// The registry holds one text per path, not one per sample time: the step at time 2 overwrites
// "first", and a single emit writes only "second" and a newline.
TEST_F(MotefallExport, SecondStepReplacesTheText)
{
    node("particle", "dust");
    python("hook_answers['|dust'] = 'first'");
    run("motefall_export -addStep -sampleTime 1 dust");
    python("hook_answers['|dust'] = 'second'");
    run("motefall_export -addStep -sampleTime 2 dust");
    beginRib();
    run("motefall_export -emit dust");
    EXPECT_EQ(endRib(), "second\n");
    EXPECT_EQ(list(), std::vector<std::string>{"|dust"});
}

TEST_F(MotefallExport, EmitWritesTheSameTextEachTimeAndKeepsTheEntry)
{
    node("particle", "dust");
    run("motefall_export -a -st 1 dust");
    beginRib();
    // The short and long flags are equal, and "dust" and "|dust" resolve to the same entry, so the
    // text appears twice and no second key is made.
    run("motefall_export -e dust");
    run("motefall_export -emit |dust");
    EXPECT_EQ(endRib(), "text for |dust\ntext for |dust\n");
    EXPECT_TRUE(contains("dust"));
}

TEST_F(MotefallExport, WithoutHookTheEntryIsEmpty)
{
    // With no hook defined the step still adds an entry, but with empty text, so emitting it
    // writes nothing except the newline that ends each record.
    python("del kv_motefall_RI");
    node("particle", "dust");
    run("motefall_export -a -st 1 dust");
    EXPECT_TRUE(contains("dust"));
    beginRib();
    run("motefall_export -e dust");
    EXPECT_EQ(endRib(), "\n");

    // Defining the hook again takes effect at the next step.
    python("kv_motefall_RI = lambda path: 'back ' + path");
    run("motefall_export -a -st 2 dust");
    beginRib();
    run("motefall_export -e dust");
    EXPECT_EQ(endRib(), "back |dust\n");
}

TEST_F(MotefallExport, EmitOfAnUnknownShapeCreatesAnEmptyEntry)
{
    node("particle", "dust");
    beginRib();
    // Emit inserts the key it fails to find, with empty text and without asking the hook. A later
    // -contains therefore answers true for a shape that never had a step.
    run("motefall_export -emit dust");
    EXPECT_EQ(endRib(), "\n");
    EXPECT_TRUE(contains("dust"));
    EXPECT_EQ(list(), std::vector<std::string>{"|dust"});
    EXPECT_EQ(pythonText("len(hook_calls)"), "0");
}

TEST_F(MotefallExport, RemoveDropsOnlyTheNamedEntry)
{
    node("particle", "dust");
    node("particle", "smoke");
    node("particle", "never");
    run("motefall_export -a -st 1 dust");
    run("motefall_export -a -st 1 smoke");
    // Removing a shape that has no entry succeeds and, unlike emit, does not create one.
    EXPECT_FALSE(run("motefall_export -remove never").error());
    EXPECT_EQ(list(), (std::vector<std::string>{"|dust", "|smoke"}));
    run("motefall_export -r dust");
    EXPECT_FALSE(contains("dust"));
    EXPECT_EQ(list(), std::vector<std::string>{"|smoke"});
}

TEST_F(MotefallExport, FlagsActInFixedOrder)
{
    node("particle", "dust");
    run("motefall_export -a -st 1 dust");
    // Emit before remove on the line; remove still acts first.
    beginRib();
    // Remove erases "text for |dust" first; emit then finds no entry, creates an empty one and
    // writes only a newline. That is why the shape is contained again afterwards.
    run("motefall_export -emit -remove dust");
    EXPECT_EQ(endRib(), "\n");
    EXPECT_TRUE(contains("dust"));

    // List after flush; the answer replaces that of -contains.
    MHostResult result;
    // Flush empties the registry, -contains sets a bool, and -list then replaces it with a string
    // array of length 0. In another order the result would be a bool or would still hold "|dust".
    run("motefall_export -list -contains -flush dust", &result);
    ASSERT_EQ(result.kind(), MHostResult::kStringArray);
    EXPECT_EQ(result.asStringArray().length(), 0u);
    EXPECT_TRUE(list().empty());
}

TEST_F(MotefallExport, ListIsInByteOrder)
{
    node("particle", "a");
    // The scene was cleared in SetUp, so the first node is "a" and the new node's path is "|a|b".
    node("particle", "b", MHostScene::instance().nodes()[0]);
    node("particle", "ab");
    node("particle", "a_");
    node("particle", "B");
    // A byte above 0x7f sorts after every ASCII byte: bytes compare unsigned.
    node("particle", "\xc3\xa9t\xc3\xa9");
    node("particle", "z");
    // The steps are added out of order, so the expected list cannot come from insertion order. The
    // accented name is third, hence hook_calls[2] below.
    for (const char* object : {"a|b", "ab", "\xc3\xa9t\xc3\xa9", "a", "z", "B", "a_"})
        run(std::string("motefall_export -a -st 1 ") + object);
    // The separator '|' is 0x7c, above the letters and '_' (0x5f). So "|a_" precedes "|ab", and
    // "|a|b" follows both, yet still comes before "|z" because 'a' is less than 'z' at the second
    // byte.
    EXPECT_EQ(list(), (std::vector<std::string>{"|B", "|a", "|a_", "|ab", "|a|b", "|z", "|\xc3\xa9t\xc3\xa9"}));
    // The comparison is made inside Python: the two UTF-8 bytes c3 a9 must arrive as the single
    // character U+00E9, not as two characters.
    EXPECT_EQ(pythonText("hook_calls[2] == '|\\u00e9t\\u00e9'"), "True");
}

TEST_F(MotefallExport, HookTextIsWrittenExactly)
{
    node("particle", "dust");
    // The percent sequences matter because a printf-style call given this text as its format would
    // read them as conversions. They must come out literally, as must the quotes and the inner
    // newline.
    python("hook_answers['|dust'] = 'Attribute \"user\" \"string s\" [\"100%s %d\"]\\n# second line'");
    run("motefall_export -a -st 1 dust");
    beginRib();
    run("motefall_export -e dust");
    EXPECT_EQ(endRib(), "Attribute \"user\" \"string s\" [\"100%s %d\"]\n# second line\n");
}

TEST_F(MotefallExport, QuotesAndBackslashesReachTheHookUnchanged)
{
    node("particle", "we\"ird\\name");
    // Two layers of escaping apply. The C++ literal yields a quoted argument with a backslash
    // before the quote and before the backslash, and the command line parser then reduces it to
    // we"ird\name.
    run("motefall_export -a -st 1 \"we\\\"ird\\\\name\"");
    EXPECT_EQ(pythonText("hook_calls[0]"), "|we\"ird\\name");
    EXPECT_EQ(list(), std::vector<std::string>{"|we\"ird\\name"});
}

TEST_F(MotefallExport, EmptyNameNeverReachesTheHook)
{
    // With no object given, add and remove leave the registry alone, so even the empty key is
    // absent until the emit further down creates it.
    run("motefall_export -a -st 1");
    run("motefall_export -r");
    EXPECT_TRUE(list().empty());
    EXPECT_FALSE(contains(""));
    EXPECT_EQ(pythonText("len(hook_calls)"), "0");

    // Emitting without an object uses the entry with the empty name.
    beginRib();
    run("motefall_export -e");
    EXPECT_EQ(endRib(), "\n");
    EXPECT_TRUE(contains(""));
    EXPECT_EQ(list(), std::vector<std::string>{""});
}

// What a hook returns instead of a string still becomes the stored text.
TEST_F(MotefallExport, HookAnswersThatAreNotStrings)
{
    node("particle", "dust");
    struct Case {
        const char* answer;  // Python expression
        const char* written;
    };
    // None becomes empty text and bytes are taken by content, without the b'' that Python's str
    // would show. The number and the list appear in their usual Python text form.
    const Case cases[] = {
        {"42", "42\n"},
        {"None", "\n"},
        {"b'Bytes \"as given\" %d'", "Bytes \"as given\" %d\n"},
        {"['a', 1]", "['a', 1]\n"},
    };
    for (const Case& c : cases) {
        python((std::string("hook_answers['|dust'] = ") + c.answer).c_str());
        // Every case reuses the same shape and time, relying on a new step replacing the text
        // stored by the case before.
        run("motefall_export -a -st 1 dust");
        beginRib();
        run("motefall_export -e dust");
        EXPECT_EQ(endRib(), c.written) << c.answer;
    }
}

// The command's results as the host API's callers receive them.
TEST_F(MotefallExport, ResultsThroughTheHostApi)
{
    node("particle", "dust");
    run("motefall_export -a -st 1 dust");
    int contained = -1;
    EXPECT_FALSE(MGlobal::executeCommand("motefall_export -c dust", contained).error());
    EXPECT_EQ(contained, 1);
    // Remove acts before contains within one command, so the answer is already 0.
    EXPECT_FALSE(MGlobal::executeCommand("motefall_export -r -c dust", contained).error());
    EXPECT_EQ(contained, 0);
    MString answer("unchanged");
    // The result of -l is a string array, which cannot be read into an int, so the call reports an
    // error although the command itself is valid.
    EXPECT_TRUE(MGlobal::executeCommand("motefall_export -l", contained).error());
    EXPECT_EQ(contained, 0);
    run("motefall_export -a -st 1 dust");
    // With a single key in the list, the array can also be read as a plain string.
    EXPECT_FALSE(MGlobal::executeCommand("motefall_export -l", answer).error());
    EXPECT_EQ(std::string(answer.asChar()), "|dust");
    MStringArray keys;
    EXPECT_FALSE(MGlobal::executeCommand("motefall_export -l", keys).error());
    ASSERT_EQ(keys.length(), 1u);
    EXPECT_EQ(std::string(keys[0].asChar()), "|dust");
    double time = -1.0;
    // Without flags the command has no result to convert, so the call fails and time keeps its
    // initial -1.
    EXPECT_TRUE(MGlobal::executeCommand("motefall_export dust", time).error());
    EXPECT_EQ(time, -1.0);
}

TEST_F(MotefallExport, FailingHookStoresEmptyTextAndIsReported)
{
    node("particle", "dust");
    python("def kv_motefall_RI(path):\n    raise ValueError('no cache for ' + path)\n");
    // The count belongs to the whole process and may already be above zero, so only its increase
    // is checked.
    const int errorsBefore = MHostPython::errorCount();
    testing::internal::CaptureStderr();
    // An exception in the hook does not fail the command: the entry is stored with empty text, and
    // the error shows in the printed traceback and in the error count.
    EXPECT_FALSE(run("motefall_export -a -st 1 dust").error());
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Traceback"), std::string::npos) << printed;
    EXPECT_NE(printed.find("ValueError: no cache for |dust"), std::string::npos) << printed;
    EXPECT_EQ(MHostPython::errorCount(), errorsBefore + 1);
    beginRib();
    run("motefall_export -e dust");
    EXPECT_EQ(endRib(), "\n");
}

TEST_F(MotefallExport, ParseFaultsFailTheCommandButParsedFlagsStillAct)
{
    node("particle", "dust");
    node("particle", "smoke");
    struct Case {
        const char* line;
        const char* message;
    };
    // Each fault must give its message both in the returned status and on stderr. None of these
    // lines may leave an entry: in the two with -a, the sample time is missing or not a number, so
    // no step is taken.
    const Case cases[] = {
        {"motefall_export -bogus", "motefall_export: Invalid flag: -bogus"},
        {"motefall_export -a -st", "motefall_export: Flag -st needs 1 argument"},
        {"motefall_export -a -st abc dust", "motefall_export: Invalid argument for flag -st: 'abc' is not a number"},
        {"motefall_export -c dust smoke", "motefall_export: Too many objects: 2 given, at most 1"},
        {"motefall_export -c nothing", "motefall_export: No object matches name: nothing"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const MStatus status = run(c.line);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status.statusCode(), MStatus::kInvalidParameter) << c.line;
        EXPECT_EQ(std::string(status.errorString().asChar()), c.message) << c.line;
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    }
    EXPECT_TRUE(list().empty());

    // The flag before the fault was parsed, so doIt still emits (the empty name).
    testing::internal::CaptureStderr();
    beginRib();
    const MStatus status = run("motefall_export -emit -bogus");
    EXPECT_EQ(endRib(), "\n");
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(status.error());
    EXPECT_EQ(list(), std::vector<std::string>{""});
}

TEST_F(MotefallExport, UninitializeKeepsEntriesAndClosingTheLibraryDropsThem)
{
    node("particle", "dust");
    run("motefall_export -a -st 1 dust");
    MHostPlugin* plugin = MHostPlugins::instance().find("motefall_maya");
    ASSERT_TRUE(plugin);
    MCreatorFunction creator = nullptr;
    MCreateSyntaxFunction syntax = nullptr;
    // The creator and syntax functions are fetched before uninitialize removes the command, so
    // that it can be registered again. They belong to the plug-in's library and are usable only
    // while it stays open.
    ASSERT_TRUE(MHostCommands::instance().entryOf("motefall_export", creator, syntax));

    // uninitializePlugin alone, the library staying open: the command goes, the entries stay.
    ASSERT_FALSE(plugin->uninitialize(MObject(plugin)).error());
    EXPECT_FALSE(MHostCommands::instance().exists("motefall_export"));
    // Registering the command by hand makes the registry reachable again, and gives the full
    // unload below a command to deregister.
    MHostCommands::instance().add("motefall_export", creator, syntax, plugin);
    EXPECT_EQ(list(), std::vector<std::string>{"|dust"});

    // A full unload closes the library; loaded again, the registry starts empty.
    ASSERT_FALSE(MHostPlugins::instance().unload("motefall_maya").error());
    MString name;
    ASSERT_FALSE(MHostPlugins::instance().load(MOTEFALL_PLUGIN, name).error());
    EXPECT_TRUE(list().empty());
}

TEST_F(MotefallExport, UnloadTakesTheNameInEachFormLoadAccepts)
{
    // SetUp has already loaded the plug-in, so the first pass loads it a second time. That load
    // must succeed, and one unload must still be enough to remove it, so loads are not counted.
    for (const std::string given : {"motefall_maya", "motefall_maya.so", MOTEFALL_PLUGIN}) {
        MString name;
        ASSERT_FALSE(MHostPlugins::instance().load(MOTEFALL_PLUGIN, name).error());
        EXPECT_FALSE(MHostPlugins::instance().unload(given.c_str()).error()) << given;
        EXPECT_FALSE(MHostPlugins::instance().find("motefall_maya")) << given;
        EXPECT_FALSE(MHostCommands::instance().exists("motefall_export")) << given;
    }
    testing::internal::CaptureStderr();
    EXPECT_TRUE(MHostPlugins::instance().unload("motefall_maya").error());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no plug-in named motefall_maya is loaded"),
              std::string::npos);
}

TEST_F(MotefallExport, RegistrationFailureIsPrintedAndReturned)
{
    // The plug-in loaded by SetUp owns the command name; it has to go before another owner can
    // take it.
    MHostPlugins::instance().unloadAll();
    // Another owner holds the name.
    MHostPlugin squatter;
    MHostCommands::instance().add("motefall_export", [] { return static_cast<void*>(nullptr); }, nullptr,
                                  &squatter);
    testing::internal::CaptureStderr();
    MString name;
    const MStatus status = MHostPlugins::instance().load(MOTEFALL_PLUGIN, name);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(status.error());
    // The plug-in's text reaches the error stream unchanged, its newline included.
    EXPECT_NE(printed.find("Failed to register command \"motefall_export\"\n: "), std::string::npos) << printed;
    // A load whose registration fails must not leave the plug-in listed as loaded.
    EXPECT_FALSE(MHostPlugins::instance().find("motefall_maya"));
    // The entry was registered with the address of a local object, so it must be removed before
    // the test returns. It would also block the name for the next load.
    MHostCommands::instance().remove("motefall_export", &squatter);
}

TEST_F(MotefallExport, DeregistrationFailureIsPrintedAndKeepsThePluginLoaded)
{
    MHostPlugin* plugin = MHostPlugins::instance().find("motefall_maya");
    ASSERT_TRUE(plugin);
    MCreatorFunction creator = nullptr;
    MCreateSyntaxFunction syntax = nullptr;
    ASSERT_TRUE(MHostCommands::instance().entryOf("motefall_export", creator, syntax));
    // Taking the command away while the plug-in is still loaded leaves it nothing to deregister,
    // which makes its uninitialization fail.
    MHostCommands::instance().remove("motefall_export", plugin);

    testing::internal::CaptureStderr();
    const MStatus status = MHostPlugins::instance().unload("motefall_maya");
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(status.error());
    EXPECT_NE(printed.find("deregisterCommand motefall_export: "), std::string::npos) << printed;
    // A failed unload keeps the same plug-in object, so the pointer fetched earlier can be used to
    // restore the command.
    EXPECT_EQ(MHostPlugins::instance().find("motefall_maya"), plugin);

    // Give the command back so the plug-in unloads cleanly.
    MHostCommands::instance().add("motefall_export", creator, syntax, plugin);
}

}  // namespace
