// Writes that cannot complete: false with one line naming the file, nothing left at the
// destination but what was there before, no temporary file left beside it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#if !defined(_WIN32)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "test_support.h"

using namespace partio_test;
namespace fs = std::filesystem;

namespace {

const char* const writableExtensions[] = {"bgeo", "bhclassic", "itbl", "atbl", "geo", "hclassic", "pda", "rib",
                                          "pdb",  "pdb32",     "pdb64", "pdc", "prt", "bin",      "ptc", "ptf"};

std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Format warnings may come first; then exactly one line tells of the failure and names the file.
void expectOneFailureLine(const std::string& messages, const std::string& file)
{
    std::istringstream lines(messages);
    int failures = 0;
    std::string line, last;
    while (std::getline(lines, line)) {
        if (line.find("Unable to open file") != std::string::npos || line.find("could not be written") != std::string::npos)
            ++failures;
        last = line;
    }
    EXPECT_EQ(failures, 1) << messages;
    EXPECT_NE(last.find(file), std::string::npos) << messages;
}

// An empty folder of its own for one case.
std::string freshFolder(const std::string& label)
{
    const std::string folder = scratchDir() + "/writefail_" + label;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

#if !defined(_WIN32)
// Caps the size of any file this process writes; writes beyond fail (EFBIG) as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_;
    void (*previous_)(int);
};

#endif

struct Failure {
    const char* label;
    // Makes the folder unusable in its way; returns the path to write, or "" to skip.
    std::string (*prepare)(const std::string& folder);
};

const Failure failures[] = {
    {"missing folder", [](const std::string& folder) { return folder + "/absent/out"; }},
    {"parent is a file",
     [](const std::string& folder) {
         writeFile(folder + "/plain", "x");
         return folder + "/plain/out";
     }},
#if !defined(_WIN32) // Windows folders take no write-protection bits
    {"read-only folder",
     [](const std::string& folder) -> std::string {
         // Root writes into read-only folders; the other cases cover it there.
         if (geteuid() == 0) return "";
         fs::create_directories(folder + "/locked");
         fs::permissions(folder + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
         return folder + "/locked/out";
     }},
#endif
};

TEST(PartioWriteFailures, UnopenableDestinationFailsCleanly)
{
    Partio::ParticlesDataMutable* sample = makeSample(20, true, true);
    Released release{sample};
    for (const Failure& failure : failures)
        for (const char* extension : writableExtensions)
            for (const char* suffix : {"", ".gz"}) {
                const std::string folder = freshFolder("open");
                const std::string path = failure.prepare(folder);
                if (path.empty()) continue;
                const std::string file = path + "." + extension + suffix;
                SCOPED_TRACE(std::string(failure.label) + ": " + file);
                const std::vector<std::string> before = entriesOf(folder);
                std::ostringstream errors;
                EXPECT_FALSE(Partio::write(file.c_str(), *sample, false, true, errors));
                expectOneFailureLine(errors.str(), file);
                EXPECT_EQ(entriesOf(folder), before);
            }
}

// File-size limits and devices are POSIX.
#if !defined(_WIN32)
TEST(PartioWriteFailures, WriteFailingHalfWayKeepsTheOldFile)
{
    Partio::ParticlesDataMutable* sample = makeSample(2000, true, true); // far more than the 4 KiB allowed
    Released release{sample};
    for (const char* extension : writableExtensions)
        for (const char* suffix : {"", ".gz"}) {
            const std::string folder = freshFolder("full");
            const std::string file = folder + "/out." + extension + suffix;
            SCOPED_TRACE(file);
            const std::string good = "the good file that was here\n";
            writeFile(file, good);
            std::ostringstream errors;
            bool written;
            {
                FileSizeLimit limit(4096);
                written = Partio::write(file.c_str(), *sample, false, true, errors);
            }
            EXPECT_FALSE(written);
            expectOneFailureLine(errors.str(), file);
            EXPECT_EQ(readFile(file), good);
            EXPECT_EQ(entriesOf(folder), std::vector<std::string>{"out." + std::string(extension) + suffix});
        }
}

TEST(PartioWriteFailures, DevicesAreWrittenInPlace)
{
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    Partio::ParticlesDataMutable* sample = makeSample(20, false, false);
    Released release{sample};
    // The extension is read from the name, so a device is reached through a link that carries one.
    const std::string folder = freshFolder("device");
    for (const char* name : {"full.bgeo", "full.pda.gz"}) {
        const std::string link = folder + "/" + name;
        fs::create_symlink("/dev/full", link);
        std::ostringstream errors;
        EXPECT_FALSE(Partio::write(link.c_str(), *sample, false, true, errors)) << name;
        expectOneFailureLine(errors.str(), link);
        EXPECT_TRUE(fs::is_symlink(link)) << name << ": the device link was replaced";
        std::ostringstream fine;
        const std::string null = folder + "/null_" + name;
        fs::create_symlink("/dev/null", null);
        EXPECT_TRUE(Partio::write(null.c_str(), *sample, false, true, fine)) << fine.str();
        EXPECT_TRUE(fs::is_symlink(null));
    }
}

#endif

} // namespace
