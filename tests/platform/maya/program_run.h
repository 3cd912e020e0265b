// Test helpers: read a file whole, run a program through the shell and keep what it printed.
#ifndef TESTS_PLATFORM_MAYA_PROGRAM_RUN_H
#define TESTS_PLATFORM_MAYA_PROGRAM_RUN_H

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ProgramRun {
    int status = -1;  // exit status, -1 when killed by a signal
    std::string out;
    std::string err;
};

// Runs a shell command line; its output goes through files named after the running test.
inline ProgramRun runProgram(const std::string& line)
{
    static int serial = 0;
    const std::string log = testing::TempDir() + "run_" +
                            testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                            std::to_string(++serial);
    const int status = std::system((line + " >" + log + ".out 2>" + log + ".err").c_str());
    ProgramRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(log + ".out");
    run.err = readFile(log + ".err");
    return run;
}

#endif
