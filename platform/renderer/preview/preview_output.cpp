// Image file names and frame numbering.
#include "preview_output.h"

#include "preview_image.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The position of the extension's dot in the last path component, or npos.
size_t extensionDot(const std::string& name)
{
    size_t slash = name.rfind('/');
    size_t dot = name.rfind('.');
    // A dot in a directory name, as in "a.b/out", is no extension, nor is one that starts the file
    // name, as in "dir/.exr".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == 0 ||
        (slash != std::string::npos && dot == slash + 1))
        return std::string::npos;
    return dot;
}

} // namespace

std::string NumberedImageName(const std::string& name, int frame)
{
    char number[16];
    // Four digits is a minimum: frame 12345 gives ".12345", and the buffer has room for any int.
    std::snprintf(number, sizeof(number), ".%04d", frame);
    size_t dot = extensionDot(name);
    if (dot == std::string::npos)
        return name + number;
    return name.substr(0, dot) + number + name.substr(dot);
}

std::string ImageNameForDisplay(const std::string& displayName)
{
    if (displayName.empty())
        return "preview.png";
    size_t dot = extensionDot(displayName);
    std::string ext = dot == std::string::npos ? "" : displayName.substr(dot);
    // Just the copy used for comparison is lowered, so "out.EXR" keeps its spelling.
    for (char& c : ext)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ext == ".png" || ext == ".exr")
        return displayName;
    return (dot == std::string::npos ? displayName : displayName.substr(0, dot)) + ".png";
}

bool ImageFiles::write(const std::string& name, int frame, const Image& image, std::string& reason)
{
    // A name not seen before gets a fresh entry with a count of 0.
    Written& seen = written_[name];
    std::string path = name;
    // Count 1 means the first image still has the plain name, so it is moved before the second is
    // written. A failed rename returns with the count still 1, so the next call tries again.
    if (seen.count == 1) {
        std::string renamed = NumberedImageName(name, seen.frame);
        if (std::rename(name.c_str(), renamed.c_str()) != 0) {
            reason = "cannot rename " + name + " to " + renamed + ": " + std::strerror(errno);
            return false;
        }
    }
    if (seen.count >= 1)
        path = NumberedImageName(name, frame);
    // The first frame number is kept because that image needs it if it is renamed later.
    if (seen.count == 0)
        seen.frame = frame;
    ++seen.count;
    if (!WriteImage(path, image, reason)) {
        reason = path + ": " + reason;
        return false;
    }
    return true;
}
