// The captions of the shell's windows as they are on screen, in the font
// really used: the main window's labels as wide as the design made them, and
// no text of the main, help or splash window cut, covered or overlapping
// another in the states a user meets.

#include <QFontInfo>

#include "shell_fixture.h"
#include "support/caption_layout.h"

namespace ts::test {
namespace {

class CaptionsTest : public ShellTest {};

QString Join(const QStringList& list) { return list.join(QLatin1Char('\n')); }

TEST_F(CaptionsTest, MainWindowLabelsTakeTheirDesignedWidthsInTheFontShown) {
    TfrmGL* main = StartInData();
    EXPECT_EQ(main->font().family(), QStringLiteral("MS Sans Serif"));  // asked for
    EXPECT_EQ(FontShown(main), QStringLiteral("FreeSans 14px"));        // drawn in
    // The widths the design's labels took for their captions, sized to them.
    const struct {
        TLabel* label;
        int width;
    } designed[] = {
        {main->Label1, 41},  {main->Label2, 41},      {main->Label3, 41},
        {main->Label4, 41},  {main->Label5, 82},      {main->Label6, 90},
        {main->Labemenu, 35}, {main->Labelobject, 71}, {main->Label8, 105},
        {main->Label7, 41},
    };
    for (const auto& s : designed) {
        SCOPED_TRACE(s.label->text().toStdString());
        EXPECT_EQ(FontShown(s.label), QStringLiteral("FreeSans 14px"));
        EXPECT_NEAR(s.label->width(), s.width, 0.05 * s.width);
        // The label is its caption's width, not more.
        const QFontMetricsF m(s.label->font());
        EXPECT_LE(s.label->width() - m.horizontalAdvance(s.label->text()), 2.0);
    }
}

TEST_F(CaptionsTest, LabelsGrowAndShrinkWithTheirCaptions) {
    TfrmGL* main = StartInData();
    const int start = main->Label8->width();
    main->Label8->SetCaption(QStringLiteral("реал. FPS=7"));
    const int shorter = main->Label8->width();
    EXPECT_LT(shorter, start);
    main->Label8->SetCaption(QStringLiteral("реал. FPS=777"));
    EXPECT_GT(main->Label8->width(), shorter);
    EXPECT_EQ(main->Label8->height(), 16);  // the designed height stays
    main->Label1Click();
    EXPECT_EQ(main->Label1->text(), QStringLiteral("1"));
    EXPECT_LT(main->Label1->width(), 15);
}

// In the main window's first second "LabelSchitchikfps" runs into "снизить
// FPS": the design's own widths overlap there (160 + 105 > 260), and no font
// within 5 % of them avoids it. The first frames-per-second text ends it.
bool StartCaptionsOfTheDesign(const ShownText& a, const ShownText& b) {
    return a.text == QStringLiteral("LabelSchitchikfps") && b.text == QStringLiteral("снизить FPS");
}

TEST_F(CaptionsTest, MainWindowTextsAreReadableInTheStatesAUserMeets) {
    TfrmGL* main = StartInData();
    const QString start = Join(CaptionProblems(main, StartCaptionsOfTheDesign));
    EXPECT_TRUE(start.isEmpty()) << "start state:\n" << start.toStdString();
    // The excused overlap is no larger than the design's widths allow.
    EXPECT_LE(main->Label8->geometry().right() + 1, 160 + 105 * 105 / 100);

    struct State {
        const char* name;
        std::function<void()> reach;
    };
    const State states[] = {
        {"after the start keys W, Q, R",
         [&] {
             for (Qt::Key k : {Qt::Key_W, Qt::Key_Q, Qt::Key_R}) QTest::keyClick(main, k);
         }},
        {"all three coordinates negative",
         [&] {
             world_->CamX = -123.456;
             world_->CamY = -10;
             world_->CamZ = -300.5;
             QTest::keyClick(main, Qt::Key_P);
         }},
        {"coordinates of many digits",
         [&] {
             world_->CamX = -88888.888;
             world_->CamY = 99999.999;
             world_->CamZ = -0.000123;
             QTest::keyClick(main, Qt::Key_Semicolon);  // a three-digit key code in Panel1
         }},
        {"three-digit frames per second",
         [&] {
             world_->FrameCount = 888;
             main->Timer2Timer();
         }},
        {"step labels clicked below zero",
         [&] {
             for (int i = 0; i < 12; ++i) main->Label1Click();
             main->Label2Click();
         }},
    };
    for (const State& s : states) {
        s.reach();
        QTest::qWait(30);
        const QString problems = Join(CaptionProblems(main, StartCaptionsOfTheDesign));
        EXPECT_TRUE(problems.isEmpty()) << s.name << ":\n"
                                        << problems.toStdString() << "\nstatus line: "
                                        << main->Label3->text().toStdString();
    }
    EXPECT_TRUE(main->Label3->text().startsWith(QStringLiteral("px=-")));
    EXPECT_EQ(main->Label8->text(), QStringLiteral("реал. FPS=888"));
}

TEST_F(CaptionsTest, HelpWindowLinesAllFitUnwrapped) {
    TfrmGL* main = StartInData();
    main->PM1_Inform->trigger();
    TFormInformation* help = FormInformation;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    EXPECT_EQ(FontShown(help->Memo1), QStringLiteral("FreeSans 13px"));
    const QString problems = Join(CaptionProblems(help));
    EXPECT_TRUE(problems.isEmpty()) << problems.toStdString();
    EXPECT_EQ(help->Memo1->document()->blockCount(), 17);
}

TEST_F(CaptionsTest, SplashTextsAreReadable) {
    EnterData();
    auto* splash = new TFormzastavka();
    Formzastavka = splash;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(splash));
    EXPECT_EQ(FontShown(splash->Button1), QStringLiteral("FreeSans 11px"));
    const QString problems = Join(CaptionProblems(splash));
    EXPECT_TRUE(problems.isEmpty()) << problems.toStdString();
}

}  // namespace
}  // namespace ts::test
