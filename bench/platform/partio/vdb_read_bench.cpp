// Reading 5M particles (position, v, id, pscale, Cd) from an OpenVDB point data grid written with the
// library's default (null) codecs, against reading the same particles from a classic .bgeo in the same
// run. Counters: the file's size and the peak resident memory a read adds. Files are written on first
// use under the build tree.
#include <Partio.h>
#include <benchmark/benchmark.h>

#include <openvdb/openvdb.h>
#include <openvdb/points/PointConversion.h>
#include <openvdb/points/PointCount.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Four benchmarks share two bodies, one that reads a whole cache and one that reads its headers.
// Each body asks fileFor for a path, and the first request generates the columns in memory and
// writes them in both formats, before the timed loop starts. The readers then check the particle
// count they got against particleCount, so a short read fails the benchmark rather than looking
// fast.
constexpr int particleCount = 5000000;

std::string dataDir()
{
    std::string dir = std::string(MOTEFALL_BINARY_DIR) + "/bench-data/partio";
    std::filesystem::create_directories(dir);
    return dir;
}

// Parallel arrays: index i is the same particle in each. The writers rely on equal lengths, as
// writeBgeo takes its count from id and indexes the rest with it.
struct Columns {
    std::vector<openvdb::Vec3f> position, velocity, colour;
    std::vector<float> pscale;
    std::vector<int> id;
};

Columns makeColumns(int n)
{
    Columns c;
    uint32_t state = 12345;
    // The state wraps modulo 2^32 and the seed is fixed. Dropping the low 8 bits leaves 24, which
    // a float holds exactly, so the result runs from 0 to 16777215/16777216 and stays below 1.
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1 << 24);
    };
    for (int i = 0; i < n; ++i) {
        c.position.emplace_back(next() * 100.0f - 50.0f, next() * 100.0f - 50.0f, next() * 100.0f - 50.0f);
        c.velocity.emplace_back(next() - 0.5f, next() - 0.5f, next() - 0.5f);
        c.colour.emplace_back(next(), next(), next());
        c.pscale.push_back(0.01f + 0.1f * next());
        c.id.push_back(i);
    }
    return c;
}

bool writeVdb(const std::string& path, const Columns& c)
{
    using namespace openvdb::points;
    openvdb::initialize();
    const PointAttributeVector<openvdb::Vec3f> positions(c.position);
    // Picks a voxel size that aims at about 8 points per voxel.
    const float voxelSize = computeVoxelSize(positions, 8);
    const openvdb::math::Transform::Ptr transform = openvdb::math::Transform::createLinearTransform(voxelSize);
    // The index tree groups the point numbers by voxel. Each attribute below is populated through
    // this same tree, which keeps v, id, pscale and Cd on the same point as its position.
    const auto index = openvdb::tools::createPointIndexGrid<openvdb::tools::PointIndexGrid>(positions, *transform);
    PointDataGrid::Ptr grid = createPointDataGrid<NullCodec, PointDataGrid>(*index, positions, *transform);
    PointDataTree& tree = grid->tree();
    // An attribute has to be appended to the leaves before populateAttribute can find it by name.
    appendAttribute<openvdb::Vec3f>(tree, "v");
    populateAttribute(tree, index->tree(), "v", PointAttributeVector<openvdb::Vec3f>(c.velocity));
    appendAttribute<int32_t>(tree, "id");
    populateAttribute(tree, index->tree(), "id", PointAttributeVector<int32_t>(c.id));
    appendAttribute<float>(tree, "pscale");
    populateAttribute(tree, index->tree(), "pscale", PointAttributeVector<float>(c.pscale));
    appendAttribute<openvdb::Vec3f>(tree, "Cd");
    populateAttribute(tree, index->tree(), "Cd", PointAttributeVector<openvdb::Vec3f>(c.colour));
    grid->setName("points");
    openvdb::io::File(path).write({grid});
    return pointCount(tree) == openvdb::Index64(c.position.size());
}

