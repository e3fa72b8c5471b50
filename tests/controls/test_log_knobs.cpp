// The logarithmic knobs: the mapping between positions and values, the
// range and factor changes, the mouse, and the image strip.
#include "controls/CAnimLogKnob.h"
#include "controls/CLogKnob.h"
#include "tests/toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace toolkit_test;

namespace {

// Checks a knob that stores a position p but reports a value, related by value = min + (max - min)
// × (f^p - f^min) / (f^max - f^min) with factor f. The direct tests call the conversions and
// setters on a bare knob and release it themselves. The mouse tests put a knob on a headless frame
// through LogKnobMouse, send presses and moves to the frame, and read what the knob reports from a
// shared recorder and editor. The last test follows a position through the image strip, from
// offset to drawn pixel.
const CRect kKnobRect(0, 0, 40, 40);

// The caller holds the new knob's reference and either calls forget() or hands the knob to a frame
// with addView. The tag 3 is relied on by the edit checks below.
CLogKnob* makeKnob(float factor, CControlListener* listener = nullptr)
{
    return new CLogKnob(kKnobRect, listener, 3, nullptr, nullptr, CPoint(0, 0), factor);
}

// The stored value as it is, without the mapping.
void setPosition(CLogKnob& knob, float position)
{
    // The qualified call picks the base setter, which stores the number unmapped. The knob's own
    // setValue would take it as an external value: with factor 2, 0.5 would be stored as 0.585.
    knob.CKnob::setValue(position);
}

TEST(LogKnob, MapsPositionsExponentiallyWithItsFactor)
{
    struct Case
    {
        const char* name;
        float factor;
        float position;
        float value; // reported for the position
    };
    // Over the range 0 to 1 the mapping is (f^p - 1) / (f - 1): at 0.5, factor 2 gives 1.41421 - 1
    // and factor 10 gives 2.16228 / 9 = 0.24025. A factor of 1 would divide by zero, so the rows
    // expect 2 in its place.
    const Case cases[] = {
        {"factor 2, half the travel", 2.0f, 0.5f, 0.41421356f},
        {"factor 2, value 0.5", 2.0f, 0.5849625f, 0.5f},
        {"factor 10, half the travel", 10.0f, 0.5f, 0.24025307f},
        {"factor 0.5 counts as 2", 0.5f, 0.5f, 0.41421356f},
        {"factor 1 counts as 2", 1.0f, 0.5f, 0.41421356f},
        {"an infinite factor counts as 2", HUGE_VALF, 0.5f, 0.41421356f},
        {"ends stay", 10.0f, 0.0f, 0.0f},
        {"ends stay", 10.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLogKnob* knob = makeKnob(c.factor);
        EXPECT_FLOAT_EQ(knob->toValue(c.position), c.value);
        EXPECT_NEAR(knob->toPosition(c.value), c.position, 1e-6f);
        // Storing the position directly tests getValue by itself; going through setValue, an error
        // made in both directions could cancel out.
        setPosition(*knob, c.position);
        EXPECT_FLOAT_EQ(knob->getValue(), c.value);
        knob->forget();
    }
}

TEST(LogKnob, ExternalValuesAreLimitedAndStoredAsPositions)
{
    struct Case
    {
        float value;
        float position; // stored
    };
    const Case cases[] = {
        {0.5f, 0.5849625f}, {0.41421356f, 0.5f}, {-1.0f, 0.0f}, {2.0f, 1.0f}, {NAN, 0.0f}, {1.0f, 1.0f},
    };
    CLogKnob* knob = makeKnob(2.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        knob->setValue(c.value);
        EXPECT_NEAR(knob->getPosition(), c.position, 1e-6f);
        // NaN is handled before std::clamp, which would hand it back, and NaN compares equal to
        // nothing. The knob is expected to fall to the low end.
        EXPECT_FLOAT_EQ(knob->getValue(), std::isnan(c.value) ? 0.0f : std::clamp(c.value, 0.0f, 1.0f));
        // Old and default values go through the same mapping.
        knob->setDefaultValue(c.value);
        EXPECT_FLOAT_EQ(knob->getDefaultValue(), knob->getValue());
        knob->setOldValue(c.value);
        EXPECT_FLOAT_EQ(knob->getOldValue(), knob->getValue());
    }
    knob->forget();
}

// A new factor must recompute the stored positions. The value 0.3 sits at log2(1.3) = 0.379 under
// factor 2 and at log10(3.7) = 0.568 under factor 10; left at 0.379, it would read as about 0.155.
TEST(LogKnob, ANewFactorMovesThePositionsAndKeepsTheValues)
{
    for (float newFactor : {10.0f, 0.5f, 2.0f}) {
        SCOPED_TRACE(newFactor);
        CLogKnob* knob = makeKnob(2.0f);
        knob->setValue(0.3f);
        knob->setDefaultValue(0.7f);
        knob->setFactor(newFactor);
        EXPECT_EQ(knob->getFactor(), newFactor > 1.0f ? newFactor : 2.0f);
        EXPECT_NEAR(knob->getValue(), 0.3f, 1e-6f);
        EXPECT_NEAR(knob->getDefaultValue(), 0.7f, 1e-6f);
        EXPECT_NEAR(knob->getPosition(), knob->toPosition(0.3f), 1e-6f);
        knob->forget();
    }
}

TEST(LogKnob, ARangeOtherThanZeroToOneMapsItsEnds)
{
    CLogKnob* knob = makeKnob(10.0f);
    knob->setMin(1.0f);
    knob->setMax(3.0f);
    EXPECT_FLOAT_EQ(knob->toPosition(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(knob->toPosition(3.0f), 3.0f);
    // The powers are taken of the positions themselves, not of a travel scaled to 0 to 1: (10^2 -
    // 10^1) / (10^3 - 10^1) = 90 / 990, times the range of 2, plus 1, is about 1.18.
    EXPECT_FLOAT_EQ(knob->toValue(2.0f), 1.0f + 2.0f * 90.0f / 990.0f);
    knob->setValue(2.0f);
    EXPECT_NEAR(knob->getValue(), 2.0f, 1e-5f);
    // The inverse: 2 is halfway through the range, so 10^p = 10 + 990 / 2 = 505 and p is about
    // 2.70.
    EXPECT_NEAR(knob->getPosition(), std::log10(505.0f), 1e-5f) << "the low end gets more of the travel";
    // Values below the range, and NaN, must land on the minimum, which is 1 here and not 0.
    for (float outside : {0.0f, -HUGE_VALF, NAN}) {
        knob->setValue(outside);
        EXPECT_FLOAT_EQ(knob->getPosition(), 1.0f) << outside;
    }
    knob->setValue(7.0f);
    EXPECT_FLOAT_EQ(knob->getValue(), 3.0f);
    knob->forget();
}

TEST(LogKnob, TypeTestsAndCopies)
{
    CLogKnob* knob = makeKnob(10.0f);
    knob->setValue(0.25f);
    for (const char* name : {"CLogKnob", "CKnob", "CControl", "CView"})
        EXPECT_TRUE(knob->isTypeOf(name)) << name;
    EXPECT_FALSE(knob->isTypeOf("CAnimKnob"));
    {
        // adopt takes over the reference newCopy returns, so the copy is released at the end of
        // this scope without a forget().
        const auto copy = CShared<CView>::adopt(knob->newCopy());
        ASSERT_NE(copy, nullptr);
        const auto* copied = static_cast<const CLogKnob*>(copy.get());
        EXPECT_EQ(copied->getFactor(), 10.0f);
        EXPECT_FLOAT_EQ(copied->getValue(), 0.25f);
    }
    knob->forget();

    const auto anim =
        CShared<CAnimLogKnob>::adopt(new CAnimLogKnob(kKnobRect, nullptr, 0, 10, 40, nullptr, CPoint(0, 0), 2.0f));
    for (const char* name : {"CAnimLogKnob", "CLogKnob", "CKnob", "CControl", "CView"})
        EXPECT_TRUE(anim->isTypeOf(name)) << name;
    const auto copy = CShared<CView>::adopt(anim->newCopy());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<const CAnimLogKnob*>(copy.get())->getNumSubPixmaps(), 10);
}

// Knobs on a headless frame whose editor sets the knob mode.
struct LogKnobMouse : ::testing::Test
{
    // Each call replaces the frame, and the knob goes with the old one, so a pointer from an
    // earlier call must not be used again. The position is travel, not an external value.
    CLogKnob* knobOnFrame(long mode, float position = 0.2f)
    {
        editor.mode = mode;
        frame = headlessFrame(200, 200, &editor);
        CLogKnob* knob = makeKnob(2.0f, &recorder);
        frame->addView(knob);
        setPosition(*knob, position);
        return knob;
    }
    RecordingEditor editor;
    Recorder recorder;
    // Declared last and so destroyed first: the frame and its knob were given pointers to the
    // editor and the recorder.
    std::unique_ptr<CFrame> frame;
};

TEST_F(LogKnobMouse, LinearDragMovesThePositionByTheRangeOver200Pixels)
{
    struct Case
    {
        const char* name;
        long mode;
        CPoint to; // from 20, 20
        long modifiers;
        float position; // from 0.2
    };
    const float zoom = 1.5f; // the toolkit knob's
    // Right and up add, left and down subtract: going to (0, 30) is 20 left and 10 down, so -30 /
    // 200 = -0.15 and 0.2 becomes 0.05. Going to x = 300 would reach 1.6 and stops at 1.
    const Case cases[] = {
        {"100 px right: half the range", kLinearMode, CPoint(120, 20), 0, 0.7f},
        {"100 px up: half the range", kLinearMode, CPoint(20, -80), 0, 0.7f},
        {"with Shift: divided by the zoom", kLinearMode, CPoint(120, 20), kShift, 0.2f + 0.5f / zoom},
        {"left and down together", kLinearMode, CPoint(0, 30), 0, 0.05f},
        {"bounded at the top", kLinearMode, CPoint(300, 20), 0, 1.0f},
        {"bounded at the bottom", kLinearMode, CPoint(20, 120), 0, 0.0f},
        {"Alt in circular mode drags linearly", kCircularMode, CPoint(120, 20), kAlt, 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder outlives the frames; without a fresh one the begin and end counts would add
        // up over the cases.
        recorder = Recorder{};
        CLogKnob* knob = knobOnFrame(c.mode);
        press(*frame, CPoint(20, 20), kLButton | c.modifiers);
        // In steps, as a mouse moves; each step adds its own distance.
        move(*frame, CPoint((20 + c.to.h) / 2, (20 + c.to.v) / 2), kLButton | c.modifiers);
        move(*frame, c.to, kLButton | c.modifiers);
        release(*frame, c.to, c.modifiers);
        EXPECT_NEAR(knob->getPosition(), c.position, 1e-5f);
        ASSERT_FALSE(recorder.changes.empty());
        // At position 0.7 the listener must read 2^0.7 - 1 = 0.624, not 0.7.
        EXPECT_FLOAT_EQ(recorder.changes.back().value, knob->toValue(knob->getPosition()))
            << "the listener reads the external value";
        EXPECT_EQ(recorder.begins, 1);
        EXPECT_EQ(recorder.ends, 1);
    }
}

TEST_F(LogKnobMouse, CircularDragFollowsTheMouseButRefusesJumpsAcrossTheGap)
{
    // The travel runs clockwise from the bottom left (225°) to the bottom
    // right (-45°) around the knob's centre, 20, 20.
    CLogKnob* knob = knobOnFrame(kCircularMode);
    press(*frame, CPoint(20, 0)); // the top: half the travel
    EXPECT_FLOAT_EQ(knob->getPosition(), 0.2f) << "a press alone changes nothing";
    move(*frame, CPoint(40, 20)); // the right: 225° of 270°
    EXPECT_NEAR(knob->getPosition(), 225.0f / 270.0f, 1e-3f);
    release(*frame, CPoint(40, 20), 0);

    // From the bottom right (the top of the range) across the gap to the
    // bottom left: more than half the range from where the drag began.
    press(*frame, CPoint(39, 39));
    move(*frame, CPoint(0, 39));
    // The pointer's own angle would give almost 0 here; the knob stops instead at the end where
    // the drag began.
    EXPECT_FLOAT_EQ(knob->getPosition(), 1.0f);
    release(*frame, CPoint(0, 39), 0);
    press(*frame, CPoint(0, 39));
    move(*frame, CPoint(39, 39));
    // The jump is measured from where the button went down, not from the stored position. The knob
    // still held 1 at the press, and measured from there the bottom right would be no jump at all.
    EXPECT_FLOAT_EQ(knob->getPosition(), 0.0f);
    release(*frame, CPoint(39, 39), 0);
}

TEST_F(LogKnobMouse, ControlClickResetsToTheDefaultAndAPlainClickOnlyOpensAnEdit)
{
    CLogKnob* knob = knobOnFrame(kLinearMode, 0.9f);
    // This takes an external value, so the reset must store log2(1.5) = 0.585 for it.
    knob->setDefaultValue(0.5f);
    press(*frame, CPoint(20, 20), kLButton | kControl);
    release(*frame, CPoint(20, 20), kControl);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
    EXPECT_NEAR(knob->getPosition(), 0.5849625f, 1e-6f);
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_FLOAT_EQ(recorder.changes[0].value, 0.5f);
    EXPECT_TRUE(editor.edits.empty()) << "no edit is opened for the reset";
    // Again at the default: nothing to report.
    press(*frame, CPoint(20, 20), kLButton | kControl);
    EXPECT_EQ(recorder.changes.size(), 1u);

    recorder = Recorder{};
    press(*frame, CPoint(20, 20));
    EXPECT_TRUE(knob->isEditing());
    // A begin is logged as the tag plus one and an end as its negative; the added one keeps the
    // two apart even for tag 0.
    EXPECT_EQ(editor.edits, (std::vector<int>{3 + 1})) << "begin edit, the knob's tag";
    release(*frame, CPoint(20, 20), 0);
    EXPECT_EQ(editor.edits, (std::vector<int>{3 + 1, -(3 + 1)}));
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);

    // The right button is not the knob's.
    CPoint where(20, 20);
    EXPECT_EQ(knob->onMouseDown(where, kRButton), kMouseEventNotHandled);
}

// A strip of images, each filled with its own red level (image k: 5 × k).
CBitmap* stripBitmap(int images, int height)
{
    // The division rounds each pixel row down to its image number. With 50 images the highest
    // level is 5 × 49 = 245, which still fits eight bits.
    const auto png = makePng(10, images * height, false, [height](int, int y) {
        return CColor{static_cast<std::uint8_t>(5 * (y / height)), 0, 0, 255};
    });
    return new CBitmap(png.data(), png.size());
}

TEST(AnimLogKnob, ShowsTheWholeImageBelowItsPosition)
{
    struct Case
    {
        float position;
        bool inverse;
        CCoord offset;
    };
    // The travel covers 50 × 60 - 60 = 2940 pixels: 0.0204 gives 59.98 and stays on image 0,
    // 0.0205 gives 60.27 and reaches image 1. Inversion comes before the rounding: 2940 - 1470 =
    // 1470 goes down to 1440, while inverting the rounded offset would give 1500.
    const Case cases[] = {
        {0.5f, false, 1440}, // d = 1470, rounded down to 24 images
        {1.0f, false, 2940}, // the last image
        {0.0f, false, 0},     {0.99999994f, false, 2880}, {0.02f, false, 0},  {0.0204f, false, 0},
        {0.0205f, false, 60}, {0.5f, true, 1440},         {0.0f, true, 2940}, {1.0f, true, 0},
    };
    CBitmap* strip = stripBitmap(50, 60);
    auto frame = headlessFrame(100, 100);
    auto* knob = new CAnimLogKnob(CRect(10, 10, 20, 70), nullptr, 0, 50, 60, strip, CPoint(0, 0), 2.0f);
    knob->setTransparency(true);
    frame->addView(knob);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.position << (c.inverse ? " inverse" : ""));
        knob->setInverseBitmap(c.inverse);
        knob->CKnob::setValue(c.position);
        EXPECT_EQ(knob->stripOffset(), c.offset);
        // Draws the new position; the pixel read next lies inside the knob, and for offset 1440
        // its red is 5 × 24 = 120.
        frame->idle();
        EXPECT_EQ(pixelOf(*frame, 15, 40).red, 5 * c.offset / 60) << "the image drawn";
    }
    // Gives up the test's own reference to the strip; the knob is left to the frame.
    strip->forget();
}

} // namespace
