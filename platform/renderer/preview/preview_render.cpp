// A splat renderer: per time sample every point is projected to a disc in
// sample space, the discs are sorted by depth and laid front to back into a
// supersampled buffer ("over" with the nearer disc in front), and the buffer
// is filtered down into the image. Bands of sample rows are drawn in parallel.
#include "preview_render.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>

namespace {

// A projected point: centre and radii in samples, where it came from.
struct Splat {
    float x, y;
    float rx, ry;
    uint32_t set, point;
};

// A splat in depth order with what it looks like.
struct OrderedSplat {
    float x, y, rx, ry;
    float colour[3], opacity[3];
    bool shaded;
};

struct Sample {
    float colour[3];
    float transmittance[3];
};

// Where within its motion samples a primitive is at time t: the pair of
// samples around t and the weight of the later one.
struct MotionPlace {
    size_t first = 0, second = 0;
    float weight = 0;
};

MotionPlace placeInMotion(const std::vector<float>& times, float t)
{
    MotionPlace place;
    size_t n = times.size();
    if (n < 2 || t <= times[0])
        return place;
    if (t >= times[n - 1]) {
        place.first = place.second = n - 1;
        return place;
    }
    size_t k = 1;
    while (k < n - 1 && times[k] < t)
        ++k;
    place.first = k - 1;
    place.second = k;
    float span = times[k] - times[k - 1];
    place.weight = span > 0 ? (t - times[k - 1]) / span : 0;
    return place;
}

// Orders floats as unsigned integers, negative ones first.
uint32_t orderedBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

// Stable least-significant-digit sort of (depth key << 32 | index) by key.
void sortByDepth(std::vector<uint64_t>& keys, std::vector<uint64_t>& scratch)
{
    scratch.resize(keys.size());
    for (int shift = 32; shift < 64; shift += 8) {
        size_t counts[257] = {};
        for (uint64_t k : keys)
            ++counts[((k >> shift) & 0xff) + 1];
        for (int i = 0; i < 256; ++i)
            counts[i + 1] += counts[i];
        for (uint64_t k : keys)
            scratch[counts[(k >> shift) & 0xff]++] = k;
        keys.swap(scratch);
    }
}

// Runs job(k) for k in [0, count) on up to threads threads, handing out jobs
// one by one so that uneven jobs still share out.
template <typename Job>
void runJobs(int threads, int count, const Job& job)
{
    std::atomic<int> next{0};
    auto work = [&] {
        for (int k = next++; k < count; k = next++)
            job(k);
    };
    std::vector<std::thread> workers;
    for (int t = 1; t < std::min(threads, count); ++t)
        workers.emplace_back(work);
    work();
    for (std::thread& worker : workers)
        worker.join();
}

class FrameRenderer {
public:
    FrameRenderer(const Camera& camera, const std::vector<PointSet>& sets, const RenderSettings& settings)
        : camera_(camera), sets_(sets), aa_(std::max(1, settings.antialiasing)),
          width_(camera.width() * aa_), height_(camera.height() * aa_)
    {
        unsigned machine = std::thread::hardware_concurrency();
        threads_ = settings.threads > 0 ? settings.threads : int(std::min(8u, std::max(1u, machine)));
        // Bands are whole pixel rows, so that each filters its own samples;
        // several per thread keep the threads busy where the points crowd.
        bands_ = std::max(1, std::min(camera.height(), threads_ * 8));
        bandMembers_.resize(size_t(bands_));
    }

    void renderAt(float time, float weight, Image& image)
    {
        project(time);
        sortByDepth(keys_, scratch_);
        order();
        runJobs(threads_, bands_, [&](int band) { drawBand(band, weight, image); });
    }

private:
    int bandStart(int band) const { return int(int64_t(camera_.height()) * band / bands_) * aa_; }

