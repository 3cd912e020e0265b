// ribpreview end to end: small scenes with known geometry, rendered and read
// back from PNG and OpenEXR, checked against what the camera, widths, depth
// order and shutter make of them.
#include "ri_test_support.h"

#include <ImfRgbaFile.h>
#include <ImathBox.h>
#include <png.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

// Each test builds RIB text and passes it to render, which runs the program through the shell in a
// scratch folder and returns its exit status and error text. Tests of the picture go through
// renderExr, which reads the result into a Picture; measure then reduces one channel to a sum and
// a centre, to be compared with values worked out by hand from the scene. Alpha is the usual
// channel to measure, because its sum is the covered area in pixels. A failed render or read gives
// an empty Picture, so tests check the width or status before they index pixels. The program and
// the test library are paths set by the build.
const std::string ribpreview = RIBPREVIEW;
const std::string procedural = TEST_PROCEDURAL;
// Goes into a scene's procedural search path, so that the scene can name the library without
// folder or extension.
const std::string proceduralDir = std::filesystem::path(procedural).parent_path().string();

// Row 0 is the top of the image, so raster y grows downwards while y in the scene grows upwards.
// Both readers fill rgba with four floats a pixel, row by row without padding.
struct Picture {
    int width = 0, height = 0;
    std::vector<float> rgba; // EXR: linear, premultiplied; PNG: the bytes / 255

    // Channels 0 to 3 are red, green, blue and alpha. There is no bounds check: x and y must lie
    // inside the picture, and an empty picture has no valid pixel. In a picture 64 wide, alpha at
    // (1, 2) is element 4 * (2 * 64 + 1) + 3 = 519.
    float at(int x, int y, int channel) const { return rgba[4 * (size_t(y) * size_t(width) + size_t(x)) + size_t(channel)]; }
};

Picture readExr(const std::string& path)
{
    Picture picture;
    Imf::RgbaInputFile file(path.c_str());
    Imath::Box2i window = file.dataWindow();
    // The data window's corners are both inclusive, hence the 1: a window from 0 to 63 is 64
    // pixels wide.
    picture.width = window.max.x - window.min.x + 1;
    picture.height = window.max.y - window.min.y + 1;
    std::vector<Imf::Rgba> pixels(size_t(picture.width) * size_t(picture.height));
    // OpenEXR finds pixel (x, y) at base + x * xStride + y * yStride in data window coordinates.
    // Moving the base back by the window's corner puts that corner at pixels[0], also when the
    // window does not start at (0, 0).
    file.setFrameBuffer(pixels.data() - window.min.x - window.min.y * picture.width, 1, size_t(picture.width));
    file.readPixels(window.min.y, window.max.y);
    for (const Imf::Rgba& p : pixels)
        for (float v : {float(p.r), float(p.g), float(p.b), float(p.a)})
            picture.rgba.push_back(v);
    return picture;
}

// The values stay as stored, sRGB encoded and with colour not multiplied by alpha, so they can't
// be compared with readExr's without conversion.
Picture readPng(const std::string& path)
{
    Picture picture;
    png_image png{};
    // libpng's simplified API refuses a png_image whose version is not set before the first call.
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        // ADD_FAILURE records the failure and goes on; the fatal ASSERT macros can't be used in a
        // function that returns a value. The caller gets a picture of width 0.
        ADD_FAILURE() << path << ": " << png.message;
        return picture;
    }
    // Asks for 8 bits a channel in RGBA order whatever the file holds. It must be set before
    // PNG_IMAGE_SIZE, which works out the buffer from it.
    png.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> bytes(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) {
        ADD_FAILURE() << path << ": " << png.message;
        return picture;
    }
    picture.width = int(png.width);
    picture.height = int(png.height);
    for (unsigned char b : bytes)
        picture.rgba.push_back(float(b) / 255.0f);
    return picture;
}

// The amount of one channel over the picture and where its middle lies.
struct Spot {
    double total = 0, x = 0, y = 0;
};

// The centre is the mean of the pixel positions weighted by the channel's value, which finds a
// disc's middle to a fraction of a pixel even though its rim is only partly covered.
Spot measure(const Picture& picture, int channel)
{
    Spot spot;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            double v = picture.at(x, y, channel);
            spot.total += v;
            // A pixel's position is its middle, so a shape centred in a frame of 64 measures 32,
            // the border between pixels 31 and 32.
            spot.x += v * (x + 0.5);
            spot.y += v * (y + 0.5);
        }
    // A channel that is zero throughout, or an empty picture, keeps the centre at (0, 0) instead
    // of dividing by zero.
    if (spot.total > 0) {
        spot.x /= spot.total;
        spot.y /= spot.total;
    }
    return spot;
}

