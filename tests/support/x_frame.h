#pragma once
// What the X server and the window manager say about a top-level window, read
// with the desktop's own tools rather than asked of Qt: the client area's
// absolute place and size (xwininfo) and the frame extents the window manager
// put around it (_NET_FRAME_EXTENTS, read with xprop).

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>

#include "widgets/screen_fit.h"

namespace ts::test {

struct XFrame {
    QRect client;      // absolute, as the X server has it
    QMargins extents;  // left, top, right, bottom; none without a frame
    QRect frame() const { return client.marginsAdded(extents); }
};

// The X server's pixels per logical pixel: more than one on a scaled screen
// (QT_SCALE_FACTOR).
inline qreal XRatio() { return QGuiApplication::primaryScreen()->devicePixelRatio(); }

// Whether `native`, in the X server's pixels, is `logical` in Qt's at `ratio`:
// exactly on an unscaled screen; on a scaled one within what the rounding of
// whole logical pixels (positions, frame extents, centring) leaves.
inline int XSlack(qreal ratio) { return ratio == 1.0 ? 0 : static_cast<int>(std::ceil(ratio)); }
inline bool IsLogical(QPoint native, QPoint logical, qreal ratio) {
    const QPointF d = QPointF(native) - QPointF(logical) * ratio;
    return std::abs(d.x()) <= XSlack(ratio) && std::abs(d.y()) <= XSlack(ratio);
}
inline bool IsLogical(QSize native, QSize logical, qreal ratio) {
    return IsLogical(QPoint(native.width(), native.height()),
                     QPoint(logical.width(), logical.height()), ratio);
}
inline bool IsLogical(const QRect& native, const QRect& logical, qreal ratio) {
    return IsLogical(native.topLeft(), logical.topLeft(), ratio) &&
           IsLogical(native.size(), logical.size(), ratio);
}

// A rectangle in logical pixels in the X server's pixels at `ratio`.
inline QRect Native(const QRect& logical, qreal ratio) {
    return QRect(logical.topLeft() * ratio, logical.size() * ratio);
}

// Whether the frame `frame` (the X server's pixels) lies as a window placed on
// the screen must: wholly inside the available area `area` (the same pixels),
// or, along an axis where it is larger than the area, with its leading edge at
// the area's; within what rounding leaves on a scaled screen.
inline bool InsideOrFromTheEdge(const QRect& frame, const QRect& area, qreal ratio) {
    const int slack = XSlack(ratio);
    auto axis = [slack](int start, int length, int from, int room) {
        if (length > room + slack) return std::abs(start - from) <= slack;
        return start >= from - slack && start + length <= from + room + slack;
    };
    return axis(frame.x(), frame.width(), area.x(), area.width()) &&
           axis(frame.y(), frame.height(), area.y(), area.height());
}

// `wanted`, for a frame of `frame` (logical pixels), moved into the primary
// screen's available area as little as needed, as the windows are placed:
// `wanted` itself wherever the frame fits there.
inline QPoint OnTheScreen(QPoint wanted, QSize frame) {
    const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
    const ScreenPoint p = FitInside({wanted.x(), wanted.y()}, frame.width(), frame.height(),
                                    {a.x(), a.y(), a.width(), a.height()});
    return {p.x, p.y};
}

inline QString RunTool(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(5000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Whether a window manager runs on the display (it announces itself on the
// root window).
inline bool WindowManagerRuns() {
    return RunTool(QStringLiteral("xprop"), {QStringLiteral("-root"),
                                             QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
        .contains(QStringLiteral("window id"));
}

inline std::optional<XFrame> ReadXFrame(WId id) {
    const QString win = QString::number(id);
    const QString info = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), win});
    auto field = [&](const char* name) -> std::optional<int> {
        const QRegularExpression re(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(name)));
        const QRegularExpressionMatch m = re.match(info);
        if (!m.hasMatch()) return std::nullopt;
        return m.captured(1).toInt();
    };
    const auto x = field("Absolute upper-left X"), y = field("Absolute upper-left Y");
    const auto w = field("Width"), h = field("Height");
    if (!x || !y || !w || !h) return std::nullopt;
    XFrame f{QRect(*x, *y, *w, *h), QMargins()};
    const QString prop = RunTool(QStringLiteral("xprop"),
                                 {QStringLiteral("-id"), win, QStringLiteral("_NET_FRAME_EXTENTS")});
    const QRegularExpressionMatch m = QRegularExpression(
        QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(prop);
    if (m.hasMatch())  // left, right, top, bottom
        f.extents = QMargins(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(2).toInt(),
                             m.captured(4).toInt());
    return f;
}

// Waits, running the event loop, until the X frame of `window` meets `ok`;
// returns the last frame read (or nothing when none could be read).
inline std::optional<XFrame> WaitForXFrame(QWidget* window,
                                           const std::function<bool(const XFrame&)>& ok,
                                           int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    std::optional<XFrame> last;
    do {
        QTest::qWait(20);
        last = ReadXFrame(window->winId());
        if (last && ok(*last)) return last;
    } while (clock.elapsed() < ms);
    return last;
}

// Saves the whole X screen as TS_SCREENSHOT_DIR/`name` when that is set (to
// see what a test saw); nothing otherwise.
inline void SaveXScreen(const QString& name) {
    const char* dir = std::getenv("TS_SCREENSHOT_DIR");
    if (dir == nullptr) return;
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(dir) + QLatin1Char('/') +
                                                        name);
}

}  // namespace ts::test

inline std::ostream& operator<<(std::ostream& os, const QRect& r) {
    return os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
