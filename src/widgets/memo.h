#pragma once
// A plain-text box that can be typed into, as the help window's and the file
// window's memos are, whose paste takes what the clipboard holds and, when
// it holds nothing, does nothing. Qt 6.4's text control reads the first
// format of what it is handed without looking whether there is one, and an
// empty clipboard has none: Ctrl+V, Shift+Insert or the Paste key in a plain
// QPlainTextEdit then ends the program.

#include <QPlainTextEdit>

class QMimeData;

namespace ts {

class TMemo : public QPlainTextEdit {
public:
    explicit TMemo(QWidget* parent) : QPlainTextEdit(parent) {}

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace ts
