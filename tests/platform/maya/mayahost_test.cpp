// The mayahost program: usage, the script as __main__, and its exit status.
#include "program_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Runs the mayahost executable through the shell and checks what its caller sees: exit status,
// standard output and standard error. writeScript puts a small Python script in the test folder
// and returns its path for the command line; runProgram sends both streams to files and reads them
// back. Arguments are joined to the line as they stand, so the shell splits them at spaces and
// takes quotes in them as its own.
ProgramRun mayahost(const std::string& arguments)
{
    return runProgram(std::string(MOTEFALL_MAYAHOST) + " " + arguments);
}

std::string writeScript(const std::string& name, const std::string& text)
{
    const std::string path = testing::TempDir() + name;
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before the program starts. A file of the same name is replaced.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(Mayahost, Usage)
{
    const ProgramRun none = mayahost("");
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "mayahost: a script is required\nusage: mayahost SCRIPT.py [ARGS...]\n");
    struct Case {
        const char* arguments;
        int status;
        std::vector<std::string> inStdout;
        const char* inStderr;
    };
    // Status 2 stands for a command line that is refused, status 1 for a script that cannot be
    // read. In the last case the double dash is not taken for the script: the message names the
    // path after it.
    const std::vector<Case> cases = {
        {"--help", 0, {"usage: mayahost SCRIPT.py [ARGS...]\n", "maya.cmds", "maya.mel", "ri ", "MAYA_PLUG_IN_PATH",
                       "Exit status", "--version"}, ""},
        {"-h", 0, {"usage: mayahost SCRIPT.py [ARGS...]\n"}, ""},
        {"--version", 0, {"mayahost "}, ""},
        {"--frobnicate script.py", 2, {}, "mayahost: unknown option --frobnicate\nusage: mayahost"},
        {"-- /no/such/script.py", 1, {}, "/no/such/script.py: cannot read the script"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = mayahost(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
        // These are searches for a part of the output, so help text may grow without breaking the
        // cases.
        for (const std::string& text : c.inStdout) EXPECT_NE(run.out.find(text), std::string::npos) << c.arguments;
        EXPECT_NE(run.err.find(c.inStderr), std::string::npos) << c.arguments << "\n" << run.err;
    }
    // Options after the script are the script's own.
    const ProgramRun own = mayahost(writeScript("own_options.py", "import sys\nprint(sys.argv[1:])\n") + " --help --version -x");
    EXPECT_EQ(own.status, 0) << own.err;
    // sys.argv[1:] leaves out the script's own path. Had the host acted on --help, its usage text
    // would stand here.
    EXPECT_EQ(own.out, "['--help', '--version', '-x']\n");
    const ProgramRun help = mayahost("--help");
    // rfind with position 0 can match only at the very start, so the usage line must come first.
    EXPECT_EQ(help.out.rfind("usage: mayahost SCRIPT.py [ARGS...]\n", 0), 0u) << help.out;
    const ProgramRun missing = mayahost("/no/such/script.py");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "mayahost: /no/such/script.py: cannot read the script: No such file or directory\n");
}

TEST(Mayahost, ScriptRunsAsMainWithItsArguments)
{
    // The shell removes the single quotes, so the script gets two arguments: first, and second
    // word with its space kept.
    const ProgramRun run =
        mayahost(std::string(MOTEFALL_SOURCE_DIR) + "/tests/platform/maya/scripts/host_modules.py first 'second word'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "host_modules: done\n");
}

TEST(Mayahost, ExitStatusFollowsTheScript)
{
    struct Case {
        const char* name;
        const char* script;
        int status;
        const char* printed;  // on stderr
    };
    // The exits follow Python's own rules: an uncaught exception gives 1, sys.exit(3) gives 3,
    // sys.exit() gives 0, and sys.exit with a text prints it on stderr and gives 1. A failing ri
    // or cmds call raises RuntimeError, so a script that catches it still ends with 0.
    const Case cases[] = {
        {"clean.py", "x = 1\n", 0, ""},
        {"raises.py", "def f():\n    raise ValueError('bad value')\nf()\n", 1, "ValueError: bad value"},
        {"syntax.py", "def (:\n", 1, "SyntaxError"},
        {"exit3.py", "import sys\nsys.exit(3)\n", 3, ""},
        {"exit_none.py", "import sys\nsys.exit()\n", 0, ""},
        {"exit_text.py", "import sys\nsys.exit('stopped early')\n", 1, "stopped early\n"},
        {"ri_unwritable.py", "import ri\nri.Begin('/no/such/dir/out.rib')\nprint('went on')\n", 1,
         "RuntimeError: RiBegin: cannot open \"/no/such/dir/out.rib\" for writing"},
        {"ri_caught.py",
         "import ri\ntry:\n    ri.WorldEnd()\nexcept RuntimeError as e:\n    assert 'WorldEnd' in str(e), e\n", 0, ""},
        {"bad_command.py", "from maya import cmds\ncmds.createNode('particle', p='nowhere')\n", 1,
         "RuntimeError: createNode: No object matches name: nowhere"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = mayahost(writeScript(c.name, c.script));
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.printed), std::string::npos) << c.name << ": " << run.err;
        // raises.py fails inside a function, so the call stack must be printed along with the last
        // line.
        if (std::string(c.name) == "raises.py") {
            EXPECT_NE(run.err.find("Traceback (most recent call last):"), std::string::npos) << run.err;
        }
    }
}

TEST(Mayahost, StreamLeftOpenIsEndedAtExit)
{
    const std::string rib = testing::TempDir() + "not_ended.rib";
    // A file left by an earlier run would let the last check pass without any output from this
    // one.
    std::remove(rib.c_str());
    // The doubled backslash leaves \n for Python to turn into a line end. The path is pasted
    // between single quotes, so it must hold no quote or backslash.
    const ProgramRun run = mayahost(writeScript("not_ended.py", "import ri\nri.Begin('" + rib +
                                                                   "')\nri.ArchiveRecord('verbatim', 'kept\\n')\n"));
    // The open stream earns a message on stderr but does not turn a good script into a failure.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "mayahost: a RIB stream opened with ri.Begin was not ended; ended at exit\n");
    // The record arrives whole and with nothing added, so the stream was written out before the
    // process ended.
    EXPECT_EQ(readFile(rib), "kept\n");
}

}  // namespace
