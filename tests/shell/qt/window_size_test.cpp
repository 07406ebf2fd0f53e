// The main window at the sizes its user gives it, read from the X server and
// the driver: resized by the window manager to any size above its minimum,
// the view and its viewport following the client area in device pixels, the
// picture filling it (the frustum stays, so the picture stretches), the roll
// gone after every resize and the mouse turning by the client size of the
// moment; back to 640 x 480 outside whenever it leaves the maximised state.
// The view tests hold at any scale factor (ctest runs them again with
// QT_SCALE_FACTOR 1.5 and 2): the scene fills the view in device pixels while
// the controls keep their places in logical pixels.

#include <QCursor>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QWindow>
#include <cmath>
#include <cstdlib>

#include "shell_fixture.h"
#include "support/x_frame.h"
#include "widgets/controls.h"

namespace ts::test {
namespace {

class WindowSizeTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(WindowManagerRuns()) << "needs a window manager: run under scripts/virtual-x";
    }
};
using ViewScaleTest = WindowSizeTest;

// The viewport the view's context has, as the driver reports it.
QRect DriverViewport(TfrmGL* main) {
    if (!main->View()->MakeCurrent()) return {};
    GLint v[4] = {};
    QOpenGLContext::currentContext()->functions()->glGetIntegerv(GL_VIEWPORT, v);
    return QRect(v[0], v[1], v[2], v[3]);
}

// The size of the view's native window, as the X server has it.
QSize NativeViewSize(TfrmGL* main) {
    const auto f = ReadXFrame(main->View()->winId());
    return f ? f->client.size() : QSize();
}

// Where the terrain's far edge meets the sky at the right of the view, below
// the panels, as a share of the height; 1 when that column shows no terrain.
double HorizonShare(const QImage& shot) {
    return double(HorizonRow(shot, shot.width() - 20, SkyOf(shot))) / shot.height();
}

// Whether the scene covers all of the screenshot `shot` of the main window:
// the sky at its top right, terrain (neither sky nor the window's purple)
// along its bottom from the left edge to the right one, and the far edge of
// the terrain at the right side where the fixed frustum puts it, below the
// middle. A viewport smaller than the view leaves the sky's clear colour
// where the scene should be.
::testing::AssertionResult SceneFills(const QImage& shot) {
    if (shot.isNull()) return ::testing::AssertionFailure() << "no screenshot";
    const QColor sky = SkyOf(shot);
    if (std::abs(sky.red() - 128) > 3 || std::abs(sky.green() - 128) > 3 ||
        std::abs(sky.blue() - 191) > 3)
        return ::testing::AssertionFailure()
               << "top right is not the sky: " << sky.name().toStdString();
    const QColor purple(0x80, 0x00, 0x80);
    const int w = shot.width(), h = shot.height();
    for (int y = h - h / 20; y < h; y += 2)
        for (int x = 0; x < w; ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c == sky || c == purple)
                return ::testing::AssertionFailure()
                       << "no terrain at " << x << "," << y << " of " << w << "x" << h;
        }
    const double share = HorizonShare(shot);
    if (share <= 0.5 || share >= 0.75)
        return ::testing::AssertionFailure()
               << "far edge of the terrain at " << share << " of the height";
    return ::testing::AssertionSuccess();
}

void SaveShot(const QImage& shot, const QString& name) {
    if (const char* dir = std::getenv("TS_SCREENSHOT_DIR"))
        shot.save(QString::fromUtf8(dir) + QLatin1Char('/') + name);
}

