// Test fixtures for the attribute map: small particle sets built in memory
// through the particle cache library.
#pragma once

#include <Partio.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace mtf_test {

// Builds small particle sets in memory. MakeParticles returns an owned set that already holds its
// particles, and the typed helpers pass through AddAttribute, which lays one flat list of numbers
// over the whole set. The particles have to be added before the attributes are filled, because the
// fill takes its length from the current particle count. The unique_ptr alias hands a set back to
// the library through release() when it goes out of scope.
struct ReleaseParticles
{
    void operator()(Partio::ParticlesDataMutable* particles) const
    {
        if (particles)
            particles->release();
    }
};
using Particles = std::unique_ptr<Partio::ParticlesDataMutable, ReleaseParticles>;

inline Particles MakeParticles(int count)
{
    Particles particles(Partio::create());
    if (count > 0)
        particles->addParticles(count);
    return particles;
}

// Adds an attribute and fills it with `values` (count per particle, as many
// as the set holds; missing values become 0).
template <typename T>
Partio::ParticleAttribute AddAttribute(Particles& particles, const std::string& name,
                                       Partio::ParticleAttributeType type, int count,
                                       const std::vector<T>& values)
{
    Partio::ParticleAttribute attr = particles->addAttribute(name.c_str(), type, count);
    const size_t total = size_t(count) * size_t(particles->numParticles());
    // An empty set has no particle 0 to point at, so it only gets the attribute itself.
    if (total > 0) {
        // The pointer to particle 0 serves the whole fill, so particles follow one another
        // directly: with count 3, values[4] becomes component 1 of particle 1.
        T* target = particles->dataWrite<T>(attr, 0);
        for (size_t i = 0; i < total; ++i)
            target[i] = i < values.size() ? values[i] : T(0);
    }
    return attr;
}

inline Partio::ParticleAttribute AddFloats(Particles& particles, const std::string& name, int count,
                                           const std::vector<float>& values,
                                           Partio::ParticleAttributeType type = Partio::FLOAT)
{
    return AddAttribute<float>(particles, name, type, count, values);
}

inline Partio::ParticleAttribute AddVectors(Particles& particles, const std::string& name,
                                            const std::vector<float>& values)
{
    return AddAttribute<float>(particles, name, Partio::VECTOR, 3, values);
}

inline Partio::ParticleAttribute AddInts(Particles& particles, const std::string& name, int count,
                                         const std::vector<int>& values)
{
    return AddAttribute<int>(particles, name, Partio::INT, count, values);
}

// Both bounds count floats, not particles, and end is exclusive.
inline std::vector<float> Slice(const float* array, size_t begin, size_t end)
{
    return std::vector<float>(array + begin, array + end);
}

}  // namespace mtf_test
