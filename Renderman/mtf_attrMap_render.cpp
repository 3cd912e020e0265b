// The attribute map's emission: token and value lists, the points primitive
// with its motion block, the position step along the velocity and width scaling.
#include "mtf_attrMap.h"

#include <ri.h>

#include <cstring>

namespace {

// Allocates one byte beyond the text so that the terminating zero is copied with it.
char* CopyText(const std::string& text)
{
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

// The order here has to match RI_parms entry for entry, since RiPointsV pairs tokens and values by
// index alone.
std::vector<char*> mtf_attrMap::RI_tokens() const
{
    std::vector<char*> tokens;
    tokens.reserve(NumAttributesTotal());
    for (int i = 0; i < _NumAttributes; ++i)
        tokens.push_back(CopyText(_RI_Names[i]));
    for (const std::string& name : _ConstNames)
        tokens.push_back(CopyText(name));
    return tokens;
}

std::vector<void*> mtf_attrMap::RI_parms(int partition) const
{
    // An unknown partition falls back to the start of the table.
    const int offset = (partition >= 0 && partition < NumPartitions()) ? _PartitionOffsets[partition] : 0;
    std::vector<void*> parms;
    parms.reserve(NumAttributesTotal());
    for (int i = 0; i < _NumAttributes; ++i) {
        auto stored = _ParticleData.find(_RI_Names[i]);
        if (stored == _ParticleData.end()) {
            // The null holds the place of the missing array; skipping it would pair every later
            // token with the wrong values.
            parms.push_back(nullptr);
            continue;
        }
        // Offsets count particles, so they are multiplied by the component count: with partitions
        // of 10 and 20 particles, a 3-float attribute of partition 1 starts at float 30. The
        // product is formed in size_t because it can exceed an int.
        parms.push_back(stored->second.get() + size_t(_Attributes[i].count) * size_t(offset));
    }
    for (size_t c = 0; c < _ConstNames.size(); ++c) {
        const std::string& name = _ConstNames[c];
        void* value = nullptr;
        switch (_ConstTypes[c]) {
        case Partio::FLOAT:
            value = _ConstFloatData.at(name).get() + partition;
            break;
        case Partio::VECTOR:
            value = _ConstFloatData.at(name).get() + 3 * partition;
            break;
        case Partio::INT:
            value = _ConstIntData.at(name).get() + partition;
            break;
        case Partio::INDEXEDSTR:
            value = _ConstStringData.at(name).get();
            break;
        default:
            break;
        }
        parms.push_back(value);
    }
    return parms;
}

namespace {

// Only the tokens are freed afterwards; the value pointers lead into arrays the map still owns.
void EmitPoints(const mtf_attrMap& map)
{
    std::vector<char*> tokens = map.RI_tokens();
    std::vector<void*> parms = map.RI_parms(0);
    // RtToken is char* or const char*, as the renderer's headers have it.
    std::vector<RtToken> declarations(tokens.begin(), tokens.end());
    RiPointsV(map.NumParticles(), map.NumAttributesTotal(), declarations.data(), parms.data());
    for (char* token : tokens)
        delete[] token;
}

}  // namespace

void mtf_attrMap::Render(int nsamples, float velocityScale, float* times)
{
    // Equal sample times describe no motion, so the points go out once at their stored positions,
    // even when both times are nonzero.
    if (nsamples > 1 && times[0] == times[1])
        nsamples = 0;
    if (nsamples <= 1)
        nsamples = 0;

    if (nsamples != 0 && velocityScale != 0.0f) {
        RiMotionBeginV(nsamples, times);
        for (int p = 0; p < NumPartitions(); ++p)
            MotionStep(times[0], velocityScale, p);
        EmitPoints(*this);
        // The positions already stand at times[0], so only the difference is added. With times
        // -0.25 and 0.25 and a scale of 2, the first step adds -0.5 V and this one 1.0 V, ending
        // at P + 0.5 V. The table stays at that second position afterwards.
        for (int p = 0; p < NumPartitions(); ++p)
            MotionStep(times[1] - times[0], velocityScale, p);
        EmitPoints(*this);
        RiMotionEnd();
        return;
    }
    EmitPoints(*this);
}

void mtf_attrMap::MotionStep(float time, float scale, int partition)
{
    // V is read with the same index as P, so a velocity of another width cannot be used. Render
    // then emits two identical samples inside its motion block.
    if (_VelocityIndex == -1 || _PositionIndex == -1 || _Attributes[_VelocityIndex].count != 3)
        return;
    if (partition < 0 || partition >= NumPartitions())
        return;
    auto positions = _ParticleData.find(_RI_Names[_PositionIndex]);
    auto velocities = _ParticleData.find(_RI_Names[_VelocityIndex]);
    if (positions == _ParticleData.end() || velocities == _ParticleData.end())
        return;
    const float f = time * scale;
    float* P = positions->second.get();
    const float* V = velocities->second.get();
    const size_t begin = 3 * size_t(_PartitionOffsets[partition]);
    const size_t end = begin + 3 * size_t(_PartitionSizes[partition]);
    for (size_t i = begin; i < end; ++i) {
        const float step = V[i] * f;
        P[i] = step + P[i];
    }
}

// Widths are registered with one component only, so particle indices serve directly as float
// indices. The scaling is in place and repeated calls compound, so each loaded partition should be
// scaled once. The constant width is not touched here; AddStandardAttributes has already
// multiplied it.
void mtf_attrMap::ScaleRadius(float scale, int partition)
{
    if (_WidthIndex == -1 || partition < 0 || partition >= NumPartitions())
        return;
    auto widths = _ParticleData.find(_RI_Names[_WidthIndex]);
    if (widths == _ParticleData.end())
        return;
    float* W = widths->second.get();
    const int begin = _PartitionOffsets[partition];
    const int end = begin + _PartitionSizes[partition];
    for (int k = begin; k < end; ++k)
        W[k] = W[k] * scale;
}
