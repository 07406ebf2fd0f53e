// The shell's windows where the window manager really put them, read from the
// X server: the splash window centred on the desktop as a whole window, the
// main window maximised from its first exposure on and 640 x 480 outside when
// un-maximised, help windows wholly on the screen.

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "widgets/window_frame.h"

#include "shell_fixture.h"
#include "support/x_frame.h"

namespace ts::test {
namespace {

class WindowFramesTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(WindowManagerRuns()) << "needs a window manager: run under scripts/virtual-x";
    }
};

QPoint CentredIn(const QRect& area, QSize frame) {
    return {area.x() + (area.width() - frame.width()) / 2,
            area.y() + (area.height() - frame.height()) / 2};
}

// The designs are in logical pixels; what the X server has is in its own:
// the same on an unscaled screen, scale times as many on a scaled one (ctest
// runs these at scale factors 1.5 and 2 too). A window of fixed size is framed
// at its size there as well, not taken for a full-screen one.
TEST_F(WindowFramesTest, SplashFrameIsCentredOnTheDesktop) {
    EnterData();
    auto* splash = new TFormzastavka();
    Formzastavka = splash;
    const qreal ratio = XRatio();
    const QRect desk = splash->screen()->availableGeometry();
    // Centred, moved onto the screen where it is larger (at scale 2 on a
    // screen of 1280 x 1024).
    auto centred = [&](const XFrame& x) {
        const QSize frame = x.frame().size() / ratio;
        return IsLogical(x.frame().topLeft(), OnTheScreen(CentredIn(desk, frame), frame), ratio);
    };
    const auto f = WaitForXFrame(splash, [&](const XFrame& x) {
        return !x.extents.isNull() && centred(x);
    });
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->extents.isNull()) << "not framed";
    EXPECT_TRUE(centred(*f)) << f->frame() << " at " << ratio;
    EXPECT_TRUE(IsLogical(f->client.size(), QSize(640, 473), ratio)) << f->client;
}

// Records the size of the main window's first exposure.
class FirstExposure : public QObject {
public:
    QSize size;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Expose && size.isEmpty()) {
            auto* window = qobject_cast<QWindow*>(o);
            if (window != nullptr && window->title() == QStringLiteral("panel") &&
                window->isExposed())
                size = window->size();
        }
        return false;
    }
};

TEST_F(WindowFramesTest, MainWindowIsMaximisedFromItsFirstExposureAnd640By480OutsideWhenNormal) {
    EnterData();
    FirstExposure first;
    qApp->installEventFilter(&first);
    TfrmGL* main = Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    const qreal ratio = XRatio();
    const QRect work = main->screen()->availableGeometry();
    // The frame covers the work area and the client area lies in it (some
    // window managers, as icewm, put a maximised window's borders past the
    // screen's edges).
    const QRect nativeWork(work.topLeft() * ratio, work.size() * ratio);
    const int s = XSlack(ratio);
    auto fills = [&](const XFrame& x) {
        return x.frame().adjusted(-s, -s, s, s).contains(nativeWork) &&
               nativeWork.adjusted(-s, -s, s, s).contains(x.client) &&
               x.frame().width() <= nativeWork.width() + 12 + s;
    };
    const auto maximised = WaitForXFrame(main, fills);
    qApp->removeEventFilter(&first);
    ASSERT_TRUE(maximised);
    EXPECT_TRUE(fills(*maximised)) << maximised->frame() << " " << maximised->client;
    EXPECT_FALSE(maximised->extents.isNull()) << "not framed";
    // Nothing was ever shown at another size first.
    EXPECT_TRUE(IsLogical(maximised->client.size(), first.size, ratio))
        << maximised->client << " first " << first.size.width() << "x" << first.size.height();

    main->showNormal();
    const auto normal = WaitForXFrame(main, [&](const XFrame& x) {
        return IsLogical(x.frame().size(), QSize(640, 480), ratio) &&
               IsLogical(x.client.size(), main->size(), ratio) &&
               nativeWork.adjusted(-s, -s, s, s).contains(x.frame());
    });
    ASSERT_TRUE(normal);
    EXPECT_TRUE(IsLogical(normal->frame().size(), QSize(640, 480), ratio)) << normal->frame();
    EXPECT_TRUE(
        IsLogical(normal->client.size(), QSize(640, 480).shrunkBy(normal->extents / ratio), ratio))
        << normal->client;
    EXPECT_TRUE(IsLogical(normal->client.size(), main->size(), ratio)) << normal->client;
    EXPECT_TRUE(nativeWork.adjusted(-XSlack(ratio), -XSlack(ratio), XSlack(ratio), XSlack(ratio))
                    .contains(normal->frame()))
        << normal->frame();
}

// Places asked for are logical, as the designs give them: on a scaled screen
// (ctest runs this at scale factors 1.5 and 2 too) the frame lands at the
// place times the scale in the X server's pixels, framed or not.
TEST_F(WindowFramesTest, FramesGoWhereAskedInLogicalPixels) {
    const qreal ratio = XRatio();
    const QRect desk = qApp->primaryScreen()->availableGeometry();
    for (const bool centred : {false, true}) {
        SCOPED_TRACE(centred ? "centred" : "placed");
        QWidget window;
        window.resize(200, 120);
        const QPoint asked(60, 50);
        if (centred)
            CentreFrameOn(&window, desk);
        else
            PlaceFrameAt(&window, asked);
        window.show();
        const auto f = WaitForXFrame(&window, [&](const XFrame& x) {
            if (x.extents.isNull()) return false;
            const QSize frame = x.frame().size() / ratio;
            return IsLogical(x.frame().topLeft(), centred ? CentredIn(desk, frame) : asked, ratio);
        });
        ASSERT_TRUE(f);
        const QPoint want = centred ? CentredIn(desk, f->frame().size() / ratio) : asked;
        EXPECT_TRUE(IsLogical(f->frame().topLeft(), want, ratio))
            << f->frame() << " for " << want.x() << "," << want.y() << " at " << ratio;
        window.hide();
    }
}

TEST_F(WindowFramesTest, HelpWindowsAreFramedWhollyOnTheScreen) {
    TfrmGL* main = StartInData();
    main->PM1_Inform->trigger();
    TFormInformation* help = FormInformation;
    const qreal ratio = XRatio();
    const QRect logical = help->screen()->geometry();
    const QRect screen(logical.topLeft() * ratio, logical.size() * ratio);
    // Wholly, unless it is taller than the screen (at scale 2 on a screen of
    // 1280 x 1024): then its top, title bar first, a screen high.
    auto onScreen = [&](const XFrame& x) {
        const QRect frame = x.frame();
        return screen.contains(QRect(frame.topLeft(),
                                     QSize(frame.width(), std::min(frame.height(), screen.height()))));
    };
    const auto f = WaitForXFrame(help, [&](const XFrame& x) {
        return !x.extents.isNull() && onScreen(x);
    });
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->extents.isNull()) << "not framed";
    EXPECT_TRUE(onScreen(*f)) << f->frame() << " at " << ratio;
    EXPECT_TRUE(IsLogical(f->client.size(), QSize(612, 531), ratio)) << f->client;

    // Closed, which only hides it, and shown again: the window manager takes
    // it up anew, and frames it again.
    help->close();
    help->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    const auto again = WaitForXFrame(help, [&](const XFrame& x) {
        return !x.extents.isNull() && onScreen(x);
    });
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->extents.isNull()) << "not framed when shown again";
    EXPECT_TRUE(IsLogical(again->client.size(), QSize(612, 531), ratio)) << again->client;
}

}  // namespace
}  // namespace ts::test
