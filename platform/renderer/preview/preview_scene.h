// The preview renderer's side of a scene: it takes the requests the runner
// emits, keeps the options, the attribute and transformation stacks and the
// primitives of the current world, and renders and writes an image at every
// WorldEnd. What it cannot draw is reported once per kind, as a warning.
#ifndef PREVIEW_SCENE_H
#define PREVIEW_SCENE_H

#include "preview_camera.h"
#include "preview_output.h"
#include "preview_render.h"
#include "rib_declaration.h"
#include "rib_request_sink.h"

#include <set>
#include <string>
#include <vector>

struct PreviewSettings {
    std::string output; // empty: from the scene's Display, else "preview.png"
    int width = 0, height = 0; // 0: the scene's Format
    RenderSettings render;
};

class PreviewScene : public RibRequestSink {
public:
    explicit PreviewScene(PreviewSettings settings);
    void request(const RibRequest& request) override;

private:
    struct Attributes {
        Matrix4 transform; // object to world inside the world, the camera's before it
        float colour[3] = {1, 1, 1};
        float opacity[3] = {1, 1, 1};
    };
    struct Options {
        CameraOptions camera;
        std::string display;
    };

    void transform(const RibRequest& request, const Matrix4& m, bool replace);
    void points(const RibRequest& request);
    void sphere(const RibRequest& request);
    void addPrimitive(const RibRequest& request, PointSet set);
    void projection(const RibRequest& request);
    void option(const RibRequest& request);
    void renderWorld();
    // Warns once per key: "<request>: <what>".
    void ignore(const RibRequest& request, const std::string& key, const std::string& what);
    bool numbersOf(const RibRequest& request, std::vector<float>& out, size_t count);

    PreviewSettings settings_;
    RibDeclarations declarations_;
    Options options_;
    std::vector<Options> savedOptions_;
    Attributes attributes_;
    std::vector<Attributes> savedAttributes_;
    std::vector<Matrix4> savedTransforms_;
    bool inWorld_ = false;
    int frame_ = 0;
    bool inFrame_ = false;
    int images_ = 0;
    std::vector<PointSet> primitives_;
    // The motion block being read: its times and the primitive its samples make.
    bool inMotion_ = false;
    std::vector<float> motionTimes_;
    int motionSample_ = 0;
    bool motionHasPrimitive_ = false;
    PointSet motionPrimitive_;
    std::set<std::string> reported_;
    ImageFiles files_;
};

#endif
