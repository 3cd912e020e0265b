// A host's own OpenVDB, reduced to the library's initialisation entry: it registers nothing and
// counts its calls. Linked into the test program, it is found before any library loaded later.
namespace openvdb {
namespace v10_0 {

int fakeInitializeCalls = 0;

__attribute__((visibility("default"))) void initialize() { ++fakeInitializeCalls; }

} // namespace v10_0
} // namespace openvdb
