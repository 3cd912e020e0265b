// Requests to camera, attribute and primitive state.
#include "preview_scene.h"

#include "ri_context.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <utility>

namespace {

// Decides how many values a primitive variable must carry: the four classes listed take one value
// per point, and anything else is read by points() as a single value for the whole set.
bool isPerPoint(RibClass storage)
{
    return storage == RibClass::Varying || storage == RibClass::Vertex || storage == RibClass::FaceVarying ||
           storage == RibClass::FaceVertex;
}

// What a points primitive is drawn as, by its "type": a shaded disc for
// spheres, a flat one for the rest.
bool knownPointType(const std::string& type, bool& shaded)
{
    // The flag is written on both outcomes, so a name that is not recognised leaves it false and
    // the caller falls back to a flat disc without further work.
    shaded = type == "sphere";
    return shaded || type == "particle" || type == "disk" || type == "patch" || type == "blobby";
}

// Requests that change nothing a picture shows, passed over without a word.
bool silentlyPassed(const std::string& name)
{
    // These names are checked only after the handler table has missed, and they keep request()
    // from reporting them as not drawn.
    return name == "#" || name == "##" || name == "version";
}

} // namespace

PreviewScene::PreviewScene(PreviewSettings settings) : settings_(std::move(settings))
{
}

// Reports something the preview leaves out, once per pair of request name and key for the life of
// this scene. Callers choose the key to set how fine the reporting is: a parameter token gives one
// message per token, a fixed word one message per request name.
void PreviewScene::ignore(const RibRequest& request, const std::string& key, const std::string& what)
{
    // The insert succeeds only for a new pair, which is what limits the reports. The newline keeps
    // the two halves apart, so different splits of the same letters do not collide.
    if (reported_.insert(request.name + "\n" + key).second)
        RiReport(RIE_UNIMPLEMENT, RIE_WARNING, request.name + ": " + what);
}

// Flattens the leading numeric arguments into out, so three separate numbers and one array of
// three are accepted alike. The count must match exactly; on a mismatch it reports and returns
// false, and out then holds whatever was gathered and must not be used.
bool PreviewScene::numbersOf(const RibRequest& request, std::vector<float>& out, size_t count)
{
    out.clear();
    for (const RibValue& arg : request.args) {
        // A string ends the numeric part; numbers after it are not collected.
        if (arg.isString())
            break;
        out.insert(out.end(), arg.floats.begin(), arg.floats.end());
    }
    if (out.size() == count)
        return true;
    ignore(request, "arguments", "expects " + std::to_string(count) + " numbers; ignored");
    return false;
}

