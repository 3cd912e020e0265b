// Helpers shared by the particle cache tests: reference file lists, scratch files, set builders.
#ifndef PARTIO_TEST_SUPPORT_H
#define PARTIO_TEST_SUPPORT_H

#include <Partio.h>

#include <ostream>
#include <string>
#include <vector>

namespace partio_test {

// Folder of one family's reference caches and their .json ground truth: "partio" for the classic
// formats, "houdini" for Houdini JSON geometry.
std::string referenceDir(const std::string& family = "partio");
// Base names of every reference cache of the family that has a .json beside it, sorted.
std::vector<std::string> referenceFiles(const std::string& family = "partio");

// One reference file of a family, for tests run over several families; printed as its name.
struct ReferenceCase {
    std::string family, name;
    std::string path() const { return referenceDir(family) + "/" + name; }
};
inline void PrintTo(const ReferenceCase& c, std::ostream* out) { *out << c.family << "/" << c.name; }
std::vector<ReferenceCase> referenceCases(const std::vector<std::string>& families);
// A test name made of the file name's letters and digits.
std::string referenceCaseName(const ReferenceCase& c);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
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