    void project(float time)
    {
        splats_.clear();
        keys_.clear();
        const float a = float(aa_);
        for (size_t s = 0; s < sets_.size(); ++s) {
            const PointSet& set = sets_[s];
            MotionPlace place = placeInMotion(set.times, time);
            const float* p0 = set.positions[place.first].data();
            const float* p1 = set.positions[place.second].data();
            size_t n = set.size();
            bool perPointWidth = set.widths.size() == n && n != 1;
            for (size_t i = 0; i < n; ++i) {
                Vec3 p{p0[3 * i] + place.weight * (p1[3 * i] - p0[3 * i]),
                       p0[3 * i + 1] + place.weight * (p1[3 * i + 1] - p0[3 * i + 1]),
                       p0[3 * i + 2] + place.weight * (p1[3 * i + 2] - p0[3 * i + 2])};
                float x, y, ux, uy;
                if (!camera_.project(p, x, y, ux, uy))
                    continue;
                float radius = 0.5f * (set.widths.empty() ? 1.0f : set.widths[perPointWidth ? i : 0]);
                float rx = set.widthInPixels ? radius * a : radius * ux * a;
                float ry = set.widthInPixels ? radius * a : radius * uy * a;
                if (!(rx > 0 && ry > 0) || !std::isfinite(rx) || !std::isfinite(ry))
                    continue;
                // Discs wholly outside the buffer are dropped here.
                if (x * a + rx < 0 || y * a + ry < 0 || x * a - rx > width_ || y * a - ry > height_)
                    continue;
                keys_.push_back(uint64_t(orderedBits(p.z)) << 32 | uint64_t(splats_.size()));
                splats_.push_back({x * a, y * a, rx, ry, uint32_t(s), uint32_t(i)});
            }
        }
    }

    // Lays the splats out in depth order with their colours, so that drawing
    // reads memory in sequence, and lists each band's splats.
    void order()
    {
        ordered_.resize(keys_.size());
        const int chunks = threads_ * 4;
        runJobs(threads_, chunks, [&](int chunk) {
            size_t begin = keys_.size() * size_t(chunk) / size_t(chunks);
            size_t end = keys_.size() * size_t(chunk + 1) / size_t(chunks);
            for (size_t k = begin; k < end; ++k) {
                const Splat& splat = splats_[uint32_t(keys_[k])];
                const PointSet& set = sets_[splat.set];
                size_t i = splat.point;
                const float* colour = set.colours.size() > 3 ? &set.colours[3 * i] : set.colours.data();
                const float* opacity = set.opacities.size() > 3 ? &set.opacities[3 * i] : set.opacities.data();
                OrderedSplat& o = ordered_[k];
                o.x = splat.x, o.y = splat.y, o.rx = splat.rx, o.ry = splat.ry;
                for (int c = 0; c < 3; ++c) {
                    o.colour[c] = colour[c];
                    o.opacity[c] = std::min(1.0f, std::max(0.0f, opacity[c]));
                }
                o.shaded = set.shadedAsSphere;
            }
        });
        for (std::vector<uint32_t>& members : bandMembers_)
            members.clear();
        const int pixelRows = camera_.height();
        for (size_t k = 0; k < ordered_.size(); ++k) {
            const OrderedSplat& o = ordered_[k];
            int first = int(std::max(0.0f, std::floor((o.y - o.ry) / float(aa_))));
            int last = int(std::min(float(pixelRows - 1), std::floor((o.y + o.ry) / float(aa_))));
            for (int band = bandOfRow(first); band < bands_ && bandStart(band) <= last * aa_; ++band)
                bandMembers_[size_t(band)].push_back(uint32_t(k));
        }
    }

    int bandOfRow(int pixelRow) const
    {
        int band = int(int64_t(pixelRow) * bands_ / camera_.height());
        while (band > 0 && bandStart(band) > pixelRow * aa_)
            --band;
        while (band + 1 < bands_ && bandStart(band + 1) <= pixelRow * aa_)
            ++band;
        return band;
    }

    void drawBand(int band, float weight, Image& image)
    {
        int rowStart = bandStart(band);
        int rowEnd = band + 1 < bands_ ? bandStart(band + 1) : height_;
        if (rowStart >= rowEnd)
            return;
        // Each band has samples of its own: only the bands being drawn hold any.
        std::vector<Sample> samples(size_t(rowEnd - rowStart) * size_t(width_), Sample{{0, 0, 0}, {1, 1, 1}});
        for (uint32_t k : bandMembers_[size_t(band)])
            draw(ordered_[k], rowStart, rowEnd, samples.data());
        filter(rowStart, rowEnd, samples.data(), weight, image);
    }