// Entry point for each request: looks the name up in a table and runs its handler against this
// scene. Requests must arrive in stream order, because each one changes the current options,
// attributes or motion state that later ones read. Primitives gather in primitives_ between
// WorldBegin and WorldEnd, and WorldEnd renders them.
void PreviewScene::request(const RibRequest& r)
{
    using Handler = std::function<void(PreviewScene&, const RibRequest&)>;
    using Apply = void (*)(PreviewScene&, const RibRequest&, const std::vector<float>&);
    // A request of count numbers, applied when it has them.
    auto numeric = [](size_t count, Apply apply) -> Handler {
        // Captures count and apply by value, because the handler outlives this call inside the
        // static table.
        return [count, apply](PreviewScene& s, const RibRequest& r) {
            std::vector<float> v;
            if (s.numbersOf(r, v, count))
                apply(s, r, v);
        };
    };
    // Built on the first call and shared by all scenes, so handlers take the scene as an argument
    // and must not capture this.
    static const std::unordered_map<std::string, Handler> handlers = {
        {"Format", numeric(3, [](PreviewScene& s, const RibRequest&, const std::vector<float>& v) {
             // Width and height change together or not at all: 640 by 0 leaves both as they were.
             // The pixel aspect is judged separately, so 640 480 -1 sets the size and keeps the
             // earlier aspect.
             if (v[0] >= 1 && v[1] >= 1) {
                 s.options_.camera.xres = int(v[0]);
                 s.options_.camera.yres = int(v[1]);
             }
             if (v[2] > 0)
                 s.options_.camera.pixelAspect = v[2];
         })},
        {"FrameAspectRatio", numeric(1, [](PreviewScene& s, const RibRequest&, const std::vector<float>& v) {
             if (v[0] > 0)
                 s.options_.camera.frameAspect = v[0];
         })},
        {"ScreenWindow", numeric(4, [](PreviewScene& s, const RibRequest&, const std::vector<float>& v) {
             // Marks the four values as explicitly given, since the numbers alone could not show
             // whether a window was requested.
             s.options_.camera.hasScreenWindow = true;
             std::copy(v.begin(), v.end(), s.options_.camera.screenWindow);
         })},
        {"Clipping", numeric(2, [](PreviewScene& s, const RibRequest&, const std::vector<float>& v) {
             s.options_.camera.hither = v[0];
             s.options_.camera.yon = v[1];
         })},
        {"Shutter", numeric(2, [](PreviewScene& s, const RibRequest&, const std::vector<float>& v) {
             s.options_.camera.shutter[0] = v[0];
             s.options_.camera.shutter[1] = v[1];
         })},
        {"Projection", [](PreviewScene& s, const RibRequest& r) { s.projection(r); }},
        {"Option", [](PreviewScene& s, const RibRequest& r) { s.option(r); }},
        {"Display",
         [](PreviewScene& s, const RibRequest& r) {
             if (r.args.empty() || r.args[0].kind != RibValue::String)
                 return;
             const std::string& name = r.args[0].strings[0];
             // "+name" adds a display; the picture goes to the main one.
             if (!name.empty() && name[0] != '+')
                 s.options_.display = name;
             for (const RibParameter& p : r.params)
                 s.ignore(r, p.token, "\"" + p.token + "\" is ignored");
         }},
        {"Declare",
         [](PreviewScene& s, const RibRequest& r) {
             if (r.args.size() == 2 && r.args[0].kind == RibValue::String && r.args[1].kind == RibValue::String) {
                 std::string reason;
                 s.declarations_.declare(r.args[0].strings[0], r.args[1].strings[0], reason);
             }
         }},
        {"FrameBegin",
         [](PreviewScene& s, const RibRequest& r) {
             // Without an integer argument the number follows on from the last frame, so a bare
             // request after frame 4 becomes frame 5.
             s.frame_ = r.args.empty() || r.args[0].ints.empty() ? s.frame_ + 1 : r.args[0].ints[0];
             s.inFrame_ = true;
             // Options and attributes are both saved, so that FrameEnd can undo changes made
             // inside the frame, including the camera settings.
             s.savedOptions_.push_back(s.options_);
             s.savedAttributes_.push_back(s.attributes_);
         }},
        {"FrameEnd",
         [](PreviewScene& s, const RibRequest&) {
             s.inFrame_ = false;
             // An end without a matching begin finds an empty stack and leaves the current state
             // alone.
             if (!s.savedOptions_.empty()) {
                 s.options_ = s.savedOptions_.back();
                 s.savedOptions_.pop_back();
             }
             if (!s.savedAttributes_.empty()) {
                 s.attributes_ = s.savedAttributes_.back();
                 s.savedAttributes_.pop_back();
             }
         }},
        {"WorldBegin",
         [](PreviewScene& s, const RibRequest&) {
             // The transform built up so far becomes the camera matrix. This must come before the
             // reset below, after which the current transform means object to world.
             s.options_.camera.worldToCamera = s.attributes_.transform;
             // Saved before the reset, so WorldEnd brings back the camera transform along with the
             // colour and opacity from before the world.
             s.savedAttributes_.push_back(s.attributes_);
             s.attributes_.transform = Matrix4();
             s.inWorld_ = true;
             s.primitives_.clear();
         }},
        {"WorldEnd",
         [](PreviewScene& s, const RibRequest&) {
             // Rendering has to come first, as it reads the primitives and camera options that
             // belong to this world.
             s.renderWorld();
             s.inWorld_ = false;
             s.primitives_.clear();
             if (!s.savedAttributes_.empty()) {
                 s.attributes_ = s.savedAttributes_.back();
                 s.savedAttributes_.pop_back();
             }
         }},
        {"AttributeBegin", [](PreviewScene& s, const RibRequest&) { s.savedAttributes_.push_back(s.attributes_); }},
        {"AttributeEnd",
         [](PreviewScene& s, const RibRequest&) {
             // Frames, worlds and attribute blocks share this one stack, so begins and ends must
             // nest properly for each end to restore its own state.
             if (!s.savedAttributes_.empty()) {
                 s.attributes_ = s.savedAttributes_.back();
                 s.savedAttributes_.pop_back();
             }
         }},
        {"TransformBegin",
         [](PreviewScene& s, const RibRequest&) { s.savedTransforms_.push_back(s.attributes_.transform); }},
        {"TransformEnd",
         [](PreviewScene& s, const RibRequest&) {
             // Only the matrix comes back here; colour and opacity set since TransformBegin stay
             // in force.
             if (!s.savedTransforms_.empty()) {
                 s.attributes_.transform = s.savedTransforms_.back();
                 s.savedTransforms_.pop_back();
             }
         }},
        {"Identity", [](PreviewScene& s, const RibRequest& r) { s.transform(r, Matrix4(), true); }},
        {"Transform", numeric(16, [](PreviewScene& s, const RibRequest& r, const std::vector<float>& v) {
             s.transform(r, Matrix4::fromValues(v.data()), true);
         })},
        {"ConcatTransform", numeric(16, [](PreviewScene& s, const RibRequest& r, const std::vector<float>& v) {
             s.transform(r, Matrix4::fromValues(v.data()), false);
         })},
        {"Translate", numeric(3, [](PreviewScene& s, const RibRequest& r, const std::vector<float>& v) {
             s.transform(r, Matrix4::translation(v[0], v[1], v[2]), false);
         })},
        {"Rotate", numeric(4, [](PreviewScene& s, const RibRequest& r, const std::vector<float>& v) {
             s.transform(r, Matrix4::rotation(v[0], v[1], v[2], v[3]), false);
         })},
        {"Scale", numeric(3, [](PreviewScene& s, const RibRequest& r, const std::vector<float>& v) {
             s.transform(r, Matrix4::scaling(v[0], v[1], v[2]), false);
         })},
        {"Color", numeric(3, [](PreviewScene& s, const RibRequest&, const std::vector<float>& v) {
             std::copy(v.begin(), v.end(), s.attributes_.colour);
         })},
        {"Opacity", numeric(3, [](PreviewScene& s, const RibRequest&, const std::vector<float>& v) {
             std::copy(v.begin(), v.end(), s.attributes_.opacity);
         })},
        {"MotionBegin",
         [](PreviewScene& s, const RibRequest& r) {
             s.inMotion_ = true;
             s.motionTimes_.clear();
             // Times are flattened across arguments, so a bracketed array and a plain list give
             // the same result.
             for (const RibValue& arg : r.args)
                 s.motionTimes_.insert(s.motionTimes_.end(), arg.floats.begin(), arg.floats.end());
             s.motionSample_ = 0;
             s.motionHasPrimitive_ = false;
         }},
        {"MotionEnd",
         [](PreviewScene& s, const RibRequest&) {
             s.inMotion_ = false;
             // A block that held only transformations, or whose primitive was refused, has nothing
             // to add.
             if (!s.motionHasPrimitive_)
                 return;
             PointSet& set = s.motionPrimitive_;
             // Pairs times with samples by position and keeps only the pairs: times 0, 0.5 and 1
             // with two samples become 0 and 0.5.
             set.times.assign(s.motionTimes_.begin(),
                              s.motionTimes_.begin() + long(std::min(s.motionTimes_.size(), set.positions.size())));
             // Drops samples that have no time, keeping at least the first so that a block without
             // times still draws a still primitive. It relies on times having been trimmed just
             // above.
             set.positions.resize(std::max<size_t>(1, set.times.size()));
             s.primitives_.push_back(std::move(set));
             // The set has been moved out, so the flag must drop before another block can start a
             // fresh one.
             s.motionHasPrimitive_ = false;
         }},
        {"Points", [](PreviewScene& s, const RibRequest& r) { s.points(r); }},
        {"Sphere", [](PreviewScene& s, const RibRequest& r) { s.sphere(r); }},
    };
    auto handler = handlers.find(r.name);
    if (handler != handlers.end())
        handler->second(*this, r);
    else if (!silentlyPassed(r.name))
        ignore(r, "", "not drawn, ignored");
}

