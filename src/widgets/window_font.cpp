#include "widgets/window_font.h"

#include <QString>

namespace ts {

QFont WindowFont(int pixelSize) {
    static const bool mapped = [] {
        QFont::insertSubstitution(QString::fromLatin1(kWindowFontFamily),
                                  QString::fromLatin1(kWindowFontStandIn));
        return true;
    }();
    (void)mapped;
    QFont font(QString::fromLatin1(kWindowFontFamily));
    font.setPixelSize(pixelSize);
    return font;
}

}  // namespace ts
