// The program started from its bundled data, as the program entry starts it:
// the start-up sequence, the first frames, the picture, the failure paths.

#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <optional>

#include "shell_fixture.h"
#include "support/test_support.h"
#include "widgets/controls.h"

namespace ts::test {
namespace {

class ShellRunTest : public ShellTest {};

// Runs the application's event loop as the program does, does `act` in it,
// and returns the loop's exit code; 99 when the loop did not end by itself.
int RunLoopUntilItEnds(std::function<void()> act) {
    QTimer::singleShot(100, qApp, std::move(act));
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    return QApplication::exec();
}

int CaptionNumber(const QString& caption, const QString& prefix) {
    if (!caption.startsWith(prefix)) return -1;
    bool ok = false;
    const int n = caption.mid(prefix.size()).toInt(&ok);
    return ok ? n : -1;
}

TEST_F(ShellRunTest, StartsPaintsAndShowsTexturedFoggedTerrainWithPanels) {
    EnterData();
    TfrmGL* main = Start();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(ReportedErrors().isEmpty()) << ReportedErrors().join("\n").toStdString();
    EXPECT_EQ(main->StartResult(), TfrmGL::Start::Complete);
    // The splash window is gone before the main window shows.
    EXPECT_EQ(Formzastavka, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(main->isMaximized());
    EXPECT_EQ(main->windowTitle(), QStringLiteral("panel"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    EXPECT_EQ(VisibleTopLevels(), QList<QWidget*>{main});

    // A bit over a second: Timer2 has shown the frames of its first second.
    const QString prefix = QStringLiteral("реал. FPS=");
    ASSERT_TRUE(WaitFor([&] { return main->Label8->text().startsWith(prefix); }, 3000))
        << main->Label8->text().toStdString();
    EXPECT_GT(CaptionNumber(main->Label8->text(), prefix), 0) << main->Label8->text().toStdString();

    // The state the first paint relied on, left by the start-up sequence.
    EXPECT_EQ(world_->InitMarker, 250);
    EXPECT_NE(world_->FieldTexture, 0u);
    EXPECT_EQ(world_->CamCellX, 30);

    const QImage shot = ScreenShot(main);
    ASSERT_EQ(shot.size(), main->size());
    const int w = shot.width(), h = shot.height();
    // Sky: the clear colour (0.5, 0.5, 0.75) at the top right, beside the panels.
    const QColor sky = shot.pixelColor(w - 5, 70);
    EXPECT_NEAR(sky.red(), 128, 3);
    EXPECT_NEAR(sky.green(), 128, 3);
    EXPECT_NEAR(sky.blue(), 191, 3);
    // Status panel: its face, well away from its captions, is not the sky.
    const QColor face = shot.pixelColor(425, 55);
    EXPECT_NE(face, sky);
    EXPECT_EQ(face, QColor(0xC0, 0xC0, 0xC0));
    // Terrain in the bottom quarter: textured (many colours), not the sky.
    std::set<QRgb> colours;
    for (int y = h * 3 / 4; y < h; y += 4)
        for (int x = 0; x < w; x += 4) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 200u);
    EXPECT_FALSE(colours.count(sky.rgb()));
    // Fog: the far edge of the terrain is bluer (closer to the fog colour)
    // than the ground right below the eye.
    auto rowBlue = [&](int y) {
        long sum = 0;
        for (int x = 0; x < w; ++x) sum += shot.pixelColor(x, y).blue();
        return double(sum) / w;
    };
    int edge = h / 2;  // first terrain row below the horizon
    while (edge < h && shot.pixelColor(w / 2, edge) == sky) ++edge;
    ASSERT_LT(edge, h - 20);
    EXPECT_GT(rowBlue(edge + 2), rowBlue(h - 5) + 20);

    if (const char* out = std::getenv("TS_SCREENSHOT")) shot.save(QString::fromUtf8(out));
}

TEST_F(ShellRunTest, MissingTextureBeforeSplashEndsLeavesSplashAsOnlyWindow) {
    EnterDataWithout("texturi/ramka1.bmp");
    TfrmGL* main = Start();
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(ReportedErrors().size(), 1);
    EXPECT_TRUE(ReportedErrors()[0].contains(QStringLiteral("texturi/ramka1.bmp")))
        << ReportedErrors()[0].toStdString();
    // ... and the folder it was looked for in.
    EXPECT_TRUE(ReportedErrors()[0].contains(
        QString::fromStdString(std::filesystem::current_path().string())))
        << ReportedErrors()[0].toStdString();
    EXPECT_EQ(main->StartResult(), TfrmGL::Start::FailedEarly);
    ASSERT_NE(Formzastavka, nullptr);
    QTest::qWait(200);
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(VisibleTopLevels(), QList<QWidget*>{Formzastavka});
    // The remaining steps were skipped: no object library, no scene creation.
    EXPECT_EQ(world_->InitMarker, 0);

    // Closing the splash window ends the event loop: the program ends.
    EXPECT_EQ(RunLoopUntilItEnds([] { Formzastavka->close(); }), 0);
    EXPECT_FALSE(main->isVisible());
}

TEST_F(ShellRunTest, MissingMeshAfterSplashOpensMainWindowWithoutFlameGrid) {
    EnterDataWithout("Тор01.MSH");
    TfrmGL* main = Start();
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(ReportedErrors().size(), 1);
    EXPECT_TRUE(ReportedErrors()[0].contains(QStringLiteral("Тор01.MSH")))
        << ReportedErrors()[0].toStdString();
    EXPECT_EQ(main->StartResult(), TfrmGL::Start::MeshFailed);
    EXPECT_EQ(Formzastavka, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(world_->InitMarker, 250);
    for (const Extended r : world_->FlameRadius) EXPECT_EQ(r, 0);
    // It paints as usual, and the error is not reported again.
    const int before = world_->FrameCount;
    EXPECT_TRUE(WaitFor([&] { return world_->FrameCount > before + 3; }, 3000));
    EXPECT_EQ(ReportedErrors().size(), 1);
}

TEST_F(ShellRunTest, ClosingTheMainWindowEndsTheProgramWhateverElseIsOpen) {
    EnterData();
    TfrmGL* main = Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    main->PM1_Inform->trigger();
    main->LabemenuClick();
    ASSERT_GE(VisibleTopLevels().size(), 3);
    EXPECT_EQ(RunLoopUntilItEnds([main] { main->close(); }), 0);
    EXPECT_FALSE(main->isVisible());
}

// The first window of process `pid` whose name matches `name` (a regular
// expression), waited for up to 30 s; empty when none appeared. --all: the
// window must have the process and the name; without it either one would do,
// and the splash window (same process) could be taken and then close.
QString WaitForWindow(qint64 pid, const QString& name, bool visibleOnly = false) {
    QStringList args = {QStringLiteral("30"), QStringLiteral("xdotool"), QStringLiteral("search"),
                        QStringLiteral("--sync"), QStringLiteral("--all"), QStringLiteral("--pid"),
                        QString::number(pid)};
    if (visibleOnly) args << QStringLiteral("--onlyvisible");
    args << QStringLiteral("--name") << name;  // the pattern last
    QProcess search;
    search.start(QStringLiteral("timeout"), args);
    if (!search.waitForFinished(35000)) return {};
    return QString::fromUtf8(search.readAllStandardOutput()).split('\n').first();
}

// The real program, as a separate process on this display, in a working
// folder of its own filled from the source tree's data/ as scripts/run
// starts it: it opens its main window, takes a real Esc from the X server and
// ends with exit code 0.
TEST_F(ShellRunTest, ProgramEndsCleanlyOnEscape) {
    if (!std::filesystem::exists(TS_PROGRAM)) GTEST_SKIP() << "program not built";
    const test::TempDir folder;
    QProcess program;
    program.start(QString::fromUtf8(TS_PROGRAM),
                  {QStringLiteral("--data"), QString::fromStdString(folder.path().string())});
    ASSERT_TRUE(program.waitForStarted(5000));
    const QString id = WaitForWindow(program.processId(), QStringLiteral("^panel$"));
    ASSERT_FALSE(id.isEmpty());
    QTest::qWait(1000);  // a few frames
    EXPECT_EQ(program.state(), QProcess::Running);
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(program.waitForFinished(10000)) << "still running after Esc";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.path() / "spisokobjektov.txt"));
}

// Told to work in its bundled data, the program says why it will not and
// ends, leaving the bundled files as they are.
TEST_F(ShellRunTest, ProgramRefusesToWorkInItsBundledData) {
    if (!std::filesystem::exists(TS_PROGRAM)) GTEST_SKIP() << "program not built";
    QProcess program;
    program.start(QString::fromUtf8(TS_PROGRAM),
                  {QStringLiteral("--data"), QString::fromUtf8(TS_DATA_DIR)});
    ASSERT_TRUE(program.waitForStarted(5000));
    // The error is also shown in a message box, which waits for the user.
    EXPECT_FALSE(WaitForWindow(program.processId(), QStringLiteral("."), true).isEmpty());
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    const QString err = QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("bundled data"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("--data"))) << err.toStdString();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(TS_DATA_DIR) / ".terrain-sandbox-bundled"));
}