// Sets or extends the current transform. Replacing inside a world returns to world space and not
// to camera space, because the camera matrix is held apart in the options.
void PreviewScene::transform(const RibRequest& request, const Matrix4& m, bool replace)
{
    if (inMotion_) {
        // Moving transformations are not drawn: the first sample stands.
        if (motionSample_++ > 0) {
            // Later samples are skipped completely; applying them would stack each on top of the
            // first.
            ignore(request, "motion", "moving transformations are drawn at their first sample");
            return;
        }
    }
    // The left factor acts on a point first, so the newest transformation works in the innermost
    // space. After Translate 1 0 0 and then Scale 2 2 2, a point at x = 1 is scaled to 2 and then
    // moved to 3.
    if (replace)
        attributes_.transform = m;
    else
        attributes_.transform = m * attributes_.transform;
}

// Chooses the projection and then reads its parameters. A request without a leading name changes
// nothing.
void PreviewScene::projection(const RibRequest& request)
{
    if (request.args.empty() || request.args[0].kind != RibValue::String)
        return;
    const std::string& name = request.args[0].strings[0];
    CameraOptions& camera = options_.camera;
    if (name == "perspective") {
        camera.orthographic = false;
        // Reset on each perspective request, so an angle from an earlier one does not carry over
        // when this one gives none.
        camera.fov = 90;
    } else if (name == "orthographic") {
        camera.orthographic = true;
    } else {
        ignore(request, name, "\"" + name + "\" is not drawn; orthographic is used");
        camera.orthographic = true;
    }
    for (const RibParameter& p : request.params) {
        RibDeclaration decl;
        std::string reason;
        // The angle must be a single number strictly between 0 and 180; 0, 180 or a pair of values
        // is reported and leaves the field of view at 90. For other projections the first test
        // fails, so each of their parameters is reported.
        if (name == "perspective" && declarations_.resolve(p.token, "", decl, reason) && decl.name == "fov" &&
            p.value.floats.size() == 1 && p.value.floats[0] > 0 && p.value.floats[0] < 180)
            camera.fov = p.value.floats[0];
        else
            ignore(request, p.token, "\"" + p.token + "\" is ignored");
    }
}

