#pragma once
// The file window and the reporting wrappers of save and load that the file
// window's buttons and the main window's keys share.

#include <QString>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ts {

class TLabel;
class TPanel;
struct World;

class TFormMenu : public QWidget {
    Q_OBJECT
public:
    explicit TFormMenu(World& w);

    TPanel* Panelfilov = nullptr;
    QPlainTextEdit* Memorecordfile = nullptr;
    QLineEdit* Editnamefile = nullptr;
    QPushButton* Buttonsave = nullptr;
    QPushButton* Buttonload = nullptr;
    TLabel* Labelprogress = nullptr;

private:
    World& w_;
};

// The newest file window; null until the first one opens.
extern TFormMenu* FormMenu;

// Creates a new file window without owner, stores it in FormMenu and shows it.
TFormMenu* OpenFormMenu(World& w);

// Save and load of the field file as the user starts them: the save shows its
// progress in FormMenu's Labelprogress (when a file window exists); an error
// is reported in a message box. Return whether the operation succeeded.
bool SaveFieldReporting(World& w);
bool LoadFieldReporting(World& w);

// How SaveFieldReporting and LoadFieldReporting show an error: a critical
// message box with the error's text by default. A plain function pointer, so
// that tests can put a recorder in its place instead of the modal box.
using FieldErrorReporter = void (*)(const QString& text);
void FieldErrorMessageBox(const QString& text);
extern FieldErrorReporter ReportFieldError;

}  // namespace ts
