#pragma once
// Where a window's texts really are on screen: every caption of its panels,
// labels, buttons and edit boxes, as the glyphs' own pixels (the tight ink
// rectangle in the font actually used, QFontInfo's, not the one asked for),
// at the controls' geometry after layout, in window coordinates. And what of
// each text is covered by an opaque control stacked above it.
//
// CaptionProblems lists every text that is cut by its control or a parent,
// covered in part by another control, or overlapping another text, and every
// line of a multi-line box that wraps or falls outside it. A frame panel's
// caption covered wholly by the controls it holds (the design's panels that
// only frame their content) is not on screen and is left out.

#include <QAbstractScrollArea>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QTextBlock>
#include <QTextLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "widgets/controls.h"

namespace ts::test {

struct ShownText {
    QWidget* control;
    QString text;
    QRectF ink;  // window coordinates
};

// Whether `w` hides what lies below it: everything but a plain label without
// a background or picture, which draws its glyphs only.
inline bool Opaque(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return label->autoFillBackground() || !label->pixmap().isNull();
    return true;
}

// The topmost visible opaque widget at `p` (coordinates of `root`), searching
// `root`'s children from the top of the stacking order down.
inline QWidget* TopmostOpaqueAt(QWidget* root, QPointF p) {
    const QObjectList& kids = root->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto* child = qobject_cast<QWidget*>(*it);
        if (child == nullptr || child->isWindow() || !child->isVisible()) continue;
        if (!QRectF(child->geometry()).contains(p)) continue;
        if (QWidget* inner = TopmostOpaqueAt(child, p - QPointF(child->pos()))) return inner;
        if (Opaque(child)) return child;
    }
    return nullptr;
}

inline bool IsAncestorOrSelf(const QWidget* ancestor, const QWidget* w) {
    for (; w != nullptr; w = w->parentWidget())
        if (w == ancestor) return true;
    return false;
}

inline QRectF ToWindow(QWidget* control, const QRectF& r) {
    return r.translated(QPointF(control->mapTo(control->window(), QPoint(0, 0))));
}

// The pixels `text` darkens when drawn in `control`'s font with its left end
// at `x` and its line's top at `top` (control coordinates): the text is drawn
// as the control draws it, at the same offsets within the pixel grid, and the
// box of every pixel it touches at all is taken.
inline QRectF InkAt(QWidget* control, const QString& text, qreal x, qreal top) {
    const QFontMetricsF m(control->font());
    const qreal baseline = top + m.ascent();
    const QRect area =
        m.tightBoundingRect(text).translated(x, baseline).toAlignedRect().adjusted(-3, -3, 3, 3);
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setFont(control->font());
        p.setPen(Qt::black);
        p.drawText(QPointF(x - area.left(), baseline - area.top()), text);
    }
    int left = image.width(), right = -1, up = image.height(), down = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int i = 0; i < image.width(); ++i)
            if (qAlpha(image.pixel(i, y)) > 0) {
                left = std::min(left, i);
                right = std::max(right, i);
                up = std::min(up, y);
                down = std::max(down, y);
            }
    if (right < 0) return {};
    return ToWindow(control, QRectF(area.left() + left, area.top() + up, right - left + 1,
                                    down - up + 1));
}

// Every text of `window` that is drawn, with where its pixels are.
inline std::vector<ShownText> ShownTexts(QWidget* window) {
    std::vector<ShownText> shown;
    QList<QWidget*> all = window->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (!w->isVisibleTo(window) || w->isWindow()) continue;
        const QFontMetricsF m(w->font());
        if (auto* panel = qobject_cast<TPanel*>(w)) {
            const QString text = panel->Caption();
            if (text.trimmed().isEmpty()) continue;
            const QRectF r(panel->rect());  // drawn centred, as TPanel paints it
            const qreal x = r.left() + (r.width() - m.horizontalAdvance(text)) / 2;
            const qreal top = r.top() + (r.height() - m.height()) / 2;
            shown.push_back({panel, text, InkAt(panel, text, x, top)});
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty() || !label->pixmap().isNull()) continue;
            const QRect c = label->contentsRect();  // left and top aligned
            shown.push_back({label, label->text(), InkAt(label, label->text(), c.left(), c.top())});
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            const QString text = button->text();
            const QRectF r(button->rect());
            const qreal x = r.left() + (r.width() - m.horizontalAdvance(text)) / 2;
            const qreal top = r.top() + (r.height() - m.height()) / 2;
            shown.push_back({button, text, InkAt(button, text, x, top)});
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (edit->text().isEmpty()) continue;
            // The text starts at the frame plus the edit box's own margin.
            const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
            const qreal top = (edit->height() - m.height()) / 2;
            shown.push_back({edit, edit->text(), InkAt(edit, edit->text(), frame + 2, top)});
        }
    }
    return shown;
}

