// The view of a still picture draws next to nothing in a paint, yet the
// screen always shows the right picture: a window that covered part of the
// view and went away leaves the view's own pixels behind, and the view keeps
// showing changes in the paint that makes them.

#include <QPainter>
#include <QWidget>

#include "shell_fixture.h"

namespace ts::test {
namespace {

class ViewRepaintTest : public ShellTest {};

// What the screen shows in `area` (global device-independent coordinates).
QImage ScreenRect(QWidget* on, const QRect& area) {
    return on->screen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

int Differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

TEST_F(ViewRepaintTest, AWindowThatCoveredTheViewLeavesTheViewsPictureBehind) {
    TfrmGL* main = StartInData();
    QTest::qWait(300);  // a few paints of the still start view
    // Below the panels, in the middle of the view.
    const QPoint corner = main->mapToGlobal(QPoint(main->width() / 4, main->height() / 2));
    const QRect area(corner, QSize(main->width() / 2, main->height() / 4));
    const QImage before = ScreenRect(main, area);

    QWidget cover(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    cover.setAccessibleName("cover");
    cover.setAutoFillBackground(true);
    QPalette magenta = cover.palette();
    magenta.setColor(QPalette::Window, QColor(255, 0, 255));
    cover.setPalette(magenta);
    cover.setGeometry(QRect(area.topLeft() + QPoint(20, 10), area.size() / 2));
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    cover.raise();
    // The cover is on the screen, over the view (so the check below can fail).
    EXPECT_TRUE(WaitFor([&] { return Differing(ScreenRect(main, area), before) > area.width() * area.height() / 8; },
                        3000));
    cover.hide();
    // The view's picture again, where the cover was.
    EXPECT_TRUE(WaitFor([&] { return Differing(ScreenRect(main, area), before) == 0; }, 3000))
        << Differing(ScreenRect(main, area), before) << " pixels differ";

    // A change shows at once: the frame moved off and back, each step on the
    // screen. (Below the panels, whose frame-rate caption changes.)
    const QRect view(main->mapToGlobal(QPoint(0, main->height() / 3)), QSize(main->width(), main->height() * 2 / 3));
    const QImage still = ScreenRect(main, view);
    for (int i = 0; i < 5; ++i) QTest::keyClick(main, Qt::Key_Left);
    EXPECT_TRUE(WaitFor([&] { return Differing(ScreenRect(main, view), still) > 0; }, 3000)) << "the frame did not move";
    for (int i = 0; i < 5; ++i) QTest::keyClick(main, Qt::Key_Right);
    EXPECT_TRUE(WaitFor([&] { return Differing(ScreenRect(main, view), still) == 0; }, 3000))
        << Differing(ScreenRect(main, view), still) << " pixels differ after the frame came back";
}

}  // namespace
}  // namespace ts::test
