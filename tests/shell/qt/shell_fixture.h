#pragma once
// What the shell's window tests share: a working folder (the bundled data or
// a copy of it with files left out), a recorder in place of the error message
// box, the program's windows started as the program entry starts them, and
// their removal after each test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "shell/qt/error_report.h"
#include "shell/qt/form_information.h"
#include "shell/qt/form_zastavka.h"
#include "shell/qt/frm_gl.h"
#include "shell/qt/program.h"
#include "support/test_support.h"
#include "world/world.h"

namespace ts::test {

// Errors the shell reported while a ShellTest ran.
inline QStringList& ReportedErrors() {
    static QStringList errors;
    return errors;
}
inline void RecordError(const QString& text) { ReportedErrors().push_back(text); }

// Waits until `done` holds or `ms` have passed, running the event loop.
inline bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QTest::qWait(20);
    }
    return true;
}

// What the screen shows of `window`'s client area: the OpenGL view with the
// native panels over it, as the window system composes them.
inline QImage ScreenShot(QWidget* window) {
    return window->screen()
        ->grabWindow(window->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Row of the first pixel below the sky in column x of a screenshot, searching
// down from below the panels; the height when there is none.
inline int HorizonRow(const QImage& shot, int x, const QColor& sky) {
    // The panels end at logical row 105; the screenshot is in device pixels.
    const int from = static_cast<int>(std::ceil(110 * shot.devicePixelRatio()));
    for (int y = from; y < shot.height(); ++y)
        if (shot.pixelColor(x, y) != sky) return y;
    return shot.height();
}

// The sky colour of a screenshot of the main window: its top right corner,
// beside the panels.
inline QColor SkyOf(const QImage& shot) { return shot.pixelColor(shot.width() - 5, 70); }

// How many rows the horizon of a screenshot of the main window falls from its
// left side to its right; none while either side shows no terrain.
inline std::optional<int> HorizonTilt(const QImage& shot) {
    const QColor sky = SkyOf(shot);
    const int left = HorizonRow(shot, 20, sky), right = HorizonRow(shot, shot.width() - 20, sky);
    if (left >= shot.height() - 1 || right >= shot.height() - 1) return std::nullopt;
    return left - right;
}

inline QList<QWidget*> VisibleTopLevels() {
    QList<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow() && !w->inherits("QMenu")) shown.push_back(w);
    return shown;
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        previousReporter_ = ReportError;
        ReportError = &RecordError;
        ReportedErrors().clear();
        world_ = NewWorld();
        for (QWidget* w : QApplication::topLevelWidgets()) before_.insert(w);
    }

    void TearDown() override {
        delete frmGL;  // clears frmGL
        delete Formzastavka;
        Formzastavka = nullptr;
        // Every other window the test opened (help, file and search windows).
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (before_.count(w) == 0 &&
                (w->inherits("ts::TFormInformation") || w->inherits("ts::TFormMenu") ||
                 w->inherits("ts::TFormVbrOb"))) {
                w->hide();
                delete w;
            }
        }
        FormInformation = nullptr;
        ReportError = previousReporter_;
        std::filesystem::current_path(previous_);
        dataCopy_.reset();
    }

    // Works in the bundled data folder.
    void EnterData() { std::filesystem::current_path(TS_DATA_DIR); }

    // Works in a fresh copy of the bundled data without the file `left_out`
    // (a path relative to the data folder).
    void EnterDataWithout(const std::string& left_out) {
        EnterDataCopy();
        std::filesystem::remove(dataCopy_->path() / std::filesystem::u8path(left_out));
    }

    // Works in a fresh copy of the bundled data, which the test may change.
    const TempDir& EnterDataCopy() {
        dataCopy_ = std::make_unique<TempDir>();
        std::filesystem::copy(TS_DATA_DIR, dataCopy_->path(),
                              std::filesystem::copy_options::recursive);
        std::filesystem::current_path(dataCopy_->path());
        return *dataCopy_;
    }

    TfrmGL* Start() { return StartProgram(*world_); }

    // Starts the program in the bundled data and waits for its main window.
    TfrmGL* StartInData() {
        EnterData();
        TfrmGL* main = Start();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(main));
        return main;
    }

    std::unique_ptr<World> world_;

private:
    std::filesystem::path previous_;
    ErrorReporter previousReporter_ = nullptr;
    std::set<QWidget*> before_;
    std::unique_ptr<TempDir> dataCopy_;
};

}  // namespace ts::test
