#include "app/features/ai/DoubleModifierTapDetector.h"
#include "app/model/L10n.h"

#include <gtest/gtest.h>

using namespace corvane;
using D = DoubleModifierTapDetector;
using Act = AICommandActivation;

namespace {

constexpr std::uint64_t capsLock = 0x10000;
constexpr std::uint64_t option = 0x80000;
constexpr std::uint64_t function = 0x800000;

struct Event {
    std::uint64_t flags;
    double at;
    bool fires;
};

void play(const std::vector<Event>& events, Act activation = Act::doubleControl, D detector = {})
{
    for (std::size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(detector.handle(events[i].flags, activation, events[i].at), events[i].fires) << "event " << i;
}

} // namespace

TEST(DoubleModifierTapDetector, recognisesTheSecondLoneTapWithinTheWindow)
{
    // Down, up, down 0.30 s after the release fires; its release leaves the detector idle.
    D d;
    EXPECT_FALSE(d.handle(D::control, Act::doubleControl, 1.0));
    EXPECT_FALSE(d.handle(0, Act::doubleControl, 1.1));
    EXPECT_TRUE(d.handle(D::control, Act::doubleControl, 1.4));
    EXPECT_FALSE(d.handle(0, Act::doubleControl, 1.5));
    EXPECT_EQ(d, D{});

    play({{D::control, 0, false}, {0, 1, false}, {D::control, 1.42, true}});
    // At 0.43 s no trigger; that release arms anew and a third press in time fires.
    play({{D::control, 0, false}, {0, 1, false}, {D::control, 1.43, false}, {0, 1.5, false}, {D::control, 1.8, true}});
    // Three quick taps fire once; a fourth in time after the third release fires again.
    play({{D::control, 0, false},
          {0, 0.1, false},
          {D::control, 0.2, true},
          {0, 0.3, false},
          {D::control, 0.4, false},
          {0, 0.5, false},
          {D::control, 0.6, true}});
    // A repeated event of the key already held changes nothing.
    play({{D::control, 0, false}, {D::control, 0.05, false}, {0, 0.1, false}, {D::control, 0.2, true}});
}

TEST(DoubleModifierTapDetector, chordsOtherModifiersAndModesReset)
{
    // Control with Shift, or Option held while tapping: reset, the next single tap does not fire.
    play({{D::control, 0, false},
          {0, 0.1, false},
          {D::control | D::shift, 0.2, false},
          {0, 0.25, false},
          {D::control, 0.3, false}});
    play({{D::control, 0, false},
          {0, 0.1, false},
          {option, 0.15, false},
          {option | D::control, 0.2, false},
          {option, 0.25, false},
          {0, 0.3, false},
          {D::control, 0.35, false}});
    // Caps Lock and the function bit do not matter.
    play({{D::control | capsLock, 0, false}, {capsLock, 0.1, false}, {D::control | capsLock | function, 0.2, true}});
    // With doubleShift, Control never fires and a Control press while Shift is armed resets it.
    play({{D::control, 0, false}, {0, 0.1, false}, {D::control, 0.2, false}}, Act::doubleShift);
    play({{D::shift, 0, false}, {0, 0.1, false}, {D::control, 0.15, false}, {0, 0.2, false}, {D::shift, 0.25, false}},
         Act::doubleShift);
    play({{D::shift, 0, false}, {0, 0.1, false}, {D::shift, 0.2, true}}, Act::doubleShift);

    D disabled;
    disabled.lastReleaseTimestamp = 1;
    EXPECT_FALSE(disabled.handle(D::control, Act::disabled, 1.1));
    EXPECT_EQ(disabled, D{});

    // A letter typed between the taps: the caller resets.
    D typed;
    typed.handle(D::control, Act::doubleControl, 0);
    typed.handle(0, Act::doubleControl, 0.1);
    typed.reset();
    EXPECT_FALSE(typed.handle(D::control, Act::doubleControl, 0.2));
}

TEST(DoubleModifierTapDetector, activationModesAndTheirTitles)
{
    EXPECT_EQ(allAICommandActivations(), (std::vector<Act>{Act::doubleControl, Act::doubleShift, Act::disabled}));
    for (const auto mode : allAICommandActivations())
        EXPECT_NE(L10n::string(titleKey(mode)), titleKey(mode)) << "each title has its text";
}
