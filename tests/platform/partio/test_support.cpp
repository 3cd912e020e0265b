// Helpers shared by the particle cache tests.
#include "test_support.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace partio_test {

// Supplies the cache tests with reference file lists, scratch files and a sample set with
// predictable contents. Reference names come from the .json files in a family's folder and become
// test parameters, with caseName turning them into valid test names. The scratch folder is shared
// by the whole process, so tests must pick file names that do not clash. makeSample hands its set
// to the caller, who has to release it.
std::string referenceDir(const std::string& family) { return std::string(MOTEFALL_TEST_DATA_DIR) + "/" + family; }

std::vector<std::string> referenceFiles(const std::string& family)
{
    std::vector<std::string> names;
    // Listed while test cases are enumerated, so a missing folder gives no cases rather than a throw.
    std::error_code error;
    // The error_code overloads report a failure instead of throwing, and either a failed open or a
    // failed step ends the loop.
    for (std::filesystem::directory_iterator it(referenceDir(family), error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().string();
        // "small.bgeo.json" is listed as "small.bgeo"; a file called just ".json" is left out
        // because its base name would be empty.
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) names.push_back(name.substr(0, name.size() - 5));
    }
    // Directory order is unspecified; sorting keeps the order of the test cases stable between
    // machines.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<ReferenceCase> referenceCases(const std::string& family, bool messageWording)
{
    std::vector<ReferenceCase> cases;
    for (const std::string& name : referenceFiles(family)) cases.push_back({family, name, messageWording});
    return cases;
}

// gtest accepts no dots or dashes in these names. Names differing only in punctuation, such as
// "a.b" and "a-b", would both become "a_b" and clash within one suite.
std::string caseName(const ReferenceCase& reference)
{
    std::string name = reference.name;
    // The cast matters for bytes above 127: isalnum is undefined for negative values other than
    // EOF.
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, the
// same as an empty file.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces earlier contents. The stream closes on return, so the bytes are there for a reader
// opened next.
void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// A last line without '\n' is not counted: "a\nb" gives 1.
size_t lineCount(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

std::string scratchDir()
{
    // Runs once per process, so later calls return the same folder without emptying it. The
    // process id keeps parallel runs apart, and remove_all clears what an earlier process with the
    // same id left.
    static std::string dir = [] {
        auto path = std::filesystem::temp_directory_path() / ("partio_tests_" + std::to_string(getpid()));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        return path.string();
    }();
    return dir;
}

Partio::ParticlesDataMutable* makeSample(int n, bool withStrings, bool withFixed)
{
    using namespace Partio;
    ParticlesDataMutable* p = create();
    ParticleAttribute position = p->addAttribute("position", VECTOR, 3);
    ParticleAttribute velocity = p->addAttribute("velocity", VECTOR, 3);
    ParticleAttribute id = p->addAttribute("id", INT, 1);
    ParticleAttribute radius = p->addAttribute("radiusPP", FLOAT, 1);
    ParticleAttribute rgb = p->addAttribute("rgbPP", VECTOR, 3);
    ParticleAttribute opacity = p->addAttribute("opacityPP", FLOAT, 1);
    ParticleAttribute state;
    if (withStrings) {
        state = p->addAttribute("state", INDEXEDSTR, 1);
        // Particles use indices 0 to 2, so the fourth string is in the table without being
        // referenced. The space, quote and backslash exercise the escaping in text formats.
        for (const char* s : {"alpha", "beta gamma", "q\"uote\\d", "unused"}) p->registerIndexedStr(state, s);
    }
    p->addParticles(n);
    for (int i = 0; i < n; ++i) {
        float* x = p->dataWrite<float>(position, i);
        x[0] = 0.1f * float(i) - 1.0f;
        x[1] = -3.3f + 0.7f * float(i);
        // The sign alternates and the size grows with the square: particle 3 gets -(0.001 + 3.33)
        // = -3.331.
        x[2] = (i % 2 ? -1.0f : 1.0f) * (0.001f + 0.37f * float(i * i));
        float* v = p->dataWrite<float>(velocity, i);
        v[0] = 0.1f;
        v[1] = -0.2f * float(i);
        // Negative below particle 10, zero at it; most thirds have no finite binary or decimal
        // form, which tests rounding.
        v[2] = float(i - 10) / 3.0f;
        *p->dataWrite<int>(id, i) = 1000003 * i - 7;
        *p->dataWrite<float>(radius, i) = 0.05f + 0.01f * float(i);
        float* c = p->dataWrite<float>(rgb, i);
        c[0] = float(i) / float(n);
        c[1] = 1.0f - c[0];
        c[2] = 0.5f;
        *p->dataWrite<float>(opacity, i) = float(i % 5) * 0.25f;
        if (withStrings) *p->dataWrite<int>(state, i) = i % 3;
    }
    if (withFixed) {
        FixedAttribute frame = p->addFixedAttribute("frame", INT, 1);
        FixedAttribute range = p->addFixedAttribute("range", FLOAT, 2);
        FixedAttribute origin = p->addFixedAttribute("origin", VECTOR, 3);
        FixedAttribute source = p->addFixedAttribute("source", INDEXEDSTR, 1);
        *p->fixedDataWrite<int>(frame) = 42;
        const float r[2] = {-1.0f, 1.0f};
        p->setFixed(range, r);
        const float o[3] = {1.5f, -2.25f, 1e10f};
        p->setFixed(origin, o);
        // Two strings are registered and the value is the second one's index, so a reader that
        // falls back to the first entry is noticed.
        p->registerFixedIndexedStr(source, "cache one");
        *p->fixedDataWrite<int>(source) = p->registerFixedIndexedStr(source, "other");
    }
    return p;
}

std::string namingFile(const std::string& path, const std::string& lines)
{
    std::string out;
    for (size_t start = 0; start < lines.size();) {
        size_t end = lines.find('\n', start);
        // Each piece keeps its '\n'; a last line without one runs to the end of the text.
        end = end == std::string::npos ? lines.size() : end + 1;
        std::string line = lines.substr(start, end - start);
        // "Partio: x" becomes "Partio: <path>: x", 8 being the length of the prefix; other lines
        // pass unchanged.
        if (line.compare(0, 8, "Partio: ") == 0) line.insert(8, path + ": ");
        out += line;
        start = end;
    }
    return out;
}

} // namespace partio_test
