// Missing files for the binary formats: which lines go to standard error and which to the
// caller's stream, for full and headers-only reads.
#include <Partio.h>

#include <gtest/gtest.h>

#include <sstream>

#include "particle_files.h"

using namespace partio_test;

// Every extension runs twice, once as a full read and once headers-only, and both must report the
// same two things. The flag in the table decides only what standard error holds; the line on the
// caller's stream is the same for all of them.
TEST(BinaryFormatsMissingFile, SnifferLineOnStandardErrorOpenLineOnTheCallersStream)
{
    const struct {
        const char* extension;
        bool sniffsGzip;
    } cases[] = {{"pdb", true},  {"pdb32", true}, {"pdb64", true}, {"pdc", true},  {"mc", true},
                 {"ptc", true},  {"ptf", true},   {"pdc.gz", true}, {"prt", false}, {"bin", false}};
    for (const auto& c : cases) {
        const std::string path = scratchDir() + "/missing." + c.extension;
        for (bool headersOnly : {false, true}) {
            SCOPED_TRACE(path + (headersOnly ? " headers" : " read"));
            std::ostringstream errors;
            testing::internal::CaptureStderr();
            // The cast brings the result of read to the type readHeaders returns, so the
            // conditional has one type and Headers can take either.
            Headers p(headersOnly ? Partio::readHeaders(path.c_str(), true, errors)
                                  : static_cast<Partio::ParticlesInfo*>(Partio::read(path.c_str(), true, errors)));
            const std::string standardError = testing::internal::GetCapturedStderr();
            EXPECT_FALSE(p);
            // Exact comparison, so a repeated or extra line fails, and for prt and bin standard
            // error must stay empty.
            EXPECT_EQ(standardError, c.sniffsGzip ? "Bad file attempting to read header\n" : "");
            EXPECT_EQ(errors.str(), "Partio: Unable to open file " + path + ": No such file or directory\n");
        }
    }
}