    // samples holds the rows from rowStart to rowEnd.
    void draw(const OrderedSplat& splat, int rowStart, int rowEnd, Sample* samples)
    {
        float area = float(M_PI) * splat.rx * splat.ry;
        if (area < 1) {
            // Smaller than a sample: the nearest sample takes it, its opacity
            // weighted by the part of the sample the disc covers.
            int x = int(std::floor(splat.x)), y = int(std::floor(splat.y));
            if (x < 0 || x >= width_ || y < rowStart || y >= rowEnd)
                return;
            const float covered[3] = {splat.opacity[0] * area, splat.opacity[1] * area, splat.opacity[2] * area};
            composite(samples[size_t(y - rowStart) * size_t(width_) + size_t(x)], splat.colour, covered,
                      splat.shaded ? 2.0f / 3.0f : 1.0f);
            return;
        }
        // Clamped as floats: a disc near the eye may be wider than an int.
        int x0 = int(std::max(0.0f, std::ceil(splat.x - splat.rx - 0.5f)));
        int x1 = int(std::min(float(width_ - 1), std::floor(splat.x + splat.rx - 0.5f)));
        int y0 = int(std::max(float(rowStart), std::ceil(splat.y - splat.ry - 0.5f)));
        int y1 = int(std::min(float(rowEnd - 1), std::floor(splat.y + splat.ry - 0.5f)));
        float invRx = 1 / splat.rx, invRy = 1 / splat.ry;
        for (int y = y0; y <= y1; ++y) {
            float dy = (float(y) + 0.5f - splat.y) * invRy;
            Sample* row = &samples[size_t(y - rowStart) * size_t(width_)];
            for (int x = x0; x <= x1; ++x) {
                float dx = (float(x) + 0.5f - splat.x) * invRx;
                float d2 = dx * dx + dy * dy;
                if (d2 >= 1)
                    continue;
                // A light at the eye: the sphere's brightness is the facing part
                // of its normal.
                float shade = splat.shaded ? std::sqrt(1 - d2) : 1.0f;
                composite(row[x], splat.colour, splat.opacity, shade);
            }
        }
    }

    static void composite(Sample& s, const float* colour, const float* opacity, float shade)
    {
        for (int c = 0; c < 3; ++c) {
            s.colour[c] += s.transmittance[c] * colour[c] * shade * opacity[c];
            s.transmittance[c] *= 1 - opacity[c];
        }
    }

    void filter(int rowStart, int rowEnd, const Sample* samples, float weight, Image& image)
    {
        float perSample = weight / float(aa_ * aa_);
        for (int py = rowStart / aa_; py < rowEnd / aa_; ++py)
            for (int px = 0; px < camera_.width(); ++px) {
                float sum[4] = {0, 0, 0, 0};
                for (int sy = 0; sy < aa_; ++sy)
                    for (int sx = 0; sx < aa_; ++sx) {
                        const Sample& s =
                            samples[size_t(py * aa_ + sy - rowStart) * size_t(width_) + size_t(px * aa_ + sx)];
                        sum[0] += s.colour[0];
                        sum[1] += s.colour[1];
                        sum[2] += s.colour[2];
                        sum[3] += 1 - (s.transmittance[0] + s.transmittance[1] + s.transmittance[2]) / 3;
                    }
                float* out = &image.rgba[4 * (size_t(py) * size_t(camera_.width()) + size_t(px))];
                for (int c = 0; c < 4; ++c)
                    out[c] += sum[c] * perSample;
            }
    }

    const Camera& camera_;
    const std::vector<PointSet>& sets_;
    int aa_, width_, height_, threads_ = 1, bands_ = 1;
    std::vector<Splat> splats_;
    std::vector<uint64_t> keys_, scratch_;
    std::vector<OrderedSplat> ordered_;
    std::vector<std::vector<uint32_t>> bandMembers_;
};

} // namespace

Image RenderPoints(const Camera& camera, const std::vector<PointSet>& sets, const RenderSettings& settings)
{
    Image image;
    image.width = camera.width();
    image.height = camera.height();
    image.rgba.assign(size_t(image.width) * size_t(image.height) * 4, 0.0f);
    if (image.width <= 0 || image.height <= 0)
        return image;
    FrameRenderer renderer(camera, sets, settings);
    int n = std::max(1, settings.timeSamples);
    float open = camera.shutterOpen(), close = camera.shutterClose();
    bool moves = false;
    for (const PointSet& set : sets)
        moves = moves || set.positions.size() > 1;
    if (!moves || open == close)
        n = 1; // every render would be the same

    // Stratified: the centre of each of n equal parts of the shutter.
    for (int k = 0; k < n; ++k)
        renderer.renderAt(open + (close - open) * (float(k) + 0.5f) / float(n), 1.0f / float(n), image);
    return image;
}
