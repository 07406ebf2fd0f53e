// Every window of the program on the screen, as the window manager of the
// moment frames it (ctest runs these under jwm, openbox, icewm and xfwm4, each
// at scale factors 1, 1.5 and 2, on a 1920 x 1080 screen): the main window
// maximised at start and 640 x 480 outside, wholly on the screen, when it
// leaves that state; the splash, help, file and search windows each wholly
// inside the screen's available area, at their designed places moved in as
// little as needed. Each test prints what it saw on a "desktop:" line.

#include <QGuiApplication>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

#include "persist/qt/form_menu.h"
#include "persist/qt/form_vbr_ob.h"
#include "shell_fixture.h"
#include "support/x_frame.h"

namespace ts::test {
namespace {

class DesktopTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(WindowManagerRuns()) << "needs a window manager: run under scripts/virtual-x";
    }
};

std::string WindowManager() {
    const char* named = std::getenv("TS_WINDOW_MANAGER");
    return named != nullptr ? named : "jwm";
}

std::string Text(const QRect& r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " +
           std::to_string(r.x()) + "," + std::to_string(r.y());
}

void Report(const std::string& what) {
    std::printf("desktop: %s scale %g: %s\n", WindowManager().c_str(), XRatio(), what.c_str());
    std::fflush(stdout);
}

// The available area of the screen in the X server's pixels.
QRect NativeWork() { return Native(QGuiApplication::primaryScreen()->availableGeometry(), XRatio()); }

// `wanted`, for a frame of `frame` (the X server's pixels), moved into the
// available area as the windows are: in logical pixels, as the designs are.
QPoint Fitted(QPoint wanted, const QRect& frame) {
    const qreal r = XRatio();
    return OnTheScreen(wanted, QSize(qRound(frame.width() / r), qRound(frame.height() / r)));
}

QPoint CentredIn(const QRect& area, const QRect& frame) {
    const qreal r = XRatio();
    return {area.x() + (area.width() - qRound(frame.width() / r)) / 2,
            area.y() + (area.height() - qRound(frame.height() / r)) / 2};
}

TEST_F(DesktopTest, MainWindowStartsMaximisedAndRestoresTo640By480OnTheScreen) {
    TfrmGL* main = StartInData();
    const qreal ratio = XRatio();
    const QRect work = NativeWork();
    // Maximised: its client area the work area less the frame, whatever the
    // window manager does with a maximised window's borders.
    const auto maximised = WaitForXFrame(main, [&](const XFrame& x) {
        return main->isMaximized() && x.client.width() >= work.width() - 2 * XSlack(ratio) - 20 &&
               x.client.height() >= work.height() - 80;
    });
    ASSERT_TRUE(maximised);
    EXPECT_TRUE(main->isMaximized());
    EXPECT_GE(maximised->client.width(), work.width() - 20) << maximised->client;

    main->showNormal();
    auto restored = [&](const XFrame& x) {
        return !x.extents.isNull() && IsLogical(x.frame().size(), QSize(640, 480), ratio) &&
               work.adjusted(-XSlack(ratio), -XSlack(ratio), XSlack(ratio), XSlack(ratio))
                   .contains(x.frame());
    };
    const auto normal = WaitForXFrame(main, restored);
    ASSERT_TRUE(normal);
    Report("main window restored " + Text(normal->frame()) + " outside, work area " + Text(work));
    EXPECT_TRUE(IsLogical(normal->frame().size(), QSize(640, 480), ratio)) << normal->frame();
    EXPECT_TRUE(restored(*normal)) << normal->frame() << " in " << work;
    // And it stays so: nothing the window manager does later undoes it.
    QTest::qWait(500);
    const auto later = ReadXFrame(main->winId());
    ASSERT_TRUE(later);
    EXPECT_TRUE(restored(*later)) << later->frame();
    EXPECT_TRUE(IsLogical(later->client.size(), main->size(), ratio)) << later->client;

    // Maximised and back again, as a user does.
    main->showMaximized();
    ASSERT_TRUE(WaitForXFrame(main, [&](const XFrame& x) {
        return x.client.width() >= work.width() - 20;
    }));
    main->showNormal();
    const auto again = WaitForXFrame(main, restored);
    ASSERT_TRUE(again);
    EXPECT_TRUE(restored(*again)) << again->frame();
}

TEST_F(DesktopTest, EveryDialogsFrameLiesInsideTheScreenMovedInAsLittleAsNeeded) {
    TfrmGL* main = StartInData();
    const qreal ratio = XRatio();
    const QRect work = NativeWork();
    const QRect logicalWork = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect logicalScreen = QGuiApplication::primaryScreen()->geometry();

    // The splash window, centred on the desktop.
    auto* splash = new TFormzastavka();
    Formzastavka = splash;
    main->PM1_Inform->trigger();
    QWidget* help = FormInformation;
    QWidget* file = OpenFormMenu(*world_);
    QWidget* search = OpenFormVbrOb(*world_);

    const struct {
        const char* name;
        QWidget* window;
        QSize client;
        // Where the design puts the frame, given its size; none where the
        // window manager places it.
        std::function<std::optional<QPoint>(const QRect&)> designed;
    } windows[] = {
        {"splash", splash, QSize(640, 473),
         [&](const QRect& f) { return std::optional(CentredIn(logicalWork, f)); }},
        {"help", help, QSize(612, 531), [](const QRect&) { return std::optional<QPoint>(); }},
        {"file", file, QSize(570, 576),
         [](const QRect&) { return std::optional(QPoint(593, 383)); }},
        {"search", search, QSize(663, 319),
         [&](const QRect& f) { return std::optional(CentredIn(logicalScreen, f)); }},
    };
    std::string seen;
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        auto placed = [&](const XFrame& x) {
            if (x.extents.isNull() || !InsideOrFromTheEdge(x.frame(), work, ratio)) return false;
            const std::optional<QPoint> designed = w.designed(x.frame());
            return !designed || IsLogical(x.frame().topLeft(), Fitted(*designed, x.frame()), ratio);
        };
        const auto f = WaitForXFrame(w.window, placed);
        ASSERT_TRUE(f);
        seen += std::string(seen.empty() ? "" : "; ") + w.name + " " + Text(f->frame());
        EXPECT_FALSE(f->extents.isNull()) << "not framed";
        EXPECT_TRUE(InsideOrFromTheEdge(f->frame(), work, ratio)) << f->frame() << " in " << work;
        if (const std::optional<QPoint> designed = w.designed(f->frame())) {
            const QPoint want = Fitted(*designed, f->frame());
            EXPECT_TRUE(IsLogical(f->frame().topLeft(), want, ratio))
                << f->frame() << " for " << want.x() << "," << want.y();
        }
        EXPECT_TRUE(IsLogical(f->client.size(), w.client, ratio)) << f->client;
    }
    Report(seen + " (work area " + Text(work) + ")");
}

}  // namespace
}  // namespace ts::test
