// The export example run by mayahost: its RIB holds the hook's records, and the
// scene runner expands them into the particles through the procedural.
#include "program_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

size_t count(const std::string& text, const std::string& word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        ++n;
    return n;
}

TEST(ExportExample, RecordsAreTheHookTextsAndExpandIntoPoints)
{
    const std::string dir = testing::TempDir();
    const std::string rib = dir + "export_example.rib";
    const std::string exportLine = std::string(MOTEFALL_MAYAHOST) + " " + MOTEFALL_SOURCE_DIR +
                                   "/tests/Maya/scripts/check_export.py " + MOTEFALL_SOURCE_DIR +
                                   "/examples/maya/export_particles.py --out " + rib + " --caches " +
                                   MOTEFALL_EXAMPLE_CACHES + " --plugin " + MOTEFALL_PLUGIN +
                                   " --frames 2 --procedural-dir " + MOTEFALL_PROCEDURAL_DIR;
    const ProgramRun exported = runProgram(exportLine);
    ASSERT_EQ(exported.status, 0) << exported.err;
    const std::string written = readFile(rib);
    EXPECT_EQ(count(written, "Procedural \"DynamicLoad\""), 4u) << written;

    const std::string expanded = dir + "export_example_expanded.rib";
    const ProgramRun expand = runProgram(std::string(MOTEFALL_RIBEXPAND) + " --check-bounds -o " + expanded + " " + rib);
    ASSERT_EQ(expand.status, 0) << expand.err;
    EXPECT_EQ(expand.err.find("lie outside the bound"), std::string::npos) << expand.err;
    const std::string points = readFile(expanded);
    EXPECT_EQ(count(points, "Procedural"), 0u);
    // Each shape in each frame becomes at least one points primitive.
    EXPECT_GE(count(points, "Points "), 4u) << points.substr(0, 2000);
    EXPECT_EQ(count(points, "FrameBegin"), 2u);
}

// The bundled scene, expanded where the build wrote its caches: its bound holds every particle.
TEST(ExportExample, BundledSceneBoundHoldsItsParticles)
{
    const std::string examples = std::string(MOTEFALL_EXAMPLE_CACHES) + "/..";
    const ProgramRun expand = runProgram("cd '" + examples + "' && " + MOTEFALL_RIBEXPAND +
                                         " --check-bounds -o /dev/null searchpath.rib " + MOTEFALL_SOURCE_DIR +
                                         "/examples/scene.rib");
    ASSERT_EQ(expand.status, 0) << expand.err;
    EXPECT_NE(expand.err.find("particles: 1200"), std::string::npos) << expand.err;
    EXPECT_EQ(expand.err.find("lie outside the bound"), std::string::npos) << expand.err;
}

}  // namespace
