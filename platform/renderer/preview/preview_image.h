// Writing rendered images: PNG (8-bit sRGB-encoded colour, straight alpha) or
// OpenEXR (half-float linear RGBA, premultiplied), chosen by the file name's
// extension.
#ifndef PREVIEW_IMAGE_H
#define PREVIEW_IMAGE_H

#include "preview_render.h"

#include <string>

// True when the name ends in ".exr" (any case); every other name is PNG.
bool IsExrName(const std::string& path);
// False with a reason when the file cannot be written.
bool WriteImage(const std::string& path, const Image& image, std::string& reason);
bool WritePng(const std::string& path, const Image& image, std::string& reason);
bool WriteExr(const std::string& path, const Image& image, std::string& reason);

#endif
