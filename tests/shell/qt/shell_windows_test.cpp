// The windows of the shell: the main window's controls and their wiring, the
// popup menu, the help window, the splash window, and real input.

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <filesystem>

#include "persist/qt/form_menu.h"
#include "render/recording_gl.h"
#include "shell/qt/interval_timer.h"
#include "shell/qt/startup_gl.h"
#include "shell_fixture.h"
#include "widgets/controls.h"

namespace ts::test {
namespace {

class ShellWindowsTest : public ShellTest {};

TEST_F(ShellWindowsTest, MainWindowControlsHaveTheirPlacesAndCaptions) {
    TfrmGL* main = StartInData();
    struct Row {
        QWidget* control;
        QWidget* parent;
        QRect place;  // labels: the designed size, whose width their caption's replaces
        QString caption;
    };
    const Row rows[] = {
        {main->Panel1, main, {0, 0, 434, 60}, "Panel1"},
        {main->Label1, main->Panel1, {0, 0, 41, 16}, "Label1"},
        {main->Label2, main->Panel1, {64, 0, 41, 16}, "Label2"},
        {main->Label3, main->Panel1, {0, 41, 41, 16}, "Label3"},
        {main->Label4, main->Panel1, {63, 25, 41, 16}, "Label4"},
        {main->Label5, main->Panel1, {260, 0, 82, 16}, "снизить FPS"},
        {main->Label6, main->Panel1, {345, 0, 90, 16}, "Ускорить FPS"},
        {main->Labemenu, main->Panel1, {286, 39, 35, 16}, "меню"},
        {main->Labelobject, main->Panel1, {286, 20, 71, 16}, "Labelobject"},
        {main->Label8, main->Panel1, {160, 0, 105, 16}, "LabelSchitchikfps"},
        {main->Panel2, main, {0, 107, 228, 51}, "Panel2"},
        {main->Edit1, main->Panel2, {0, 10, 149, 24}, "Edit1"},
        {main->Panel3, main, {0, 64, 185, 41}, "Panel3"},
        {main->Label7, main->Panel3, {16, 8, 41, 16}, "Label7"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.caption.toStdString());
        EXPECT_EQ(r.control->parentWidget(), r.parent);
        EXPECT_EQ(r.control->pos(), r.place.topLeft());
        if (qobject_cast<TLabel*>(r.control) != nullptr)
            EXPECT_NEAR(r.control->width(), r.place.width(), 0.05 * r.place.width());
        else
            EXPECT_EQ(r.control->width(), r.place.width());
        EXPECT_EQ(r.control->height(), r.place.height());
        QString text;
        if (auto* panel = qobject_cast<TPanel*>(r.control)) {
            text = panel->Caption();
            EXPECT_EQ(panel->accessibleName(), text);  // what a screen reader reads
        } else if (auto* label = qobject_cast<QLabel*>(r.control)) {
            text = label->text();
        } else if (auto* edit = qobject_cast<QLineEdit*>(r.control)) {
            text = edit->text();
        }
        EXPECT_EQ(text, r.caption);
    }
    EXPECT_FALSE(main->Panel2->isVisible());
    EXPECT_TRUE(main->Panel1->isVisible());
    EXPECT_TRUE(main->Panel3->isVisible());
    const Qt::WindowFlags flags = main->windowFlags();
    EXPECT_TRUE(main->isWindow());
    EXPECT_EQ(main->parentWidget(), nullptr);
    for (Qt::WindowType hint : {Qt::WindowTitleHint, Qt::WindowSystemMenuHint,
                                Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                Qt::WindowContextHelpButtonHint})
        EXPECT_TRUE(flags.testFlag(hint)) << std::hex << static_cast<unsigned>(hint);
    EXPECT_FALSE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(main->font().pixelSize(), 14);
    EXPECT_EQ(main->font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(main->palette().color(QPalette::Window), QColor(0x80, 0x00, 0x80));
    EXPECT_EQ(main->Timer1->Interval(), 20u);
    EXPECT_EQ(main->Timer2->Interval(), 1000u);
    EXPECT_EQ(main->Timer3->Interval(), 20u);
    EXPECT_TRUE(main->Timer1->IsRunning() && main->Timer2->IsRunning() &&
                main->Timer3->IsRunning());
}

TEST_F(ShellWindowsTest, PopupMenuHasItsItemsInOrder) {
    TfrmGL* main = StartInData();
    const QList<QAction*> top = main->PopupMenu1->actions();
    const QStringList captions{"поставить обьект на поле", "", "", "вращать поле", "", "",
                               "справка"};
    ASSERT_EQ(top.size(), captions.size());
    for (int i = 0; i < top.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(top[i]->text(), captions[i]);
        EXPECT_FALSE(top[i]->isSeparator());  // the unnamed items are plain items
        EXPECT_TRUE(top[i]->isEnabled());
        EXPECT_EQ(top[i]->menu() != nullptr, i == 0 || i == 3);
    }
    ASSERT_EQ(top[0]->menu(), main->AddObjectNaPole);
    ASSERT_EQ(main->AddObjectNaPole->actions(), QList<QAction*>{main->AddObjectNaPoleSuda});
    EXPECT_EQ(main->AddObjectNaPoleSuda->text(),
              QStringLiteral("поставить обьект на текущую позицию"));
    ASSERT_EQ(top[3]->menu(), main->smena_tipa_vrasheniya_vokrugosey);
    const QList<QAction*> turn = main->smena_tipa_vrasheniya_vokrugosey->actions();
    ASSERT_EQ(turn, (QList<QAction*>{main->PM1_S_T_V_V_Centr, main->PM1_S_T_V_V_Kray}));
    EXPECT_EQ(turn[0]->text(), QStringLiteral("сцентра"));
    EXPECT_EQ(turn[1]->text(), QStringLiteral("скраю"));
    EXPECT_EQ(top[6], main->PM1_Inform);

    // The rotation items switch the mode; the empty items do nothing.
    const int yaw = world_->Yaw;
    main->PM1_S_T_V_V_Centr->trigger();
    EXPECT_EQ(world_->OrbitMode, 1);
    main->PM1_S_T_V_V_Kray->trigger();
    EXPECT_EQ(world_->OrbitMode, 0);
    for (int i : {1, 2, 4, 5}) top[i]->trigger();
    EXPECT_EQ(world_->OrbitMode, 0);
    EXPECT_EQ(world_->Yaw, yaw);
    EXPECT_EQ(VisibleTopLevels(), QList<QWidget*>{main});
}

TEST_F(ShellWindowsTest, EachHelpChoiceOpensANewHelpWindowWithTheSeventeenLines) {
    TfrmGL* main = StartInData();
    const QStringList expected{
        "Memo1",
        "СОХРАНЕНИЕ И ЗАГРУЗКА",
        "Найдите сверху слева pahel1",
        "Щелкните мышкой на метке \"меню\"",
        "внизу будут 2 клавиши",
        "ВАМ БУДЕТ НУЖНА КНОПКА ЗАГРУЗИТЬ",
        "(но при желании можно воспользоватся и сохранить, просто существует всего один файл)",
        "можно закрыть окно",
        "УПРАВЛЕНИЕ",
        "Упаравление камеры: w a s d, f r g t z x, e q",
        "Управление рамкой: *увел, /уменш, + и - высота поля",
        "(всё на дополнительной клавиатуре)",
        "Кнопка 9 налить 300 литров на одну клетку",
        "Кнопки 1-5 поставить обьект из списка обьектов ",
        "стрелочки - движение рамки",
        "при нажатии меток на панели 1 и 2 будет ускоряться и замедляться движение камеры",
        "panel3-убрать всю воду",
    };
    std::vector<TFormInformation*> windows;
    for (int i = 0; i < 3; ++i) {
        main->PM1_Inform->trigger();
        ASSERT_NE(FormInformation, nullptr);
        windows.push_back(FormInformation);
    }
    EXPECT_NE(windows[0], windows[1]);
    EXPECT_NE(windows[1], windows[2]);
    EXPECT_EQ(FormInformation, windows[2]);
    for (TFormInformation* help : windows) {
        EXPECT_TRUE(help->isVisible());
        EXPECT_EQ(help->parentWidget(), nullptr);
        EXPECT_EQ(help->windowTitle(), QStringLiteral("FormInformation"));
        EXPECT_EQ(help->size(), QSize(612, 531));
        EXPECT_EQ(help->minimumSize(), help->maximumSize());  // not resizable
        EXPECT_TRUE(help->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(help->cursor().shape(), Qt::IBeamCursor);
        EXPECT_EQ(help->font().pixelSize(), 13);
        EXPECT_EQ(help->Panel1->geometry(), QRect(8, 8, 593, 401));
        EXPECT_EQ(help->Memo1->geometry(), QRect(8, 8, 577, 361));
        EXPECT_EQ(help->Memo1->frameShape(), QFrame::NoFrame);
        EXPECT_FALSE(help->Memo1->isReadOnly());
        EXPECT_EQ(help->Memo1->toPlainText().split('\n'), expected);
    }
    // Typing into one changes no other; closing one only hides it.
    QTest::keyClicks(windows[0]->Memo1, "xyz");
    EXPECT_NE(windows[0]->Memo1->toPlainText(), windows[1]->Memo1->toPlainText());
    EXPECT_EQ(windows[1]->Memo1->toPlainText().split('\n'), expected);
    QPointer<TFormInformation> first = windows[0];
    first->close();
    QTest::qWait(50);
    ASSERT_FALSE(first.isNull());
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(windows[1]->isVisible());
    // Help windows do not keep the program alive once the main window closes.
    EXPECT_FALSE(windows[1]->testAttribute(Qt::WA_QuitOnClose));
}

TEST_F(ShellWindowsTest, LabelAndPanelClicksRunTheirHandlers) {
    TfrmGL* main = StartInData();
    QTest::mouseClick(main->Label1, Qt::LeftButton);
    EXPECT_EQ(world_->CamStep, 1);
    EXPECT_EQ(main->Label1->text(), QStringLiteral("1"));
    EXPECT_EQ(main->Label2->text(), QStringLiteral("Label2"));
    QTest::mouseClick(main->Label2, Qt::LeftButton);
    EXPECT_EQ(world_->CamStep, 2);
    EXPECT_EQ(main->Label2->text(), QStringLiteral("2"));

    // Two clicks on "Ускорить FPS" stop the repaint timer, a third wraps.
    QTest::mouseClick(main->Label6, Qt::LeftButton);
    QTest::mouseClick(main->Label6, Qt::LeftButton);
    EXPECT_EQ(main->Timer1->Interval(), 0u);
    EXPECT_FALSE(main->Timer1->IsRunning());
    const double angle = world_->AnimAngle;
    QTest::qWait(120);
    EXPECT_EQ(world_->AnimAngle, angle);
    QTest::mouseClick(main->Label6, Qt::LeftButton);
    EXPECT_EQ(main->Timer1->Interval(), 4294967286u);
    QTest::mouseClick(main->Label5, Qt::LeftButton);
    EXPECT_EQ(main->Timer1->Interval(), 0u);
    QTest::mouseClick(main->Label5, Qt::LeftButton);
    EXPECT_EQ(main->Timer1->Interval(), 10u);
    EXPECT_TRUE(WaitFor([&] { return world_->AnimAngle != angle; }, 1000));

    // Panel3 clears the water.
    world_->WaterDepth[5][5] = 40;
    world_->WaterLevel[5][5] = 40;
    QTest::mouseClick(main->Panel3, Qt::LeftButton, {}, QPoint(150, 30));
    EXPECT_EQ(world_->WaterDepth[5][5], 0);
    EXPECT_EQ(world_->WaterLevel[5][5], 0);

    // "меню" and "Labelobject" open new file and search windows.
    const qsizetype before = VisibleTopLevels().size();
    QTest::mouseClick(main->Labemenu, Qt::LeftButton);
    QTest::mouseClick(main->Labelobject, Qt::LeftButton);
    main->AddObjectNaPoleSuda->trigger();
    EXPECT_EQ(VisibleTopLevels().size(), before + 3);
}

TEST_F(ShellWindowsTest, MouseOverThePanelsDoesNotReachTheMainWindow) {
    TfrmGL* main = StartInData();
    const int width = main->width();
    world_->Yaw = 0;
    world_->MouseX = 0;
    // Near the left edge over Label3 and over Panel3: a main-window move there
    // would turn the view by -7.
    QTest::mouseMove(main->Label3, QPoint(2, 8));
    QTest::mouseMove(main->Panel3, QPoint(3, 30));
    QTest::mousePress(main->Panel1, Qt::RightButton, {}, QPoint(200, 50));
    QTest::mouseRelease(main->Panel1, Qt::RightButton, {}, QPoint(200, 50));
    EXPECT_EQ(world_->Yaw, 0);
    EXPECT_EQ(world_->MouseX, 0);
    // Over the view itself the same edge turns it. The moves may come back
    // through the window system: wait for this one, which comes after those
    // over the panels, so that a -7 also shows none of them reached the view.
    QTest::mouseMove(main, QPoint(2, main->height() - 20));
    EXPECT_TRUE(WaitFor([&] { return world_->MouseX == 2; }, 3000)) << world_->MouseX;
    EXPECT_EQ(world_->Yaw, -7);
    QTest::mouseMove(main, QPoint(width / 2, main->height() - 20));
    EXPECT_TRUE(WaitFor([&] { return world_->MouseX == width / 2; }, 3000)) << world_->MouseX;
    EXPECT_EQ(world_->Yaw, -7);
    // A middle press over the view leaves mode 1.
    world_->OrbitMode = 1;
    QTest::mouseClick(main, Qt::MiddleButton, {}, QPoint(width / 2, main->height() - 20));
    EXPECT_EQ(world_->OrbitMode, 0);
}

TEST_F(ShellWindowsTest, QtKeyEventsRunTheKeyHandler) {
    TfrmGL* main = StartInData();
    QTest::keyClick(main, Qt::Key_W);
    EXPECT_EQ(main->Panel1->Caption(), QStringLiteral("87"));
    EXPECT_EQ(main->Panel1->accessibleName(), QStringLiteral("87"));
    // What a screen reader reads for the panel and for the status line.
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(main->Panel1);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->text(QAccessible::Name), QStringLiteral("87"));
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(main->Label3);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(QAccessible::Name), main->Label3->text());
    EXPECT_EQ(main->Label3->text(), QString::fromStdString(StatusLine(*world_)));
    EXPECT_TRUE(main->Label3->text().startsWith(QStringLiteral("px=")));
    // Tab is a key here, not a focus move.
    QTest::keyClick(main, Qt::Key_Tab);
    EXPECT_EQ(main->Panel1->Caption(), QStringLiteral("9"));

    // Keys the handler has no row for run the whole sequence too: the ISO key
    // left of Z as X delivers it, and a key without any code (F25), which
    // shows as 0.
    const struct {
        int key;
        quint32 evdev, keysym;
        QString caption;
    } others[] = {{Qt::Key_Less, 86, 0x3C, QStringLiteral("226")},
                  {Qt::Key_F25, 0, 0xFFD6, QStringLiteral("0")}};
    for (const auto& k : others) {
        world_->LastKey = 87;
        world_->CamX = 12.5L;
        world_->Yaw = 1000;
        QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier, k.evdev == 0 ? 0 : k.evdev + 8,
                        k.keysym, 0, QString());
        QApplication::sendEvent(main, &press);
        EXPECT_EQ(main->Panel1->Caption(), k.caption);
        EXPECT_EQ(QString::number(world_->LastKey), k.caption);
        EXPECT_TRUE(main->Label3->text().startsWith(QStringLiteral("px= 1.2500000 ")))
            << main->Label3->text().toStdString();
        EXPECT_EQ(world_->Yaw, 0);  // the yaw wrap ran
    }
}

// Runs xdotool with `args`; true when it succeeded.
bool Xdotool(const QStringList& args) {
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// Real key presses from the X server (XTEST), through the focus the window
// has to hold for them; a click on the view first, which must not take the
// focus away from the window, and Tab, which must not move it.
TEST_F(ShellWindowsTest, RealXKeyEventReachesTheKeyHandler) {
    TfrmGL* main = StartInData();
    main->activateWindow();
    main->raise();
    QCursor::setPos(main->mapToGlobal(QPoint(main->width() / 2, main->height() / 2)));
    ASSERT_TRUE(WaitFor([&] { return main->isActiveWindow() && main->hasFocus(); }, 3000))
        << "the main window did not get the keyboard focus";
    ASSERT_TRUE(Xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    QTest::qWait(100);
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
    EXPECT_TRUE(WaitFor([&] { return main->Panel1->Caption() == QStringLiteral("9"); }, 3000))
        << main->Panel1->Caption().toStdString();
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("w")}));
    EXPECT_TRUE(WaitFor([&] { return main->Panel1->Caption() == QStringLiteral("87"); }, 3000))
        << main->Panel1->Caption().toStdString();
    EXPECT_EQ(world_->LastKey, 87);
    // The ISO key left of Z (X keycode 94) and the mute key, which the key
    // handler has no row for.
    const struct {
        const char* key;
        int code;
    } others[] = {{"94", 226}, {"XF86AudioMute", 173}};
    for (const auto& k : others) {
        ASSERT_TRUE(Xdotool({QStringLiteral("key"), QString::fromLatin1(k.key)}));
        EXPECT_TRUE(WaitFor([&] { return world_->LastKey == k.code; }, 3000))
            << k.key << ": " << world_->LastKey;
        EXPECT_EQ(main->Panel1->Caption(), QString::number(k.code));
    }
    EXPECT_TRUE(main->hasFocus());
}

