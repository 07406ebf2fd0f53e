#pragma once
// The application object of the program: an error thrown by an event handler,
// a timer slot or a paint ends that handler, its text is shown to the user,
// and the program goes on.

#include <QApplication>

namespace ts {

// The surface format of every OpenGL context of the program: compatibility
// profile 2.1, 24-bit depth, double-buffered RGBA. Call before the application
// object exists; also asks for contexts that share their textures and for
// window updates without a delay.
void SetProgramSurfaceFormat();

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace ts
