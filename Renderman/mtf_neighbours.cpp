// Nearest-neighbour distances of the first partition's particles: an exact
// search over a uniform grid of cells. Each cell's positions are compared
// with those of the block of 27 cells around it; the rare position that the
// block cannot prove searches ring after ring until no unvisited cell can
// hold a nearer one. Particles that share a position are found once, as
// runs, since their distance is 0 by definition. A layout that leaves the
// grid badly unbalanced (tight clusters in a wide box, a thin shell) is
// searched with a k-d tree instead. Both give the distance of a brute-force
// search bit for bit: the squared differences of the float coordinates
// summed in double, then the single-precision square root.
#include "mtf_attrMap.h"
#include "mtf_neighbours.h"
#include "mtf_trace.h"

#include <nanoflann.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

using mtf_trace::log;

namespace {

const double kInfinity = std::numeric_limits<double>::infinity();

struct Point
{
    float x[3];
};

bool IsFinite(const float* p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

bool Less(const Point& a, const Point& b)
{
    if (a.x[0] != b.x[0])
        return a.x[0] < b.x[0];
    if (a.x[1] != b.x[1])
        return a.x[1] < b.x[1];
    return a.x[2] < b.x[2];
}

bool Same(const Point& a, const Point& b)
{
    return a.x[0] == b.x[0] && a.x[1] == b.x[1] && a.x[2] == b.x[2];
}

double SquaredDistance(const double* q, const Point& b)
{
    const double dx = double(b.x[0]) - q[0];
    const double dy = double(b.x[1]) - q[1];
    const double dz = double(b.x[2]) - q[2];
    return dx * dx + dy * dy + dz * dz;
}

float DistanceFromSquared(double squared)
{
    return std::sqrt(static_cast<float>(squared));
}

// One distinct position and the particle that holds it; kShared when
// several particles hold it (all of them are at distance 0).
struct Entry
{
    Point p;
    uint32_t particle;
};
const uint32_t kShared = std::numeric_limits<uint32_t>::max();

// The distinct finite positions grouped by cell: cell c holds the entries
// from cellStart[c] up to cellStart[c + 1], ordered by position.
struct Grid
{
    double low[3] = {0, 0, 0};
    double width[3] = {1, 1, 1};
    int64_t dims[3] = {1, 1, 1};
    // Binning rounds in double: a point may sit in the cell next to the one
    // its exact position names, so every proven gap is shortened by this much.
    double margin = 0.0;
    std::vector<uint32_t> cellStart;
    std::vector<Entry> entries;

    int64_t CellOf(const float* p, int d) const
    {
        const double at = (double(p[d]) - low[d]) / width[d];
        if (!(at > 0.0))
            return 0;
        return std::min<int64_t>(dims[d] - 1, static_cast<int64_t>(at));
    }
    int64_t Index(int64_t cx, int64_t cy, int64_t cz) const { return cx + dims[0] * (cy + dims[1] * cz); }
    uint32_t Cell(const float* p) const
    {
        return static_cast<uint32_t>(Index(CellOf(p, 0), CellOf(p, 1), CellOf(p, 2)));
    }
    int64_t Cells() const { return dims[0] * dims[1] * dims[2]; }
};

// Cell counts near two points per cell over the axes the points extend
// along; the cell count stays below the point count plus a few, so that cell
// indices fit 32 bits. Returns the number of finite points.
int64_t SizeGrid(Grid& grid, const float* coords, int64_t n)
{
    double low[3] = {kInfinity, kInfinity, kInfinity};
    double high[3] = {-kInfinity, -kInfinity, -kInfinity};
    int64_t finite = 0;
    for (int64_t i = 0; i < n; ++i) {
        const float* p = coords + 3 * i;
        if (!IsFinite(p))
            continue;
        ++finite;
        for (int d = 0; d < 3; ++d) {
            low[d] = std::min(low[d], double(p[d]));
            high[d] = std::max(high[d], double(p[d]));
        }
    }
    int axes = 0;
    double volume = 1.0;
    for (int d = 0; d < 3; ++d)
        if (high[d] > low[d]) {
            ++axes;
            volume *= high[d] - low[d];
        }
    const double cells = std::max(1.0, double(finite) / 2.0);
    const double side = axes == 0 ? 0.0 : std::pow(volume / cells, 1.0 / axes);
    for (int d = 0; d < 3; ++d) {
        grid.low[d] = finite > 0 ? low[d] : 0.0;
        const double extent = high[d] - low[d];
        if (!(extent > 0.0) || !(side > 0.0))
            continue;
        grid.dims[d] = static_cast<int64_t>(std::min(double(1 << 20), std::max(1.0, std::floor(extent / side))));
        grid.width[d] = extent / double(grid.dims[d]);
    }
    while (grid.Cells() > int64_t(2 * cells) + 8) {
        const int d = int(std::max_element(grid.dims, grid.dims + 3) - grid.dims);
        grid.dims[d] = (grid.dims[d] + 1) / 2;
        grid.width[d] = (high[d] - low[d]) / double(grid.dims[d]);
    }
    grid.margin = 1e-300;
    for (int d = 0; d < 3; ++d)
        grid.margin = std::max(grid.margin, 1e-9 * grid.width[d] * double(grid.dims[d]));
    return finite;
}

// Sorts the finite points into their cells and collapses each cell's runs of
// one position into one entry; the particles of a run get distance 0. The
// points go first into bands of consecutive cells and then, band by band,
// into cells, so that both passes count in cache: a single pass over
// millions of cells would miss it on nearly every particle.
void FillGrid(Grid& grid, const float* coords, int64_t n, int64_t finite, float* distances)
{
    const uint32_t cells = static_cast<uint32_t>(grid.Cells());
    const uint32_t bandCells = cells / 1024 + 1;
    const uint32_t bands = (cells + bandCells - 1) / bandCells;

    std::vector<uint32_t> bandStart(size_t(bands) + 1, 0);
    for (int64_t i = 0; i < n; ++i)
        if (IsFinite(coords + 3 * i))
            ++bandStart[grid.Cell(coords + 3 * i) / bandCells + 1];
    for (uint32_t b = 0; b < bands; ++b)
        bandStart[b + 1] += bandStart[b];
    grid.entries.resize(size_t(finite));
    {
        std::vector<uint32_t> next(bandStart.begin(), bandStart.end() - 1);
        for (int64_t i = 0; i < n; ++i) {
            const float* p = coords + 3 * i;
            if (IsFinite(p))
                grid.entries[next[grid.Cell(p) / bandCells]++] =
                    Entry{{{p[0], p[1], p[2]}}, static_cast<uint32_t>(i)};
        }
    }

    grid.cellStart.assign(size_t(cells) + 1, 0);
    std::vector<Entry> band, sorted;
    std::vector<uint32_t> cellCount;
    uint32_t kept = 0;  // entries kept so far; never ahead of the band being read
    auto byPosition = [](const Entry& a, const Entry& b) { return Less(a.p, b.p); };
    for (uint32_t b = 0; b < bands; ++b) {
        const uint32_t firstCell = b * bandCells;
        const uint32_t range = std::min(bandCells, cells - firstCell);
        band.assign(grid.entries.begin() + bandStart[b], grid.entries.begin() + bandStart[b + 1]);
        // Counting sort of the band's entries by cell.
        cellCount.assign(size_t(range) + 1, 0);
        for (const Entry& e : band)
            ++cellCount[grid.Cell(e.p.x) - firstCell + 1];
        for (uint32_t c = 0; c < range; ++c)
            cellCount[c + 1] += cellCount[c];
        sorted.resize(band.size());
        {
            std::vector<uint32_t> next(cellCount.begin(), cellCount.end() - 1);
            for (const Entry& e : band)
                sorted[next[grid.Cell(e.p.x) - firstCell]++] = e;
        }
        for (uint32_t c = 0; c < range; ++c) {
            grid.cellStart[firstCell + c] = kept;
            const auto begin = sorted.begin() + cellCount[c];
            const auto end = sorted.begin() + cellCount[c + 1];
            if (end - begin > 1)
                std::sort(begin, end, byPosition);
            for (auto run = begin; run != end;) {
                auto last = run + 1;
                while (last != end && Same(last->p, run->p))
                    ++last;
                Entry kept_entry = *run;
                if (last - run > 1) {
                    kept_entry.particle = kShared;
                    for (auto i = run; i != last; ++i)
                        distances[i->particle] = 0.0f;
                }
                grid.entries[kept++] = kept_entry;
                run = last;
            }
        }
    }
    grid.cellStart[cells] = kept;
    grid.entries.resize(kept);
}

// Entries per cell, squared and summed, over the entry count: about 3 on an
// even grid of two per cell, large where a few cells hold most of them.
double Imbalance(const Grid& grid)
{
    if (grid.entries.empty())
        return 0.0;
    double sum = 0.0;
    for (size_t c = 0; c + 1 < grid.cellStart.size(); ++c) {
        const double m = double(grid.cellStart[c + 1] - grid.cellStart[c]);
        sum += m * m;
    }
    return sum / double(grid.entries.size());
}

// True when no position outside the block of rings 0 to r around cell
// `home` can lie nearer to the query at `q` than the squared distance `best`.
bool Proven(const Grid& grid, const double* q, const int64_t* home, int64_t r, double best)
{
    double gap = kInfinity;
    for (int d = 0; d < 3; ++d) {
        if (home[d] - r > 0)
            gap = std::min(gap, q[d] - (grid.low[d] + double(home[d] - r) * grid.width[d]));
        if (home[d] + r < grid.dims[d] - 1)
            gap = std::min(gap, (grid.low[d] + double(home[d] + r + 1) * grid.width[d]) - q[d]);
    }
    if (gap == kInfinity)
        return true;  // the block covers the grid
    gap -= grid.margin;
    return gap > 0.0 && best <= gap * gap;
}

// Squared distance along axis d from the query at `q` to the slab of cells
// of index c, shortened by the margin; 0 for the query's own slab.
double AxisGap(const Grid& grid, const double* q, const int64_t* home, int d, int64_t c)
{
    double gap = 0.0;
    if (c < home[d])
        gap = q[d] - (grid.low[d] + double(c + 1) * grid.width[d]);
    else if (c > home[d])
        gap = (grid.low[d] + double(c) * grid.width[d]) - q[d];
    gap -= grid.margin;
    return gap > 0.0 ? gap * gap : 0.0;
}

// Smallest squared distance from entry `self` to another entry, visiting
// the rings of cells around its cell until the nearest cell not yet visited
// lies beyond the best distance found. Infinity when there is none.
double RingSearch(const Grid& grid, uint32_t self)
{
    const Point& p = grid.entries[self].p;
    const double q[3] = {double(p.x[0]), double(p.x[1]), double(p.x[2])};
    int64_t home[3];
    int64_t reach = 0;
    for (int d = 0; d < 3; ++d) {
        home[d] = grid.CellOf(p.x, d);
        reach = std::max(reach, std::max(home[d], grid.dims[d] - 1 - home[d]));
    }
    double best = kInfinity;
    for (int64_t r = 0; r <= reach; ++r) {
        int64_t lo[3], hi[3];
        for (int d = 0; d < 3; ++d) {
            lo[d] = std::max<int64_t>(0, home[d] - r);
            hi[d] = std::min<int64_t>(grid.dims[d] - 1, home[d] + r);
        }
        for (int64_t cz = lo[2]; cz <= hi[2]; ++cz) {
            const bool zEdge = cz == home[2] - r || cz == home[2] + r;
            for (int64_t cy = lo[1]; cy <= hi[1]; ++cy) {
                const bool yzEdge = zEdge || cy == home[1] - r || cy == home[1] + r;
                const double yz = AxisGap(grid, q, home, 1, cy) + AxisGap(grid, q, home, 2, cz);
                if (!(yz < best))
                    continue;
                // Inside the shell's faces only the two x ends are new.
                const int64_t step = yzEdge ? 1 : std::max<int64_t>(1, 2 * r);
                for (int64_t cx = home[0] - r; cx <= home[0] + r; cx += step) {
                    // A cell farther than the best distance cannot improve it.
                    if (cx < lo[0] || cx > hi[0] || !(yz + AxisGap(grid, q, home, 0, cx) < best))
                        continue;
                    const int64_t c = grid.Index(cx, cy, cz);
                    const uint32_t end = grid.cellStart[size_t(c) + 1];
                    for (uint32_t j = grid.cellStart[size_t(c)]; j < end; ++j)
                        if (j != self)
                            best = std::min(best, SquaredDistance(q, grid.entries[j].p));
                }
            }
        }
        if (Proven(grid, q, home, r, best))
            break;
    }
    return best;
}

// Candidate positions of one cell's search, widened to double once, one
// array per axis.
struct Candidates
{
    std::vector<double> x, y, z;
    void clear()
    {
        x.clear();
        y.clear();
        z.clear();
    }
    void push_back(const Point& p)
    {
        x.push_back(p.x[0]);
        y.push_back(p.x[1]);
        z.push_back(p.x[2]);
    }
};

// Smallest squared distance from `q` to the candidates from `begin` up to
// `end`. Four running minima keep the loop free of one long dependency
// chain; a minimum does not depend on the order in which it is taken.
double NearestOf(const Candidates& c, const double* q, size_t begin, size_t end)
{
    double best[4] = {kInfinity, kInfinity, kInfinity, kInfinity};
    size_t k = begin;
    for (; k + 4 <= end; k += 4)
        for (size_t u = 0; u < 4; ++u) {
            const double dx = c.x[k + u] - q[0];
            const double dy = c.y[k + u] - q[1];
            const double dz = c.z[k + u] - q[2];
            const double s = dx * dx + dy * dy + dz * dz;
            best[u] = s < best[u] ? s : best[u];
        }
    for (; k < end; ++k) {
        const double dx = c.x[k] - q[0];
        const double dy = c.y[k] - q[1];
        const double dz = c.z[k] - q[2];
        const double s = dx * dx + dy * dy + dz * dz;
        best[0] = s < best[0] ? s : best[0];
    }
    return std::min(std::min(best[0], best[1]), std::min(best[2], best[3]));
}

// Distances of the entries of one cell: the entries of the block of cells
// around it are gathered once and searched for each of them.
void SearchCell(const Grid& grid, int64_t cell, Candidates& near, float* distances)
{
    const uint32_t first = grid.cellStart[size_t(cell)];
    const uint32_t last = grid.cellStart[size_t(cell) + 1];
    if (first == last)
        return;
    const int64_t home[3] = {cell % grid.dims[0], (cell / grid.dims[0]) % grid.dims[1],
                             cell / (grid.dims[0] * grid.dims[1])};
    near.clear();
    size_t homeAt = 0;  // where the cell's own entries begin among the candidates
    for (int64_t cz = std::max<int64_t>(0, home[2] - 1); cz <= std::min(grid.dims[2] - 1, home[2] + 1); ++cz)
        for (int64_t cy = std::max<int64_t>(0, home[1] - 1); cy <= std::min(grid.dims[1] - 1, home[1] + 1); ++cy) {
            // The cells of one row along x are consecutive: one range.
            const int64_t row = grid.Index(0, cy, cz);
            const uint32_t begin = grid.cellStart[size_t(row + std::max<int64_t>(0, home[0] - 1))];
            const uint32_t end = grid.cellStart[size_t(row + std::min(grid.dims[0] - 1, home[0] + 1)) + 1];
            if (cy == home[1] && cz == home[2])
                homeAt = near.x.size() + (first - begin);
            for (uint32_t j = begin; j < end; ++j)
                near.push_back(grid.entries[j].p);
        }
    for (uint32_t self = first; self < last; ++self) {
        const Entry& entry = grid.entries[self];
        if (entry.particle == kShared)
            continue;
        const double q[3] = {double(entry.p.x[0]), double(entry.p.x[1]), double(entry.p.x[2])};
        // Every candidate but the query itself.
        const size_t at = homeAt + (self - first);
        double best = std::min(NearestOf(near, q, 0, at), NearestOf(near, q, at + 1, near.x.size()));
        if (!Proven(grid, q, home, 1, best))
            best = RingSearch(grid, self);
        distances[entry.particle] = DistanceFromSquared(best);
    }
}

// The tree reads the grid's entries; coordinates are read in double, so the
// squared distances are summed in double as above.
struct EntryCloud
{
    const std::vector<Entry>& entries;
    size_t kdtree_get_point_count() const { return entries.size(); }
    double kdtree_get_pt(uint32_t index, size_t dim) const { return entries[index].p.x[dim]; }
    template <class BBox>
    bool kdtree_get_bbox(BBox&) const { return false; }
};

using NeighbourIndex = nanoflann::KDTreeSingleIndexAdaptor<
    nanoflann::L2_Simple_Adaptor<float, EntryCloud, double, uint32_t>, EntryCloud, 3, uint32_t>;

// The range of `count` items that thread t of T handles.
void ThreadRange(int64_t count, int T, int t, int64_t& begin, int64_t& end)
{
    const int64_t block = count / T + (count % T != 0 ? 1 : 0);
    begin = std::min<int64_t>(count, t * block);
    end = std::min<int64_t>((t + 1) * block, count);
}

}  // namespace

void NearestOtherDistances(const float* coords, int64_t n, float* distances, NeighbourSearch method)
{
    if (n <= 0)
        return;
    // A lone particle has no other particle: its entry stays 0, so the
    // adaptive jitter leaves it in place.
    if (n == 1) {
        distances[0] = 0.0f;
        return;
    }
    // A non-finite coordinate is at no finite distance from anything: such
    // particles keep infinity, and the others search only the finite ones.
    std::fill(distances, distances + n, std::numeric_limits<float>::infinity());
    Grid grid;
    const int64_t finite = SizeGrid(grid, coords, n);
    FillGrid(grid, coords, n, finite, distances);

    // Beyond this balance the blocks would hold many entries per query; the
    // tree's cost does not depend on the layout.
    const bool useTree = method == NeighbourSearch::Tree ||
                         (method == NeighbourSearch::Automatic && Imbalance(grid) > 16.0);
    const EntryCloud cloud{grid.entries};
    std::unique_ptr<NeighbourIndex> tree;
    if (useTree)
        tree.reset(new NeighbourIndex(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(16)));
    const int64_t entries = static_cast<int64_t>(grid.entries.size());

    // Entries are queried in cell order (or the tree's), so that consecutive
    // queries touch the same memory; each answer goes to its particle's own
    // index.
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
        // Answer buffers per thread, allocated once for all queries.
        std::vector<uint32_t> indices(2, 0);
        std::vector<double> squared(2, 0.0);
        Candidates near;
        int64_t begin = 0, end = 0;
        if (tree) {
            // The tree's own leaf order keeps its nodes in cache from one
            // query to the next.
            ThreadRange(entries, T, t, begin, end);
            for (int64_t k = begin; k < end; ++k) {
                const Entry& entry = grid.entries[tree->vAcc[size_t(k)]];
                if (entry.particle == kShared)
                    continue;
                // The entries are distinct: the first answer is the query.
                double best = kInfinity;
                if (entries > 1) {
                    tree->knnSearch(entry.p.x, 2, indices.data(), squared.data());
                    best = squared[1];
                }
                distances[entry.particle] = DistanceFromSquared(best);
            }
        } else {
            ThreadRange(grid.Cells(), T, t, begin, end);
            for (int64_t cell = begin; cell < end; ++cell)
                SearchCell(grid, cell, near, distances);
        }
    }
}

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
    NearestOtherDistances(stored->second.get(), n, _NeighbourDistances.data());
    log("ComputeNeighbourDistances END");
}