// Real pointer moves and a real right click from the X server over the
// OpenGL view reach the main window's mouse handlers in client coordinates,
// and the right press opens the popup menu.
TEST_F(ShellWindowsTest, RealXMouseOverTheViewReachesTheMouseHandlers) {
    TfrmGL* main = StartInData();
    main->activateWindow();
    main->raise();
    QTest::qWait(100);
    world_->Yaw = 0;
    world_->MouseX = 0;
    auto moveTo = [&](int x, int y) {
        const QPoint p = main->mapToGlobal(QPoint(x, y));
        return Xdotool({QStringLiteral("mousemove"), QString::number(p.x()),
                        QString::number(p.y())});
    };
    const int w = main->width(), y = main->height() - 20;
    ASSERT_TRUE(moveTo(w / 2 + 1, y));
    ASSERT_TRUE(WaitFor([&] { return world_->MouseX == w / 2 + 1; }, 3000)) << world_->MouseX;
    EXPECT_EQ(world_->Yaw, 0);
    ASSERT_TRUE(moveTo(2, y));
    ASSERT_TRUE(WaitFor([&] { return world_->MouseX == 2; }, 3000)) << world_->MouseX;
    EXPECT_EQ(world_->Yaw, -7);

    world_->OrbitMode = 1;
    ASSERT_TRUE(moveTo(w / 2, y));
    ASSERT_TRUE(Xdotool({QStringLiteral("click"), QStringLiteral("3")}));
    EXPECT_TRUE(WaitFor([&] { return main->PopupMenu1->isVisible(); }, 3000));
    EXPECT_EQ(world_->OrbitMode, 0);
    main->PopupMenu1->hide();
}