bool Xdotool(const QStringList& args) {
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// Asks the window manager, as a user's drag would, for a client area of
// `logical` size.
bool ResizeThroughTheWindowManager(TfrmGL* main, QSize logical) {
    const QSize native = logical * main->devicePixelRatio();
    return Xdotool({QStringLiteral("windowsize"), QString::number(main->winId()),
                    QString::number(native.width()), QString::number(native.height())});
}

// Whether the X frame of `window` comes to meet `ok` within a few seconds.
bool XFrameComesTo(QWidget* window, const std::function<bool(const XFrame&)>& ok) {
    const auto f = WaitForXFrame(window, ok);
    return f && ok(*f);
}

// Whether `native`, in the X server's pixels, is `logical` on the screen of
// `window`. On a scaled screen a frame's logical size may be a fraction off
// (the window manager's frame is not scaled) and its native size rounded.
bool NearNative(QWidget* window, QSize native, QSize logical) {
    const qreal ratio = window->devicePixelRatio();
    const QSize want = logical * ratio;
    const int slack = ratio == 1 ? 0 : static_cast<int>(std::ceil(ratio));
    return std::abs(native.width() - want.width()) <= slack &&
           std::abs(native.height() - want.height()) <= slack;
}

bool OutsideIs640By480(QWidget* window, const XFrame& x) {
    return NearNative(window, x.frame().size(), QSize(640, 480));
}

// Sizes to resize to: as a user of a large screen would, and smaller than the
// start; on a scaled screen (logically smaller) sizes that fit it, wider than
// the status panel, so that the sky shows at the top right.
QList<QSize> SizesToTry(QWidget* window) {
    if (window->devicePixelRatio() == 1) return {QSize(900, 700), QSize(400, 300)};
    return {QSize(600, 450), QSize(500, 300)};
}

TEST_F(WindowSizeTest, TakesTheSizesItIsGivenWithThePictureFillingItAndTheRollGone) {
    TfrmGL* main = StartInData();
    const qreal ratio = main->devicePixelRatio();
    auto outside640By480 = [main](const XFrame& x) { return OutsideIs640By480(main, x); };
    main->showNormal();
    ASSERT_TRUE(XFrameComesTo(main, outside640By480));
    double firstShare = 0;
    for (const QSize size : SizesToTry(main)) {
        SCOPED_TRACE(size.width());
        const QSize pixels = size * ratio;
        // Rolled first: a resize takes the roll away.
        for (int i = 0; i < 5; ++i) QTest::keyClick(main, Qt::Key_T);
        std::optional<int> tilt;
        EXPECT_TRUE(WaitFor(
            [&] { return (tilt = HorizonTilt(ScreenShot(main))) && std::abs(*tilt) > 10; }, 5000))
            << (tilt ? *tilt : -1);

        ASSERT_TRUE(ResizeThroughTheWindowManager(main, size));
        const auto given =
            WaitForXFrame(main, [&](const XFrame& x) { return x.client.size() == pixels; });
        ASSERT_TRUE(given);
        EXPECT_EQ(given->client.size(), pixels);
        // It stays so: nothing puts it back.
        QTest::qWait(600);
        EXPECT_EQ(ReadXFrame(main->winId())->client.size(), pixels);
        EXPECT_EQ(main->size(), size);
        EXPECT_EQ(main->ViewContainer()->geometry(), QRect(QPoint(0, 0), size));
        EXPECT_TRUE(
            WaitFor([&] { return DriverViewport(main) == QRect(QPoint(0, 0), pixels); }, 3000))
            << DriverViewport(main);

        EXPECT_TRUE(WaitFor(
            [&] { return (tilt = HorizonTilt(ScreenShot(main))) && std::abs(*tilt) <= 1; }, 5000))
            << (tilt ? *tilt : -1);
        const QImage shot = ScreenShot(main);
        EXPECT_EQ(shot.size(), pixels);
        EXPECT_TRUE(SceneFills(shot));
        // The frustum stays: the picture stretches with the window, the far
        // edge of the terrain keeps its share of the height.
        if (firstShare == 0)
            firstShare = HorizonShare(shot);
        else
            EXPECT_NEAR(HorizonShare(shot), firstShare, 0.02);
        SaveShot(shot, QStringLiteral("resized-%1x%2-scale-%3.png")
                           .arg(size.width())
                           .arg(size.height())
                           .arg(ratio));
    }

    // Maximised and back: the outer size it opens to again.
    main->showMaximized();
    const QRect work = main->screen()->availableGeometry();
    const auto maximised = WaitForXFrame(
        main, [&](const XFrame& x) { return NearNative(main, x.frame().size(), work.size()); });
    ASSERT_TRUE(maximised);
    ASSERT_TRUE(NearNative(main, maximised->frame().size(), work.size()))
        << maximised->frame() << " " << work;
    main->showNormal();
    EXPECT_TRUE(XFrameComesTo(main, outside640By480));
}

TEST_F(WindowSizeTest, DoesNotGoBelowItsMinimum) {
    TfrmGL* main = StartInData();
    main->showNormal();
    ASSERT_TRUE(
        XFrameComesTo(main, [main](const XFrame& x) { return OutsideIs640By480(main, x); }));
    const QSize least = main->minimumSize();
    EXPECT_GT(least.width(), 0);
    EXPECT_LT(least.width(), 640);
    // Asked of the window manager directly, as another program may: some
    // (icewm) grant it, and the window takes its least size back. On a screen
    // of a fractional scale a window manager that sizes in Qt's steps may
    // land a logical pixel short.
    ASSERT_TRUE(ResizeThroughTheWindowManager(main, QSize(20, 10)));
    const qreal ratio = main->devicePixelRatio();
    const int short_ = ratio == std::floor(ratio) ? 0 : 1;
    auto atLeast = [&](QSize s) {
        return s.width() >= least.width() - short_ && s.height() >= least.height() - short_ &&
               s.width() <= least.width() && s.height() <= least.height();
    };
    const auto f = WaitForXFrame(main, [&](const XFrame& x) {
        return NearNative(main, x.client.size(), least) && atLeast(main->size());
    });
    ASSERT_TRUE(f);
    EXPECT_TRUE(NearNative(main, f->client.size(), least)) << f->client;
    EXPECT_TRUE(atLeast(main->size())) << main->width() << "x" << main->height();
    // And it stays so.
    QTest::qWait(300);
    EXPECT_TRUE(atLeast(main->size())) << main->width() << "x" << main->height();
}

// The mouse handlers take the client width of the moment: after a resize the
// middle of the window turns nothing and the centre turn puts the cursor back
// in the new middle.
TEST_F(WindowSizeTest, MouseTurningReadsTheClientSizeAfterAResize) {
    TfrmGL* main = StartInData();
    main->showNormal();
    ASSERT_TRUE(
        XFrameComesTo(main, [main](const XFrame& x) { return OutsideIs640By480(main, x); }));
    const QSize size(900, 700);
    ASSERT_TRUE(ResizeThroughTheWindowManager(main, size));
    ASSERT_TRUE(WaitFor([&] { return main->size() == size; }, 5000)) << main->width();
    QTest::qWait(400);

    world_->OrbitMode = 0;
    world_->Yaw = 0;
    const int y = size.height() - 20;
    // Near the right edge of a 640-wide client, in the middle of this one.
    QCursor::setPos(main->mapToGlobal(QPoint(620, y)));
    ASSERT_TRUE(WaitFor([&] { return world_->MouseX == 620; }, 3000)) << world_->MouseX;
    EXPECT_EQ(world_->Yaw, 0);
    QCursor::setPos(main->mapToGlobal(QPoint(size.width() - 3, y)));
    ASSERT_TRUE(WaitFor([&] { return world_->MouseX == size.width() - 3; }, 3000))
        << world_->MouseX;
    EXPECT_EQ(world_->Yaw, 7);

    QCursor::setPos(main->mapToGlobal(QPoint(size.width() / 2 + 40, y)));
    ASSERT_TRUE(WaitFor([&] { return world_->MouseX == size.width() / 2 + 40; }, 3000));
    world_->Yaw = 0;
    world_->OrbitMode = 1;
    const QPoint centre = main->mapToGlobal(QPoint(size.width() / 2, size.height() / 2));
    EXPECT_TRUE(WaitFor([&] { return QCursor::pos() == centre; }, 3000)) << QCursor::pos().x();
    EXPECT_TRUE(WaitFor([&] { return world_->MouseX == size.width() / 2; }, 3000))
        << world_->MouseX;
    EXPECT_EQ(world_->Yaw, 20);
    world_->OrbitMode = 0;
}

// At the scale factor the tests run with: the viewport is the view's native
// window in device pixels, the scene fills it, and the panels keep their
// designed places in logical pixels, their native windows scaled with them.
TEST_F(ViewScaleTest, SceneFillsTheViewAndThePanelsKeepTheirPlaces) {
    TfrmGL* main = StartInData();
    const qreal ratio = main->devicePixelRatio();
    // Maximised, and the view's native window at the client's size.
    ASSERT_TRUE(WaitFor(
        [&] {
            return main->isMaximized() && main->width() > 600 / ratio &&
                   NativeViewSize(main) == main->size() * ratio;
        },
        5000))
        << main->width() << " " << NativeViewSize(main).width();
    const QSize pixels = NativeViewSize(main);
    ASSERT_FALSE(pixels.isEmpty());
    EXPECT_EQ(pixels, main->size() * ratio);
    EXPECT_EQ(main->View()->PixelSize(), pixels);
    EXPECT_TRUE(WaitFor([&] { return DriverViewport(main) == QRect(QPoint(0, 0), pixels); }, 3000))
        << DriverViewport(main) << " for " << pixels.width() << "x" << pixels.height();

    QImage shot;
    EXPECT_TRUE(WaitFor([&] { return SceneFills(shot = ScreenShot(main)); }, 5000))
        << SceneFills(shot).message();
    EXPECT_EQ(shot.size(), pixels);
    SaveShot(shot, QStringLiteral("view-scale-%1.png").arg(ratio));

    for (TPanel* panel : {main->Panel1, main->Panel3}) {
        SCOPED_TRACE(panel->Caption().toStdString());
        const auto f = ReadXFrame(panel->winId());
        ASSERT_TRUE(f);
        EXPECT_EQ(f->client.size(), panel->size() * ratio);
    }
    EXPECT_EQ(main->Panel1->geometry(), QRect(0, 0, 434, 60));
    EXPECT_EQ(main->Panel3->geometry(), QRect(0, 64, 185, 41));
}

}  // namespace
}  // namespace ts::test
