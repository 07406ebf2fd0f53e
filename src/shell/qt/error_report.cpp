#include "shell/qt/error_report.h"

#include <QApplication>
#include <QMessageBox>

namespace ts {

void MessageBoxReporter(const QString& text) {
    QMessageBox::critical(nullptr, QCoreApplication::applicationName(), text);
}

ErrorReporter ReportError = &MessageBoxReporter;

}  // namespace ts
