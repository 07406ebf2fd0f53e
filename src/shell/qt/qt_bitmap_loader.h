#pragma once
// BitmapLoader on Qt's image reader: any BMP that QImage reads (24-bit top-down
// and bottom-up, 8-bit palettised); row 0 is the top of the picture.

#include "render/bitmap.h"

namespace ts {

class QtBitmapLoader final : public BitmapLoader {
public:
    // Throws FileError naming the file when it is missing or not a bitmap.
    Bitmap Load(const std::string& path) override;
};

}  // namespace ts
