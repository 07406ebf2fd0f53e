// The shell's windows where the window manager really put them, read from the
// X server: the splash window centred on the desktop as a whole window, the
// main window maximised from its first exposure on and 640 x 480 outside when
// un-maximised, help windows wholly on the screen.

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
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

TEST_F(WindowFramesTest, SplashFrameIsCentredOnTheDesktop) {
    EnterData();
    auto* splash = new TFormzastavka();
    Formzastavka = splash;
    const QRect desk = splash->screen()->availableGeometry();
    const auto f = WaitForXFrame(splash, [&](const XFrame& x) {
        return !x.extents.isNull() && x.frame().topLeft() == CentredIn(desk, x.frame().size());
    });
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->extents.isNull()) << "not framed";
    EXPECT_EQ(f->frame().topLeft(), CentredIn(desk, f->frame().size())) << f->frame();
    EXPECT_EQ(f->client.size(), QSize(640, 473));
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
    const QRect work = main->screen()->availableGeometry();
    const auto maximised = WaitForXFrame(main, [&](const XFrame& x) { return x.frame() == work; });
    qApp->removeEventFilter(&first);
    ASSERT_TRUE(maximised);
    EXPECT_EQ(maximised->frame(), work) << maximised->frame();
    EXPECT_FALSE(maximised->extents.isNull()) << "not framed";
    // Nothing was ever shown at another size first.
    EXPECT_EQ(first.size, maximised->client.size());

    main->showNormal();
    const auto normal = WaitForXFrame(main, [](const XFrame& x) {
        return x.frame().size() == QSize(640, 480);
    });
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->frame().size(), QSize(640, 480)) << normal->frame();
    EXPECT_EQ(normal->client.size(), QSize(640, 480).shrunkBy(normal->extents));
    EXPECT_EQ(main->size(), normal->client.size());
    EXPECT_TRUE(work.contains(normal->frame())) << normal->frame();
}

// Places asked for are logical, as the designs give them: on a scaled screen
// (ctest runs this at scale factors 1.5 and 2 too) the frame lands at the
// place times the scale in the X server's pixels, framed or not.
TEST_F(WindowFramesTest, FramesGoWhereAskedInLogicalPixels) {
    const qreal ratio = qApp->primaryScreen()->devicePixelRatio();
    const QRect desk = qApp->primaryScreen()->availableGeometry();
    auto near = [ratio](QPoint native, QPoint logical) {
        const QPoint d = native - logical * ratio;
        return std::abs(d.x()) <= std::ceil(ratio) && std::abs(d.y()) <= std::ceil(ratio);
    };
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
            return near(x.frame().topLeft(), centred ? CentredIn(desk, frame) : asked);
        });
        ASSERT_TRUE(f);
        const QPoint want = centred ? CentredIn(desk, f->frame().size() / ratio) : asked;
        EXPECT_TRUE(near(f->frame().topLeft(), want))
            << f->frame() << " for " << want.x() << "," << want.y() << " at " << ratio;
        window.hide();
    }
}

TEST_F(WindowFramesTest, HelpWindowsAreFramedWhollyOnTheScreen) {
    TfrmGL* main = StartInData();
    main->PM1_Inform->trigger();
    TFormInformation* help = FormInformation;
    const QRect screen = help->screen()->geometry();
    const auto f = WaitForXFrame(help, [&](const XFrame& x) {
        return !x.extents.isNull() && screen.contains(x.frame());
    });
    ASSERT_TRUE(f);
    EXPECT_TRUE(screen.contains(f->frame())) << f->frame();
    EXPECT_EQ(f->client.size(), QSize(612, 531));
}

}  // namespace
}  // namespace ts::test
