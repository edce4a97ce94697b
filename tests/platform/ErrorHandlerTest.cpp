/*
 * Checks that ErrorHandler, wired to a fake desktop, catches whatever a callable throws and shows
 * exactly one error box. The box holds the exception's message with a full stop added. guarded
 * wraps a handler so that calling it never lets an exception out.
 */
#include "platform/ErrorHandler.h"
#include "platform/Errors.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorHandlerTest, ShowsTheMessageWithAFullStopInTheErrorBox) {
    struct Case {
        std::function<void()> fail;
        QString shown;
    };
    // The program's own errors show their own messages, and a standard exception shows its what().
    // Anything thrown that is not an exception becomes "Unknown error.".
    const std::vector<Case> cases = {
        {[] { throw platform::InOutError(platform::InOutError::Kind::FileNotFound); },
         "File not found."},
        {[] { throw platform::ConvertError("'' is not a valid integer value"); },
         "'' is not a valid integer value."},
        {[] { throw platform::SettingsWriteError("Quelbin.Ini"); },
         "Unable to write to Quelbin.Ini."},
        {[] { throw std::runtime_error("boom"); }, "boom."},
        {[] { throw 42; }, "Unknown error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        // A fresh desktop for each case, so that exactly one recorded call, the error box, is
        // expected.
        fakes::Desktop desktop;
        platform::ErrorHandler errors(desktop);
        errors.run(c.fail);
        ASSERT_EQ(desktop.whats(), QStringList{"error"});
        EXPECT_EQ(desktop.calls[0].text, c.shown);
    }
}

TEST(ErrorHandlerTest, GuardedHandlersLetNothingEscapeAndStopAtTheFailure) {
    fakes::Desktop desktop;
    platform::ErrorHandler errors(desktop);
    QStringList steps;
    // The throw ends the handler, so "after" is never recorded; the error still reaches the
    // desktop.
    auto handler = errors.guarded([&] {
        steps << "before";
        throw platform::InOutError(platform::InOutError::Kind::DiskFull);
        steps << "after";
    });
    EXPECT_NO_THROW(handler());
    EXPECT_EQ(steps, QStringList{"before"});
    EXPECT_EQ(desktop.calls.at(0).text, "Disk full.");
}

} // namespace
