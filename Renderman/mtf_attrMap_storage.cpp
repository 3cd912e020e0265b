// The attribute map's merged storage: partition layout, array allocation and
// the copy of one data set's particles into its partition's slice.
#include "mtf_attrMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <sstream>

namespace {

// Reserve, FloatsPerParticle, MismatchedAttribute, Load and CountNonFinite share this test, so an
// attribute is checked and copied under the same condition that gave it an array.
bool HasStorage(const Partio::ParticleAttribute& attr)
{
    return attr.type == Partio::VECTOR || attr.type == Partio::FLOAT || attr.type == Partio::INT;
}

void LoadError(const std::string& what)
{
    std::cerr << "mtf_attrMap::Load error. " + what + "\n";
}

// Three components per particle from a cache attribute of any count: component
// j takes source component j, or the last one the cache has.
template <typename T>
void FillColorComponents(const T* source, int sourceCount, float* target, int n)
{
    // With sourceCount 2, particle k reads source[2k], source[2k + 1] and source[2k + 1] again;
    // with 4, the fourth component is skipped. A sourceCount below 1 would index before the
    // particle, and MismatchedAttribute rejects such attributes before Load gets here.
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < 3; ++j)
            target[3 * k + j] = static_cast<float>(source[size_t(k) * sourceCount + std::min(j, sourceCount - 1)]);
}

}  // namespace

// Works in place because both types take 4 bytes and each element is read before it is
// overwritten. Integers beyond 2^24 in magnitude may round: 16777217 becomes 16777216.
void int_to_float_inplace(void* buffer, int count)
{
    // Byte copies keep the reinterpretation free of aliasing faults; they
    // compile to plain loads and stores.
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    for (int i = 0; i < count; ++i) {
        int32_t value;
        std::memcpy(&value, bytes + size_t(i) * 4, 4);
        const float converted = static_cast<float>(value);
        std::memcpy(bytes + size_t(i) * 4, &converted, 4);
    }
}

// The target needs room for 3 * count floats and must not overlap the source, since the first
// particle's writes would already cover values still to be read.
void scalar_to_color(const float* source, float* target, int count)
{
    for (int i = 0; i < count; ++i) {
        const float value = source[i];
        target[3 * size_t(i)] = value;
        target[3 * size_t(i) + 1] = value;
        target[3 * size_t(i) + 2] = value;
    }
}

void mtf_attrMap::Reserve(const std::vector<int>& partitionSizes)
{
    _PartitionSizes = partitionSizes;
    // Offsets are running sums in particles, not floats: sizes 4, 2, 3 give offsets 0, 4, 6 and a
    // total of 9.
    _PartitionOffsets.assign(_PartitionSizes.size(), 0);
    for (size_t i = 1; i < _PartitionSizes.size(); ++i)
        _PartitionOffsets[i] = _PartitionOffsets[i - 1] + _PartitionSizes[i - 1];
    const int total = _PartitionSizes.empty() ? 0 : _PartitionOffsets.back() + _PartitionSizes.back();

    // Arrays depend only on the total, so going from sizes 4, 5 to 6, 3 keeps them and just moves
    // the boundaries set above. Their old values stay until Load overwrites each slice.
    if (_NumParticles != 0 && _NumParticles == total)
        return;
    _NumParticles = total;
    _ParticleData.clear();
    _ParticleStrings.clear();
    for (int i = 0; i < _NumAttributes; ++i) {
        const Partio::ParticleAttribute& attr = _Attributes[i];
        if (!HasStorage(attr))
            continue;
        // The floats are left uninitialised, so a slice has no defined content until Load succeeds
        // for its partition. Integer attributes get float arrays too, because Load converts them.
        _ParticleData[_RI_Names[i]] = boost::shared_array<float>(new float[size_t(attr.count) * size_t(_NumParticles)]);
    }
}

size_t mtf_attrMap::FloatsPerParticle() const
{
    size_t floats = 0;
    for (const Partio::ParticleAttribute& attr : _Attributes)
        if (HasStorage(attr))
            floats += size_t(attr.count);
    return floats;
}

// Returns the name of the first attribute that Load could not copy, or an empty string when all
// fit. The color "Os" may differ in component count, since Load adapts it to three, but not in
// type.
std::string mtf_attrMap::MismatchedAttribute(Partio::ParticlesData* data) const
{
    for (int i = 0; i < _NumAttributes; ++i) {
        const Partio::ParticleAttribute& attr = _Attributes[i];
        if (!HasStorage(attr))
            continue;
        // The attribute is looked up by name: a later file may lay out its
        // attributes differently from the one they were registered from.
        Partio::ParticleAttribute source;
        const bool isColor = _RI_Names[i] == "Os";
        if (!data->attributeInfo(attr.name.c_str(), source) || source.type != attr.type
            || source.count < 1 || (!isColor && source.count != attr.count))
            return attr.name;
    }
    return "";
}

