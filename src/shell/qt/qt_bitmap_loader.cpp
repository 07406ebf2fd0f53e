#include "shell/qt/qt_bitmap_loader.h"

#include <QByteArray>
#include <climits>

#include "render/bmp_header.h"
#include "render/bmp_info40.h"
#include "world/errors.h"
#include "world/file_bytes.h"

namespace ts {

QImage LoadBmpImage(const std::string& path) {
    // The file is opened by the bytes of its name, as every other file of the
    // program; Qt only decodes what was read.
    std::string bytes = ReadFileBytes(path, kBitmapFileKind);
    // The header is checked against the file first: the decoder would take a
    // file whose pixels are missing, or size its image by a header that lies.
    BmpLayout layout;
    const std::string problem = BitmapHeaderProblem(
        reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &layout);
    if (!problem.empty()) throw FileError(path, "not a valid bitmap: " + problem);
    // The decoder knows no header of 52 or 56 bytes; the 40-byte one says the same.
    if (HasMaskedInfoHeader(layout)) RestateWithInfoHeader40(bytes, layout);
    QImage image;
    // Only the BMP reader: a file of another format under a .bmp name is not a
    // bitmap, whatever else Qt could make of it.
    if (bytes.size() > static_cast<size_t>(INT_MAX) ||
        !image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                            static_cast<int>(bytes.size()), "BMP") ||
        image.isNull())
        throw FileError(path, "not a valid bitmap");
    return image;
}

Bitmap QtBitmapLoader::Load(const std::string& path) {
    const QImage image = LoadBmpImage(path).convertToFormat(QImage::Format_RGB32);
    Bitmap b;
    b.Width = image.width();
    b.Height = image.height();
    b.Rgb.resize(static_cast<size_t>(b.Width) * static_cast<size_t>(b.Height));
    for (int y = 0; y < b.Height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uint32_t* out = b.Rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(b.Width);
        for (int x = 0; x < b.Width; ++x) out[x] = static_cast<uint32_t>(row[x]) & 0xFFFFFFu;
    }
    return b;
}

}  // namespace ts