struct Outcome {
    int status;
    std::string err;
};

// The scene's name comes last and without a folder, after whatever the arguments hold. Messages
// therefore start with "scene.rib:" and relative image names, including the default one, land in
// the scratch folder.
Outcome render(const ScratchDir& dir, const std::string& scene, const std::string& arguments)
{
    writeFile(dir.file("scene.rib"), scene);
    Outcome run;
    run.status = runCommand("cd '" + dir.path() + "' && '" + ribpreview + "' " + arguments + " scene.rib",
                            dir.file("stdout"), dir.file("stderr"));
    run.err = readFile(dir.file("stderr"));
    return run;
}

// Arguments passed here replace the default, so a caller that adds an option has to repeat --aa if
// it wants a certain one.
Picture renderExr(const std::string& scene, const std::string& arguments = "--aa 4")
{
    ScratchDir dir;
    Outcome run = render(dir, scene, "-o out.exr " + arguments);
    // Not fatal: the error text is reported here and the test goes on with an empty picture, on
    // which measure gives 0.
    EXPECT_EQ(run.status, 0) << run.err;
    if (run.status != 0)
        return Picture();
    return readExr(dir.file("out.exr"));
}

const double pi = 3.14159265358979;

// Position and radius are in pixels from the top left corner of the frame.
struct DiscCase {
    const char* what;
    const char* scene;
    double x, y, radius; // radius 0: nothing drawn
};

// One unit at depth 5 is 6.4 pixels. Width is a diameter, so width 2 gives radius 6.4, and the
// point (1, 1, 0) lands at 32 + 6.4 = 38.4 and 32 - 6.4 = 25.6. Scale 2 doubles an object width to
// radius 12.8 but leaves a world width alone.
TEST(Ribpreview, DiscLandsWhereTheCameraPutsItWithItsWidth)
{
    const std::string perspective = "Format 64 64 1\nProjection \"perspective\" \"fov\" [90]\nTranslate 0 0 5\n";
    // At depth 5 with a 90 degree field, the shorter side's 64 pixels span 10 units.
    const DiscCase cases[] = {
        {"centre, object width", "Points \"P\" [0 0 0] \"constantwidth\" [2]", 32, 32, 6.4},
        {"centre, raster width",
         "Points \"P\" [0 0 0] \"constant string widthspace\" [\"raster\"] \"constant float width\" [12]", 32, 32, 6},
        {"per-point width over constantwidth", "Points \"P\" [0 0 0] \"width\" [2] \"constantwidth\" [1]", 32, 32,
         6.4},
        {"no width is 1", "Points \"P\" [0 0 0]", 32, 32, 3.2},
        {"object width follows Scale", "Scale 2 2 2 Points \"P\" [0 0 0] \"constantwidth\" [2]", 32, 32, 12.8},
        {"world width ignores Scale",
         "Scale 2 2 2 Points \"P\" [0 0 0] \"constant string widthspace\" [\"world\"] \"constant float width\" [2]",
         32, 32, 6.4},
        {"up and right, y down in raster", "Points \"P\" [1 1 0] \"constantwidth\" [2]", 38.4, 25.6, 6.4},
        {"behind the camera", "Translate 0 0 -10 Points \"P\" [0 0 0] \"constantwidth\" [2]", 0, 0, 0},
    };
    for (const DiscCase& c : cases) {
        SCOPED_TRACE(c.what);
        Picture picture = renderExr(perspective + "WorldBegin\n" + c.scene + "\nWorldEnd\n");
        ASSERT_EQ(picture.width, 64);
        Spot spot = measure(picture, 3);
        // The sum of alpha is the disc's area: about 128.7 for radius 6.4, give or take 3 percent
        // for sampling the rim. The added 0.01 leaves a tolerance when the radius is 0.
        EXPECT_NEAR(spot.total, pi * c.radius * c.radius, 0.03 * pi * c.radius * c.radius + 0.01);
        if (c.radius > 0) {
            EXPECT_NEAR(spot.x, c.x, 0.05);
            EXPECT_NEAR(spot.y, c.y, 0.05);
            // Opaque inside, nothing outside.
            EXPECT_GT(picture.at(int(c.x + c.radius - 1.5), int(c.y), 3), 0.99f);
            // The margin of 1.5 keeps both probes off the partly covered rim. With the rim at
            // 38.4, the inner probe is pixel 36 and the outer one pixel 39. Exactly 0 is expected
            // there, so coverage must not spread into neighbouring pixels.
            EXPECT_EQ(picture.at(int(c.x + c.radius + 1.5), int(c.y), 3), 0.0f);
        }
    }
}

