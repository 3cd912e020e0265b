// The camera and image options of a scene, and the projection from camera
// space (left-handed, looking down +z) to raster positions in pixels.
#ifndef PREVIEW_CAMERA_H
#define PREVIEW_CAMERA_H

#include "preview_math.h"

struct CameraOptions {
    int xres = 640, yres = 480;
    float pixelAspect = 1;
    float frameAspect = 0; // 0: the format's
    bool hasScreenWindow = false;
    float screenWindow[4] = {-1, 1, -1, 1}; // left, right, bottom, top
    bool orthographic = true;
    float fov = 90; // degrees, across the shorter side of the screen window
    float hither = 1e-10f, yon = 1e38f;
    float shutter[2] = {0, 0};
    float shutterOffset = 0;
    Matrix4 worldToCamera;
};

class Camera {
public:
    // width and height are the image's size (the format's unless overridden).
    Camera(const CameraOptions& options, int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    // The raster position of a camera-space point, and the pixels one camera
    // space unit covers there across and down; false when the point is behind
    // the camera or outside the clipping range.
    bool project(const Vec3& p, float& x, float& y, float& pixelsPerUnitX, float& pixelsPerUnitY) const;
    // The shutter's open and close time on the time line of motion blocks: a
    // block's time T stands for T plus the shutter offset, so procedurals that
    // subtract the offset from the shutter times span the whole shutter.
    float shutterOpen() const { return open_; }
    float shutterClose() const { return close_; }

private:
    int width_, height_;
    bool orthographic_;
    float tanHalfFov_;
    float left_, right_, bottom_, top_;
    float hither_, yon_;
    float open_, close_;
};

#endif
