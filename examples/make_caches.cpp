// Writes the particle caches of the example scene: two partitions of a
// drifting cloud, with positions, velocities, ids, widths and colours.
#include <Partio.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

// A small fixed generator, so that the caches are the same on every machine.
struct Lcg
{
    uint32_t state;
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
};

bool WritePartition(const std::string& name, int count, int first_id, uint32_t seed)
{
    Partio::ParticlesDataMutable* data = Partio::create();
    const Partio::ParticleAttribute position = data->addAttribute("position", Partio::VECTOR, 3);
    const Partio::ParticleAttribute velocity = data->addAttribute("velocity", Partio::VECTOR, 3);
    const Partio::ParticleAttribute id = data->addAttribute("id", Partio::INT, 1);
    const Partio::ParticleAttribute radius = data->addAttribute("radiusPP", Partio::FLOAT, 1);
    const Partio::ParticleAttribute colour = data->addAttribute("rgbPP", Partio::VECTOR, 3);
    data->addParticles(count);

    Lcg rand{seed};
    for (int i = 0; i < count; ++i) {
        // A ring of clumps: dense cores and sparse halos show off the
        // adaptive jitter.
        const float angle = 6.2831853f * rand.next();
        const float spread = rand.next() < 0.7f ? 0.15f : 0.8f;
        float* p = data->dataWrite<float>(position, i);
        p[0] = 3.0f * std::cos(angle) + spread * (rand.next() - 0.5f);
        p[1] = spread * (rand.next() - 0.5f);
        p[2] = 3.0f * std::sin(angle) + spread * (rand.next() - 0.5f);
        float* v = data->dataWrite<float>(velocity, i);
        v[0] = -std::sin(angle);
        v[1] = 0.5f * rand.next();
        v[2] = std::cos(angle);
        data->dataWrite<int>(id, i)[0] = first_id + i;
        data->dataWrite<float>(radius, i)[0] = 0.02f + 0.03f * rand.next();
        float* c = data->dataWrite<float>(colour, i);
        c[0] = 1.0f;
        c[1] = 0.3f + 0.6f * rand.next();
        c[2] = 0.1f;
    }
    Partio::write(name.c_str(), *data);
    data->release();

    Partio::ParticlesInfo* check = Partio::readHeaders(name.c_str());
    const bool ok = check && check->numParticles() == count;
    if (check)
        check->release();
    if (!ok)
        std::cerr << "make_caches: could not write " << name << "\n";
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    // An optional total scales the example (benchmarks use a million); the
    // partitions keep their 3:2 split.
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: make_caches OUTDIR [TOTAL]\n";
        return 2;
    }
    const std::string dir = argv[1];
    const long total = argc == 3 ? std::atol(argv[2]) : 2000;
    if (total < 2 || total > 100000000) {
        std::cerr << "make_caches: TOTAL must be 2 to 100000000\n";
        return 2;
    }
    const int first = static_cast<int>(total * 3 / 5);
    const int second = static_cast<int>(total - first);
    const bool ok = WritePartition(dir + "/sparks.1.bgeo", first, 0, 11u) &&
                    WritePartition(dir + "/sparks.2.bgeo", second, first, 23u);
    return ok ? 0 : 1;
}
