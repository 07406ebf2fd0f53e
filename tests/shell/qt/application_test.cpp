// The application object turns an error thrown by a handler into a report and
// goes on delivering events.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <stdexcept>

#include "shell/qt/application.h"
#include "shell_fixture.h"
#include "world/errors.h"

namespace ts {
namespace {

class Throwing : public QObject {
public:
    int delivered = 0;
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        ++delivered;
        if (delivered == 1) throw FileError("qw", "the disk is full");
        return true;
    }
};

TEST(ApplicationTest, AnErrorInAHandlerIsReportedAndLaterEventsStillArrive) {
    ASSERT_NE(qobject_cast<TApplication*>(QCoreApplication::instance()), nullptr);
    const ErrorReporter previous = ReportError;
    ReportError = &test::RecordError;
    test::ReportedErrors().clear();

    Throwing target;
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::processEvents();

    ReportError = previous;
    EXPECT_EQ(target.delivered, 2);
    ASSERT_EQ(test::ReportedErrors().size(), 1);
    EXPECT_EQ(test::ReportedErrors().front(), QString::fromUtf8("\"qw\": the disk is full"));
}

}  // namespace
}  // namespace ts
