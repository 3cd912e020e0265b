// The image files of a run. Images go to the name they are given; once a
// second image goes to the same name, every image of that name carries its
// frame number before the extension ("out.png" becomes "out.0001.png",
// "out.0002.png", ...), the first one renamed.
#ifndef PREVIEW_OUTPUT_H
#define PREVIEW_OUTPUT_H

#include "preview_render.h"

#include <map>
#include <string>

// "dir/out.png" with frame 7 gives "dir/out.0007.png".
std::string NumberedImageName(const std::string& name, int frame);
// The image name for a scene's Display name: ".png" in place of its extension,
// unless that is already ".png" or ".exr"; "preview.png" when there is none.
std::string ImageNameForDisplay(const std::string& displayName);

class ImageFiles {
public:
    // Writes the image of a frame; false with a reason when it cannot.
    bool write(const std::string& name, int frame, const Image& image, std::string& reason);

private:
    struct Written {
        int frame = 0;
        int count = 0;
    };
    std::map<std::string, Written> written_;
};

#endif
