#include "shell/qt/frm_gl.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <exception>
#include <system_error>

#include "input/mouse.h"
#include "input/qt/qt_keymap.h"
#include "persist/qt/form_menu.h"
#include "persist/qt/form_vbr_ob.h"
#include "render/scene.h"
#include "shell/frame_clock.h"
#include "shell/qt/error_report.h"
#include "shell/qt/form_information.h"
#include "shell/qt/form_zastavka.h"
#include "shell/qt/interval_timer.h"
#include "shell/qt/qt_bitmap_loader.h"
#include "shell/qt/startup_gl.h"
#include "shell/working_folder.h"
#include "sim/water.h"
#include "widgets/controls.h"
#include "widgets/window_font.h"
#include "widgets/window_frame.h"

namespace ts {

TfrmGL* frmGL = nullptr;

namespace {
constexpr int kClientWidth = 640;
constexpr int kClientHeight = 480;
constexpr int kOuterWidth = 640;
constexpr int kOuterHeight = 480;
// The smallest client area the window can be given. Below it the view
// would be a sliver; the panels keep their places and are cut at the edge.
constexpr int kMinimumClientWidth = 200;
constexpr int kMinimumClientHeight = 150;
const QColor kPurple(0x80, 0x00, 0x80);

MouseButton ButtonOf(Qt::MouseButton b) {
    switch (b) {
        case Qt::LeftButton: return MouseButton::Left;
        case Qt::RightButton: return MouseButton::Right;
        case Qt::MiddleButton: return MouseButton::Middle;
        default: return MouseButton::Other;
    }
}

// A panel over the view must be a native window of its own, above the view's,
// or the view hides it.
void OverView(QWidget* panel) {
    panel->setAttribute(Qt::WA_NativeWindow);
    panel->raise();
}
}  // namespace

TfrmGL::TfrmGL(World& w) : QWidget(nullptr), w_(w) {
    setObjectName(QStringLiteral("frmGL"));
    setWindowTitle(QStringLiteral("panel"));
    // Title bar with the system menu, minimise, maximise and help buttons.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint |
                   Qt::WindowContextHelpButtonHint);
    setAccessibleName(QStringLiteral("panel"));
    QPalette p = palette();
    p.setColor(QPalette::Window, kPurple);
    setPalette(p);
    setFont(WindowFont(14));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);

    CreateView();
    CreateControls();
    CreatePopupMenu();
    FormCreate();
}

TfrmGL::~TfrmGL() {
    FormDestroy();
    if (frmGL == this) frmGL = nullptr;
}

// The view's surface: the program's format without alpha, so that the window
// is opaque whatever a compositing window manager does with alpha. (The scene
// blends with the source alpha only; the destination alpha never shows.)
void TfrmGL::CreateView() {
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setAlphaBufferSize(0);
    view_ = new GlView(*this, format, this);
    viewContainer_ = QWidget::createWindowContainer(view_, this);
    viewContainer_->setObjectName(QStringLiteral("View"));
    viewContainer_->setAccessibleName(QStringLiteral("panel"));
    viewContainer_->setFocusPolicy(Qt::NoFocus);
    viewContainer_->setGeometry(rect());
}

