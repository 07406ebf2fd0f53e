#pragma once
// BitmapLoader on Qt's image reader: any BMP that QImage reads (24-bit top-down
// and bottom-up, 8-bit palettised); row 0 is the top of the picture.

#include <QImage>
#include <string>

#include "render/bitmap.h"

namespace ts {

// Reads the file by the bytes of its name (ReadFileBytes), checks its header
// against the file (BitmapHeaderProblem) and decodes it as a BMP. Throws
// FileError naming the file when it is missing or not a valid bitmap.
// Every bitmap of the program, the splash picture too, is read through here.
QImage LoadBmpImage(const std::string& path);

class QtBitmapLoader final : public BitmapLoader {
public:
    // LoadBmpImage, as 24-bit colours.
    Bitmap Load(const std::string& path) override;
};

}  // namespace ts
