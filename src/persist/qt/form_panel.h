#pragma once
// The panel of the file and search windows: a raised grey face with its
// caption painted in the middle, the caption also being its accessible name.

#include <QString>
#include <QWidget>

class QLabel;

namespace ts {

class FormPanel : public QWidget {
    Q_OBJECT
public:
    FormPanel(const QString& name, const QString& caption, const QRect& geometry, QWidget* parent);
    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
};

// A label at (left, top) sized to its caption, like a desktop label with
// automatic sizing; SetLabelCaption keeps the size following the caption.
QLabel* FormLabel(const QString& name, const QString& caption, int left, int top, QWidget* parent);
void SetLabelCaption(QLabel* label, const QString& caption);

// The window flags of a dialog border that stays on top: title and close box.
Qt::WindowFlags StayOnTopDialogFlags();

}  // namespace ts
