// The shell's windows where the window manager really put them, read from the
// X server: the splash window centred on the desktop as a whole window, the
// main window maximised from its first exposure on and 640 x 480 outside when
// un-maximised, help windows wholly on the screen.

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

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
