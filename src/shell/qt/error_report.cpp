#include "shell/qt/error_report.h"

#include <QApplication>
#include <QMessageBox>

namespace ts {

void MessageBoxReporter(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok);
    // Above the splash window, which stays on top while the program starts.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

ErrorReporter ReportError = &MessageBoxReporter;

}  // namespace ts