// The perspective frames keep 6.4 pixels a unit, measured from the middle of their own longer
// side: 48 + 6.4 = 54.4 across and 48 - 6.4 = 41.6 down. The orthographic window of 4 units over
// 64 pixels gives 16 a unit, so width 1 has radius 8. The clipped point sits at depth 5, past the
// far plane at 4.
TEST(Ribpreview, CameraOptionsShapeTheView)
{
    const DiscCase cases[] = {
        // fov spans the shorter side: a 96x64 frame has 64 pixels across 10 units.
        {"wide frame", "Format 96 64 1\nProjection \"perspective\" \"fov\" [90]\nTranslate 0 0 5\nWorldBegin\n"
                       "Points \"P\" [1 0 0] \"constantwidth\" [2]\nWorldEnd\n",
         54.4, 32, 6.4},
        {"tall frame", "Format 64 96 1\nProjection \"perspective\" \"fov\" [90]\nTranslate 0 0 5\nWorldBegin\n"
                       "Points \"P\" [0 1 0] \"constantwidth\" [2]\nWorldEnd\n",
         32, 41.6, 6.4},
        {"orthographic", "Format 64 64 1\nProjection \"orthographic\"\nScreenWindow -2 2 -2 2\nTranslate 0 0 5\n"
                         "WorldBegin\nPoints \"P\" [1 -1 0] \"constantwidth\" [1]\nWorldEnd\n",
         48, 48, 8},
        {"camera turned by Rotate", "Format 64 64 1\nProjection \"perspective\" \"fov\" [90]\nTranslate 0 0 5\n"
                                    "Rotate 90 0 1 0\nWorldBegin\nPoints \"P\" [0 1 1] \"constantwidth\" [2]\n"
                                    "WorldEnd\n",
         38.4, 25.6, 6.4}, // about y by 90 degrees, z turns into x
        {"beyond Clipping", "Format 64 64 1\nProjection \"perspective\" \"fov\" [90]\nClipping 1 4\n"
                            "Translate 0 0 5\nWorldBegin\nPoints \"P\" [0 0 0] \"constantwidth\" [2]\nWorldEnd\n",
         0, 0, 0},
    };
    for (const DiscCase& c : cases) {
        SCOPED_TRACE(c.what);
        Picture picture = renderExr(c.scene);
        Spot spot = measure(picture, 3);
        EXPECT_NEAR(spot.total, pi * c.radius * c.radius, 0.03 * pi * c.radius * c.radius + 0.01);
        if (c.radius > 0) {
            EXPECT_NEAR(spot.x, c.x, 0.05);
            EXPECT_NEAR(spot.y, c.y, 0.05);
        }
    }
}

TEST(Ribpreview, DiscWiderThanTheFrameFillsIt)
{
    // Just in front of the eye the disc is millions of pixels across.
    Picture picture = renderExr("Format 16 8 1\nProjection \"perspective\"\nWorldBegin\n"
                                "Points \"P\" [0 0 1e-6] \"constantwidth\" [2]\nWorldEnd\n");
    // The tolerance holds for the sum over all 128 pixels, so not even one of them may be missing
    // or noticeably short of full coverage.
    EXPECT_NEAR(measure(picture, 3).total, 16 * 8, 1e-3);
}

