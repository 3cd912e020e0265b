// In a process that carries another OpenVDB, the particle library still reads .vdb through its own.
#include <gtest/gtest.h>

#include <sstream>

#include "../particle_files.h"

namespace openvdb {
namespace v10_0 {
extern int fakeInitializeCalls;
} // namespace v10_0
} // namespace openvdb

using namespace partio_test;

namespace {

// The sanitizer runtimes refuse RTLD_DEEPBIND, without which the module binds to the host's copy.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool moduleBindsPrivately = false;
#else
constexpr bool moduleBindsPrivately = true;
#endif

TEST(VdbInAHost, ReadsThroughItsOwnOpenVdbNotTheHosts)
{
    if (!moduleBindsPrivately) GTEST_SKIP() << "a sanitizer build loads the module without RTLD_DEEPBIND";
    const std::string file = referenceDir("vdb-points") + "/made_null.vdb";
    std::ostringstream errors;
    Particles p(Partio::read(file.c_str(), true, errors));
    ASSERT_NE(p, nullptr) << errors.str();
    EXPECT_EQ(p->numParticles(), 20);
    EXPECT_EQ(attributeList(*p), "position VECTOR 3, v VECTOR 3, pscale FLOAT 1, id INT 1, Cd VECTOR 3");
    EXPECT_EQ(openvdb::v10_0::fakeInitializeCalls, 0);
}

} // namespace
