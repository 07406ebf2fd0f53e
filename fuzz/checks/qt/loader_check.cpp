// The program's bitmap loader: the header check, then QImage.

#include "render/bmp_header.h"
#include "shell/qt/qt_bitmap_loader.h"
#include "world/errors.h"
#include "../checks.h"

namespace ts::fuzz {

void RunBitmapLoader(const uint8_t* data, size_t size) {
    const std::string path = Scratch() + "/f.bmp";
    WriteFile(path, data, size);
    BmpLayout l;
    const bool headerOk = BitmapHeaderProblem(data, size, &l).empty();
    QtBitmapLoader loader;
    Bitmap b;
    try {
        b = loader.Load(path);
    } catch (const FileError& e) {
        TS_FUZZ_EXPECT(e.file() == path, "the error names " + e.file());
        TS_FUZZ_EXPECT(e.reason().rfind("not a valid bitmap", 0) == 0, "the error says " + e.reason());
        CheckMessage(e.what());
        return;
    }
    TS_FUZZ_EXPECT(headerOk, "the loader took a file whose header the check refuses");
    TS_FUZZ_EXPECT(b.Width == l.Width && b.Height == l.Height,
           "decoded " + std::to_string(b.Width) + " x " + std::to_string(b.Height) + ", the header says " +
               std::to_string(l.Width) + " x " + std::to_string(l.Height));
    TS_FUZZ_EXPECT(b.Rgb.size() == static_cast<size_t>(b.Width) * static_cast<size_t>(b.Height), "pixels missing");
    for (const uint32_t c : b.Rgb) TS_FUZZ_EXPECT(c <= 0xFFFFFFu, "a colour above 24 bits");
}

}  // namespace ts::fuzz
