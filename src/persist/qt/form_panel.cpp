#include "persist/qt/form_panel.h"

#include <QLabel>
#include <QPainter>

namespace ts {

namespace {
const QColor kFace(0xC0, 0xC0, 0xC0);
const QColor kLight(0xFF, 0xFF, 0xFF);
const QColor kShadow(0x80, 0x80, 0x80);
}  // namespace

FormPanel::FormPanel(const QString& name, const QString& caption, const QRect& geometry,
                     QWidget* parent)
    : QWidget(parent), caption_(caption) {
    setObjectName(name);
    setAccessibleName(caption);
    setGeometry(geometry);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, kFace);
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
}

void FormPanel::SetCaption(const QString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    setAccessibleName(caption);
    update();
}

void FormPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect r = rect();
    painter.fillRect(r, kFace);
    painter.setPen(kLight);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(kShadow);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(r, Qt::AlignCenter, caption_);
}

QLabel* FormLabel(const QString& name, const QString& caption, int left, int top, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->move(left, top);
    SetLabelCaption(label, caption);
    return label;
}

void SetLabelCaption(QLabel* label, const QString& caption) {
    label->setText(caption);
    label->adjustSize();
}

Qt::WindowFlags StayOnTopDialogFlags() {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint;
}

}  // namespace ts
