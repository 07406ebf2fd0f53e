#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "persist/field_file.h"
#include "persist/qt/form_menu.h"
#include "persist/qt/form_vbr_ob.h"
#include "support/caption_layout.h"
#include "support/test_support.h"
#include "support/x_frame.h"
#include "widgets/controls.h"

namespace ts {
namespace {

namespace fs = std::filesystem;

std::set<std::string> FolderEntries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// Records what would have gone into the message box.
QStringList g_reported;
void RecordError(const QString& text) { g_reported << text; }

class ReporterGuard {
public:
    ReporterGuard() {
        g_reported.clear();
        ReportFieldError = RecordError;
    }
    ~ReporterGuard() { ReportFieldError = FieldErrorMessageBox; }
};

void ExpectDialogThatStaysOnTop(const QWidget* form) {
    const Qt::WindowFlags f = form->windowFlags();
    EXPECT_EQ(form->windowType(), Qt::Dialog);
    EXPECT_TRUE(f.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(f.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(f.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(f.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());  // not resizable
    EXPECT_EQ(form->parent(), nullptr);
    EXPECT_EQ(form->font().family(), "MS Sans Serif");
}

QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
    return a != nullptr ? a->text(QAccessible::Name) : QString();
}

TEST(FileWindow, ControlsCaptionsAndPlaces) {
    auto w = test::NewWorld();
    TFormMenu* form = OpenFormMenu(*w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    EXPECT_EQ(form->windowTitle(), "FormMenu");
    EXPECT_EQ(form->size(), QSize(570, 576));
    ExpectDialogThatStaysOnTop(form);

    EXPECT_EQ(form->Panelfilov->geometry(), QRect(0, 0, 228, 375));
    EXPECT_EQ(static_cast<TPanel*>(form->Panelfilov)->Caption(), "Panelfilov");
    EXPECT_EQ(AccessibleName(form->Panelfilov), "Panelfilov");
    const struct {
        QWidget* control;
        QRect place;
    } controls[] = {
        {form->Memorecordfile, QRect(10, 10, 208, 228)},
        {form->Editnamefile, QRect(10, 246, 208, 24)},
        {form->Buttonsave, QRect(10, 286, 92, 30)},
        {form->Buttonload, QRect(128, 286, 92, 30)},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(c.control->parentWidget(), form->Panelfilov) << c.control->objectName().toStdString();
        EXPECT_EQ(c.control->geometry(), c.place) << c.control->objectName().toStdString();
    }
    EXPECT_EQ(form->Labelprogress->pos(), QPoint(10, 335));
    EXPECT_EQ(form->Memorecordfile->toPlainText(), "Memorecordfile");
    EXPECT_EQ(form->Editnamefile->text(), "Editnamefile");
    EXPECT_EQ(form->Buttonsave->text(), "сохранить");
    EXPECT_EQ(form->Buttonload->text(), "загрузить");
    EXPECT_EQ(form->Labelprogress->text(), "Labelprogress");
    EXPECT_EQ(w->MenuFileName, "");  // the initial text is no change

    form->close();  // closing only hides
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(FormMenu, form);
    EXPECT_EQ(form->Labelprogress->text(), "Labelprogress");
}

TEST(FileWindow, EachOpeningMakesANewWindowAndTheNewestShowsProgress) {
    test::TempDir dir(true);
    auto w = test::NewWorld();
    TFormMenu* first = OpenFormMenu(*w);
    TFormMenu* second = OpenFormMenu(*w);
    EXPECT_NE(first, second);
    EXPECT_EQ(FormMenu, second);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());

    QTest::mouseClick(first->Buttonsave, Qt::LeftButton);  // any window's button
    EXPECT_EQ(second->Labelprogress->text(), "199");
    EXPECT_EQ(first->Labelprogress->text(), "Labelprogress");
    EXPECT_EQ(fs::file_size("qw"), kFieldFileSize);

    second->Labelprogress->setText("Labelprogress");
    EXPECT_TRUE(SaveFieldReporting(*w));  // the ] key
    EXPECT_EQ(second->Labelprogress->text(), "199");
}

TEST(FileWindow, SaveWithoutAnyWindowStillWritesTheFile) {
    test::TempDir dir(true);
    auto w = test::NewWorld();
    TFormMenu* const kept = FormMenu;
    FormMenu = nullptr;
    w->HeightMap[5][5] = 123;
    EXPECT_TRUE(SaveFieldReporting(*w));
    FormMenu = kept;
    w->HeightMap[5][5] = 0;
    EXPECT_TRUE(LoadFieldReporting(*w));
    EXPECT_EQ(w->HeightMap[5][5], 123);
}

TEST(FileWindow, TypedFileNameChangesNothing) {
    test::TempDir dir(true);
    auto w = test::NewWorld();
    TFormMenu* form = OpenFormMenu(*w);
    form->Editnamefile->selectAll();
    QTest::keyClicks(form->Editnamefile, "pole1");
    EXPECT_EQ(w->MenuFileName, "pole1");

    w->HeightMap[7][8] = 55;
    w->CellObject[7][8] = 0;
    QTest::mouseClick(form->Buttonsave, Qt::LeftButton);
    EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string>{"qw"});

    QTest::keyClicks(form->Editnamefile, "2");
    EXPECT_EQ(w->MenuFileName, "pole12");
    w->HeightMap[7][8] = 0;
    QTest::mouseClick(form->Buttonload, Qt::LeftButton);
    EXPECT_EQ(w->HeightMap[7][8], 55);
}

TEST(FileWindow, FailedSaveAndLoadAreReportedNamingQw) {
    test::TempDir dir(true);
    ReporterGuard reporter;
    auto w = test::NewWorld();
    TFormMenu* form = OpenFormMenu(*w);

    // Nothing can replace a folder that is not empty.
    fs::create_directories("qw/inside");
    QTest::mouseClick(form->Buttonsave, Qt::LeftButton);
    ASSERT_EQ(g_reported.size(), 1);
    EXPECT_TRUE(g_reported[0].contains("\"qw\"")) << g_reported[0].toStdString();
    EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string>{"qw"});
    EXPECT_FALSE(SaveFieldReporting(*w));
    EXPECT_EQ(g_reported.size(), 2);

    fs::remove_all("qw");
    w->HeightMap[1][1] = 9;
    QTest::mouseClick(form->Buttonload, Qt::LeftButton);
    ASSERT_EQ(g_reported.size(), 3);
    EXPECT_TRUE(g_reported[2].contains("\"qw\"")) << g_reported[2].toStdString();
    EXPECT_EQ(w->HeightMap[1][1], 9);
    EXPECT_FALSE(LoadFieldReporting(*w));
    EXPECT_EQ(g_reported.size(), 4);
}

TEST(SearchWindow, ControlsCaptionsAndPlaces) {
    auto w = test::NewWorld();
    w->SelectedObject = 7;
    TFormVbrOb* form = OpenFormVbrOb(*w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    EXPECT_EQ(form->windowTitle(), "FormVbrOb");
    EXPECT_EQ(form->size(), QSize(663, 319));
    ExpectDialogThatStaysOnTop(form);
    EXPECT_EQ(form->cursor().shape(), Qt::PointingHandCursor);

    const struct {
        QWidget* control;
        QWidget* parent;
        QRect place;
    } controls[] = {
        {form->PanelCaseOb, form, QRect(216, 136, 233, 65)},
        {form->Edit1, form->PanelCaseOb, QRect(8, 8, 169, 21)},
        {form->Panel1, form, QRect(160, 88, 361, 41)},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(c.control->parentWidget(), c.parent) << c.control->objectName().toStdString();
        EXPECT_EQ(c.control->geometry(), c.place) << c.control->objectName().toStdString();
    }
    EXPECT_EQ(form->Label1->parentWidget(), form->PanelCaseOb);
    EXPECT_EQ(form->Label1->pos(), QPoint(8, 40));
    EXPECT_EQ(form->Label2->parentWidget(), form->Panel1);
    EXPECT_EQ(form->Label2->pos(), QPoint(72, 16));
    EXPECT_EQ(AccessibleName(form->PanelCaseOb), " ");
    EXPECT_EQ(AccessibleName(form->Panel1), " ");
    EXPECT_EQ(form->Label2->text(), "введите название обьекта в поле поиска (.txt)");

    // Opening searches nothing.
    EXPECT_EQ(form->Edit1->text(), "поле поиска");
    EXPECT_EQ(form->Label1->text(), "Label1");
    EXPECT_EQ(w->SelectedObject, 7);
}

TEST(SearchWindow, TypingSelectsTheFirstEntryOfTheName) {
    auto w = test::NewWorld();
    w->ObjectTable[1].Name = "dom.txt";  // list line 1 stands in entries 1 and 2
    w->ObjectTable[2].Name = "dom.txt";
    w->ObjectTable[3].Name = "derevo.txt";
    w->ObjectTable[1000].Name = "last.txt";
    w->SelectedObject = 7;
    TFormVbrOb* form = OpenFormVbrOb(*w);
    auto clear = [&] {
        form->Edit1->selectAll();
        QTest::keyClick(form->Edit1, Qt::Key_Backspace);
    };

    // An empty box finds entry 0 and its empty name.
    clear();
    EXPECT_EQ(form->Edit1->text(), "");
    EXPECT_EQ(form->Label1->text(), "");
    EXPECT_EQ(w->SelectedObject, 0);

    const QString name = "dom.txt";
    for (int i = 0; i < name.size(); ++i) {
        w->SelectedObject = 7;
        QTest::keyClick(form->Edit1, name[i].toLatin1());
        if (i + 1 < name.size()) {
            EXPECT_EQ(form->Label1->text(), "обьект не найден") << "after " << i + 1 << " keys";
            EXPECT_EQ(w->SelectedObject, 7);
        }
    }
    EXPECT_EQ(form->Label1->text(), "dom.txt");
    EXPECT_EQ(w->SelectedObject, 1);

    const struct {
        const char* typed;
        const char* label;
        int32_t selected;
    } cases[] = {
        {"derevo.txt", "derevo.txt", 3},
        {"Derevo.txt", "обьект не найден", 3},   // case matters
        {"last.txt", "обьект не найден", 3},     // entry 1000 is not searched
        {"dom.txt", "dom.txt", 1},
        {"DOM.TXT", "обьект не найден", 1},
    };
    for (const auto& c : cases) {
        form->Edit1->selectAll();  // the first key replaces the text: no empty box between
        QTest::keyClicks(form->Edit1, c.typed);
        EXPECT_EQ(form->Edit1->text(), QString(c.typed));
        EXPECT_EQ(form->Label1->text(), QString(c.label)) << c.typed;
        EXPECT_EQ(w->SelectedObject, c.selected) << c.typed;
    }
}

TEST(SearchWindow, EachOpeningMakesANewWindowWritingTheSameSelection) {
    auto w = test::NewWorld();
    w->ObjectTable[3].Name = "derevo.txt";
    TFormVbrOb* first = OpenFormVbrOb(*w);
    TFormVbrOb* second = OpenFormVbrOb(*w);
    EXPECT_NE(first, second);
    EXPECT_EQ(FormVbrOb, second);
    first->Edit1->selectAll();
    QTest::keyClicks(first->Edit1, "derevo.txt");
    EXPECT_EQ(w->SelectedObject, 3);
    EXPECT_EQ(first->Label1->text(), "derevo.txt");
    EXPECT_EQ(second->Label1->text(), "Label1");
}

// Every text of the file and search windows readable on screen, in the font
// really used, in the states a user meets.
TEST(WindowCaptions, FileWindowTextsAreReadableBeforeAndAfterASave) {
    test::TempDir dir(true);
    auto w = test::NewWorld();
    TFormMenu* form = OpenFormMenu(*w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    EXPECT_EQ(test::FontShown(form->Labelprogress), "FreeSans 11px");
    EXPECT_EQ(test::FontShown(form->Buttonsave), "FreeSans 11px");
    EXPECT_GE(test::ShownTexts(form).size(), 4u);  // progress, two buttons, the name box
    EXPECT_EQ(test::CaptionProblems(form).join('\n'), "");
    QTest::mouseClick(form->Buttonsave, Qt::LeftButton);
    EXPECT_EQ(form->Labelprogress->text(), "199");
    EXPECT_EQ(test::CaptionProblems(form).join('\n'), "");
}

TEST(WindowCaptions, SearchWindowTextsAreReadableWhateverTheResult) {
    auto w = test::NewWorld();
    w->ObjectTable[3].Name = "obj/house.txt";
    TFormVbrOb* form = OpenFormVbrOb(*w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    EXPECT_EQ(test::FontShown(form->Label2), "FreeSans 11px");
    EXPECT_GE(test::ShownTexts(form).size(), 3u);  // the box, the result, the prompt
    EXPECT_EQ(test::CaptionProblems(form).join('\n'), "") << "on opening";
    for (const char* typed : {"obj/h", "obj/house.txt"}) {
        form->Edit1->selectAll();
        QTest::keyClicks(form->Edit1, typed);
        EXPECT_EQ(test::CaptionProblems(form).join('\n'), "") << typed;
    }
    EXPECT_EQ(form->Label1->text(), "obj/house.txt");
}

// Where the window manager really put the frames, read from the X server.
QPoint CentredIn(const QRect& area, QSize frame) {
    return {area.x() + (area.width() - frame.width()) / 2,
            area.y() + (area.height() - frame.height()) / 2};
}

// The designs are in logical pixels; the X server's are scale times as many
// on a scaled screen (ctest runs these at scale factors 1.5 and 2 too), where a
// window of fixed size is framed at its size as well, not taken for a
// full-screen one, and where the logical screen may be too small for the
// designed place: the frame is then moved in as little as needed.
TEST(WindowFrames, FileWindowFrameStandsWhereDesigned) {
    ASSERT_TRUE(test::WindowManagerRuns()) << "needs a window manager: run under scripts/virtual-x";
    auto w = test::NewWorld();
    TFormMenu* form = OpenFormMenu(*w);
    const qreal ratio = test::XRatio();
    auto designed = [&](const test::XFrame& x) {
        return test::OnTheScreen(QPoint(593, 383), x.frame().size() / ratio);
    };
    const auto f = test::WaitForXFrame(form, [&](const test::XFrame& x) {
        return !x.extents.isNull() && test::IsLogical(x.frame().topLeft(), designed(x), ratio);
    });
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->extents.isNull()) << "not framed";
    EXPECT_TRUE(test::IsLogical(f->frame().topLeft(), designed(*f), ratio)) << f->frame();
    const QRect screen = test::Native(form->screen()->availableGeometry(), ratio);
    EXPECT_TRUE(test::InsideOrFromTheEdge(f->frame(), screen, ratio)) << f->frame();
    // On a screen that holds it, nothing moved it.
    if (ratio == 1 && screen.contains(QRect(QPoint(593, 383), f->frame().size()))) {
        EXPECT_EQ(f->frame().topLeft(), QPoint(593, 383));
    }
    EXPECT_TRUE(test::IsLogical(f->client.size(), QSize(570, 576), ratio)) << f->client;
    // What Qt says comes to agree. Not under icewm, whose frame Qt reads
    // wrongly: there Qt has the client area lower than it is by the title
    // bar less the border, and the frame about the client where Qt has it
    // (the windows are placed by what the X server says, not by that).
    const char* wm = std::getenv("TS_WINDOW_MANAGER");
    if (wm == nullptr || std::string(wm) != "icewm") {
        auto agrees = [&] {
            return test::IsLogical(f->frame(), form->frameGeometry(), ratio) &&
                   test::IsLogical(f->client, form->geometry(), ratio);
        };
        for (int i = 0; i < 100 && !agrees(); ++i) QTest::qWait(20);
        EXPECT_TRUE(agrees()) << form->frameGeometry() << " against " << f->frame();
    }
    test::SaveXScreen(QStringLiteral("file-window.png"));
}

TEST(WindowFrames, SearchWindowFrameIsCentredOnTheScreen) {
    ASSERT_TRUE(test::WindowManagerRuns()) << "needs a window manager: run under scripts/virtual-x";
    auto w = test::NewWorld();
    TFormVbrOb* form = OpenFormVbrOb(*w);
    const qreal ratio = test::XRatio();
    const QRect screen = form->screen()->geometry();
    auto centred = [&](const test::XFrame& x) {
        const QSize frame = x.frame().size() / ratio;
        return test::IsLogical(x.frame().topLeft(), test::OnTheScreen(CentredIn(screen, frame), frame),
                               ratio);
    };
    const auto f = test::WaitForXFrame(form, [&](const test::XFrame& x) {
        return !x.extents.isNull() && centred(x);
    });
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->extents.isNull()) << "not framed";
    EXPECT_TRUE(centred(*f)) << f->frame() << " at " << ratio;
    EXPECT_TRUE(test::IsLogical(f->client.size(), QSize(663, 319), ratio)) << f->client;
}

}  // namespace
}  // namespace ts
