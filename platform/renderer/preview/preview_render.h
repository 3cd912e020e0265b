// Drawing points primitives into an image: camera-facing discs, composited
// front to back by depth, supersampled, and motion blurred by rendering
// several times across the shutter and averaging.
#ifndef PREVIEW_RENDER_H
#define PREVIEW_RENDER_H

#include "preview_camera.h"

#include <cstddef>
#include <vector>

// One points primitive (or a sphere drawn as its disc), in camera space.
struct PointSet {
    bool shadedAsSphere = false; // else a flat disc
    bool widthInPixels = false;  // raster width space: widths are diameters in pixels
    // Motion sample times, one per entry of positions; a single entry is still.
    std::vector<float> times;
    std::vector<std::vector<float>> positions; // 3 floats per point and sample
    std::vector<float> widths;                 // diameters: one per point, or one for all
    std::vector<float> colours, opacities;     // 3 floats per point, or 3 for all

    size_t size() const { return positions.empty() ? 0 : positions[0].size() / 3; }
};

struct RenderSettings {
    int timeSamples = 8;   // renders across the shutter, averaged
    int antialiasing = 2;  // samples across and down each pixel
    int threads = 0;       // 0: as many as the machine has, up to 8
};

// Linear RGBA, colour premultiplied by alpha, rows from the top.
struct Image {
    int width = 0, height = 0;
    std::vector<float> rgba;
};

Image RenderPoints(const Camera& camera, const std::vector<PointSet>& sets, const RenderSettings& settings);

#endif
