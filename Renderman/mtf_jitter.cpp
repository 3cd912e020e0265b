// Positional jitter: every particle moves by an offset drawn from the random
// table at a position its id selects, with a fixed or neighbour-adaptive radius.
#include "mtf_jitter.h"

#include "mtf_attrMap.h"
#include "mtf_sincos.h"
#include "mtf_trace.h"

#include <cmath>
#include <cstdint>

using mtf_trace::log;

namespace {

const double kPi = 3.141592653589793;
const double kTwoPi = 6.283185307179586;

// Ids are held as floats. Inside the 32-bit range they truncate toward zero;
// beyond it the low 32 bits of the truncated value are kept (the stored value
// is then an integer, so the remainder is exact), and a NaN or infinite id
// counts as 0.
int32_t IdToInt(float id)
{
    if (id >= -2147483648.0f && id < 2147483648.0f)
        return static_cast<int32_t>(id);
    if (!std::isfinite(id))
        return 0;
    const double low = std::fmod(static_cast<double>(id), 4294967296.0);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(low)));
}

}  // namespace

void SphericalCoordToCartesianCoord(float* in, float* out)
{
    const float r = in[0];
    const float theta = in[1];
    const float phi = in[2];
    const float sinPhi = JitterSin(phi);
    out[0] = sinPhi * (r * JitterCos(theta));
    out[1] = sinPhi * (r * JitterSin(theta));
    out[2] = JitterCos(phi) * r;
}

void mtf_attrMap::Jitter(float amount, bool adaptive, float bound, int partition)
{
    log("Jitter adaptive", adaptive);
    if (amount == 0.0f)
        return;
    if (adaptive)
        ComputeNeighbourDistances();

    // Without positions there is nothing to move.
    if (_PositionIndex == -1)
        return;
    auto positions = _ParticleData.find(_RI_Names[_PositionIndex]);
    if (positions == _ParticleData.end())
        return;
    float* P = positions->second.get();
    const int positionCount = _Attributes[_PositionIndex].count;
    // Without ids a particle's index within its partition stands in for it.
    const float* ids = nullptr;
    if (_IdIndex != -1) {
        auto stored = _ParticleData.find(_RI_Names[_IdIndex]);
        if (stored != _ParticleData.end())
            ids = stored->second.get();
    }
    const size_t distanceCount = _NeighbourDistances.size();

    for (int p = 0; p < NumPartitions(); ++p) {
        const int seedOffset = NumPartitions() > 1 ? p : partition;
        log("Jitter partition", p);
        const int offset = _PartitionOffsets[p];
        float* position = P + size_t(positionCount) * size_t(offset);
        float R = amount;
        for (int i = 0; i < _PartitionSizes[p]; ++i, position += 3) {
            if (adaptive) {
                // A particle beyond the distance table (its partition is larger
                // than the first) takes the entry its index wraps to.
                const float d = distanceCount == 0 ? 0.0f : _NeighbourDistances[size_t(i) % distanceCount];
                if (bound > 0.0f)
                    R = (amount * bound) * smootherstep<float>(0.0f, bound, d);
                else
                    R = d * amount;
            }
            log("rand move");
            const int32_t id = ids ? IdToInt(ids[size_t(offset) + i]) : i;
            const uint32_t cell = static_cast<uint32_t>(id) * 123u + static_cast<uint32_t>(seedOffset);
            _Rand.move(cell);

            log("rand()");
            const float u1 = _Rand();
            const float radius = std::sqrt(u1) * R;
            const float u2 = _Rand();
            const float theta = static_cast<float>(kPi * static_cast<double>(u2 - 0.5f));
            const float u3 = _Rand();
            const float phi = static_cast<float>(kTwoPi * static_cast<double>(u3 - 0.5f));

            float spherical[3] = {radius, theta, phi};
            float offsetXYZ[3];
            SphericalCoordToCartesianCoord(spherical, offsetXYZ);
            position[0] = position[0] + offsetXYZ[0];
            position[1] = position[1] + offsetXYZ[1];
            position[2] = position[2] + offsetXYZ[2];
        }
    }
    log("Jitter End.");
}