// Panel2 appears over the OpenGL view while a save or load runs.
TEST_F(ShellWindowsTest, Panel2ShowsOverTheView) {
    TfrmGL* main = StartInData();
    QTest::qWait(100);
    const QPoint face(200, 150);  // on Panel2, right of Edit1
    const QColor panel(0xC0, 0xC0, 0xC0);
    EXPECT_NE(ScreenShot(main).pixelColor(face), panel);
    main->ShowPanel2(true);
    EXPECT_TRUE(WaitFor([&] { return ScreenShot(main).pixelColor(face) == panel; }, 3000));
    main->ShowPanel2(false);
    EXPECT_TRUE(WaitFor([&] { return ScreenShot(main).pixelColor(face) != panel; }, 3000));
}

// What the screen shows where `window`'s client area is: a grab of the whole
// screen's picture there (the root window's), so whatever the window system
// shows above or instead of the window's own pixels counts.
QImage ScreenArea(QWidget* window) {
    const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    return window->screen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Share of the pixels of `shown` that equal those of `drawn` (same size).
double SameShare(const QImage& shown, const QImage& drawn) {
    if (shown.size() != drawn.size() || shown.isNull()) return 0;
    qint64 same = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            same += (shown.pixel(x, y) & 0xFFFFFF) == (drawn.pixel(x, y) & 0xFFFFFF);
    return double(same) / (qint64(shown.width()) * shown.height());
}

// The file, search and help windows, opened over the running main window, are
// seen on the screen with their own face: the dialog's grey, its panel's and
// the caption texts' pixels, not black and not the view behind them.
TEST_F(ShellWindowsTest, DialogsOverTheViewShowTheirControlsOnTheScreen) {
    TfrmGL* main = StartInData();
    struct Case {
        const char* type;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"ts::TFormMenu", [&] { QTest::mouseClick(main->Labemenu, Qt::LeftButton); }},
        {"ts::TFormVbrOb", [&] { QTest::mouseClick(main->Labelobject, Qt::LeftButton); }},
        {"ts::TFormInformation", [&] { main->PM1_Inform->trigger(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const QList<QWidget*> before = VisibleTopLevels();
        c.open();
        QWidget* dialog = nullptr;
        for (QWidget* w : VisibleTopLevels())
            if (!before.contains(w) && w->inherits(c.type)) dialog = w;
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        dialog->activateWindow();
        dialog->raise();
        // Over the view, which keeps painting under it.
        const QRect onScreen(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
        ASSERT_TRUE(QRect(main->mapToGlobal(QPoint(0, 0)), main->size()).contains(onScreen));
        const QImage drawn = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage shown;
        // Some pixels may differ for a moment (a blinking text cursor).
        WaitFor([&] { return SameShare(shown = ScreenArea(dialog), drawn) > 0.99; }, 5000);
        EXPECT_GT(SameShare(shown, drawn), 0.99);
        // The dialog's own grey and dark text pixels are on the screen.
        const QColor background = dialog->palette().color(QPalette::Window);
        qint64 grey = 0, dark = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor p = shown.pixelColor(x, y);
                grey += p == background;
                dark += qGray(p.rgb()) < 80;
            }
        EXPECT_GT(grey, qint64(shown.width()) * shown.height() / 10) << background.name().toStdString();
        EXPECT_GT(dark, 50);  // caption and text strokes
        EXPECT_LT(dark, qint64(shown.width()) * shown.height() / 10);  // not a black face
    }
}

TEST_F(ShellWindowsTest, SplashWindowHasItsControlsAndPicture) {
    EnterData();
    auto* splash = new TFormzastavka();
    Formzastavka = splash;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(splash));
    EXPECT_TRUE(ReportedErrors().isEmpty());
    EXPECT_EQ(splash->windowTitle(), QStringLiteral("Formzastavka"));
    EXPECT_EQ(splash->size(), QSize(640, 473));
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(splash->cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(splash->Panel1->geometry(), QRect(0, 0, 640, 473));
    EXPECT_EQ(splash->MediaPlayer1->geometry(), QRect(200, 104, 253, 30));
    EXPECT_FALSE(splash->MediaPlayer1->isVisible());
    EXPECT_EQ(splash->Panel2->geometry(), QRect(8, 384, 185, 49));
    EXPECT_EQ(splash->Image1->geometry(), QRect(0, 0, 185, 49));
    EXPECT_EQ(splash->Button1->geometry(), QRect(64, 56, 513, 369));
    EXPECT_EQ(splash->Button1->text(), QStringLiteral("Button1"));
    EXPECT_TRUE(splash->Image1->hasScaledContents());
    EXPECT_TRUE(splash->HasPicture());
    EXPECT_FALSE(splash->Image1->pixmap().isNull());
    EXPECT_EQ(splash->MediaPlayerFileName, QStringLiteral("Title"));
    // Button1 does nothing.
    QTest::mouseClick(splash->Button1, Qt::LeftButton);
    EXPECT_TRUE(splash->isVisible());
}

TEST_F(ShellWindowsTest, SplashWithoutItsPictureReportsAndOpensEmpty) {
    EnterDataWithout("texturi/bmpgruz.bmp");
    auto* splash = new TFormzastavka();
    Formzastavka = splash;
    ASSERT_EQ(ReportedErrors().size(), 1);
    // The message names the file and, as every start-up message, the folder
    // it was looked for in.
    EXPECT_EQ(ReportedErrors()[0],
              QStringLiteral("\"texturi/bmpgruz.bmp\": cannot be opened: No such file or directory\n"
                             "(looked for in the folder ") +
                  QString::fromStdString(std::filesystem::current_path().string()) + QStringLiteral(")"));
    EXPECT_TRUE(splash->isVisible());
    EXPECT_FALSE(splash->HasPicture());
    EXPECT_TRUE(splash->Image1->pixmap().isNull());
    EXPECT_TRUE(splash->MediaPlayerFileName.isEmpty());  // opensounds skipped
}

TEST(StartupGlTest, SendsTextureWorkAtOnceAndKeepsStateForTheWindowContext) {
    RecordingGl shared;
    StartupGl startup(shared);
    startup.Enable(Cap::DepthTest);
    const uint32_t name = startup.GenTexture();
    startup.BindTexture(name);
    startup.TexParameteri(glv::TextureMagFilter, static_cast<int32_t>(glv::Nearest));
    const uint8_t pixels[4 * 4] = {1, 2, 3, 4};
    startup.TexImage2D(2, pixels);
    float fog[4] = {0.5f, 0.5f, 0.75f, 1.0f};
    startup.Fogfv(glv::FogColor, fog);
    fog[0] = 9;  // the caller's array may change once the call returns
    startup.Fogf(glv::FogDensity, 0.02f);
    startup.TexEnvMode(glv::Decal);
    startup.ClearColor(0.5f, 0.5f, 0.75f, 1);

    ASSERT_EQ(shared.calls.size(), 4u);
    EXPECT_EQ(shared.calls[0].op, GlOp::GenTexture);
    EXPECT_EQ(shared.calls[1].op, GlOp::BindTexture);
    EXPECT_EQ(shared.calls[2].op, GlOp::TexParameteri);
    EXPECT_EQ(shared.calls[3].op, GlOp::TexImage2D);
    ASSERT_EQ(shared.images.size(), 1u);
    EXPECT_EQ(shared.images[0].rgba[3], 4);

    RecordingGl window;
    startup.Replay(window);
    const GlOp order[] = {GlOp::Enable, GlOp::BindTexture, GlOp::Fogfv, GlOp::Fogf,
                          GlOp::TexEnvMode, GlOp::ClearColor};
    ASSERT_EQ(window.calls.size(), std::size(order));
    for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(window.calls[i].op, order[i]) << i;
    EXPECT_EQ(window.calls[1].u[0], name);
    EXPECT_EQ(window.calls[2].f[0], 0.5);
    EXPECT_EQ(window.calls[2].f[2], 0.75);
    EXPECT_EQ(window.Count(GlOp::TexImage2D), 0u);
}

// The memos that can be typed into, the help window's and the file window's,
// paste what the clipboard holds, and nothing when it holds nothing (a
// plain Qt 6.4 text box ends the program then: the soak found it, the Paste
// key pressed in the help window).
TEST_F(ShellWindowsTest, MemosPasteWhatTheClipboardHoldsAndNothingWhenItHoldsNothing) {
    TfrmGL* main = StartInData();
    main->PM1_Inform->trigger();
    ASSERT_NE(FormInformation, nullptr);
    main->LabemenuClick();
    ASSERT_NE(FormMenu, nullptr);
    for (QPlainTextEdit* memo : {static_cast<QPlainTextEdit*>(FormInformation->Memo1), FormMenu->Memorecordfile}) {
        const QString before = memo->toPlainText();
        memo->moveCursor(QTextCursor::End);
        QGuiApplication::clipboard()->clear();
        memo->paste();
        EXPECT_EQ(memo->toPlainText(), before) << memo->objectName().toStdString();
        QGuiApplication::clipboard()->setText(QStringLiteral("вставлено"));
        memo->paste();
        EXPECT_EQ(memo->toPlainText(), before + QStringLiteral("вставлено")) << memo->objectName().toStdString();
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(memo->toPlainText(), before + QStringLiteral("вставлено")) << memo->objectName().toStdString();
    }
}

}  // namespace
}  // namespace ts::test
