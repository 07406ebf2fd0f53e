#pragma once
// The main window "panel": the OpenGL view of the field with the status panel,
// the save/load panel, the water panel, the three timers and the popup menu.
// Its creation runs the whole start-up sequence (textures, object library, end
// of the splash window, mesh, flame) before the window is ever shown.
//
// The scene is drawn by a native OpenGL child window that fills the client
// area (`View()`), straight into its back buffer and swapped; the panels are
// native child windows above it. Keys and mouse events over the view reach
// this window's handlers in its own client coordinates.

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QWidget>
#include <memory>

#include "input/keyboard.h"
#include "render/gl/damage_rule.h"
#include "render/gl/direct_gl.h"
#include "shell/qt/gl_view.h"
#include "shell/startup.h"
#include "world/world.h"

class QAction;
class QLineEdit;
class QMenu;

namespace ts {

class IntervalTimer;
class StartupGl;
class TLabel;
class TPanel;

class TfrmGL : public QWidget, public InputHost, public StartupHost, private GlViewHost {
    Q_OBJECT
public:
    // Creates the window and runs FormCreate. The window stays hidden: the
    // program entry shows it when ShowAfterCreate() says so.
    explicit TfrmGL(World& w);
    ~TfrmGL() override;

    enum class Start {
        Complete,       // every step ran
        MeshFailed,     // a file error after the splash window was destroyed
        FailedEarly,    // a file error before that: the window is never shown
    };
    Start StartResult() const { return start_; }
    bool ShowAfterCreate() const { return start_ != Start::FailedEarly; }

    World& world() { return w_; }
    // The OpenGL view and the widget that holds it in the client area.
    GlView* View() { return view_; }
    QWidget* ViewContainer() { return viewContainer_; }

    // Controls.
    TPanel* Panel1 = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label3 = nullptr;
    TLabel* Label4 = nullptr;
    TLabel* Label5 = nullptr;
    TLabel* Label6 = nullptr;
    TLabel* Labemenu = nullptr;
    TLabel* Labelobject = nullptr;
    TLabel* Label8 = nullptr;
    TPanel* Panel2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    TPanel* Panel3 = nullptr;
    TLabel* Label7 = nullptr;
    IntervalTimer* Timer1 = nullptr;
    IntervalTimer* Timer2 = nullptr;
    IntervalTimer* Timer3 = nullptr;

    // Popup menu.
    QMenu* PopupMenu1 = nullptr;
    QMenu* AddObjectNaPole = nullptr;
    QAction* AddObjectNaPoleSuda = nullptr;
    QMenu* smena_tipa_vrasheniya_vokrugosey = nullptr;
    QAction* PM1_S_T_V_V_Centr = nullptr;
    QAction* PM1_S_T_V_V_Kray = nullptr;
    QAction* PM1_Inform = nullptr;

    // Handlers.
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void Label1Click();
    void Label2Click();
    void Label5Click();
    void Label6Click();
    void LabemenuClick();
    void LabelobjectClick();
    void Panel3Click();
    void AddObjectNaPoleSudaClick();
    void PM1_InformClick();

    // InputHost.
    void CloseMainWindow() override;
    void SetPanel1Caption(const std::string& text) override;
    void SetLabel3Caption(const std::string& text) override;
    void RotateView(float angle, float x, float y, float z) override;
    void ShowPanel2(bool visible) override;
    bool SaveField() override;
    bool LoadField() override;

    // StartupHost.
    void DestroySplash() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // GlViewHost: the start-up state replayed, FormResize, FormPaint; the
    // next frame drawn whole when the window's pixels were lost.
    void ViewInitialize() override;
    void ViewResize(int width, int height) override;
    void ViewPaint(GlSink& gl) override;
    GlSink& ViewSink() override;
    void ViewLost() override;

    void CreateView();
    void CreateControls();
    void CreatePopupMenu();
    void FormCreate();
    void FormDestroy();

    World& w_;
    GlView* view_ = nullptr;             // owned by the container
    QWidget* viewContainer_ = nullptr;
    // The window context's sink: the frame gathered into client vertex arrays,
    // sent at every Flush, drawn again only where it changed.
    DamageGl gl_;
    // Texture uploads on the start-up context go straight to the driver.
    DirectGl direct_;
    Start start_ = Start::Complete;
    bool splashDestroyed_ = false;
    // The start-up context and the state calls kept for the window's context.
    std::unique_ptr<QOffscreenSurface> startupSurface_;
    std::unique_ptr<QOpenGLContext> startupContext_;
    std::unique_ptr<StartupGl> startupGl_;
};

// The main window; null until the program entry creates it.
extern TfrmGL* frmGL;

}  // namespace ts