// Takes one setting, the shutter offset, into the camera options and reports other parameters
// outside the search path scope.
void PreviewScene::option(const RibRequest& request)
{
    if (request.args.empty() || request.args[0].kind != RibValue::String)
        return;
    const std::string& scope = request.args[0].strings[0];
    // The runner itself follows the search paths.
    if (scope == "searchpath")
        return;
    for (const RibParameter& p : request.params) {
        RibDeclaration decl;
        std::string reason;
        if (scope == "shutter" && declarations_.resolve(p.token, scope, decl, reason) && decl.name == "offset" &&
            p.value.floats.size() == 1)
            options_.camera.shutterOffset = p.value.floats[0];
        else
            ignore(request, scope + " " + p.token, "\"" + scope + "\" \"" + p.token + "\" is ignored");
    }
}

// Turns a points request into a camera-space PointSet. It sorts the parameters by name, then
// either appends a motion sample to the primitive already held or builds a full set with colours,
// opacities, widths and type, and hands that to addPrimitive().
void PreviewScene::points(const RibRequest& request)
{
    struct Found {
        // Points into the request's own parameters, so it is valid only during this call; null
        // means the parameter was not given.
        const RibParameter* param = nullptr;
        RibDeclaration decl;
    };
    Found position, colour, opacity, width, constantWidth, type, widthSpace;
    std::vector<Found> others;
    for (const RibParameter& p : request.params) {
        Found f;
        std::string reason;
        if (!declarations_.resolve(p.token, "", f.decl, reason)) {
            ignore(request, p.token, "\"" + p.token + "\": " + reason);
            continue;
        }
        f.param = &p;
        const std::string& n = f.decl.name;
        // Matching uses the resolved name and not the raw token. If a name comes twice, the later
        // one replaces the earlier.
        Found* slot = n == "P" ? &position : n == "Cs" ? &colour : n == "Os" ? &opacity : n == "width" ? &width
                      : n == "constantwidth" ? &constantWidth : n == "type" ? &type : n == "widthspace" ? &widthSpace
                                                                                          : nullptr;
        if (slot)
            *slot = f;
        else
            ignore(request, p.token, "\"" + p.token + "\" is ignored");
    }
    // An empty list passes this test and gives a set of zero points.
    if (!position.param || position.param->value.floats.size() % 3 != 0) {
        ignore(request, "P", "no \"P\" of 3 numbers per point; not drawn");
        return;
    }
    const std::vector<float>& P = position.param->value.floats;
    size_t n = P.size() / 3;
    // Object to world comes first, then world to camera. Outside a world there is no camera matrix
    // to add, and addPrimitive() refuses the set in any case.
    Matrix4 toCamera = inWorld_ ? attributes_.transform * options_.camera.worldToCamera : attributes_.transform;

    // Reached from the second sample on, once addPrimitive() has stored the first. Colours, widths
    // and type given with later samples are not used.
    if (inMotion_ && motionHasPrimitive_ && motionSample_ > 0) {
        // A later sample of the primitive: only its positions move.
        if (n != motionPrimitive_.size()) {
            ignore(request, "motion count", "motion samples with different point counts; later ones ignored");
            return;
        }
        std::vector<float> moved(P.size());
        for (size_t i = 0; i < n; ++i) {
            Vec3 c = toCamera.apply({P[3 * i], P[3 * i + 1], P[3 * i + 2]});
            moved[3 * i] = c.x, moved[3 * i + 1] = c.y, moved[3 * i + 2] = c.z;
        }
        motionPrimitive_.positions.push_back(std::move(moved));
        ++motionSample_;
        return;
    }

    PointSet set;
    std::vector<float> camera(P.size());
    for (size_t i = 0; i < n; ++i) {
        Vec3 c = toCamera.apply({P[3 * i], P[3 * i + 1], P[3 * i + 2]});
        camera[3 * i] = c.x, camera[3 * i + 1] = c.y, camera[3 * i + 2] = c.z;
    }
    set.positions.push_back(std::move(camera));

    // Per point when there is a value for each, else one for all.
    auto perPointOrConstant = [&](const Found& f, size_t components, const float* fallback, size_t fallbackSize,
                                  std::vector<float>& out) {
        if (f.param) {
            const std::vector<float>& v = f.param->value.floats;
            // With 4 points and 3 components, a per-point variable needs 12 values and a single
            // one needs 3. The n > 0 test sends an empty set to the fallback, so out is not left
            // empty.
            if (isPerPoint(f.decl.storage) && v.size() == n * components && n > 0) {
                out = v;
                return;
            }
            if (!isPerPoint(f.decl.storage) && v.size() == components) {
                out = v;
                return;
            }
            ignore(request, f.param->token, "\"" + f.param->token + "\" has the wrong number of values; ignored");
        }
        // Used both when the parameter is absent and when its count is wrong, so one bad variable
        // does not lose the primitive.
        out.assign(fallback, fallback + fallbackSize);
    };
    perPointOrConstant(colour, 3, attributes_.colour, 3, set.colours);
    perPointOrConstant(opacity, 3, attributes_.opacity, 3, set.opacities);
    const float defaultWidth = 1;
    // Per-point widths win over a constant width, which in turn wins over a single "width" value;
    // with none of them the width is 1. A per-point list of the wrong length falls back to 1 and
    // not to the constant width.
    if (width.param && isPerPoint(width.decl.storage))
        perPointOrConstant(width, 1, &defaultWidth, 1, set.widths);
    else if (constantWidth.param)
        perPointOrConstant(constantWidth, 1, &defaultWidth, 1, set.widths);
    else
        perPointOrConstant(width, 1, &defaultWidth, 1, set.widths);

    std::string space = "object";
    if (widthSpace.param && !widthSpace.param->value.strings.empty())
        space = widthSpace.param->value.strings[0];
    // Positions are already in camera space, so widths must be brought there too. If the object
    // transform scales lengths by 2 and the camera by 3, a width of 1 becomes 6 in object space
    // and 3 in world space.
    float scale = 1;
    if (space == "raster") {
        // Pixel widths keep a scale of 1, because neither transform applies to them.
        set.widthInPixels = true;
    } else if (space == "world") {
        scale = inWorld_ ? options_.camera.worldToCamera.lengthScale() : 1;
    } else {
        if (space != "object")
            ignore(request, "widthspace " + space, "width space \"" + space + "\" is read as \"object\"");
        scale = toCamera.lengthScale();
    }
    if (scale != 1)
        for (float& w : set.widths)
            w *= scale;

    if (type.param && !type.param->value.strings.empty()) {
        const std::string& name = type.param->value.strings[0];
        // Fills in shadedAsSphere as it checks the name; an unrecognised type is still drawn.
        if (!knownPointType(name, set.shadedAsSphere))
            ignore(request, "type " + name, "type \"" + name + "\" is drawn as flat discs");
    }
    addPrimitive(request, std::move(set));
}

