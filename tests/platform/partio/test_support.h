// Helpers shared by the particle cache tests: reference file lists, scratch files, set builders.
#ifndef PARTIO_TEST_SUPPORT_H
#define PARTIO_TEST_SUPPORT_H

#include <Partio.h>

#include <ostream>
#include <string>
#include <vector>

namespace partio_test {

// Folder of the reference caches and their .json ground truth: tests/data/partio, or another
// family's folder (tests/data/<family>).
std::string referenceDir(const std::string& family = "partio");
// Base names of every reference cache of a family that has a .json beside it, sorted.
std::vector<std::string> referenceFiles(const std::string& family = "partio");
// One reference cache, as the table-driven tests take them. Where a family's messages are not
// part of its readings, only whether a message was printed is compared.
struct ReferenceCase {
    std::string family;
    std::string name;
    bool messageWording;
    std::string path() const { return referenceDir(family) + "/" + name; }
};
std::vector<ReferenceCase> referenceCases(const std::string& family, bool messageWording);
// The family's references this build reads: one without blosc reads no .sc containers.
inline std::vector<ReferenceCase> readableCases(const std::string& family, bool messageWording)
{
    std::vector<ReferenceCase> cases = referenceCases(family, messageWording);
#if !defined(PARTIO_READS_SC)
    std::vector<ReferenceCase> kept;
    for (const ReferenceCase& c : cases)
        if (c.name.size() < 3 || c.name.compare(c.name.size() - 3, 3, ".sc") != 0) kept.push_back(c);
    cases = kept;
#endif
    return cases;
}
// The file name with every character other than a letter or digit as '_'.
std::string caseName(const ReferenceCase& reference);
inline void PrintTo(const ReferenceCase& reference, std::ostream* out) { *out << reference.family << "/" << reference.name; }
// `lines` with the file named after each "Partio: " prefix, as the library writes its messages.
std::string namingFile(const std::string& path, const std::string& lines);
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
