// A splat renderer: per time sample every point is projected to a disc in
// sample space, the discs are sorted by depth and laid front to back into a
// supersampled buffer ("over" with the nearer disc in front), and the buffer
// is filtered down into the image. Bands of sample rows are drawn in parallel.
#include "preview_render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>

namespace {

struct Splat {
    float x, y;   // centre in sample space
    float rx, ry; // radii in samples
    uint32_t set, point;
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

class FrameRenderer {
public:
    FrameRenderer(const Camera& camera, const std::vector<PointSet>& sets, const RenderSettings& settings)
        : camera_(camera), sets_(sets), aa_(std::max(1, settings.antialiasing)),
          width_(camera.width() * aa_), height_(camera.height() * aa_)
    {
        unsigned machine = std::thread::hardware_concurrency();
        threads_ = settings.threads > 0 ? settings.threads : int(std::min(8u, std::max(1u, machine)));
        threads_ = std::max(1, std::min(threads_, height_));
        samples_.resize(size_t(width_) * size_t(height_));
    }

    void renderAt(float time, float weight, Image& image)
    {
        project(time);
        std::vector<std::thread> workers;
        for (int band = 1; band < threads_; ++band)
            workers.emplace_back([this, band, weight, &image] { drawBand(band, weight, image); });
        drawBand(0, weight, image);
        for (std::thread& worker : workers)
            worker.join();
    }

private:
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
        sortByDepth(keys_, scratch_);
    }

    void drawBand(int band, float weight, Image& image)
    {
        // Bands are whole pixel rows, so that each filters its own samples.
        int pixelRows = camera_.height();
        int rowStart = int(int64_t(pixelRows) * band / threads_) * aa_;
        int rowEnd = int(int64_t(pixelRows) * (band + 1) / threads_) * aa_;
        if (rowStart >= rowEnd)
            return;
        for (int y = rowStart; y < rowEnd; ++y)
            for (int x = 0; x < width_; ++x) {
                Sample& s = samples_[size_t(y) * size_t(width_) + size_t(x)];
                s = Sample{{0, 0, 0}, {1, 1, 1}};
            }
        for (uint64_t key : keys_) {
            const Splat& splat = splats_[uint32_t(key)];
            if (splat.y + splat.ry < float(rowStart) || splat.y - splat.ry > float(rowEnd))
                continue;
            draw(splat, rowStart, rowEnd);
        }
        filter(rowStart, rowEnd, weight, image);
    }

    void draw(const Splat& splat, int rowStart, int rowEnd)
    {
        const PointSet& set = sets_[splat.set];
        size_t i = splat.point;
        const float* colour = set.colours.size() >= 3 * (i + 1) && set.colours.size() > 3 ? &set.colours[3 * i]
                                                                                         : set.colours.data();
        const float* opacity = set.opacities.size() >= 3 * (i + 1) && set.opacities.size() > 3
                                   ? &set.opacities[3 * i]
                                   : set.opacities.data();
        float area = float(M_PI) * splat.rx * splat.ry;
        if (area < 1) {
            // Smaller than a sample: the nearest sample takes it, its opacity
            // weighted by the part of the sample the disc covers.
            int x = int(std::floor(splat.x)), y = int(std::floor(splat.y));
            if (x < 0 || x >= width_ || y < rowStart || y >= rowEnd)
                return;
            const float covered[3] = {opacity[0] * area, opacity[1] * area, opacity[2] * area};
            composite(samples_[size_t(y) * size_t(width_) + size_t(x)], colour, covered,
                      set.shadedAsSphere ? 2.0f / 3.0f : 1.0f);
            return;
        }
        int x0 = std::max(0, int(std::ceil(splat.x - splat.rx - 0.5f)));
        int x1 = std::min(width_ - 1, int(std::floor(splat.x + splat.rx - 0.5f)));
        int y0 = std::max(rowStart, int(std::ceil(splat.y - splat.ry - 0.5f)));
        int y1 = std::min(rowEnd - 1, int(std::floor(splat.y + splat.ry - 0.5f)));
        float invRx = 1 / splat.rx, invRy = 1 / splat.ry;
        for (int y = y0; y <= y1; ++y) {
            float dy = (float(y) + 0.5f - splat.y) * invRy;
            Sample* row = &samples_[size_t(y) * size_t(width_)];
            for (int x = x0; x <= x1; ++x) {
                float dx = (float(x) + 0.5f - splat.x) * invRx;
                float d2 = dx * dx + dy * dy;
                if (d2 >= 1)
                    continue;
                // A light at the eye: the sphere's brightness is the facing part
                // of its normal.
                float shade = set.shadedAsSphere ? std::sqrt(1 - d2) : 1.0f;
                composite(row[x], colour, opacity, shade);
            }
        }
    }

    static void composite(Sample& s, const float* colour, const float* opacity, float shade)
    {
        for (int c = 0; c < 3; ++c) {
            float o = std::min(1.0f, std::max(0.0f, opacity[c]));
            s.colour[c] += s.transmittance[c] * colour[c] * shade * o;
            s.transmittance[c] *= 1 - o;
        }
    }

    void filter(int rowStart, int rowEnd, float weight, Image& image)
    {
        float perSample = weight / float(aa_ * aa_);
        for (int py = rowStart / aa_; py < rowEnd / aa_; ++py)
            for (int px = 0; px < camera_.width(); ++px) {
                float sum[4] = {0, 0, 0, 0};
                for (int sy = 0; sy < aa_; ++sy)
                    for (int sx = 0; sx < aa_; ++sx) {
                        const Sample& s = samples_[size_t(py * aa_ + sy) * size_t(width_) + size_t(px * aa_ + sx)];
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
    int aa_, width_, height_, threads_ = 1;
    std::vector<Sample> samples_;
    std::vector<Splat> splats_;
    std::vector<uint64_t> keys_, scratch_;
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
