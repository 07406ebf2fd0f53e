#pragma once
// The object search window: typing an object's name selects it.

#include <QWidget>

class QLineEdit;

namespace ts {

class TLabel;
class TPanel;
struct World;

class TFormVbrOb : public QWidget {
    Q_OBJECT
public:
    explicit TFormVbrOb(World& w);

    TPanel* PanelCaseOb = nullptr;
    QLineEdit* Edit1 = nullptr;
    TLabel* Label1 = nullptr;
    TPanel* Panel1 = nullptr;
    TLabel* Label2 = nullptr;

private:
    void Edit1Change();
    World& w_;
};

// The newest search window; null until the first one opens.
extern TFormVbrOb* FormVbrOb;

// Creates a new search window without owner, stores it in FormVbrOb and shows it.
TFormVbrOb* OpenFormVbrOb(World& w);

}  // namespace ts
