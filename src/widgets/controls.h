#pragma once
// The small controls the windows of the shell and of the file and search
// windows are made of: a panel that paints its caption in its middle like a
// desktop panel, and a label that reports clicks. Both keep the mouse to
// themselves: a press, move or release over them never reaches the window
// below (the main window's mouse look must not see them).

#include <QLabel>
#include <QMouseEvent>
#include <QString>
#include <QWidget>

namespace ts {

// Follows the left button over a control: a click is a press and a release
// both over it. Every press and release is the control's own.
class ClickTracker {
public:
    void Press(QMouseEvent* event);
    // Whether the release ends a click inside `area`.
    bool Release(QMouseEvent* event, const QRect& area);

private:
    bool pressed_ = false;
};

class TPanel : public QWidget {
    Q_OBJECT
public:
    TPanel(const QString& name, const QString& caption, QWidget* parent);
    const QString& Caption() const { return caption_; }
    // Changes the caption; the accessible name follows it.
    void SetCaption(const QString& caption);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString caption_;
    ClickTracker clicks_;
};

// A label sized to its caption, as desktop labels with automatic sizing are:
// its width is the caption's width in the label's font, whatever the caption
// and the font, growing with longer captions and shrinking with shorter ones.
class TLabel : public QLabel {
    Q_OBJECT
public:
    // A label at (left, top) of the designed `height`; `width` is the width
    // the design gave its first caption, which the caption's own replaces.
    TLabel(const QString& name, const QString& caption, int left, int top, int width, int height,
           QWidget* parent);
    // A label at (left, top) that takes its caption's height too.
    TLabel(const QString& name, const QString& caption, int left, int top, QWidget* parent);
    void SetCaption(const QString& caption);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FitToCaption();
    bool designedHeight_;  // false: the height follows the caption too
    ClickTracker clicks_;
};

// The window flags of a dialog border that stays on top: title and close box.
Qt::WindowFlags StayOnTopDialogFlags();

}  // namespace ts
