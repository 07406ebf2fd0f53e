#include "widgets/controls.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ts {

namespace {
const QColor kFace(0xC0, 0xC0, 0xC0);
const QColor kLight(0xFF, 0xFF, 0xFF);
const QColor kShadow(0x80, 0x80, 0x80);
}  // namespace

void ClickTracker::Press(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
    event->accept();
}

bool ClickTracker::Release(QMouseEvent* event, const QRect& area) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       area.contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) pressed_ = false;
    event->accept();
    return click;
}

TPanel::TPanel(const QString& name, const QString& caption, QWidget* parent)
    : QWidget(parent), caption_(caption) {
    setObjectName(name);
    setAccessibleName(caption);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, kFace);
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
}

void TPanel::SetCaption(const QString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    setAccessibleName(caption);
    update();
}

void TPanel::paintEvent(QPaintEvent*) {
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

void TPanel::mousePressEvent(QMouseEvent* event) { clicks_.Press(event); }

void TPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (clicks_.Release(event, rect())) emit clicked();
}

void TPanel::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void TPanel::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

TLabel::TLabel(const QString& name, const QString& caption, int left, int top, int width,
               int height, QWidget* parent)
    : QLabel(caption, parent), designedHeight_(true) {
    setObjectName(name);
    setMouseTracking(true);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setGeometry(left, top, width, height);
    SetCaption(caption);
}

TLabel::TLabel(const QString& name, const QString& caption, int left, int top, QWidget* parent)
    : QLabel(caption, parent), designedHeight_(false) {
    setObjectName(name);
    setMouseTracking(true);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    move(left, top);
    SetCaption(caption);
}

void TLabel::SetCaption(const QString& caption) {
    setText(caption);
    FitToCaption();
}

void TLabel::FitToCaption() {
    // The caption's advance, or its glyphs' right edge where a glyph reaches
    // beyond it, rounded up: the last glyph is never clipped.
    const QFontMetricsF metrics(font());
    const qreal right = std::max(metrics.horizontalAdvance(text()),
                                 metrics.tightBoundingRect(text()).right());
    const int width = static_cast<int>(std::ceil(right));
    const int height = designedHeight_ ? this->height()
                                       : static_cast<int>(std::ceil(metrics.height()));
    resize(width, height);
}

void TLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) FitToCaption();
}

void TLabel::mousePressEvent(QMouseEvent* event) { clicks_.Press(event); }

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (clicks_.Release(event, rect())) emit clicked();
}

void TLabel::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void TLabel::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

Qt::WindowFlags StayOnTopDialogFlags() {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint;
}

}  // namespace ts
