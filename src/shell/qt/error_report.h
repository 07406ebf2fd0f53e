#pragma once
// How the program shows an error to the user: a message box with the error's
// text. The reporter is a plain function pointer so that the GUI tests can put
// a recorder in its place instead of a blocking modal box.

#include <QString>

namespace ts {

using ErrorReporter = void (*)(const QString& text);

// Shows `text` in a critical message box (the program's reporter).
void MessageBoxReporter(const QString& text);

// The reporter every part of the shell calls; MessageBoxReporter by default.
extern ErrorReporter ReportError;

}  // namespace ts
