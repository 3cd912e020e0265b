// ribpreview: runs a scene the way ribexpand does (same parser, same
// procedural loading) and draws what it describes into a PNG or OpenEXR image.
#include "preview_scene.h"
#include "ri.h"
#include "rib_request_sink.h"
#include "rib_scene.h"

#include "rib_runner.h"

#include <command_line.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const description =
    "Runs each SCENE.rib (standard input for \"-\") as ribexpand does, DynamicLoad\n"
    "procedurals included, and renders every WorldBegin/WorldEnd block into an image.";

// Printed after the options in the help. It states defaults and fallbacks that the scene and
// render code carry out, so a change to the drawing rules has to be made here as well.
const char* const footer =
    "OUT ending in \".exr\" is written as OpenEXR (half-float linear RGBA, colour\n"
    "premultiplied); any other name as PNG (8-bit sRGB-encoded RGBA). Without -o the\n"
    "image goes to the scene's Display name with a .png extension (kept when it is\n"
    ".png or .exr), else to preview.png. When several images go to one name, each gets\n"
    "its frame number before the extension (out.0001.png, ...).\n"
    "\n"
    "What is drawn how:\n"
    "  Points      camera-facing discs of their width: \"width\" per point, else\n"
    "              \"constantwidth\", else \"constant float width\", else 1; in \"object\"\n"
    "              space unless \"constant string widthspace\" says \"world\" or \"raster\"\n"
    "              (pixels). \"string type\" \"sphere\" draws discs shaded as spheres\n"
    "              lit from the eye; \"particle\", \"disk\", \"patch\", \"blobby\" flat discs.\n"
    "              Colour from \"Cs\", opacity from \"Os\", else Color and Opacity.\n"
    "  Sphere      its bounding disc, shaded as a sphere.\n"
    "  Motion      a MotionBegin block of points is drawn at N times, the centres\n"
    "              of N equal parts of the shutter, positions interpolated\n"
    "              linearly, and the N images averaged. A block's time T stands for\n"
    "              T plus Option \"shutter\" \"offset\" on the shutter's time line.\n"
    "              Moving transformations are drawn at their first sample.\n"
    "  Discs are laid front to back by depth (\"over\"), supersampled A x A per\n"
    "  pixel; points behind the camera or outside Clipping are skipped. The\n"
    "  background is black with alpha 0. The camera follows Format,\n"
    "  FrameAspectRatio, ScreenWindow, Projection \"perspective\" (\"fov\", across the\n"
    "  shorter side) or \"orthographic\", and the transformations before WorldBegin.\n"
    "  Every other request or parameter is ignored, reported once on standard\n"
    "  error with its location.";

// Splits the text at its first x or X and accepts it only when std::stoi uses up both halves.
// "640x360" splits at index 3 and gives 640 and 360; "640x360x2" fails, because stoi stops after 3
// of the 5 characters of "360x2". The outputs may already be overwritten when false is returned,
// so a caller must not use them then.
bool parseSize(const std::string& text, int& width, int& height)
{
    size_t x = text.find_first_of("xX");
    // Each side needs at least one character: "x360" and "640x" are refused here, before any
    // conversion.
    if (x == std::string::npos || x == 0 || x + 1 >= text.size())
        return false;
    try {
        size_t used = 0;
        width = std::stoi(text.substr(0, x), &used);
        if (used != x)
            return false;
        height = std::stoi(text.substr(x + 1), &used);
        if (used != text.size() - x - 1)
            return false;
    } catch (const std::exception&) {
        // stoi throws both for text that holds no number and for a number too large for int;
        // either counts as a malformed size.
        return false;
    }
    // stoi accepts a minus sign, so "-5x10" converts and is refused only here. 65536 itself is
    // still allowed.
    return width > 0 && height > 0 && width <= 65536 && height <= 65536;
}

} // namespace

int main(int argc, char** argv)
{
    PreviewSettings settings;
    std::string size;
    std::vector<std::string> scenes;
    CLI::App app{description, "ribpreview"};
    app.footer(footer);
    app.add_option("-o", settings.output, "image to write (.png or .exr)")->option_text("OUT");
    app.add_option("--size", size, "image size in pixels, in place of the scene's Format")
        ->option_text("WxH")
        ->check([](const std::string& text) {
            // Only the verdict matters here: an empty string tells CLI11 that the value is valid.
            // The numbers are dropped and read again from the stored text after parsing.
            int w, h;
            return parseSize(text, w, h) ? std::string() : "expects WIDTHxHEIGHT, such as 640x360";
        });
    app.add_option("--time-samples", settings.render.timeSamples, "renders across the shutter (default 8)")
        ->option_text("N")
        ->check(CLI::Range(1, 1024));
    app.add_option("--aa", settings.render.antialiasing, "samples across and down each pixel (default 2)")
        ->option_text("A")
        ->check(CLI::Range(1, 16));
    app.add_option("SCENE.rib", scenes, "scene files; \"-\" reads standard input")->required();
    bool noBoundsCheck = false;
    app.add_flag("--no-check-bounds", noBoundsCheck,
                 "do not warn when what a procedural emits lies outside the bound the scene gave it");
    app.set_version_flag("--version", std::string("ribpreview ") + MOTEFALL_VERSION);
    const int parsed = motefall_cli::parse(app, argc, argv, "ribpreview",
                                           "usage: ribpreview [-o OUT] [--size WxH] [--time-samples N] [--aa A] "
                                           "SCENE.rib ...\n");
    // A negative result means that the run goes on; zero or more is the exit code to return at
    // once.
    if (parsed >= 0)
        return parsed;
    // This has to happen before the scene is built, since PreviewScene takes its settings by
    // value. The option's check has already accepted the text, so the result is not tested again;
    // without --size both numbers stay 0.
    if (!size.empty())
        parseSize(size, settings.width, settings.height);

    // Procedurals are run exactly as ribexpand runs them, with the bounds check on: a point
    // outside its procedural's bound is a likely reason for what a picture lacks.
    RibRunSettings run;
    run.checkBounds = !noBoundsCheck;
    RibSetRunSettings(run);
    PreviewScene scene(settings);
    RibSceneBegin("ribpreview");
    // The context sends its requests to this object from here on, so the scene must outlive the
    // RiEnd call below.
    RiBeginWithSink(scene);
    // The files run one after another in a single context and into a single PreviewScene, so a
    // warning it has given for one file is not repeated for the next.
    for (const std::string& path : scenes)
        RibRunScene(path);
    RiEnd();
    return RibSceneErrors() == 0 ? 0 : 1;
}
