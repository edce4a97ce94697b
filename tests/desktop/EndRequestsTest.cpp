/*
 * Raises real process signals and watches platform::EndRequests through a QSignalSpy: each end
 * signal must give one endRequested, and only once the event loop runs. A second live instance
 * must throw std::logic_error, and a new instance must work after the first is destroyed.
 */
#include "desktop/EndRequests.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

#include <gtest/gtest.h>

namespace {

TEST(EndRequests, EachEndSignalBecomesOneRequestOnTheEventLoop) {
    platform::EndRequests requests;
    QSignalSpy requested(&requests, &platform::EndRequests::endRequested);
    for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(number);
        requested.clear();
        ASSERT_EQ(std::raise(number), 0);
        // Delivered through the event loop, never from inside the signal handler.
        EXPECT_EQ(requested.count(), 0);
        // wait() runs the event loop for up to 2000 ms, and that is where the queued request
        // arrives.
        EXPECT_TRUE(requested.wait(2000));
        EXPECT_EQ(requested.count(), 1);
    }
}

TEST(EndRequests, OnlyOneCanWatchAtATime) {
    platform::EndRequests first;
    EXPECT_THROW(platform::EndRequests second, std::logic_error);
}

TEST(EndRequests, ANewWatcherWorksAfterTheFirstIsGone) {
    { platform::EndRequests first; }
    platform::EndRequests second;
    QSignalSpy requested(&second, &platform::EndRequests::endRequested);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(requested.wait(2000));
}

} // namespace
