// Screen window, projection and raster mapping.
#include "preview_camera.h"

#include <cmath>

// Fixes the screen window once at construction, then maps camera-space points through it to
// pixels. Perspective is only a per-point scale applied before the window mapping, so both
// projections share the same raster step. Nothing changes after construction, so points can be
// projected in any order.
Camera::Camera(const CameraOptions& options, int width, int height)
    : width_(width), height_(height), orthographic_(options.orthographic),
      tanHalfFov_(float(std::tan(double(options.fov) * M_PI / 360.0))), hither_(options.hither),
      yon_(options.yon), open_(options.shutter[0] - options.shutterOffset),
      close_(options.shutter[1] - options.shutterOffset)
{
    if (options.hasScreenWindow) {
        left_ = options.screenWindow[0];
        right_ = options.screenWindow[1];
        bottom_ = options.screenWindow[2];
        top_ = options.screenWindow[3];
        return;
    }
    // The shorter side spans -1 to 1.
    float aspect = options.frameAspect > 0 ? options.frameAspect
                                           : float(width) * options.pixelAspect / float(height > 0 ? height : 1);
    // 640 by 480 with square pixels gives 1.333, so x spans -1.333 to 1.333 and y spans -1 to 1.
    if (aspect >= 1) {
        left_ = -aspect, right_ = aspect, bottom_ = -1, top_ = 1;
    } else {
        left_ = -1, right_ = 1, bottom_ = -1 / aspect, top_ = 1 / aspect;
    }
}

bool Camera::project(const Vec3& p, float& x, float& y, float& pixelsPerUnitX, float& pixelsPerUnitY) const
{
    // Written as a negated test so that a NaN depth is rejected too.
    if (!(p.z >= hither_ && p.z <= yon_))
        return false;
    float sx = p.x, sy = p.y, perUnit = 1;
    if (!orthographic_) {
        if (p.z <= 0)
            return false;
        // A fov of 90 makes tanHalfFov_ 1, so at z = 4 one unit shrinks to a quarter.
        perUnit = 1 / (p.z * tanHalfFov_);
        sx *= perUnit;
        sy *= perUnit;
    }
    float xScale = float(width_) / (right_ - left_), yScale = float(height_) / (top_ - bottom_);
    x = (sx - left_) * xScale;
    // Raster y grows downwards, so top_ lands on row 0.
    y = (top_ - sy) * yScale;
    pixelsPerUnitX = perUnit * std::fabs(xScale);
    pixelsPerUnitY = perUnit * std::fabs(yScale);
    return std::isfinite(x) && std::isfinite(y);
}
