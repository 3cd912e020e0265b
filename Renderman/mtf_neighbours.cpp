// Nearest-neighbour distances of the first partition's particles, through an
// exact 2-nearest-neighbour search (the first answer is the particle itself).
#include "mtf_attrMap.h"
#include "mtf_trace.h"

#include <nanoflann.hpp>

#include <cmath>
#include <cstdint>
#include <algorithm>

#ifdef _OPENMP
#include <omp.h>
#endif

using mtf_trace::log;

namespace {

// The search structure keeps its own copy of the points, so later changes of
// the positions (jitter, motion steps) cannot reach it. Coordinates are read
// in double precision, so the squared distances are summed in double.
struct PointCopy
{
    std::vector<float> coords;  // x, y, z per point

    size_t kdtree_get_point_count() const { return coords.size() / 3; }
    double kdtree_get_pt(uint32_t index, size_t dim) const { return coords[3 * size_t(index) + dim]; }
    template <class BBox>
    bool kdtree_get_bbox(BBox&) const { return false; }
};

// Particle counts are 32-bit, so 32-bit point indices keep the tree compact.
using NeighbourIndex = nanoflann::KDTreeSingleIndexAdaptor<
    nanoflann::L2_Simple_Adaptor<float, PointCopy, double, uint32_t>, PointCopy, 3, uint32_t>;

}  // namespace

void mtf_attrMap::ComputeNeighbourDistances()
{
    if (!_NeighbourDistancesPending)
        return;
    _NeighbourDistancesPending = false;
    log("ComputeNeighbourDistances");

    const int n = _PartitionSizes.empty() ? 0 : _PartitionSizes[0];
    _NeighbourDistances.resize(n > 0 ? n : 0, 0.0f);
    if (_PositionIndex == -1 || n <= 0) {
        log("ComputeNeighbourDistances END");
        return;
    }
    auto stored = _ParticleData.find(_RI_Names[_PositionIndex]);
    if (stored == _ParticleData.end()) {
        log("ComputeNeighbourDistances END");
        return;
    }
    // A lone particle has no other particle: its entry stays 0, so the
    // adaptive jitter leaves it in place.
    if (n == 1) {
        log("ComputeNeighbourDistances END");
        return;
    }

    PointCopy points;
    points.coords.assign(stored->second.get(), stored->second.get() + 3 * size_t(n));
    NeighbourIndex index(3, points, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    float* distances = _NeighbourDistances.data();

#ifdef _OPENMP
#pragma omp parallel num_threads(1)
    {
        const int T = omp_get_num_threads();
        const int t = omp_get_thread_num();
#else
    {
        const int T = 1;
        const int t = 0;
#endif
        // One pair of answer buffers per thread, allocated once for all queries.
        std::vector<uint32_t> indices(2, 0);
        std::vector<double> squared(2, 0.0);
        const int64_t block = n / T + (n % T != 0 ? 1 : 0);
        const int64_t begin = t * block;
        const int64_t end = std::min<int64_t>((t + 1) * block, n);
        const float* query = points.coords.data();
        for (int64_t i = begin; i < end; ++i) {
            index.knnSearch(query + 3 * i, 2, indices.data(), squared.data());
            distances[i] = std::sqrt(static_cast<float>(squared[1]));
        }
    }
    log("ComputeNeighbourDistances END");
}