// Depth has to decide the result, not the order of writing. The cases with perPoint put both
// layers into one Points call, so ordering whole primitives would not be enough to pass them.
TEST(Ribpreview, NearerDiscIsCompositedOverTheFartherInEitherOrder)
{
    struct Layer {
        float colour[3], opacity;
    };
    struct Case {
        Layer near, far;
        bool nearFirst; // written first in the scene
        bool perPoint;  // one primitive with "Cs" and "Os", else Color and Opacity
    };
    const Layer red{{1, 0, 0}, 0.5f}, blue{{0, 0, 1}, 1}, grey{{0.5f, 0.5f, 0.5f}, 0.25f};
    const Case cases[] = {
        {red, blue, true, false}, {red, blue, false, false}, {blue, red, true, false},
        {blue, red, false, true}, {grey, red, false, true},  {red, grey, true, true},
    };
    // RIB takes numbers separated by spaces; the trailing space lets the results be joined
    // directly.
    auto numbers = [](const float* v, int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += std::to_string(v[i]) + " ";
        return text;
    };
    for (const Case& c : cases) {
        // Holds the layers in the order they are written. The pointers refer to c's own members,
        // which lets the loop below tell near from far by address.
        const Layer* order[2] = {c.nearFirst ? &c.near : &c.far, c.nearFirst ? &c.far : &c.near};
        std::string scene = "Format 32 32 1\nProjection \"orthographic\"\nWorldBegin\n"
                            "Attribute \"identifier\" \"name\" [\"ignored\"]\n";
        std::string p, cs, os;
        for (const Layer* layer : order) {
            const char* z = layer == &c.near ? "1" : "2";
            float opacity[3] = {layer->opacity, layer->opacity, layer->opacity};
            // Per point, the loop only collects the three lists, and one primitive is written
            // after it. Otherwise every layer sets its own Color and Opacity before its Points.
            if (c.perPoint) {
                p += std::string("0 0 ") + z + " ";
                cs += numbers(layer->colour, 3);
                os += numbers(opacity, 3);
            } else {
                scene += "Color " + numbers(layer->colour, 3) + "\nOpacity " + numbers(opacity, 3) +
                         "\nPoints \"P\" [0 0 " + z + "] \"constant string widthspace\" \"raster\" "
                         "\"constant float width\" 16\n";
            }
        }
        if (c.perPoint)
            scene += "Points \"P\" [" + p + "] \"Cs\" [" + cs + "] \"Os\" [" + os +
                     "] \"constant string widthspace\" \"raster\" \"constant float width\" 16\n";
        scene += "WorldEnd\n";
        SCOPED_TRACE(scene);
        Picture picture = renderExr(scene, "--aa 2");
        ASSERT_EQ(picture.width, 32);
        // The "over" rule: the far layer shows through what the near one leaves. Grey at opacity
        // 0.25 over red at 0.5 gives alpha 0.25 + 0.75 * 0.5 = 0.625, and red 0.5 * 0.25 + 0.75 *
        // 1 * 0.5 = 0.5, already multiplied by alpha as in the EXR.
        float alpha = c.near.opacity + (1 - c.near.opacity) * c.far.opacity;
        for (int ch = 0; ch < 3; ++ch) {
            float over = c.near.colour[ch] * c.near.opacity + (1 - c.near.opacity) * c.far.colour[ch] * c.far.opacity;
            EXPECT_NEAR(picture.at(16, 16, ch), over, 2e-3) << "channel " << ch;
        }
        EXPECT_NEAR(picture.at(16, 16, 3), alpha, 2e-3);
        // The discs have a radius of 8 around (16, 16), so pixel (1, 1) is well outside them.
        EXPECT_EQ(picture.at(1, 1, 3), 0.0f); // black, transparent background
        EXPECT_EQ(picture.at(1, 1, 0), 0.0f);
    }
}

