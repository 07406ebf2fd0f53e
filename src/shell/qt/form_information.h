#pragma once
// The help window: the controls of the program in 17 lines. A new one opens
// at every "справка" of the main window's popup menu.

#include <QStringList>
#include <QWidget>

class QPlainTextEdit;

namespace ts {

class TPanel;

class TFormInformation : public QWidget {
    Q_OBJECT
public:
    TFormInformation();

    TPanel* Panel1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

private:
    void FormCreate();
};

// The 16 lines the help window appends after "Memo1".
QStringList HelpLines();

// The newest help window; null until the first one opens.
extern TFormInformation* FormInformation;

// Creates a new help window without owner, stores it in FormInformation and
// shows it. Earlier ones stay as they are.
TFormInformation* OpenFormInformation();

}  // namespace ts