bool writeBgeo(const std::string& path, const Columns& c)
{
    using namespace Partio;
    ParticlesDataMutable* p = create();
    const ParticleAttribute position = p->addAttribute("position", VECTOR, 3);
    const ParticleAttribute velocity = p->addAttribute("v", VECTOR, 3);
    const ParticleAttribute id = p->addAttribute("id", INT, 1);
    const ParticleAttribute pscale = p->addAttribute("pscale", FLOAT, 1);
    const ParticleAttribute colour = p->addAttribute("Cd", VECTOR, 3);
    const int n = int(c.id.size());
    // The rows must exist before dataWrite can address them.
    p->addParticles(n);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            p->dataWrite<float>(position, i)[k] = c.position[size_t(i)][k];
            p->dataWrite<float>(velocity, i)[k] = c.velocity[size_t(i)][k];
            p->dataWrite<float>(colour, i)[k] = c.colour[size_t(i)][k];
        }
        p->dataWrite<int>(id, i)[0] = c.id[size_t(i)];
        p->dataWrite<float>(pscale, i)[0] = c.pscale[size_t(i)];
    }
    std::ostringstream errors;
    const bool ok = write(path.c_str(), *p, false, true, errors);
    p->release();
    return ok;
}

// Both files of the same particles, written once per build tree.
const std::string& fileFor(const std::string& extension)
{
    static const std::string vdb = dataDir() + "/vdb_particles_5M.vdb", bgeo = dataDir() + "/vdb_particles_5M.bgeo";
    // Runs once per process, and a failure is remembered too: later benchmarks get the empty path
    // without another attempt.
    static const bool written = [] {
        // Existence is the whole test, so after a change to particleCount, makeColumns or a writer
        // the old files must be deleted by hand.
        if (std::filesystem::exists(vdb) && std::filesystem::exists(bgeo)) return true;
        const Columns columns = makeColumns(particleCount);
        return writeVdb(vdb, columns) && writeBgeo(bgeo, columns);
    }();
    static const std::string none;
    if (!written) return none;
    return extension == "vdb" ? vdb : bgeo;
}

// Resident memory in kB: the current value, or the peak since the last reset.
long residentKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // A line such as "VmRSS:   2048 kB" gives 2048: stol skips the blanks after the field and
    // stops before the unit. The field must include its colon.
    while (std::getline(status, line))
        if (line.compare(0, std::strlen(field), field) == 0) return std::stol(line.substr(std::strlen(field)));
    return 0;
}

// Writing 5 to clear_refs sets the peak (VmHWM) back to the current resident size. The temporary
// stream closes at the end of the statement, so the reset is done before the caller goes on.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void readCache(benchmark::State& state, const char* extension)
{
    const std::string& path = fileFor(extension);
    if (path.empty()) return state.SkipWithError("writing the files failed");
    long added = 0;
    for (auto _ : state) {
        // The peak is reset before the baseline is taken, or an earlier iteration's peak would
        // count as this read's.
        resetPeak();
        const long before = residentKb("VmRSS:");
        Partio::ParticlesDataMutable* p = Partio::read(path.c_str());
        if (!p || p->numParticles() != particleCount) return state.SkipWithError("read failed");
        // Taken while p is still held. Memory the allocator kept from an earlier iteration is
        // already in the baseline, so the largest growth is the one reported.
        added = std::max(added, residentKb("VmHWM:") - before);
        p->release();
    }
    // file_MB counts 10^6 bytes, while peak_added_MB divides kB by 1024: 512000 kB shows as 500.
    state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
    state.counters["peak_added_MB"] = double(added) / 1024.0;
    state.SetItemsProcessed(int64_t(state.iterations()) * particleCount);
}

// Count and attribute records only: the point grid's leaf offsets, no attribute data.
void readHeaders(benchmark::State& state, const char* extension)
{
    const std::string& path = fileFor(extension);
    if (path.empty()) return state.SkipWithError("writing the files failed");
    for (auto _ : state) {
        Partio::ParticlesInfo* p = Partio::readHeaders(path.c_str());
        if (!p || p->numParticles() != particleCount) return state.SkipWithError("readHeaders failed");
        p->release();
    }
}

void BM_ReadBgeo5M(benchmark::State& state) { readCache(state, "bgeo"); }
void BM_ReadVdb5M(benchmark::State& state) { readCache(state, "vdb"); }
void BM_ReadHeadersBgeo5M(benchmark::State& state) { readHeaders(state, "bgeo"); }
void BM_ReadHeadersVdb5M(benchmark::State& state) { readHeaders(state, "vdb"); }

// Wall time, so that waiting for the disk counts as well as CPU work.
BENCHMARK(BM_ReadBgeo5M)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadVdb5M)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadHeadersBgeo5M)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadHeadersVdb5M)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
