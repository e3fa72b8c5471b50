// The touches the host hears of, with the clock in the test's hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "editor/CHostTouches.h"

namespace {

struct RecordingHost : CHostTouches::Host
{
    void beginTouch(int p) override { add("b%d", p); }
    void automate(int p, float v) override { add("a%d=%d", p, static_cast<int>(v * 10)); }
    void endTouch(int p) override { add("e%d", p); }
    // Kept as characters: GCC 12 warns falsely (-Wrestrict) on the small
    // strings a literal plus a number would build here.
    void add(const char* format, int p, int v = 0)
    {
        char text[32];
        const int n = std::snprintf(text, sizeof text, format, p, v);
        if (!log.empty())
            log.push_back(' ');
        log.insert(log.end(), text, text + (n > 0 ? n : 0));
    }
    std::string take()
    {
        std::string all(log.begin(), log.end());
        log.clear();
        return all;
    }
    std::vector<char> log;
};

constexpr long kHold = CHostTouches::kHoldMs;

TEST(HostTouches, AChangeWithoutAGestureIsHeldLongEnoughForTheHostToSampleIt)
{
    RecordingHost host;
    CHostTouches touches(host);
    touches.change(6, 0.5f, 1000);
    EXPECT_EQ(host.take(), "b6 a6=5");
    touches.idle(1000 + kHold - 1);
    EXPECT_EQ(host.take(), "");
    // A second value of the same parameter stays in the touch and extends it.
    touches.change(6, 0.7f, 1010);
    touches.idle(1000 + kHold);
    EXPECT_EQ(host.take(), "a6=7");
    touches.idle(1010 + kHold);
    EXPECT_EQ(host.take(), "e6");
    EXPECT_FALSE(touches.isPending());
}

TEST(HostTouches, AQuickGestureIsHeldAndALongOneEndsWithTheMouse)
{
    RecordingHost host;
    CHostTouches touches(host);
    touches.gestureBegins(5, 1000);
    touches.change(5, 1.0f, 1001);
    touches.gestureEnds(5, 1002);
    EXPECT_EQ(host.take(), "b5 a5=10");
    touches.idle(1000 + kHold);
    EXPECT_EQ(host.take(), "e5");

    touches.gestureBegins(6, 2000);
    touches.change(6, 0.2f, 2100);
    touches.gestureEnds(6, 2000 + kHold + 5);
    EXPECT_EQ(host.take(), "b6 a6=2 e6");
    // An end without its begin tells the host nothing.
    touches.gestureEnds(7, 3000);
    EXPECT_EQ(host.take(), "");
}

TEST(HostTouches, ValuesOfManyParametersGoOutAtOnceAndTheirTouchesEndTogether)
{
    RecordingHost host;
    CHostTouches touches(host);
    for (int p = 0; p < 3; ++p)
        touches.change(p, 0.1f * static_cast<float>(p), 1000);
    EXPECT_EQ(host.take(), "b0 a0=0 b1 a1=1 b2 a2=2");
    touches.idle(1000 + kHold - 1);
    EXPECT_EQ(host.take(), "");
    // The user grabs one of them meanwhile: its touch goes on as the drag's,
    // the others end when their time is up.
    touches.gestureBegins(1, 1010);
    touches.change(1, 0.9f, 1020);
    touches.idle(1000 + kHold);
    EXPECT_EQ(host.take(), "a1=9 e0 e2");
    touches.gestureEnds(1, 1010 + 2 * kHold);
    EXPECT_EQ(host.take(), "e1");
    EXPECT_FALSE(touches.isPending());
}

TEST(HostTouches, AChangeOfAnotherParameterDuringAGestureGoesOutInATouchOfItsOwn)
{
    RecordingHost host;
    CHostTouches touches(host);
    touches.gestureBegins(3, 1000);
    touches.change(4, 0.5f, 1001);
    touches.change(3, 0.3f, 1002);
    EXPECT_EQ(host.take(), "b3 b4 a4=5 a3=3");
    touches.idle(1001 + kHold);
    EXPECT_EQ(host.take(), "e4");
    touches.gestureEnds(3, 2000);
    EXPECT_EQ(host.take(), "e3");
    // Nothing of either is left to go out later.
    touches.idle(5000);
    EXPECT_EQ(host.take(), "");
}

TEST(HostTouches, FlushEndsEverything)
{
    RecordingHost host;
    CHostTouches touches(host);
    touches.change(1, 0.1f, 1000);
    touches.change(2, 0.2f, 1000);
    touches.flush();
    EXPECT_EQ(host.take(), "b1 a1=1 b2 a2=2 e1 e2");
    EXPECT_FALSE(touches.isPending());
    // A gesture left open by a closing editor ends too.
    touches.gestureBegins(4, 2000);
    touches.flush();
    EXPECT_EQ(host.take(), "b4 e4");
}

TEST(HostTouches, DropForgetsWithoutAWordToTheHost)
{
    RecordingHost host;
    CHostTouches touches(host);
    touches.change(1, 0.1f, 1000);
    touches.gestureBegins(2, 1000);
    host.take();
    touches.drop();
    touches.flush();
    touches.idle(5000);
    EXPECT_EQ(host.take(), "");
    EXPECT_FALSE(touches.isPending());
}

TEST(HostTouches, WithEveryHeldPlaceTakenTheTouchDueFirstEnds)
{
    RecordingHost host;
    CHostTouches touches(host);
    for (int i = 0; i < CHostTouches::kMaxHeld; ++i)
        touches.change(i, 0.0f, 100 - i); // the last is due first
    host.take();
    touches.change(CHostTouches::kMaxHeld, 0.0f, 200);
    char expected[64];
    std::snprintf(expected, sizeof expected, "b%d a%d=0 e%d", CHostTouches::kMaxHeld, CHostTouches::kMaxHeld,
                  CHostTouches::kMaxHeld - 1);
    EXPECT_EQ(host.take(), expected);
    EXPECT_TRUE(touches.isHeld(0));
    EXPECT_FALSE(touches.isHeld(CHostTouches::kMaxHeld - 1));
}

} // namespace
