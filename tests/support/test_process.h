// Running programs and making scratch folders from tests, the same on Linux
// and on Windows: commands go through the system's shell (sh, or cmd), so
// quoting, changing folder and reading the exit status differ per system.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "../../platform/system/motefall_system.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace test_process {

// One argument of a shell command, quoted so the shell passes it unchanged.
inline std::string Quote(const std::string& text)
{
#if defined(_WIN32)
    return "\"" + text + "\"";
#else
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
#endif
}

// `command` run with `folder` as the working folder.
inline std::string InFolder(const std::string& folder, const std::string& command)
{
#if defined(_WIN32)
    return "cd /d " + Quote(folder) + " && " + command;
#else
    return "cd " + Quote(folder) + " && " + command;
#endif
}

// A program's path as a command's first word; Windows needs a drive for a
// path that starts at a root, since the command may change the drive.
inline std::string Program(const std::string& path)
{
#if defined(_WIN32)
    return Quote(std::filesystem::absolute(path).string());
#else
    return Quote(path);
#endif
}

// Runs a shell command; its exit status, or -1 when it did not exit normally.
inline int Run(const std::string& command)
{
#if defined(_WIN32)
    // cmd drops the first and the last quote of a command that starts with one;
    // the wide call keeps names that are not ASCII.
    return _wsystem(motefall_system::widen("\"" + command + "\"").c_str());
#else
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// A new empty folder in the system's temporary folder, named with "/" between
// folders (a name that goes into RIB text unescaped); empty when none could be made.
inline std::string MakeScratchFolder(const std::string& prefix)
{
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error)
        return std::string();
    std::random_device seed;
    std::mt19937_64 pick(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder = temp / (prefix + std::to_string(pick() % 1000000000000ull));
        if (std::filesystem::create_directory(folder, error))
            return folder.generic_string();
    }
    return std::string();
}

}  // namespace test_process
