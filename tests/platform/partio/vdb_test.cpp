// .vdb files that are no point caches fail as every reader does: null and one line naming the file.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <sstream>

#include "test_support.h"

#if defined(PARTIO_READS_VDB)

using namespace partio_test;

namespace {

// Checks that .vdb paths without usable points are refused by both read and readHeaders. The test
// fills the scratch folder with unsuitable files, using writeGzip for the compressed ones, and
// adds a path that does not exist and a reference file. Each path must give null, print nothing to
// stdout and put a single line on the error stream.
void writeGzip(const std::string& path, const std::string& bytes)
{
    gzFile out = gzopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // gzwrite returns the number of uncompressed bytes taken, or 0 on error.
    ASSERT_EQ(gzwrite(out, bytes.data(), unsigned(bytes.size())), int(bytes.size()));
    // The remaining data is flushed on closing, so a late write error shows up here.
    ASSERT_EQ(gzclose(out), Z_OK);
}

TEST(VdbReader, NotAPointCacheIsNullPlusOneLineNamingTheFile)
{
    // A cache that reads when plain, so in the two gzip cases the compression is what must be
    // refused.
    const std::string vdb = readFile(referenceDir("vdb-points") + "/made_null.vdb");
    const std::string dir = scratchDir() + "/";
    writeFile(dir + "text.vdb", "particles: 20\nposition 0 0 0\n");
    writeFile(dir + "empty.vdb", "");
    writeFile(dir + "bgeo_inside.vdb", readFile(referenceDir() + "/small.bgeo"));
    writeGzip(dir + "gzip_inside.vdb", vdb);
    writeGzip(dir + "compressed.vdb.gz", vdb);
    const std::vector<std::string> files = {
        dir + "text.vdb", dir + "empty.vdb", dir + "bgeo_inside.vdb", dir + "gzip_inside.vdb",
        dir + "compressed.vdb.gz", dir + "missing.vdb", referenceDir("vdb-points") + "/no_points.vdb",
    };
    for (const std::string& file : files) {
        for (bool headersOnly : {false, true}) {
            std::ostringstream errors;
            testing::internal::CaptureStdout();
            Partio::ParticlesInfo* p = headersOnly ? Partio::readHeaders(file.c_str(), true, errors)
                                                   : Partio::read(file.c_str(), true, errors);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << file;
            Released release{p};
            EXPECT_EQ(p, nullptr) << file;
            const std::string message = errors.str();
            // rfind with position 0 can match at the start alone, which makes this a prefix test.
            EXPECT_EQ(message.rfind("Partio: " + file + ": ", 0), 0u) << file << ": " << message;
            EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << file << ": " << message;
        }
    }
}

} // namespace

#endif
