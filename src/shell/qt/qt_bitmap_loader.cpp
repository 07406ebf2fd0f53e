#include "shell/qt/qt_bitmap_loader.h"

#include <QFileInfo>
#include <QImage>
#include <QString>

#include "world/errors.h"

namespace ts {

Bitmap QtBitmapLoader::Load(const std::string& path) {
    const QString file = QString::fromStdString(path);
    QImage image;
    // Only the BMP reader: a file of another format under a .bmp name is not a
    // bitmap, whatever else Qt could make of it.
    if (!image.load(file, "BMP") || image.isNull()) {
        const QFileInfo info(file);
        if (!info.exists()) throw FileError(path, "file not found");
        if (!info.isFile() || !info.isReadable()) throw FileError(path, "cannot read the file");
        throw FileError(path, "not a valid bitmap");
    }
    image = image.convertToFormat(QImage::Format_RGB32);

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
