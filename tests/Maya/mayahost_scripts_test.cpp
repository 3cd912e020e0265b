// motefall_export from mayahost scripts: Python keyword flags and results, and a
// failing hook making the run fail.
#include "program_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds one command line with environment as its prefix, so that argument must be empty or a
// NAME=value assignment placed ahead of the program path.
ProgramRun mayahost(const std::string& environment, const std::string& script, const std::string& arguments)
{
    return runProgram(environment + " " + MOTEFALL_MAYAHOST + " " + MOTEFALL_SOURCE_DIR + "/tests/Maya/scripts/" +
                      script + " " + arguments);
}

TEST(MayahostScripts, KeywordFlagsResultsAndRecords)
{
    // The first directory on the search path does not exist, so a missing entry must not end the
    // search before the plug-in's own directory.
    const ProgramRun run = mayahost(std::string("MAYA_PLUG_IN_PATH=/nonexistent:") + MOTEFALL_PLUGIN_DIR,
                                 "python_flags.py", testing::TempDir() + "python_flags.rib");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "python_flags: done\n");
}

TEST(MayahostScripts, FailingHookIsReportedAndFailsTheRun)
{
    const ProgramRun run = mayahost("", "failing_hook.py", MOTEFALL_PLUGIN);
    // The script still reaches its last line after the hook raises, so the failure shows only in
    // stderr and in the exit status of 1.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "failing_hook: script finished\n");
    EXPECT_NE(run.err.find("Traceback (most recent call last):"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("LookupError: no cache for |dust"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("failing_hook.py: 1 Python error during the run\n"), std::string::npos) << run.err;
}

}  // namespace