// Draws a sphere as one shaded point at its centre, so it shares the path of the points
// primitives. Of its numbers only the radius affects the result.
void PreviewScene::sphere(const RibRequest& request)
{
    std::vector<float> v;
    for (const RibValue& arg : request.args)
        if (!arg.isString())
            v.insert(v.end(), arg.floats.begin(), arg.floats.end());
    // Unlike the fixed-count requests, this accepts extra numbers and only insists on the first
    // four.
    if (v.size() < 4) {
        ignore(request, "arguments", "expects radius, zmin, zmax and thetamax; ignored");
        return;
    }
    ignore(request, "disc", "drawn as its bounding disc");
    PointSet set;
    set.shadedAsSphere = true;
    Matrix4 toCamera = inWorld_ ? attributes_.transform * options_.camera.worldToCamera : attributes_.transform;
    // The centre is the origin of object space, so the transform alone places the sphere.
    Vec3 centre = toCamera.apply({0, 0, 0});
    set.positions.push_back({centre.x, centre.y, centre.z});
    // Widths are diameters, hence the doubling. The sign of the radius does not matter: -1.5 under
    // a length scale of 2 gives 6.
    set.widths = {2 * std::abs(v[0]) * toCamera.lengthScale()};
    set.colours.assign(attributes_.colour, attributes_.colour + 3);
    set.opacities.assign(attributes_.opacity, attributes_.opacity + 3);
    for (const RibParameter& p : request.params)
        ignore(request, p.token, "\"" + p.token + "\" is ignored");
    addPrimitive(request, std::move(set));
}

