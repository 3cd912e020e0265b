// Every readable reference cache cut short: never a crash, and null plus a line naming the file
// wherever the cut removes data the reader needs.
#include <gtest/gtest.h>

#include <sstream>
#include <utility>

#include "test_support.h"

using namespace partio_test;

namespace {

bool readable(const std::string& path)
{
    std::ostringstream quiet;
    Partio::ParticlesDataMutable* p = Partio::read(path.c_str(), false, quiet);
    Released release{p};
    return p != nullptr;
}

class TruncatedReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(TruncatedReference, CutFileIsNullPlusMessage)
{
    const std::string name = GetParam().name;
    if (!readable(GetParam().path())) GTEST_SKIP() << "not readable whole";
    const std::string bytes = readFile(GetParam().path());
    const std::string cut = scratchDir() + "/cut_" + name;

    // Cuts up to two thirds of the file always remove particle data or headers, read directly or
    // through the cache (whose failed loads must neither hang nor stay cached).
    using ReadFunction = Partio::ParticlesData* (*)(const char*, std::ostream&);
    const std::pair<const char*, ReadFunction> entryPoints[] = {
        {"read", [](const char* file, std::ostream& errors) -> Partio::ParticlesData* {
             return Partio::read(file, true, errors);
         }},
        {"readCached", [](const char* file, std::ostream& errors) { return Partio::readCached(file, false, true, errors); }},
    };
    for (const auto& [entry, readWith] : entryPoints)
        for (double fraction : {0.0, 0.05, 0.25, 0.5, 0.66}) {
            size_t size = size_t(double(bytes.size()) * fraction);
            writeFile(cut, bytes.substr(0, size));
            std::ostringstream errors;
            testing::internal::CaptureStderr();
            Partio::ParticlesData* p = readWith(cut.c_str(), errors);
            testing::internal::GetCapturedStderr();
            Released release{p};
            EXPECT_EQ(p, nullptr) << entry << ": " << name << " cut to " << size << " of " << bytes.size() << " bytes";
            // The failure is the last line (a format may warn before it, as geo does for index attributes).
            const std::string message = errors.str();
            const size_t lastLine = message.rfind('\n', message.size() >= 2 ? message.size() - 2 : 0);
            const std::string failure = message.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
            EXPECT_NE(failure.find(cut), std::string::npos)
                << entry << ": " << name << " cut to " << size << ": message was '" << message << "'";
        }
    // Any other cut may still read (a trailer the reader never needs), but must not crash either way.
    // JSON geometry is parsed to its closing bracket: only a gzip trailer may be missing.
    const bool json = GetParam().family == "houdini";
    const bool gzip = bytes.size() > 2 && bytes[0] == '\x1f' && bytes[1] == '\x8b';
    const size_t step = bytes.size() > 2000 ? bytes.size() / 400 : 1;
    for (size_t size = 0; size < bytes.size(); size += step) {
        writeFile(cut, bytes.substr(0, size));
        std::ostringstream errors;
        testing::internal::CaptureStderr();
        Partio::ParticlesDataMutable* data = Partio::read(cut.c_str(), true, errors);
        Partio::ParticlesInfo* header = Partio::readHeaders(cut.c_str(), true, errors);
        testing::internal::GetCapturedStderr();
        Released releaseData{data}, releaseHeader{header};
        if (!data) {
            EXPECT_FALSE(errors.str().empty()) << name << " cut to " << size;
        } else if (json && !(gzip && size + 8 >= bytes.size())) {
            ADD_FAILURE() << name << " cut to " << size << " of " << bytes.size() << " bytes still reads";
        }
    }
}

std::string testName(const ::testing::TestParamInfo<ReferenceCase>& info) { return caseName(info.param); }

INSTANTIATE_TEST_SUITE_P(PartioTruncation, TruncatedReference, ::testing::ValuesIn(referenceCases("partio", true)), testName);
INSTANTIATE_TEST_SUITE_P(HoudiniTruncation, TruncatedReference, ::testing::ValuesIn(readableCases("houdini", true)), testName);
#if defined(PARTIO_READS_VDB)
INSTANTIATE_TEST_SUITE_P(VdbTruncation, TruncatedReference, ::testing::ValuesIn(referenceCases("vdb-points", false)), testName);
#endif

} // namespace
