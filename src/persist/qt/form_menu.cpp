#include "persist/qt/form_menu.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "persist/field_file.h"
#include "widgets/memo.h"
#include "widgets/controls.h"
#include "widgets/window_font.h"
#include "widgets/window_frame.h"
#include "world/errors.h"
#include "world/world.h"

namespace ts {

TFormMenu* FormMenu = nullptr;
FieldErrorReporter ReportFieldError = FieldErrorMessageBox;

TFormMenu::TFormMenu(World& w) : QWidget(nullptr, StayOnTopDialogFlags()), w_(w) {
    setObjectName("FormMenu");
    setWindowTitle("FormMenu");
    setFont(WindowFont());  // the family with the desktop's default size
    SetFixedClientSize(this, QSize(570, 576));
    PlaceFrameAt(this, QPoint(593, 383));  // where designed: its frame's top left

    Panelfilov = new TPanel("Panelfilov", "Panelfilov", this);
    Panelfilov->setGeometry(0, 0, 228, 375);

    Memorecordfile = new TMemo(Panelfilov);
    Memorecordfile->setObjectName("Memorecordfile");
    Memorecordfile->setGeometry(10, 10, 208, 228);
    Memorecordfile->setPlainText("Memorecordfile");

    Editnamefile = new QLineEdit(Panelfilov);
    Editnamefile->setObjectName("Editnamefile");
    Editnamefile->setGeometry(10, 246, 208, 24);
    Editnamefile->setText("Editnamefile");
    // EditnamefileChange: the name is kept, and nothing reads it.
    connect(Editnamefile, &QLineEdit::textChanged, this,
            [this](const QString& text) { w_.MenuFileName = text.toStdString(); });

    Buttonsave = new QPushButton("сохранить", Panelfilov);
    Buttonsave->setObjectName("Buttonsave");
    Buttonsave->setGeometry(10, 286, 92, 30);
    connect(Buttonsave, &QPushButton::clicked, this, [this] { SaveFieldReporting(w_); });

    Buttonload = new QPushButton("загрузить", Panelfilov);
    Buttonload->setObjectName("Buttonload");
    Buttonload->setGeometry(128, 286, 92, 30);
    connect(Buttonload, &QPushButton::clicked, this, [this] { LoadFieldReporting(w_); });

    Labelprogress = new TLabel("Labelprogress", "Labelprogress", 10, 335, Panelfilov);
}

TFormMenu* OpenFormMenu(World& w) {
    auto* form = new TFormMenu(w);  // no owner: it lives until the program ends
    FormMenu = form;
    form->show();
    return form;
}

void FieldErrorMessageBox(const QString& text) {
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                          text);
}

bool SaveFieldReporting(World& w) {
    try {
        SaveField(w, [](int x) {
            if (FormMenu != nullptr) FormMenu->Labelprogress->SetCaption(QString::number(x));
        });
        return true;
    } catch (const FileError& e) {
        ReportFieldError(QString::fromStdString(e.what()));
        return false;
    }
}

bool LoadFieldReporting(World& w) {
    try {
        LoadField(w);
        return true;
    } catch (const FileError& e) {
        ReportFieldError(QString::fromStdString(e.what()));
        return false;
    }
}

}  // namespace ts
