#pragma once
// The splash window: the program's first window, shown while the main window
// loads its textures and the object library. The main window's one-time scene
// creation destroys it.

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace ts {

class TPanel;

class TFormzastavka : public QWidget {
    Q_OBJECT
public:
    TFormzastavka();

    TPanel* Panel1 = nullptr;
    QWidget* MediaPlayer1 = nullptr;  // a player that is never opened
    TPanel* Panel2 = nullptr;
    QLabel* Image1 = nullptr;
    QPushButton* Button1 = nullptr;

    // The media player's file name, set by opensounds.
    QString MediaPlayerFileName;
    // Whether "texturi/bmpgruz.bmp" was loaded into Image1.
    bool HasPicture() const { return hasPicture_; }

    void opensounds();
    void beginsounds();

private:
    void FormCreate();
    bool hasPicture_ = false;
};

// The splash window while it exists; null once start-up has destroyed it.
extern TFormzastavka* Formzastavka;

// The splash picture, relative to the working directory.
inline constexpr const char* kSplashPicture = "texturi/bmpgruz.bmp";

}  // namespace ts
