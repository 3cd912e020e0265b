// motefall_export from mayahost scripts: Python keyword flags and results, and a
// failing hook making the run fail.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct HostRun {
    int status = -1;
    std::string out;
    std::string err;
};

HostRun mayahost(const std::string& environment, const std::string& script, const std::string& arguments)
{
    const std::string log = testing::TempDir() + "mayahost_scripts_" +
                            testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string line = environment + " " + MOTEFALL_MAYAHOST + " " + MOTEFALL_SOURCE_DIR +
                             "/tests/Maya/scripts/" + script + " " + arguments + " >" + log + ".out 2>" + log +
                             ".err";
    const int status = std::system(line.c_str());
    HostRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(log + ".out");
    run.err = readFile(log + ".err");
    return run;
}

TEST(MayahostScripts, KeywordFlagsResultsAndRecords)
{
    const HostRun run = mayahost(std::string("MAYA_PLUG_IN_PATH=/nonexistent:") + MOTEFALL_PLUGIN_DIR,
                                 "python_flags.py", testing::TempDir() + "python_flags.rib");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "python_flags: done\n");
}

TEST(MayahostScripts, FailingHookIsReportedAndFailsTheRun)
{
    const HostRun run = mayahost("", "failing_hook.py", MOTEFALL_PLUGIN);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "failing_hook: script finished\n");
    EXPECT_NE(run.err.find("Traceback (most recent call last):"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("LookupError: no cache for |dust"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("failing_hook.py: 1 Python error during the run\n"), std::string::npos) << run.err;
}

}  // namespace
