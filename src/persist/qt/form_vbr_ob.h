#pragma once
// The object search window: typing an object's name selects it.

#include <QWidget>

class QLabel;
class QLineEdit;

namespace ts {

struct World;

class TFormVbrOb : public QWidget {
    Q_OBJECT
public:
    explicit TFormVbrOb(World& w);

    QWidget* PanelCaseOb = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label1 = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* Label2 = nullptr;

private:
    void Edit1Change();
    World& w_;
};

// The newest search window; null until the first one opens.
extern TFormVbrOb* FormVbrOb;

// Creates a new search window without owner, stores it in FormVbrOb and shows it.
TFormVbrOb* OpenFormVbrOb(World& w);

}  // namespace ts