// The lines of a multi-line box that wrap or do not fit in its viewport.
inline QStringList MemoProblems(QPlainTextEdit* memo) {
    QStringList problems;
    for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next())
        if (b.layout() != nullptr && b.layout()->lineCount() > 1)
            problems << QStringLiteral("%1: line \"%2\" wraps").arg(memo->objectName(), b.text());
    if (memo->verticalScrollBar()->maximum() > 0 || memo->horizontalScrollBar()->maximum() > 0)
        problems << QStringLiteral("%1: the text does not fit the box").arg(memo->objectName());
    return problems;
}

inline QString Describe(const ShownText& t) {
    return QStringLiteral("%1 \"%2\" [%3..%4 x %5..%6]")
        .arg(t.control->objectName(), t.text)
        .arg(t.ink.left(), 0, 'f', 1)
        .arg(t.ink.right(), 0, 'f', 1)
        .arg(t.ink.top(), 0, 'f', 1)
        .arg(t.ink.bottom(), 0, 'f', 1);
}

// Everything unreadable in `window` as it is on screen now. `allowed(a, b)`
// may excuse a pair of overlapping texts.
inline QStringList CaptionProblems(
    QWidget* window,
    const std::function<bool(const ShownText&, const ShownText&)>& allowed = nullptr) {
    QStringList problems;
    std::vector<ShownText> texts;
    for (const ShownText& t : ShownTexts(window)) {
        // Sample the ink every pixel across, at three heights.
        int covered = 0, samples = 0;
        for (qreal x = std::floor(t.ink.left()) + 0.5; x < t.ink.right(); x += 1.0)
            for (qreal y : {t.ink.top() + 0.5, t.ink.center().y(), t.ink.bottom() - 0.5}) {
                ++samples;
                QWidget* top = TopmostOpaqueAt(window, QPointF(x, y));
                if (top != nullptr && !IsAncestorOrSelf(top, t.control)) ++covered;
            }
        if (covered == samples && qobject_cast<TPanel*>(t.control) != nullptr) continue;  // a frame
        if (covered > 0)
            problems << QStringLiteral("%1 is partly covered (%2 of %3 samples)")
                            .arg(Describe(t))
                            .arg(covered)
                            .arg(samples);
        // Cut by its own control or by any parent, which clip it.
        for (QWidget* w = t.control; w != window; w = w->parentWidget()) {
            const QRectF box = ToWindow(w, QRectF(w->rect()));
            if (!box.contains(t.ink)) {
                problems << QStringLiteral("%1 is cut by %2").arg(Describe(t), w->objectName());
                break;
            }
        }
        if (!t.ink.isEmpty()) texts.push_back(t);
    }
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j)
            if (texts[i].ink.intersects(texts[j].ink) &&
                !(allowed && (allowed(texts[i], texts[j]) || allowed(texts[j], texts[i]))))
                problems << QStringLiteral("%1 overlaps %2").arg(Describe(texts[i]),
                                                                 Describe(texts[j]));
    for (auto* memo : window->findChildren<QPlainTextEdit*>())
        if (memo->isVisibleTo(window)) problems << MemoProblems(memo);
    return problems;
}

// The family and pixel size the font of `w` is really drawn in.
inline QString FontShown(const QWidget* w) {
    const QFontInfo info(w->font());
    return QStringLiteral("%1 %2px").arg(info.family()).arg(info.pixelSize());
}

}  // namespace ts::test