// The real program where it cannot open its windows: on a platform other than
// X11, named in either of Qt's ways, or with no X display to reach. Each ends
// it at once with exit code 1 and a message on standard error that says what
// stood in the way, not with Qt's abort.
TEST_F(ShellRunTest, ProgramThatCannotOpenItsWindowsSaysWhyAndEnds) {
    if (!std::filesystem::exists(TS_PROGRAM)) GTEST_SKIP() << "program not built";
    const struct {
        QStringList args;
        QString variable, value;  // an empty value: the variable unset
        QString said;             // a part of the message
    } cases[] = {
        {{}, QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"),
         QStringLiteral("QT_QPA_PLATFORM=wayland")},
        {{}, QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"),
         QStringLiteral("QT_QPA_PLATFORM=offscreen")},
        {{QStringLiteral("-platform"), QStringLiteral("wayland")}, QStringLiteral("QT_QPA_PLATFORM"),
         QStringLiteral("xcb"), QStringLiteral("-platform wayland")},
        {{}, QStringLiteral("DISPLAY"), QString(), QStringLiteral("DISPLAY is not set")},
        {{}, QStringLiteral("DISPLAY"), QStringLiteral(":4095"),
         QStringLiteral("cannot open the X display ':4095'")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.args.join(' ') + " " + c.variable + "=" + c.value).toStdString());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (c.value.isEmpty())
            env.remove(c.variable);
        else
            env.insert(c.variable, c.value);
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QString::fromUtf8(TS_PROGRAM),
                      QStringList{QStringLiteral("--data"), QString::fromUtf8(TS_DATA_DIR)} + c.args);
        ASSERT_TRUE(program.waitForFinished(10000)) << "still running";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);  // no abort
        EXPECT_EQ(program.exitCode(), 1);
        const QString said = QString::fromUtf8(program.readAllStandardError());
        EXPECT_TRUE(said.contains(c.said)) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("Xwayland"))) << said.toStdString();
    }
}

}  // namespace
}  // namespace ts::test

namespace ts::test {
namespace {

TEST_F(ShellRunTest, RollKeyTiltsTheViewUntilTheNextResize) {
    EnterData();
    TfrmGL* main = Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    // The tilt of the horizon on the screen; none while the screen shows no
    // terrain at either side (no frame drawn yet at this size).
    std::optional<int> tilt;
    auto horizonTilt = [&] {
        tilt = HorizonTilt(ScreenShot(main));
        return tilt;
    };
    // Each state is waited for until a paint shows it, not for a fixed time.
    auto level = [&] { return horizonTilt() && std::abs(*tilt) <= 1; };
    EXPECT_TRUE(WaitFor(level, 5000)) << (tilt ? *tilt : -1);
    for (int i = 0; i < 5; ++i) QTest::keyClick(main, Qt::Key_T);  // roll 5 x CamStep degrees
    EXPECT_TRUE(WaitFor([&] { return horizonTilt() && std::abs(*tilt) > 10; }, 5000)) << (tilt ? *tilt : -1);
    // A resize resets the model-view matrix: the horizon is level again.
    main->resize(main->width() + 40, main->height() + 20);
    EXPECT_TRUE(WaitFor(level, 5000)) << (tilt ? *tilt : -1);
}

}  // namespace
}  // namespace ts::test