// Reserve must have run first. Every check comes before the first write, so a false return leaves
// the stored arrays as they were. Particles of the data set beyond the partition's size are
// ignored.
bool mtf_attrMap::Load(Partio::ParticlesData* data, int partition)
{
    if (!data) {
        std::cerr << "mtf_attrMap::Load error. No Particles Data\n";
        return false;
    }
    if (partition < 0 || partition >= NumPartitions()) {
        std::ostringstream what;
        what << "No storage reserved for partition " << partition;
        LoadError(what.str());
        return false;
    }
    const int off = _PartitionOffsets[partition];
    const int n = _PartitionSizes[partition];
    // Reading past the end of the data set's arrays would corrupt the table.
    if (data->numParticles() < n) {
        std::ostringstream what;
        what << "Particles Data holds " << data->numParticles() << " particles, partition "
             << partition << " needs " << n;
        LoadError(what.str());
        return false;
    }
    // A slice left unwritten would reach the renderer as undefined values,
    // so a data set that lacks an attribute loads nothing at all.
    const std::string missing = MismatchedAttribute(data);
    if (!missing.empty()) {
        LoadError("Attribute " + missing + " missing, or of another type or count");
        return false;
    }

    for (int i = 0; i < _NumAttributes; ++i) {
        const Partio::ParticleAttribute& attr = _Attributes[i];
        if (!HasStorage(attr))
            continue;
        const std::string& declaration = _RI_Names[i];
        auto stored = _ParticleData.find(declaration);
        if (stored == _ParticleData.end())
            continue;
        Partio::ParticleAttribute source;
        data->attributeInfo(attr.name.c_str(), source);
        const bool isColor = declaration == "Os";
        const int c = attr.count;
        // The particle offset is scaled by the component count: offset 4 with 3 components starts
        // at float 12.
        float* dest = stored->second.get() + size_t(c) * size_t(off);
        // An empty partition has no particle 0 whose address could be requested below.
        if (n == 0)
            continue;

        // Each color path writes three floats per particle, so the slice arithmetic above relies
        // on a registered count of 3. The straight copies here and below read n particles from the
        // address of particle 0, which requires contiguous values.
        if (isColor) {
            if (source.type == Partio::FLOAT && source.count == 1)
                scalar_to_color(data->data<float>(source, 0), dest, n);
            else if (source.type == Partio::FLOAT && source.count == 3)
                std::memcpy(dest, data->data<float>(source, 0), size_t(3) * n * sizeof(float));
            else if (source.type == Partio::INT)
                FillColorComponents(data->data<int>(source, 0), source.count, dest, n);
            else
                FillColorComponents(data->data<float>(source, 0), source.count, dest, n);
        } else if (attr.type == Partio::INT) {
            // The raw integer bits go into the float array first and are converted there, which
            // avoids a temporary buffer.
            std::memcpy(dest, data->data<int>(source, 0), size_t(c) * n * sizeof(int));
            int_to_float_inplace(dest, c * n);
        } else {
            std::memcpy(dest, data->data<float>(source, 0), size_t(c) * n * sizeof(float));
        }
    }
    return true;
}

// Counts particles, not components: one with a NaN position and an infinite width adds 1. An
// invalid partition, or one with none of the three attributes stored, yields 0.
int mtf_attrMap::CountNonFinite(int partition) const
{
    if (partition < 0 || partition >= NumPartitions())
        return 0;
    std::vector<const float*> arrays;
    std::vector<int> counts;
    for (int index : {_PositionIndex, _WidthIndex, _VelocityIndex}) {
        if (index == -1 || !HasStorage(_Attributes[index]))
            continue;
        auto stored = _ParticleData.find(_RI_Names[index]);
        if (stored == _ParticleData.end())
            continue;
        const int c = _Attributes[index].count;
        arrays.push_back(stored->second.get() + size_t(c) * size_t(_PartitionOffsets[partition]));
        counts.push_back(c);
    }
    int particles = 0;
    for (int k = 0; k < _PartitionSizes[partition]; ++k) {
        bool finite = true;
        // Both loops stop at the first non-finite component, as one is enough to count the
        // particle.
        for (size_t a = 0; a < arrays.size() && finite; ++a)
            for (int j = 0; j < counts[a] && finite; ++j)
                finite = std::isfinite(arrays[a][size_t(counts[a]) * k + j]);
        particles += !finite;
    }
    return particles;
}
