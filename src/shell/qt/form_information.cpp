#include "shell/qt/form_information.h"

#include <QPlainTextEdit>

#include "widgets/memo.h"
#include "widgets/controls.h"
#include "widgets/window_font.h"
#include "widgets/window_frame.h"

namespace ts {

TFormInformation* FormInformation = nullptr;

QStringList HelpLines() {
    return {
        QStringLiteral("СОХРАНЕНИЕ И ЗАГРУЗКА"),
        QStringLiteral("Найдите сверху слева pahel1"),
        QStringLiteral("Щелкните мышкой на метке \"меню\""),
        QStringLiteral("внизу будут 2 клавиши"),
        QStringLiteral("ВАМ БУДЕТ НУЖНА КНОПКА ЗАГРУЗИТЬ"),
        QStringLiteral("(но при желании можно воспользоватся и сохранить, просто существует "
                       "всего один файл)"),
        QStringLiteral("можно закрыть окно"),
        QStringLiteral("УПРАВЛЕНИЕ"),
        QStringLiteral("Упаравление камеры: w a s d, f r g t z x, e q"),
        QStringLiteral("Управление рамкой: *увел, /уменш, + и - высота поля"),
        QStringLiteral("(всё на дополнительной клавиатуре)"),
        QStringLiteral("Кнопка 9 налить 300 литров на одну клетку"),
        QStringLiteral("Кнопки 1-5 поставить обьект из списка обьектов "),
        QStringLiteral("стрелочки - движение рамки"),
        QStringLiteral("при нажатии меток на панели 1 и 2 будет ускоряться и замедляться "
                       "движение камеры"),
        QStringLiteral("panel3-убрать всю воду"),
    };
}

TFormInformation::TFormInformation() : QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("FormInformation"));
    setWindowTitle(QStringLiteral("FormInformation"));
    setAttribute(Qt::WA_QuitOnClose, false);  // closing only hides it
    setCursor(Qt::IBeamCursor);
    setFont(WindowFont(13));
    SetFixedClientSize(this, QSize(612, 531));
    KeepOnScreen(this);  // where the window manager places it, on the screen

    Panel1 = new TPanel(QStringLiteral("Panel1"), QStringLiteral("Panel1"), this);
    Panel1->setGeometry(8, 8, 593, 401);

    Memo1 = new TMemo(Panel1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 8, 577, 361);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setReadOnly(false);
    Memo1->setPlainText(QStringLiteral("Memo1"));

    FormCreate();
}

void TFormInformation::FormCreate() {
    for (const QString& line : HelpLines()) Memo1->appendPlainText(line);
}

TFormInformation* OpenFormInformation() {
    FormInformation = new TFormInformation();
    FormInformation->show();
    return FormInformation;
}

}  // namespace ts
