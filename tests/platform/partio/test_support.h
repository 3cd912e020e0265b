// Helpers shared by the particle cache tests: reference file lists, scratch files, set builders.
#ifndef PARTIO_TEST_SUPPORT_H
#define PARTIO_TEST_SUPPORT_H

#include <Partio.h>

#include <string>
#include <vector>

namespace partio_test {

// Folder of the reference caches and their .json ground truth.
std::string referenceDir();
// Base names of every reference cache that has a .json beside it, sorted.
std::vector<std::string> referenceFiles();
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
// Number of line ends in `text`.
size_t lineCount(const std::string& text);
// A fresh empty folder for this test process.
std::string scratchDir();

// 20 particles with position, velocity, id, radiusPP, rgbPP, opacityPP (values from a formula),
// optionally an INDEXEDSTR `state` and fixed attributes of every type. Release with release().
Partio::ParticlesDataMutable* makeSample(int particles, bool withStrings, bool withFixed);

// Releases a set at the end of a scope.
struct Released {
    const Partio::ParticlesInfo* p;
    ~Released()
    {
        if (p) p->release();
    }
};

} // namespace partio_test

#endif