void TfrmGL::CreateControls() {
    Panel1 = new TPanel(QStringLiteral("Panel1"), QStringLiteral("Panel1"), this);
    Panel1->setGeometry(0, 0, 434, 60);
    Label1 = new TLabel(QStringLiteral("Label1"), QStringLiteral("Label1"), 0, 0, 41, 16, Panel1);
    Label2 = new TLabel(QStringLiteral("Label2"), QStringLiteral("Label2"), 64, 0, 41, 16, Panel1);
    Label3 = new TLabel(QStringLiteral("Label3"), QStringLiteral("Label3"), 0, 41, 41, 16, Panel1);
    Label4 = new TLabel(QStringLiteral("Label4"), QStringLiteral("Label4"), 63, 25, 41, 16, Panel1);
    Label5 = new TLabel(QStringLiteral("Label5"), QStringLiteral("снизить FPS"), 260, 0, 82, 16,
                        Panel1);
    Label6 = new TLabel(QStringLiteral("Label6"), QStringLiteral("Ускорить FPS"), 345, 0, 90, 16,
                        Panel1);
    Labemenu = new TLabel(QStringLiteral("Labemenu"), QStringLiteral("меню"), 286, 39, 35, 16,
                          Panel1);
    Labelobject = new TLabel(QStringLiteral("Labelobject"), QStringLiteral("Labelobject"), 286, 20,
                             71, 16, Panel1);
    Label8 = new TLabel(QStringLiteral("Label8"), QStringLiteral("LabelSchitchikfps"), 160, 0, 105,
                        16, Panel1);

    Panel2 = new TPanel(QStringLiteral("Panel2"), QStringLiteral("Panel2"), this);
    Panel2->setGeometry(0, 107, 228, 51);
    Edit1 = new QLineEdit(QStringLiteral("Edit1"), Panel2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(0, 10, 149, 24);
    Panel2->hide();

    Panel3 = new TPanel(QStringLiteral("Panel3"), QStringLiteral("Panel3"), this);
    Panel3->setGeometry(0, 64, 185, 41);
    Label7 = new TLabel(QStringLiteral("Label7"), QStringLiteral("Label7"), 16, 8, 41, 16, Panel3);
    for (QWidget* panel : {static_cast<QWidget*>(Panel1), static_cast<QWidget*>(Panel2),
                           static_cast<QWidget*>(Panel3)})
        OverView(panel);

    connect(Label1, &TLabel::clicked, this, &TfrmGL::Label1Click);
    connect(Label2, &TLabel::clicked, this, &TfrmGL::Label2Click);
    connect(Label5, &TLabel::clicked, this, &TfrmGL::Label5Click);
    connect(Label6, &TLabel::clicked, this, &TfrmGL::Label6Click);
    connect(Labemenu, &TLabel::clicked, this, &TfrmGL::LabemenuClick);
    connect(Labelobject, &TLabel::clicked, this, &TfrmGL::LabelobjectClick);
    connect(Panel3, &TPanel::clicked, this, &TfrmGL::Panel3Click);

    Timer1 = new IntervalTimer(20, [this] { Timer1Timer(); }, this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer2 = new IntervalTimer(1000, [this] { Timer2Timer(); }, this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer3 = new IntervalTimer(20, [this] { Timer3Timer(); }, this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
}

void TfrmGL::CreatePopupMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));

    AddObjectNaPole = PopupMenu1->addMenu(QStringLiteral("поставить обьект на поле"));
    AddObjectNaPole->setObjectName(QStringLiteral("AddObjectNaPole"));
    AddObjectNaPole->menuAction()->setObjectName(QStringLiteral("AddObjectNaPole"));
    AddObjectNaPoleSuda =
        AddObjectNaPole->addAction(QStringLiteral("поставить обьект на текущую позицию"));
    AddObjectNaPoleSuda->setObjectName(QStringLiteral("AddObjectNaPoleSuda"));
    connect(AddObjectNaPoleSuda, &QAction::triggered, this, &TfrmGL::AddObjectNaPoleSudaClick);

    // Unnamed items with an empty caption: plain items that do nothing.
    PopupMenu1->addAction(QString());
    PopupMenu1->addAction(QString());

    smena_tipa_vrasheniya_vokrugosey = PopupMenu1->addMenu(QStringLiteral("вращать поле"));
    smena_tipa_vrasheniya_vokrugosey->setObjectName(
        QStringLiteral("smena_tipa_vrasheniya_vokrugosey"));
    smena_tipa_vrasheniya_vokrugosey->menuAction()->setObjectName(
        QStringLiteral("smena_tipa_vrasheniya_vokrugosey"));
    PM1_S_T_V_V_Centr = smena_tipa_vrasheniya_vokrugosey->addAction(QStringLiteral("сцентра"));
    PM1_S_T_V_V_Centr->setObjectName(QStringLiteral("PM1_S_T_V_V_Centr"));
    connect(PM1_S_T_V_V_Centr, &QAction::triggered, this, [this] { PM1_S_T_V_V_CentrClick(w_); });
    PM1_S_T_V_V_Kray = smena_tipa_vrasheniya_vokrugosey->addAction(QStringLiteral("скраю"));
    PM1_S_T_V_V_Kray->setObjectName(QStringLiteral("PM1_S_T_V_V_Kray"));
    connect(PM1_S_T_V_V_Kray, &QAction::triggered, this, [this] { PM1_S_T_V_V_KrayClick(w_); });

    PopupMenu1->addAction(QString());
    PopupMenu1->addAction(QString());

    PM1_Inform = PopupMenu1->addAction(QStringLiteral("справка"));
    PM1_Inform->setObjectName(QStringLiteral("PM1_Inform"));
    connect(PM1_Inform, &QAction::triggered, this, &TfrmGL::PM1_InformClick);
}

// The start-up sequence. The view's own context can be made only once its
// native window exists, when the window is first shown, so the sequence runs on
// a context of the same share group made current on an offscreen surface: the
// textures land in the share group at once, the state calls are kept and
// replayed into the view's context before its first resize.
void TfrmGL::FormCreate() {
    ApplyCameraStartValues(w_);
    SetMinimumClientSize(this, QSize(kMinimumClientWidth, kMinimumClientHeight));
    resize(kClientWidth, kClientHeight);
    // The outer size it opens to whenever it leaves the maximised state.
    KeepOuterSize(this, QSize(kOuterWidth, kOuterHeight));
    MaximizeHidden(this);

    const QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    startupSurface_ = std::make_unique<QOffscreenSurface>();
    startupSurface_->setFormat(format);
    startupSurface_->create();
    startupContext_ = std::make_unique<QOpenGLContext>();
    startupContext_->setFormat(format);
    startupContext_->setShareContext(QOpenGLContext::globalShareContext());
    // As with the window's own context, the results are not examined: without
    // a context the calls simply have no effect.
    if (startupContext_->create()) startupContext_->makeCurrent(startupSurface_.get());
    startupGl_ = std::make_unique<StartupGl>(direct_);

    QString error;
    try {
        QtBitmapLoader bitmaps;
        FormCreateScene(w_, *startupGl_, bitmaps, *this);
    } catch (const std::exception& e) {
        start_ = splashDestroyed_ ? Start::MeshFailed : Start::FailedEarly;
        // Start-up files are named relative to the working folder: say which.
        error = QString::fromStdString(InWorkingDirectory(e.what()));
    }
    if (startupContext_->isValid()) startupContext_->doneCurrent();
    if (!error.isEmpty()) ReportError(error);
}

void TfrmGL::FormDestroy() {
    // Nothing stays current; the view's context goes with the view.
    view_->DoneCurrent();
    startupContext_.reset();
    startupSurface_.reset();
}

void TfrmGL::ViewInitialize() {
    gl_.WholeNext();  // a new context
    if (startupGl_) startupGl_->Replay(gl_);
    gl_.Flush();
}

void TfrmGL::ViewResize(int width, int height) {
    gl_.SetWindowSize(width, height);
    FormResizeScene(gl_, width, height);
    gl_.Flush();
}

void TfrmGL::ViewLost() { gl_.WholeNext(); }

void TfrmGL::ViewPaint(GlSink& gl) {
    PaintScene(w_, gl);
    gl.Flush();
}

GlSink& TfrmGL::ViewSink() { return gl_; }

void TfrmGL::resizeEvent(QResizeEvent*) { viewContainer_->setGeometry(rect()); }

void TfrmGL::Timer1Timer() {
    Timer1GroundFollow(w_);
    view_->RequestPaint();
    Timer1AnimationStep(w_);
}

void TfrmGL::Timer2Timer() { Label8->SetCaption(QString::fromStdString(Timer2Caption(w_))); }

void TfrmGL::Timer3Timer() {
    if (ts::Timer3Timer(w_, width())) {
        QCursor::setPos(mapToGlobal(QPoint(width() / 2, height() / 2)));
    }
}

void TfrmGL::Label1Click() { Label1->SetCaption(QString::fromStdString(ts::Label1Click(w_))); }
void TfrmGL::Label2Click() { Label2->SetCaption(QString::fromStdString(ts::Label2Click(w_))); }
void TfrmGL::Label5Click() { Timer1->SetInterval(Label5Interval(Timer1->Interval())); }
void TfrmGL::Label6Click() { Timer1->SetInterval(Label6Interval(Timer1->Interval())); }
void TfrmGL::LabemenuClick() { OpenFormMenu(w_); }
void TfrmGL::LabelobjectClick() { OpenFormVbrOb(w_); }
void TfrmGL::Panel3Click() { ClearAllWater(w_); }
void TfrmGL::AddObjectNaPoleSudaClick() { OpenFormVbrOb(w_); }
void TfrmGL::PM1_InformClick() { OpenFormInformation(); }

void TfrmGL::CloseMainWindow() { close(); }

void TfrmGL::SetPanel1Caption(const std::string& text) {
    Panel1->SetCaption(QString::fromStdString(text));
}

void TfrmGL::SetLabel3Caption(const std::string& text) {
    Label3->SetCaption(QString::fromStdString(text));
}

void TfrmGL::RotateView(float angle, float x, float y, float z) {
    // Not shown yet: there is no view to turn.
    if (!view_->Initialized()) return;
    // Sent to the view's context before the next frame.
    GlSink& gl = view_->Between();
    gl.MatrixMode(MatrixMode::ModelView);
    gl.Rotatef(angle, x, y, z);
    gl.Flush();
}

void TfrmGL::ShowPanel2(bool visible) { Panel2->setVisible(visible); }
bool TfrmGL::SaveField() { return SaveFieldReporting(w_); }
bool TfrmGL::LoadField() { return LoadFieldReporting(w_); }

void TfrmGL::DestroySplash() {
    if (Formzastavka) {
        // Hidden first, so that neither its pixels stay nor its end counts as
        // the last window closing.
        Formzastavka->hide();
        delete Formzastavka;
        Formzastavka = nullptr;
    }
    splashDestroyed_ = true;
}

void TfrmGL::keyPressEvent(QKeyEvent* event) {
    // Every key-down runs the key sequence, one without a code as 0.
    const uint16_t key = VirtualKeyFromQt(*event);
    event->accept();
    FormKeyDown(w_, key, *this);
}

void TfrmGL::mouseMoveEvent(QMouseEvent* event) {
    FormMouseMove(w_, event->position().toPoint().x(), width());
}

void TfrmGL::mousePressEvent(QMouseEvent* event) { FormMouseDown(w_, ButtonOf(event->button())); }

void TfrmGL::mouseReleaseEvent(QMouseEvent*) {}  // FormMouseUp: nothing

void TfrmGL::contextMenuEvent(QContextMenuEvent* event) { PopupMenu1->popup(event->globalPos()); }

void TfrmGL::closeEvent(QCloseEvent* event) {
    event->accept();
    // Closing the main window ends the program, whatever other windows are open.
    QCoreApplication::quit();
}

// Tab and Backtab are keys like any other here, not focus moves.
bool TfrmGL::focusNextPrevChild(bool) { return false; }

}  // namespace ts
