// Test support for the format suites, on top of test_support.h: per-test scratch names, byte
// builders for hand-made files, attribute listings and bitwise value comparison.
#pragma once

#include <Partio.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace partio_test {

struct Release {
    void operator()(const Partio::ParticlesInfo* p) const
    {
        if (p) p->release();
    }
};
using Particles = std::unique_ptr<Partio::ParticlesDataMutable, Release>;
using Headers = std::unique_ptr<Partio::ParticlesInfo, Release>;

inline std::string referenceFile(const std::string& name) { return referenceDir() + "/" + name; }

// A path in the scratch folder, named after the running test so that its cases do not collide.
inline std::string scratchFile(const std::string& name)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return scratchDir() + "/" + info->test_suite_name() + "_" + info->name() + "_" + name;
}

inline bool fileExists(const std::string& path) { return !readFile(path).empty() || std::ifstream(path).good(); }

// Appends the bytes of `value` in host order (all the little-endian and native formats here).
template <class T>
void appendValue(std::string& bytes, T value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Appends `value` big-endian.
template <class T>
void appendBigEndian(std::string& bytes, T value)
{
    unsigned char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof value);
    for (size_t i = sizeof(T); i-- > 0;) bytes.push_back(char(raw[i]));
}

inline Particles readParticles(const std::string& path, std::ostream& errors)
{
    return Particles(Partio::read(path.c_str(), true, errors));
}

// One attribute's values, as floats (INT values converted), particle after particle.
inline std::vector<float> valuesOf(const Partio::ParticlesData& p, const char* name)
{
    Partio::ParticleAttribute attribute;
    if (!p.attributeInfo(name, attribute)) return {};
    std::vector<float> values;
    for (int i = 0; i < p.numParticles(); ++i)
        for (int c = 0; c < attribute.count; ++c)
            values.push_back(attribute.type == Partio::INT || attribute.type == Partio::INDEXEDSTR
                                 ? float(p.data<int>(attribute, i)[c])
                                 : p.data<float>(attribute, i)[c]);
    return values;
}

inline std::vector<int> intsOf(const Partio::ParticlesData& p, const char* name)
{
    Partio::ParticleAttribute attribute;
    if (!p.attributeInfo(name, attribute)) return {};
    const int* values = p.numParticles() > 0 ? p.data<int>(attribute, 0) : nullptr;
    return std::vector<int>(values, values + size_t(p.numParticles()) * size_t(attribute.count));
}

// Bitwise comparison of two float sequences, so -0 and 0 differ and NaNs compare by payload.
inline bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// "name TYPE count" for every attribute, in index order.
inline std::string attributeList(const Partio::ParticlesInfo& p)
{
    std::ostringstream text;
    for (int a = 0; a < p.numAttributes(); ++a) {
        Partio::ParticleAttribute attribute;
        p.attributeInfo(a, attribute);
        text << (a ? ", " : "") << attribute.name << " " << Partio::TypeName(attribute.type) << " " << attribute.count;
    }
    return text.str();
}

// A set of `count` particles with awkward values: signed zeros, large and tiny magnitudes, the int
// extremes. Every attribute given as (name, type, components) gets distinct values.
struct AttributeShape {
    const char* name;
    Partio::ParticleAttributeType type;
    int count;
};

inline Particles makeParticles(int count, const std::vector<AttributeShape>& shapes)
{
    Particles p(Partio::create());
    p->addParticles(count);
    const float floats[] = {0.f, -0.f, 1.5f, -2.25f, 1e-7f, 123456.789f, -98765.4321f, 3.4e38f, 1.17549435e-38f, 0.1f};
    const int ints[] = {0, -1, 2147483647, -2147483647 - 1, 16777217, 42, -7};
    int serial = 0;
    for (const AttributeShape& shape : shapes) {
        Partio::ParticleAttribute attribute = p->addAttribute(shape.name, shape.type, shape.count);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < shape.count; ++c, ++serial) {
                if (shape.type == Partio::INT || shape.type == Partio::INDEXEDSTR)
                    p->dataWrite<int>(attribute, i)[c] = int(uint32_t(ints[serial % 7]) + uint32_t(serial / 7) * 1000003u);
                else
                    p->dataWrite<float>(attribute, i)[c] = floats[serial % 10] * float(1 + serial / 10);
            }
    }
    return p;
}

} // namespace partio_test