TEST(Ribpreview, MotionBlurSpreadsThePointOverTheShutter)
{
    // 8 pixels per unit; the point moves from x = -2 to 2 (pixels 16 to 48) at
    // the centre of row 8, with a raster radius of 2 pixels.
    const std::string camera = "Format 64 17 1\nProjection \"orthographic\"\nScreenWindow -4 4 -1.0625 1.0625\n"
                               "Shutter 0 1\n";
    const std::string moving = "WorldBegin\nMotionBegin [0 1]\n"
                               "Points \"P\" [-2 0 1] \"constant string widthspace\" \"raster\" \"constant float width\" 4\n"
                               "Points \"P\" [2 0 1] \"constant string widthspace\" \"raster\" \"constant float width\" 4\n"
                               "MotionEnd\nWorldEnd\n";
    struct Case {
        const char* what;
        std::string options;
        int samples;
        // With 8 samples the first centre is 16 + 2 = 18 and the last 16 + 30 = 46. With offset
        // 0.5 the last sample, at shutter time 0.9375, reads the block at 0.4375 and lands at 30,
        // while samples before the block stay at its first position, 16.
        double first, last; // centre pixel of the earliest and the latest sample
    };
    // Samples sit at the centres of equal parts of the shutter; the offset
    // moves the shutter over the motion block's time line.
    const Case cases[] = {
        {"8 samples", "", 8, 16 + 32 * 0.5 / 8, 16 + 32 * 7.5 / 8},
        {"16 samples", "", 16, 16 + 32 * 0.5 / 16, 16 + 32 * 15.5 / 16},
        {"one sample", "", 1, 32, 32},
        {"offset 0.5: the first half of the shutter precedes the block",
         "Option \"shutter\" \"offset\" [0.5]\n", 8, 16, 16 + 32 * 3.5 / 8},
    };
    const double radius = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture picture = renderExr(camera + c.options + moving, "--aa 4 --time-samples " + std::to_string(c.samples));
        ASSERT_EQ(picture.width, 64);
        // Every sample draws the whole disc once: the average holds one disc.
        // (within the sampling error of a disc 8 samples across)
        EXPECT_NEAR(measure(picture, 3).total, pi * radius * radius, 0.05 * pi * radius * radius);
        double rowSum = 0;
        int lit0 = -1, lit1 = -1;
        for (int x = 0; x < 64; ++x) {
            float a = picture.at(x, 8, 3);
            rowSum += a;
            if (a > 0) {
                lit1 = x;
                if (lit0 < 0)
                    lit0 = x;
            }
        }
        // The disc's chord through its centre, 2r, spread over the span.
        EXPECT_NEAR(rowSum, 2 * radius, 0.05 * 2 * radius);
        EXPECT_EQ(lit0, int(std::floor(c.first - radius)));
        // The right edge is exclusive. A last centre of 46 puts the edge at 48, so the last lit
        // pixel is 47; without the ceil and the 1, an edge right on a border would count one pixel
        // too many.
        EXPECT_EQ(lit1, int(std::ceil(c.last + radius)) - 1);
        // The centres are 32 / 8 = 4 pixels apart, one diameter, so a pixel is covered in about
        // one sample of eight: 4 / 32 = 0.125.
        if (c.samples == 8 && c.options.empty()) {
            // Discs 4 pixels apart touch: the whole span is covered evenly.
            EXPECT_NEAR(picture.at(32, 8, 3), 2 * radius / 32, 0.02);
        }
    }
}

// At 8 pixels a unit, the inner point moves by both translations to (32 + 16, 32 - 8) = (48, 24).
// After the block the first Translate must still hold and the second must be gone, which gives
// (32, 24).
TEST(Ribpreview, TransformsInsideABlockMoveOnlyWhatIsInside)
{
    for (const char* block : {"Attribute", "Transform"}) {
        SCOPED_TRACE(block);
        std::string scene = std::string("Format 64 64 1\nProjection \"orthographic\"\nScreenWindow -4 4 -4 4\n"
                                        "WorldBegin\nTranslate 0 1 0\n") +
                            block + "Begin\nTranslate 2 0 0\n"
                                    "Points \"P\" [0 0 1] \"Cs\" [1 0 0] \"constantwidth\" [1]\n" +
                            block + "End\nPoints \"P\" [0 0 1] \"Cs\" [0 1 0] \"constantwidth\" [1]\nWorldEnd\n";
        Picture picture = renderExr(scene);
        // The discs are pure red and pure green, so one render yields both centres, each from its
        // own channel.
        Spot inside = measure(picture, 0), outside = measure(picture, 1);
        EXPECT_NEAR(inside.x, 48, 0.05);
        EXPECT_NEAR(inside.y, 24, 0.05);
        EXPECT_NEAR(outside.x, 32, 0.05);
        EXPECT_NEAR(outside.y, 24, 0.05);
    }
}

TEST(Ribpreview, SphereTypeIsShadedFromTheEye)
{
    Picture picture = renderExr("Format 64 64 1\nProjection \"orthographic\"\nWorldBegin\n"
                                "Points \"P\" [0 0 1] \"string type\" [\"sphere\"] \"constant string widthspace\" "
                                "[\"raster\"] \"constant float width\" [40]\nWorldEnd\n");
    // Brightness is the normal's part towards the eye: sqrt(1 - d^2) at a
    // distance d of the radius from the centre.
    for (double d : {0.0, 0.5, 0.8}) {
        int x = int(32 + d * 20);
        // The expected value is taken at the pixel's own middle, not at d. For d = 0.5, x is 42
        // and the middle is 10.5 / 20 = 0.525 of the radius away. Row 31's middle is also half a
        // pixel off centre, which adds 0.5 * 0.5 / 400, so the expected brightness is about 0.851.
        double sampleD = (x + 0.5 - 32) / 20;
        EXPECT_NEAR(picture.at(x, 31, 0), std::sqrt(1 - sampleD * sampleD - 0.5 * 0.5 / 400), 0.03) << d;
        EXPECT_NEAR(picture.at(x, 31, 3), 1.0, 1e-3);
    }
}

