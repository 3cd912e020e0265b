// The export example run by mayahost: its RIB holds the hook's records, and the
// scene runner expands them into the particles through the procedural.
#include <gtest/gtest.h>

#include <sys/wait.h>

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

size_t count(const std::string& text, const std::string& word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        ++n;
    return n;
}

// Runs a shell command line; its exit status, with stdout and stderr in files.
int runCommand(const std::string& line, const std::string& log)
{
    const int status = std::system((line + " >" + log + ".out 2>" + log + ".err").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ExportExample, RecordsAreTheHookTextsAndExpandIntoPoints)
{
    const std::string dir = testing::TempDir();
    const std::string rib = dir + "export_example.rib";
    const std::string log = dir + "export_example";
    const std::string exportLine = std::string(MOTEFALL_MAYAHOST) + " " + MOTEFALL_SOURCE_DIR +
                                   "/tests/Maya/scripts/check_export.py " + MOTEFALL_SOURCE_DIR +
                                   "/examples/maya/export_particles.py --out " + rib + " --caches " +
                                   MOTEFALL_EXAMPLE_CACHES + " --plugin " + MOTEFALL_PLUGIN +
                                   " --frames 2 --procedural-dir " + MOTEFALL_PROCEDURAL_DIR;
    ASSERT_EQ(runCommand(exportLine, log), 0) << readFile(log + ".err");
    const std::string exported = readFile(rib);
    EXPECT_EQ(count(exported, "Procedural \"DynamicLoad\""), 4u) << exported;

    const std::string expanded = dir + "export_example_expanded.rib";
    ASSERT_EQ(runCommand(std::string(MOTEFALL_RIBEXPAND) + " -o " + expanded + " " + rib, log + "_expand"), 0)
        << readFile(log + "_expand.err");
    const std::string points = readFile(expanded);
    EXPECT_EQ(count(points, "Procedural"), 0u);
    // Each shape in each frame becomes at least one points primitive.
    EXPECT_GE(count(points, "Points "), 4u) << points.substr(0, 2000);
    EXPECT_EQ(count(points, "FrameBegin"), 2u);
}

}  // namespace
