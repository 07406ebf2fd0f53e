#include "shell/qt/form_zastavka.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include "shell/qt/error_report.h"
#include "shell/qt/qt_bitmap_loader.h"
#include "shell/working_folder.h"
#include "widgets/controls.h"
#include "widgets/window_font.h"
#include "widgets/window_frame.h"
#include "world/errors.h"

namespace ts {

TFormzastavka* Formzastavka = nullptr;

namespace {
constexpr int kClientWidth = 640;
constexpr int kClientHeight = 473;
}  // namespace

TFormzastavka::TFormzastavka() : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Formzastavka"));
    setWindowTitle(QStringLiteral("Formzastavka"));
    setCursor(Qt::WaitCursor);
    setFont(WindowFont());  // the family with the desktop's default size

    Panel1 = new TPanel(QStringLiteral("Panel1"), QStringLiteral("Panel1"), this);
    Panel1->setGeometry(0, 0, 640, 473);

    MediaPlayer1 = new QWidget(Panel1);
    MediaPlayer1->setObjectName(QStringLiteral("MediaPlayer1"));
    MediaPlayer1->setAccessibleName(QStringLiteral("MediaPlayer1"));
    MediaPlayer1->setGeometry(200, 104, 253, 30);
    MediaPlayer1->hide();

    Panel2 = new TPanel(QStringLiteral("Panel2"), QStringLiteral("Panel2"), Panel1);
    Panel2->setGeometry(8, 384, 185, 49);

    Image1 = new QLabel(Panel2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAccessibleName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 185, 49);
    Image1->setScaledContents(true);

    Button1 = new QPushButton(QStringLiteral("Button1"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(64, 56, 513, 369);

    FormCreate();
    SetNativeBackground(this, Panel1->palette().color(QPalette::Window));  // until painted
    show();
}

void TFormzastavka::FormCreate() {
    // The window is exactly as large as its contents, centred on the desktop
    // as a whole window, frame and all.
    SetFixedClientSize(this, QSize(kClientWidth, kClientHeight));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        CentreFrameOn(this, screen->availableGeometry());
    QImage picture;
    try {
        picture = LoadBmpImage(kSplashPicture);
    } catch (const FileError& e) {
        // Named relative to the working folder, as every start-up file: say which.
        ReportError(QString::fromStdString(InWorkingDirectory(e.what())));
        return;  // no picture, and no sounds set up
    }
    Image1->setPixmap(QPixmap::fromImage(picture));
    hasPicture_ = true;
    opensounds();
    beginsounds();
}

void TFormzastavka::opensounds() { MediaPlayerFileName = QStringLiteral("Title"); }

void TFormzastavka::beginsounds() {}

}  // namespace ts