// The EXR serves as the reference: its colour is divided by alpha and then encoded, and alpha
// itself is compared as it is. A premultiplied 0.25 at alpha 0.5 is a straight 0.5, encoded as
// about 0.735.
TEST(Ribpreview, PngHoldsTheSameImageSrgbEncodedWithStraightAlpha)
{
    ScratchDir dir;
    std::string scene = "Format 48 32 1\nProjection \"perspective\" \"fov\" [60]\nTranslate 0 0 4\nWorldBegin\n"
                        "Opacity 0.5 0.5 0.5\nPoints \"P\" [-0.5 0 0 0.5 0 1] \"Cs\" [0.2 0.5 1 1 0.1 0] "
                        "\"string type\" \"sphere\" \"constantwidth\" 1.5\nWorldEnd\n";
    ASSERT_EQ(render(dir, scene, "-o out.exr").status, 0);
    ASSERT_EQ(render(dir, scene, "-o out.png").status, 0);
    Picture exr = readExr(dir.file("out.exr")), png = readPng(dir.file("out.png"));
    ASSERT_EQ(png.width, exr.width);
    ASSERT_EQ(png.height, exr.height);
    auto srgb = [](double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; };
    int covered = 0;
    for (int y = 0; y < exr.height; ++y)
        for (int x = 0; x < exr.width; ++x) {
            float alpha = exr.at(x, y, 3);
            ASSERT_NEAR(png.at(x, y, 3), alpha, 1 / 255.0 + 1e-3) << x << "," << y;
            // Dividing by a small alpha magnifies the rounding of the stored values, so colour is
            // compared only where there is enough coverage.
            if (alpha < 0.1f)
                continue;
            ++covered;
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(png.at(x, y, c), srgb(exr.at(x, y, c) / alpha), 2 / 255.0) << x << "," << y << " " << c;
        }
    // Keeps the test from passing when the loop skipped every pixel, as it would for two blank
    // images.
    EXPECT_GT(covered, 50);
    EXPECT_EQ(png.at(0, 0, 3), 0.0f);
}

