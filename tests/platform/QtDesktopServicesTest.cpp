/*
 * Checks that QtDesktopServices::beep tries the tone player exactly once and calls the bell
 * callback only when no tone could be played, using a fake player with a fixed result.
 */
#include "platform/QtDesktopServices.h"

#include "platform/TonePlayer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A sound device that is there or not.
class FakeTone final : public platform::TonePlayer {
public:
    explicit FakeTone(bool deviceOpens) : deviceOpens_(deviceOpens) {}
    bool playTone() noexcept override {
        ++tries;
        return deviceOpens_;
    }
    int tries = 0;

private:
    bool deviceOpens_;
};

TEST(QtDesktopServicesBeep, PlaysAToneAndRingsTheBellOnlyWhenNoDeviceTakesIt) {
    struct Case {
        const char* name;
        bool deviceOpens;
        int bells;
    };
    const Case cases[] = {{"a sound device", true, 0}, {"no sound device", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tone = std::make_unique<FakeTone>(c.deviceOpens);
        // The reference is taken before the unique_ptr moves into desktop, which owns the fake
        // from then on, so tries can still be read.
        FakeTone& tries = *tone;
        int bells = 0;
        platform::QtDesktopServices desktop(std::move(tone), [&bells] { ++bells; });

        desktop.beep();

        EXPECT_EQ(tries.tries, 1);
        EXPECT_EQ(bells, c.bells);
    }
}

} // namespace
