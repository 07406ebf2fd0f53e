#include "persist/qt/form_vbr_ob.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

#include "persist/field_file.h"
#include "widgets/controls.h"
#include "widgets/window_font.h"
#include "widgets/window_frame.h"
#include "world/names.h"
#include "world/world.h"

namespace ts {

TFormVbrOb* FormVbrOb = nullptr;

TFormVbrOb::TFormVbrOb(World& w) : QWidget(nullptr, StayOnTopDialogFlags()), w_(w) {
    setObjectName("FormVbrOb");
    setWindowTitle("FormVbrOb");
    setFont(WindowFont());  // the family with the desktop's default size
    setCursor(Qt::PointingHandCursor);
    SetFixedClientSize(this, QSize(663, 319));
    // Centred on the screen as a whole window, frame and all.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        CentreFrameOn(this, screen->geometry());

    // The panels and their controls keep the ordinary pointer; the hand is
    // the window's own.
    PanelCaseOb = new TPanel("PanelCaseOb", " ", this);
    PanelCaseOb->setGeometry(216, 136, 233, 65);
    PanelCaseOb->setCursor(Qt::ArrowCursor);

    Edit1 = new QLineEdit(PanelCaseOb);
    Edit1->setObjectName("Edit1");
    Edit1->setGeometry(8, 8, 169, 21);
    Edit1->setText("поле поиска");  // set before the handler: not searched on opening
    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });

    Label1 = new TLabel("Label1", "Label1", 8, 40, PanelCaseOb);

    Panel1 = new TPanel("Panel1", " ", this);
    Panel1->setGeometry(160, 88, 361, 41);
    Panel1->setCursor(Qt::ArrowCursor);
    Label2 = new TLabel("Label2", "введите название обьекта в поле поиска (.txt)", 72, 16, Panel1);
}

void TFormVbrOb::Edit1Change() {
    const int32_t found = FindObjectByName(w_, Edit1->text().toStdString());
    if (found >= 0) {
        Label1->SetCaption(QString::fromStdString(NameText(w_.ObjectTable[static_cast<size_t>(found)].Name)));
        w_.SelectedObject = found;
    } else {
        Label1->SetCaption("обьект не найден");
    }
}

TFormVbrOb* OpenFormVbrOb(World& w) {
    auto* form = new TFormVbrOb(w);  // no owner: it lives until the program ends
    FormVbrOb = form;
    form->show();
    return form;
}

}  // namespace ts