// A number goes in only when several images would otherwise share a name: the frame's own number,
// or a count from 1 for worlds outside frames. Frames with different Display names need none.
// Display's extension gives way to .png.
TEST(Ribpreview, ImagesAreNamedFromOutDisplayAndFrameNumbers)
{
    const std::string world = "WorldBegin\nPoints \"P\" [0 0 1] \"constantwidth\" [0.5]\nWorldEnd\n";
    struct Case {
        const char* what;
        std::string scene, arguments;
        // The names in absent catch a number added without need, or a first image left under the
        // plain name although a second one followed.
        std::vector<std::string> written, absent;
    };
    const Case cases[] = {
        {"one frame", "FrameBegin 3\n" + world + "FrameEnd\n", "-o out.png", {"out.png"}, {"out.0003.png"}},
        {"two frames", "FrameBegin 3\n" + world + "FrameEnd\nFrameBegin 7\n" + world + "FrameEnd\n", "-o out.png",
         {"out.0003.png", "out.0007.png"}, {"out.png"}},
        {"two worlds without frames", world + world, "-o out.exr", {"out.0001.exr", "out.0002.exr"}, {"out.exr"}},
        {"Display name", "Display \"shot.tif\" \"file\" \"rgba\"\n" + world, "", {"shot.png"}, {"preview.png"}},
        {"Display per frame", "FrameBegin 1\nDisplay \"f.0001.tif\" \"file\" \"rgba\"\n" + world +
                                  "FrameEnd\nFrameBegin 2\nDisplay \"f.0002.tif\" \"file\" \"rgba\"\n" + world +
                                  "FrameEnd\n",
         "", {"f.0001.png", "f.0002.png"}, {"f.0001.0001.png"}},
        {"no name", world, "", {"preview.png"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        Outcome run = render(dir, c.scene, c.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        for (const std::string& name : c.written)
            EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << name;
        for (const std::string& name : c.absent)
            EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
    }
}

TEST(Ribpreview, ReportsWhatItIgnoresOnceWithItsLocation)
{
    ScratchDir dir;
    Outcome run = render(dir,
                     "Option \"searchpath\" \"procedural\" [\".\"]\n"   // 1
                     "Format 16 16 1\n"                                 // 2
                     "WorldBegin\n"                                     // 3
                     "Surface \"constant\"\n"                           // 4
                     "Points \"P\" [0 0 1] \"vertex float id\" [3]\n"   // 5
                     "Surface \"plastic\"\n"                            // 6
                     "Points \"P\" [0 0 1] \"vertex float id\" [4]\n"   // 7
                     "Sphere 1 -1 1 360\n"                              // 8
                     "WorldEnd\n",
                     "-o out.png");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "ribpreview: scene.rib:4: Surface: not drawn, ignored\n"
                       "ribpreview: scene.rib:5: Points: \"vertex float id\" is ignored\n"
                       "ribpreview: scene.rib:8: Sphere: drawn as its bounding disc\n");
}

// The procedural subtracts the shutter offset from its motion times. With offset 0.5 its block
// runs from -0.5 to 0.5, and a sample at shutter time t reads it at t - 0.5, the same point of the
// movement as without an offset. Both renders must therefore agree.
TEST(Ribpreview, RunsProceduralsAsTheSceneRunnerDoes)
{
    // The test procedural moves one point from (0, 0, 0) to (1, 0, 0) over
    // the shutter, however it is offset.
    std::string scene = "Option \"searchpath\" \"procedural\" [\"" + proceduralDir +
                        "\"]\nFormat 64 32 1\nProjection \"orthographic\"\nScreenWindow -2 2 -1 1\nShutter 0 1\n"
                        "Translate 0 0 1\nWorldBegin\n"
                        "Procedural \"DynamicLoad\" [\"test_procedural\" \"points 1\"] [-1 1 -1 1 -1 1]\nWorldEnd\n";
    Picture plain = renderExr(scene);
    Picture offset = renderExr("Option \"shutter\" \"offset\" [0.5]\n" + scene);
    ASSERT_EQ(plain.width, 64);
    // Equal sizes have to be certain before the loop below indexes both pictures with one counter.
    ASSERT_EQ(plain.rgba.size(), offset.rgba.size());
    // Width 0.5 is 8 pixels at 16 pixels a unit; the centre runs from 32 to 48.
    Spot spot = measure(plain, 3);
    EXPECT_NEAR(spot.total, pi * 16, 0.03 * pi * 16);
    // The time average of a centre that moves evenly from 32 to 48 is 40.
    EXPECT_NEAR(spot.x, 40, 0.1);
    EXPECT_NEAR(spot.y, 16, 0.05);
    for (size_t i = 0; i < plain.rgba.size(); ++i)
        ASSERT_NEAR(plain.rgba[i], offset.rgba[i], 1e-3) << i;
}

// Status 2 stands for a command line that can't be used, and 1 for a scene that can't be read or
// an image that can't be written.
TEST(Ribpreview, FailuresSetTheExitStatus)
{
    struct Case {
        const char* what;
        std::string arguments;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"bad size", "--size 64 -o out.png", 2, "ribpreview: "},
        {"zero samples", "--time-samples 0 -o out.png", 2, "ribpreview: "},
        {"missing scene", "-o out.png missing.rib", 1, "ribpreview: cannot read missing.rib"},
        {"unwritable image", "-o no/such/dir/out.png", 1, "WorldEnd: cannot write the image no/such/dir/out.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        Outcome run = render(dir, "WorldBegin\nWorldEnd\n", c.arguments);
        EXPECT_EQ(run.status, c.status);
        // Only part of the error text is compared, since a message may carry a location in front.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// The world is empty, yet an image must be written, and in the size given on the command line.
TEST(Ribpreview, SizeOverridesTheFormat)
{
    ScratchDir dir;
    Outcome run = render(dir, "Format 640 480 1\nWorldBegin\nWorldEnd\n", "--size 40x30 -o out.png");
    ASSERT_EQ(run.status, 0) << run.err;
    Picture picture = readPng(dir.file("out.png"));
    EXPECT_EQ(picture.width, 40);
    EXPECT_EQ(picture.height, 30);
}

} // namespace
