// PNG through libpng's simplified writer, OpenEXR through its RGBA interface.
#include "preview_image.h"

#include <ImfRgbaFile.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <exception>
#include <vector>

namespace {

// Turns a float RGBA buffer into an image file, with the extension choosing the format. The PNG
// path divides out alpha, encodes the colour and rounds to bytes, while the EXR path hands the
// linear values over as they are. Both return false and set the reason on failure, and leave it
// untouched on success.
uint8_t toByte(float value)
{
    // Clamping first keeps the result within 0 to 255; 0.5 gives 127.5, which rounds to 128. NaN
    // becomes 0, because std::max keeps its first argument when the comparison fails.
    return uint8_t(std::lround(std::min(1.0f, std::max(0.0f, value)) * 255.0f));
}

float srgbEncode(float linear)
{
    // The negated test also catches NaN, and keeps negative values away from pow.
    if (!(linear > 0))
        return 0;
    if (linear <= 0.0031308f)
        return 12.92f * linear;
    return 1.055f * std::pow(linear, 1 / 2.4f) - 0.055f;
}

} // namespace

bool IsExrName(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".exr";
}

bool WriteImage(const std::string& path, const Image& image, std::string& reason)
{
    return IsExrName(path) ? WriteExr(path, image, reason) : WritePng(path, image, reason);
}

bool WritePng(const std::string& path, const Image& image, std::string& reason)
{
    size_t pixels = size_t(image.width) * size_t(image.height);
    std::vector<uint8_t> bytes(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        // A premultiplied 0.25 at alpha 0.5 is divided back to 0.5, encodes to about 0.735 and is
        // stored as 188.
        const float* p = &image.rgba[4 * i];
        float alpha = std::min(1.0f, std::max(0.0f, p[3]));
        // PNG keeps colour and alpha apart: undo the premultiplication.
        for (int c = 0; c < 3; ++c)
            bytes[4 * i + c] = toByte(alpha > 0 ? srgbEncode(p[c] / alpha) : 0);
        // Alpha is coverage, not light, so it skips the sRGB curve.
        bytes[4 * i + 3] = toByte(alpha);
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGBA; // 8-bit, sRGB-encoded by convention
    // The zero row stride tells libpng that the rows are tightly packed.
    if (!png_image_write_to_file(&png, path.c_str(), 0, bytes.data(), 0, nullptr)) {
        reason = png.message[0] ? png.message : "cannot write the PNG file";
        png_image_free(&png);
        return false;
    }
    return true;
}

bool WriteExr(const std::string& path, const Image& image, std::string& reason)
{
    size_t pixels = size_t(image.width) * size_t(image.height);
    std::vector<Imf::Rgba> halves(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        const float* p = &image.rgba[4 * i];
        halves[i] = Imf::Rgba(p[0], p[1], p[2], p[3]);
    }
    try {
        Imf::RgbaOutputFile file(path.c_str(), image.width, image.height, Imf::WRITE_RGBA);
        // Strides count Rgba elements, not bytes: 1 across, one image width down.
        file.setFrameBuffer(halves.data(), 1, size_t(image.width));
        file.writePixels(image.height);
    } catch (const std::exception& e) {
        reason = e.what();
        return false;
    }
    return true;
}