// Final step for both kinds of primitive: refuses it outside a world, holds it back during a
// motion block, or queues it for rendering.
void PreviewScene::addPrimitive(const RibRequest& request, PointSet set)
{
    if (!inWorld_) {
        ignore(request, "outside world", "outside WorldBegin/WorldEnd; not drawn");
        return;
    }
    if (inMotion_) {
        if (!motionHasPrimitive_) {
            // Held here and not queued, because points() may still append samples; MotionEnd moves
            // it to the list.
            motionPrimitive_ = std::move(set);
            motionHasPrimitive_ = true;
        } else {
            // Spheres come this way from their second sample on, as only points() knows how to add
            // positions to a held primitive.
            ignore(request, "motion shape", "later motion samples of this primitive are drawn as the first");
        }
        ++motionSample_;
        return;
    }
    primitives_.push_back(std::move(set));
}

// Renders the gathered primitives and writes one image. It must run while options_ still holds the
// camera of this world.
void PreviewScene::renderWorld()
{
    // Counted before use, so the first image is number 1. Worlds inside frames count as well.
    ++images_;
    const CameraOptions& options = options_.camera;
    // A positive size in the settings overrides the one from the scene; zero or less leaves it to
    // Format, separately for width and height.
    int width = settings_.width > 0 ? settings_.width : options.xres;
    int height = settings_.height > 0 ? settings_.height : options.yres;
    Camera camera(options, width, height);
    Image image = RenderPoints(camera, primitives_, settings_.render);
    std::string name = settings_.output.empty() ? ImageNameForDisplay(options_.display) : settings_.output;
    std::string reason;
    // Inside a frame the file gets the frame number, so two worlds in one frame pass the same
    // number; elsewhere the running image count is used. A failed write is reported and the scene
    // carries on.
    if (!files_.write(name, inFrame_ ? frame_ : images_, image, reason))
        RiReport(RIE_SYSTEM, RIE_ERROR, "WorldEnd: cannot write the image " + reason);
}
