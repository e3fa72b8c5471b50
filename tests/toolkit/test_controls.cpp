// The controls: value bounds, knob and slider dragging, LED meter decay,
// text editing, the splash screen.
#include "ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace toolkit_test;

namespace {

// Frames whose editor sets the knob mode.
struct ControlTest : ::testing::Test
{
    // Stores the mode in the fixture's one editor and hands that editor to a new 200 × 200 frame.
    // A test that calls this twice has two frames on the same editor, so the mode of the last call
    // then holds for both.
    std::unique_ptr<CFrame> frameWithMode(long mode)
    {
        editor.mode = mode;
        return headlessFrame(200, 200, &editor);
    }
    // Outlives the frames, which are locals of the test bodies and hold a pointer to it. Its edits
    // add up over all the frames of one test.
    RecordingEditor editor;
    // The listener given to the controls; like the editor it gathers over the whole test, so the
    // expected counts are totals and not counts per case.
    Recorder recorder;
};

// Makes each control without a frame, gives it the range -2 to 3 and checks that setValue itself
// bounds the value.
TEST_F(ControlTest, ControlsWithATravelKeepTheirValueInTheRange)
{
    struct Case
    {
        const char* name;
        // A function rather than a pointer, because the constructors differ and each control is to
        // exist only during its own turn of the loop.
        std::function<CControl*()> make;
    };
    const CRect r(0, 0, 40, 40);
    const Case cases[] = {
        {"knob", [&] { return new CKnob(r, nullptr, 0, nullptr, nullptr); }},
        {"anim knob", [&] { return new CAnimKnob(r, nullptr, 0, 10, 40, nullptr); }},
        {"horizontal slider", [&] { return new CHorizontalSlider(r, nullptr, 0, 0, 30, nullptr, nullptr); }},
        {"vertical slider", [&] { return new CVerticalSlider(r, nullptr, 0, 0, 30, nullptr, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CControl* control = c.make();
        // A range that does not start at 0 tells a fall back to the minimum from a fall back to
        // zero.
        control->setMin(-2.0f);
        control->setMax(3.0f);
        // NAN compares false with everything, so a bound made of plain comparisons could let it
        // through; it has to come out as the minimum, -2.
        const struct
        {
            float in, out;
        } values[] = {{5.0f, 3.0f}, {-7.0f, -2.0f}, {1.5f, 1.5f}, {NAN, -2.0f}};
        for (auto v : values) {
            control->setValue(v.in);
            EXPECT_EQ(control->getValue(), v.out) << "set " << v.in;
        }
        // No frame has taken this control, so the test gives back the reference that came with
        // new.
        control->forget();
    }
    // A display shows physical values and keeps whatever it is given.
    CParamDisplay display(r);
    display.setValue(-30.0f);
    EXPECT_EQ(display.getValue(), -30.0f);
    // The range is applied to a display only on this call: -30, kept until now, comes up to 0.
    display.bounceValue();
    EXPECT_EQ(display.getValue(), 0.0f);
}

// Drags from the knob's centre in linear mode. Movement right and up adds, left and down
// subtracts, and 200 px make the whole range: 40 px left is -0.2, which takes 0.2 to 0.
TEST_F(ControlTest, LinearKnobDragFollowsStraightMovement)
{
    struct Case
    {
        const char* name;
        CPoint to; // from 100, 100
        long modifiers;
        float expected; // from 0.2
    };
    // Used for the expected value of the Shift case, 0.2 + 0.5 / 1.5 = 0.533, and compared with
    // the knob's own factor below.
    const float zoom = 1.5f;
    const Case cases[] = {
        {"100 px right: half the range", CPoint(200, 100), 0, 0.7f},
        {"100 px up: half the range", CPoint(100, 0), 0, 0.7f},
        {"left and down lower it", CPoint(60, 100), 0, 0.0f},
        {"right and down cancel", CPoint(150, 150), 0, 0.2f},
        {"Shift divides by the zoom factor", CPoint(200, 100), kShift, 0.2f + 0.5f / zoom},
        {"bounded at the top", CPoint(199, -150), 0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new frame and knob for each case, so that no value and no drag state carries over.
        auto frame = frameWithMode(kLinearMode);
        auto* knob = new CKnob(CRect(80, 80, 120, 120), &recorder, 7, nullptr, nullptr);
        frame->addView(knob);
        // If the knob had another factor, the Shift case would compare with a wrong number, so the
        // test stops here.
        ASSERT_EQ(knob->getZoomFactor(), zoom);
        knob->setValue(0.2f);
        // The modifier is held from the press on, so the whole drag is scaled and not a part of
        // it. The value set just before is what the drag starts from.
        press(*frame, CPoint(100, 100), kLButton | c.modifiers);
        // In steps, as a mouse delivers it.
        for (int k = 1; k <= 4; ++k)
            move(*frame, CPoint(100 + (c.to.h - 100) * k / 4, 100 + (c.to.v - 100) * k / 4), kLButton | c.modifiers);
        release(*frame, c.to, c.modifiers);
        // In the last case 99 px right and 250 px up would add 1.745; the value has to end at
        // exactly the top of the range.
        EXPECT_NEAR(knob->getValue(), c.expected, 1e-5f);
    }
}

// In circular mode the pointer's angle alone gives the value. The travel is 270 degrees from the
// lower left: the left lies 45 degrees on, 45 / 270 = 1/6, the top 135 degrees, 0.5, and the right
// 225 degrees, 5/6.
TEST_F(ControlTest, CircularKnobFollowsTheAngleAndStopsAtTheEnds)
{
    // The knob's centre is 100, 100; min at lower left, max at lower right,
    // clockwise over three quarters of a turn.
    struct Case
    {
        const char* name;
        // Lies inside the knob, so that the press reaches it, and at another angle than the
        // target, so that the move decides the result. The targets lie outside the knob's
        // rectangle; the drag goes on there.
        CPoint from;
        CPoint to;
        float expected;
    };
    const Case cases[] = {
        {"straight up: the middle", CPoint(95, 85), CPoint(100, 60), 0.5f},
        {"left: a sixth", CPoint(100, 85), CPoint(60, 100), 1.0f / 6.0f},
        {"right: five sixths", CPoint(100, 85), CPoint(140, 100), 5.0f / 6.0f},
        {"into the gap left of the bottom: min", CPoint(85, 100), CPoint(95, 140), 0.0f},
        {"into the gap right of the bottom: max", CPoint(115, 100), CPoint(105, 140), 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = frameWithMode(kCircularMode);
        auto* knob = new CKnob(CRect(80, 80, 120, 120), &recorder, 1, nullptr, nullptr);
        frame->addView(knob);
        press(*frame, c.from);
        move(*frame, c.to);
        EXPECT_NEAR(knob->getValue(), c.expected, 0.01f);
        release(*frame, c.to);
    }

    // Through the gap at the bottom from max towards min: it stays at max.
    auto frame = frameWithMode(kCircularMode);
    auto* knob = new CKnob(CRect(80, 80, 120, 120), &recorder, 1, nullptr, nullptr);
    frame->addView(knob);
    press(*frame, CPoint(115, 100));
    // Starts the path at 5/6, close to the maximum, so that the next points run over the end of
    // the travel.
    move(*frame, CPoint(140, 100));
    // The points go clockwise below the knob. The last one, taken by its angle alone, would stand
    // for about 0.04, so a knob that did not remember which end it had reached would jump from 1
    // to nearly 0.
    const CPoint path[] = {CPoint(135, 125), CPoint(110, 140), CPoint(90, 140), CPoint(65, 125)};
    for (CPoint p : path)
        move(*frame, p);
    EXPECT_EQ(knob->getValue(), 1.0f);

    // Alt swaps the modes: circular dragging in linear mode.
    auto linearFrame = frameWithMode(kLinearMode);
    auto* other = new CKnob(CRect(80, 80, 120, 120), &recorder, 1, nullptr, nullptr);
    linearFrame->addView(other);
    // The pointer goes 40 px left and 15 px down, both of which lower a value in linear mode; a
    // sixth can come only from the angle.
    press(*linearFrame, CPoint(100, 85), kLButton | kAlt);
    move(*linearFrame, CPoint(60, 100), kLButton | kAlt);
    EXPECT_NEAR(other->getValue(), 1.0f / 6.0f, 0.01f);
}

// In this mode the press changes nothing by its position; the difference between two angles is
// added to the value that the knob had.
TEST_F(ControlTest, RelativeCircularModeFollowsTheChangeOfAngle)
{
    auto frame = frameWithMode(kRelativCircularMode);
    auto* knob = new CKnob(CRect(80, 80, 120, 120), &recorder, 1, nullptr, nullptr);
    frame->addView(knob);
    knob->setValue(0.8f);
    press(*frame, CPoint(100, 85)); // the top stands for 0.5 ...
    move(*frame, CPoint(80, 100));  // ... the left for a sixth: down by a third
    EXPECT_NEAR(knob->getValue(), 0.8f - 1.0f / 3.0f, 0.01f);
    // Only the part of the drag made with Shift is scaled. From a sixth to about a third is a
    // sixth, divided by 1.5 is 0.111, which gives about 0.578. Scaling the whole way from the
    // press would give about 0.69.
    move(*frame, CPoint(80, 81), kLButton | kShift); // about a sixth on, divided by the zoom
    EXPECT_NEAR(knob->getValue(), 0.8f - 1.0f / 3.0f + (1.0f / 6.0f) / 1.5f, 0.01f);
}

// A wheel distance of 1 is a tenth of the range. Each turn is a complete edit with its own begin
// and end, as there is no release to close it.
TEST_F(ControlTest, WheelStepsAreBoundedAndReported)
{
    auto frame = frameWithMode(kLinearMode);
    auto* knob = new CKnob(CRect(0, 0, 40, 40), &recorder, 4, nullptr, nullptr);
    auto* slider = new CHorizontalSlider(CRect(50, 0, 150, 20), &recorder, 5, 50, 140, nullptr, nullptr);
    frame->addView(knob);
    frame->addView(slider);
    knob->setValue(0.95f);
    EXPECT_TRUE(frame->onWheel(CPoint(20, 20), 1.0f, 0));
    // 0.95 + 0.1 is bounded to 1. The value did change, so this turn still counts as one of the
    // two reports below.
    EXPECT_EQ(knob->getValue(), 1.0f);
    EXPECT_TRUE(frame->onWheel(CPoint(100, 10), 2.0f, 0));
    EXPECT_NEAR(slider->getValue(), 0.2f, 1e-6f);
    ASSERT_EQ(recorder.changes.size(), 2u);
    EXPECT_EQ(recorder.changes[1].tag, 5);
    // The editor records tag + 1 for a begin and its negative for an end, so the tags 4 and 5
    // appear as 5 and 6, in the order of the two turns.
    const std::vector<int> edits = {5, -5, 6, -6};
    EXPECT_EQ(editor.edits, edits);
}

// Follows both ways an edit can be closed: a Ctrl click is finished without a release, a plain
// click lasts until its release.
TEST_F(ControlTest, ControlClickResetsAndEditsReachTheEditorWithTheTag)
{
    auto frame = frameWithMode(kLinearMode);
    auto* knob = new CKnob(CRect(0, 0, 40, 40), &recorder, 12, nullptr, nullptr);
    frame->addView(knob);
    knob->setDefaultValue(0.25f);
    // A value set by the program is not reported to the listener; the single change counted after
    // the Ctrl click is the reset.
    knob->setValue(0.9f);

    press(*frame, CPoint(20, 20), kLButton | kControl);
    EXPECT_EQ(knob->getValue(), 0.25f);
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0].tag, 12);

    // A plain click starts an edit without a change; the release ends it.
    press(*frame, CPoint(20, 20));
    EXPECT_EQ(knob->getValue(), 0.25f);
    EXPECT_EQ(recorder.changes.size(), 1u);
    release(*frame, CPoint(20, 20), 0);
    // Tag 12 is recorded as 13 and -13. The first end stands before the second begin although no
    // release was sent after the Ctrl click, so no edit was left open or nested.
    const std::vector<int> expected = {13, -13, 13, -13};
    EXPECT_EQ(editor.edits, expected);
    EXPECT_EQ(recorder.begins, 2);
    EXPECT_EQ(recorder.ends, 2);
}

// The frame asks its editor, through the toolkit's own interface, for the
// idle routine while a drag runs its own loop (not on a plain hover move),
// and reports the drag's edit with the control's tag.
TEST_F(ControlTest, DragsRunTheEditorsIdleRoutineAndReportTheirEdit)
{
    auto frame = frameWithMode(kLinearMode);
    auto* knob = new CKnob(CRect(0, 0, 40, 40), &recorder, 4, nullptr, nullptr);
    frame->addView(knob);
    // No button is given, so this is a move without a drag, and the idle count must stay at 0.
    move(*frame, CPoint(20, 20), 0);
    EXPECT_EQ(editor.idleCalls, 0) << "hovering";
    press(*frame, CPoint(20, 20));
    for (int k = 1; k <= 3; ++k)
        move(*frame, CPoint(20 + 5 * k, 20));
    release(*frame, CPoint(35, 20), 0);
    // One idle call for each of the three moves; neither the press nor the release adds one.
    EXPECT_EQ(editor.idleCalls, 3);
    EXPECT_EQ(editor.edits, (std::vector<int>{5, -5}));
    EXPECT_GT(knob->getValue(), 0.0f) << "the linear mode the editor gives is followed";
}

// Checks the handle's rectangle without a frame or a drawing. Along the travel it follows the
// value, across it the handle is centred: a height of 6 in a view 20 high leaves 7 on either side,
// hence 57 to 63.
TEST_F(ControlTest, SliderHandleTravelsBetweenItsPositions)
{
    CBitmap* handle = solidBitmap(10, 6, kWhiteCColor);
    struct Case // NOLINT(clang-analyzer-optin.performance.Padding): fields in the order the table reads
    {
        const char* name;
        bool horizontal;
        // Names the end at which the minimum lies: kLeft or kRight for a horizontal slider, kTop
        // or kBottom for a vertical one.
        long style;
        float value;
        CRect expected;
    };
    // Horizontal: view 20,50 – 120,70, handle lead from 20 to 110. Vertical:
    // view 150,20 – 170,120 (handle 10 × 6, so 6 along), lead 20 to 114.
    const Case cases[] = {
        {"left style, min", true, kLeft, 0.0f, CRect(20, 57, 30, 63)},
        {"left style, max", true, kLeft, 1.0f, CRect(110, 57, 120, 63)},
        {"left style, middle", true, kLeft, 0.5f, CRect(65, 57, 75, 63)},
        {"right style, min at the right", true, kRight, 0.0f, CRect(110, 57, 120, 63)},
        {"bottom style, min at the bottom", false, kBottom, 0.0f, CRect(155, 114, 165, 120)},
        {"bottom style, max at the top", false, kBottom, 1.0f, CRect(155, 20, 165, 26)},
        {"top style, min at the top", false, kTop, 0.0f, CRect(155, 20, 165, 26)},
        {"bottom style, a quarter", false, kBottom, 0.25f, CRect(155, 91, 165, 97)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two branches make different classes. The cast gives the conditional expression a
        // common type, CSlider pointer, to which the other branch converts.
        CSlider* slider = c.horizontal
                              ? static_cast<CSlider*>(new CHorizontalSlider(CRect(20, 50, 120, 70), nullptr, 0, 20, 110,
                                                                            handle, nullptr, CPoint(), c.style))
                              : new CVerticalSlider(CRect(150, 20, 170, 120), nullptr, 0, 20, 114, handle, nullptr,
                                                    CPoint(), c.style);
        slider->setValue(c.value);
        EXPECT_EQ(slider->getHandleRect(), c.expected);
        slider->forget();
    }
    // Given back only after the loop, because every slider of the table is built with this same
    // bitmap.
    handle->forget();
}

// The handle's lead travels from 0 to 100, so that 1 px is 0.01 of the range.
TEST_F(ControlTest, SliderDragKeepsTheGripAndClickElsewhereCentresTheHandle)
{
    auto frame = frameWithMode(kCircularMode);
    CBitmap* handle = solidBitmap(10, 20, kWhiteCColor);
    auto* slider = new CHorizontalSlider(CRect(0, 0, 110, 20), &recorder, 3, 0, 100, handle, nullptr);
    // The slider holds its own reference by now, so the test's can go; before the constructor call
    // this would have destroyed the bitmap.
    handle->forget();
    frame->addView(slider);
    slider->setValue(0.0f);

    press(*frame, CPoint(4, 10)); // on the handle, 4 px from its lead
    move(*frame, CPoint(54, 10));
    // The grip of 4 px is kept: 54 - 4 = 50 gives 0.5. Centring the handle on the pointer at the
    // press would give 0.49, as half the handle is 5 px.
    EXPECT_NEAR(slider->getValue(), 0.5f, 1e-6f);
    // The pointer stays where it is while Shift goes down. This fixes 54 as the start of the fine
    // movement, so that only the next 20 px are divided by the zoom factor.
    move(*frame, CPoint(54, 10), kLButton | kShift);
    move(*frame, CPoint(74, 10), kLButton | kShift); // 20 px / 100 / zoom 10
    EXPECT_NEAR(slider->getValue(), 0.52f, 1e-5f);
    release(*frame, CPoint(74, 10), 0);

    press(*frame, CPoint(30, 10)); // off the handle: its centre jumps here
    // The handle stood at 52 to 62, so 30 is off it. Its middle goes under the pointer, the lead
    // to 30 - 5 = 25, which is 0.25.
    EXPECT_NEAR(slider->getValue(), 0.25f, 1e-6f);
    release(*frame, CPoint(30, 10), 0);
    EXPECT_EQ(recorder.changes.back().tag, 3);
}

// Runs each list of values through a meter of ten LEDs, one value per redraw, then reads pixels to
// see that the lit part grows from the bottom.
TEST_F(ControlTest, LedMeterLightsItsShareAndFallsByTheDecreaseStep)
{
    CBitmap* on = solidBitmap(10, 100, kGreenCColor);
    CBitmap* off = solidBitmap(10, 100, kRedCColor);
    struct Case
    {
        const char* name;
        float decrease;
        std::vector<float> values; // one per redraw
        // Needs as many entries as values, since the loop uses one index for both.
        std::vector<long> lit;
    };
    // In the third row the fall of 0.3 takes 1 to 0.7; the next step would reach 0.4 but stops at
    // the value 0.5, so five stay lit.
    const Case cases[] = {
        {"rises at once", 0.1f, {0.0f, 0.7f, 1.0f}, {0, 7, 10}},
        {"falls a tenth per redraw", 0.1f, {1.0f, 0.0f, 0.0f, 0.0f}, {10, 9, 8, 7}},
        {"falls to a higher value no further", 0.3f, {1.0f, 0.5f, 0.5f, 0.5f}, {10, 7, 5, 5}},
        {"decrease step 1 goes dark at once", 1.0f, {1.0f, 0.0f}, {10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = headlessFrame(30, 110);
        auto* meter = new CVuMeter(CRect(10, 5, 20, 105), on, off, 10, kVertical);
        meter->setDecreaseStepValue(c.decrease);
        frame->addView(meter);
        for (std::size_t k = 0; k < c.values.size(); ++k) {
            meter->setValue(c.values[k]);
            // The fall advances with the redraw, one step each time, so there is exactly one idle
            // call for each value.
            frame->idle();
            EXPECT_EQ(meter->getLitCount(), c.lit[k]) << "redraw " << k;
        }
        // Lit from the bottom: the boundary is where the colours change.
        const long lit = c.lit.back();
        if (lit > 0) {
            EXPECT_EQ(pixelOf(*frame, 15, 104), kGreenCColor);
        }
        if (lit < 10) {
            EXPECT_EQ(pixelOf(*frame, 15, 5), kRedCColor);
        }
        // The meter covers the rows 5 to 104, 10 px for an LED. With 7 lit, row 35 is the topmost
        // green one and row 34 is red. With 0 or 10 lit there is no boundary, and one of the two
        // rows would lie outside the meter.
        if (lit > 0 && lit < 10) {
            EXPECT_EQ(pixelOf(*frame, 15, static_cast<int>(105 - lit * 10)), kGreenCColor);
            EXPECT_EQ(pixelOf(*frame, 15, static_cast<int>(104 - lit * 10)), kRedCColor);
        }
    }
    on->forget();
    off->forget();
}

// One thread sets values as fast as it can while this one redraws. The result is checked only at
// the end, as the order in between is left to chance.
TEST_F(ControlTest, MeterValuesMayComeFromTheAudioThread)
{
    // The editor sets meter values and dirty flags on the audio thread while
    // the user-interface thread redraws; sanitizer builds check the pair.
    auto frame = headlessFrame(30, 110);
    CBitmap* on = solidBitmap(10, 100, kGreenCColor);
    auto* meter = new CVuMeter(CRect(10, 5, 20, 105), on, nullptr, 10, kVertical);
    on->forget();
    // With a step of 1 the meter drops at once, so the final count depends on the last value alone
    // and not on how many redraws took place.
    meter->setDecreaseStepValue(1.0f);
    frame->addView(meter);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int i = 0; i < 20000; ++i) {
            meter->setValue(static_cast<float>(i % 11) / 10.0f);
            meter->setDirty();
        }
        // Set before done, so that whoever sees done as true also sees this value.
        meter->setValue(0.3f);
        done = true;
    });
    while (!done)
        frame->idle();
    audio.join();
    // The loop's last redraw may have run before 0.3 was set, so one more is needed after the join
    // to show the three LEDs.
    frame->idle();
    EXPECT_EQ(meter->getLitCount(), 3);
}

// Replaces ',' by '.' like a number field's conversion; counts calls.
int conversions = 0;
// Changes input in place, then writes it to output followed by the string that data points at:
// "-12,5" with " dB" becomes "-12.5 dB". Output needs room for kTextEditSize bytes and must not
// overlap input; data must be a terminated string.
void commaToPoint(char* input, char* output, void* data)
{
    ++conversions;
    for (char* p = input; *p; ++p)
        if (*p == ',')
            *p = '.';
    std::snprintf(output, CTextEdit::kTextEditSize, "%s%s", input, static_cast<const char*>(data));
}

// One field goes through all the steps in order, so each starts from the text the step before has
// left. It follows when a commit runs the conversion and when it is reported.
TEST_F(ControlTest, TextEditCommitsThroughTheConversionAndCancelsWithEscape)
{
    auto frame = frameWithMode(kCircularMode);
    auto* edit = new CTextEdit(CRect(10, 10, 90, 30), &recorder, 5, "-6.0");
    // Static, so that it lasts as long as the field that is given its address. The cast only fits
    // the type of the parameter; the conversion just reads the string.
    static const char suffix[] = " dB";
    edit->setTextEditConvert(commaToPoint, const_cast<char*>(suffix));
    frame->addView(edit);
    // The counter is shared by the whole file, and another test writes to it, so it has to start
    // from 0 here.
    conversions = 0;

    struct Step
    {
        const char* name;
        std::string typed;
        unsigned char endKey; // kVKeyReturn, kVKeyEscape, or 0 for a click elsewhere
        const char* text;
        // The total since the start of the test, not the reports of this step.
        std::size_t reports;
    };
    // A click selects the whole text, so that typing replaces it.
    const Step steps[] = {
        {"Return commits", "-12,5", kVKeyReturn, "-12.5 dB", 1},
        {"Escape cancels", "99", kVKeyEscape, "-12.5 dB", 1},
        {"a click elsewhere commits", "\b7", 0, "7 dB", 2},
        {"a click elsewhere without typing changes nothing", "", 0, "7 dB", 2},
        {"Return without typing changes nothing", "", kVKeyReturn, "7 dB", 2},
        {"a text typed back as it was changes nothing", "\b7 dBx\b", kVKeyReturn, "7 dB", 2},
        {"a text converted to the one shown is reported", "7", kVKeyReturn, "7 dB", 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        press(*frame, CPoint(50, 20));
        ASSERT_TRUE(edit->isTextEditing());
        EXPECT_EQ(frame->getFocusView(), edit);
        for (char ch : s.typed) {
            CKeyCode key = ch == '\b' ? virtualKey(kVKeyBack) : character(ch);
            EXPECT_EQ(frame->onKeyDown(key), 1);
        }
        // Drawing clears the dirty flag. Without it the check after the end of the edit would pass
        // on a flag left over from typing.
        frame->idle(); // the field as it is edited is drawn
        ASSERT_FALSE(edit->isDirty());
        if (s.endKey) {
            CKeyCode key = virtualKey(s.endKey);
            frame->onKeyDown(key);
        } else {
            // Lies outside the field, which ends at 90, 30, so the click takes the focus away and
            // that commits.
            press(*frame, CPoint(150, 150));
        }
        EXPECT_FALSE(edit->isTextEditing());
        EXPECT_TRUE(edit->isDirty()) << "drawn again without its caret";
        EXPECT_EQ(frame->getFocusView(), nullptr);
        EXPECT_STREQ(edit->getText(), s.text);
        EXPECT_EQ(recorder.changes.size(), s.reports);
    }
    EXPECT_EQ(conversions, 3) << "Escape and an untouched text run no conversion";
    // Seven edits were started, but begin and end go to the listener only around the three that
    // were reported.
    EXPECT_EQ(recorder.begins, 3);
    EXPECT_EQ(recorder.ends, 3);
    EXPECT_EQ(recorder.changes.back().tag, 5);
    // Keys without an edit are not the field's.
    CKeyCode key = character('1');
    EXPECT_EQ(frame->onKeyDown(key), -1);
}

// The limit holds for the text given to the constructor as well as for typing.
TEST_F(ControlTest, TextEditKeepsAtMost255Bytes)
{
    auto frame = frameWithMode(kCircularMode);
    const std::string longText(400, 'x');
    auto* edit = new CTextEdit(CRect(0, 0, 50, 20), &recorder, 1, longText.c_str());
    frame->addView(edit);
    EXPECT_EQ(std::strlen(edit->getText()), 255u);
    press(*frame, CPoint(5, 5));
    // The click has selected the whole text, so without End the typed character would replace all
    // of it and the limit would not be reached.
    CKeyCode end = virtualKey(kVKeyEnd);
    frame->onKeyDown(end);
    CKeyCode key = character('y');
    frame->onKeyDown(key);
    EXPECT_EQ(std::strlen(edit->getEditText()), 255u);
    // Editing in the middle: Home, a character, End.
    CKeyCode home = virtualKey(kVKeyHome);
    frame->onKeyDown(home);
    // Makes room for one byte; in a full text the next character would be refused like the one at
    // the end.
    CKeyCode del = virtualKey(kVKeyDelete);
    frame->onKeyDown(del);
    CKeyCode a = character('a');
    frame->onKeyDown(a);
    EXPECT_EQ(edit->getEditText()[0], 'a');
    EXPECT_EQ(edit->getCaret(), 1u);
}

// Works on a copy, so the plain key can be used again. The modifier is replaced and not added to,
// so combinations are passed in one value, joined by |.
CKeyCode withModifier(CKeyCode key, unsigned char modifier)
{
    key.modifier = modifier;
    return key;
}

// Each case clicks into a new field with "-6.0 dB", sends its keys and compares the typed text and
// the selection, while the edit is still open.
TEST_F(ControlTest, TextEditKeysMoveTheCaretAndReplaceTheSelection)
{
    const CKeyCode left = virtualKey(kVKeyLeft), right = virtualKey(kVKeyRight), home = virtualKey(kVKeyHome),
                   end = virtualKey(kVKeyEnd), back = virtualKey(kVKeyBack), del = virtualKey(kVKeyDelete);
    const CKeyCode shiftLeft = withModifier(left, kModifierShift), shiftRight = withModifier(right, kModifierShift),
                   shiftHome = withModifier(home, kModifierShift), shiftEnd = withModifier(end, kModifierShift);
    const CKeyCode ctrlA = withModifier(character('a'), kModifierControl),
                   ctrlShiftA = withModifier(character('A'), kModifierControl | kModifierShift);
    struct Case
    {
        const char* name;
        std::vector<CKeyCode> keys; // after the click that starts the edit
        const char* text;           // the text being typed afterwards
        // Counted in characters from the start of the text. Equal values mean that nothing is
        // selected and give the place of the caret.
        std::size_t selectionStart, selectionEnd;
    };
    // An example is the Shift+End row: Home and Right put the caret at 1, Shift+End selects 1 to
    // 7, and Backspace removes that, which leaves "-" with the caret at 1.
    const Case cases[] = {
        {"the click selects everything", {}, "-6.0 dB", 0, 7},
        {"typing replaces the selection", {character('3')}, "3", 1, 1},
        {"End, then typing appends", {end, character('!')}, "-6.0 dB!", 8, 8},
        {"Left leaves the selection at its start", {left, del}, "6.0 dB", 0, 0},
        {"Right leaves it at its end", {right, back, back, back}, "-6.0", 4, 4},
        {"Shift+Right selects from Home", {home, shiftRight, shiftRight, character('9')}, "9.0 dB", 1, 1},
        {"Shift+Left selects back from End", {end, shiftLeft, shiftLeft}, "-6.0 dB", 5, 7},
        {"Shift+Home selects to the start", {end, left, left, left, shiftHome}, "-6.0 dB", 0, 4},
        {"Shift+End selects to the end", {home, right, shiftEnd, back}, "-", 1, 1},
        {"Left and Right without Shift move one character", {home, right, right, left, del}, "-.0 dB", 1, 1},
        {"Backspace and Delete take the selection", {end, shiftLeft, shiftLeft, back}, "-6.0 ", 5, 5},
        {"Ctrl+A selects everything again", {home, ctrlA, del}, "", 0, 0},
        {"Ctrl+Shift+A as well", {end, ctrlShiftA}, "-6.0 dB", 0, 7},
        {"Ctrl with another letter types nothing",
         {end, withModifier(character('b'), kModifierControl)},
         "-6.0 dB",
         7,
         7},
        {"Backspace at the start and Delete at the end do nothing", {home, back, end, del}, "-6.0 dB", 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = frameWithMode(kCircularMode);
        auto* edit = new CTextEdit(CRect(10, 10, 90, 30), &recorder, 5, "-6.0 dB");
        frame->addView(edit);
        press(*frame, CPoint(50, 20));
        ASSERT_TRUE(edit->isTextEditing());
        for (CKeyCode key : c.keys)
            frame->onKeyDown(key);
        EXPECT_STREQ(edit->getEditText(), c.text);
        EXPECT_EQ(edit->getSelectionStart(), c.selectionStart);
        EXPECT_EQ(edit->getSelectionEnd(), c.selectionEnd);
    }
}

// The positions are measured from the font, so the test does not depend on the widths of the font
// that is installed.
TEST_F(ControlTest, TextEditMousePlacesTheCaretSelectsWordsAndDrags)
{
    auto frame = frameWithMode(kCircularMode);
    auto* edit = new CTextEdit(CRect(10, 10, 150, 30), &recorder, 5, "-12.37 dB");
    frame->addView(edit);
    press(*frame, CPoint(140, 20));
    ASSERT_TRUE(edit->isTextEditing());
    // Where the text's characters lie, as the field draws them.
    CDrawContext* context = frame->getBackContext();
    context->setFont(edit->getFont());
    // The x coordinate of the boundary behind head: the field's left edge 10, 2 px to the start of
    // the text, then the width of head in the field's own font.
    auto edgeOf = [&](const char* head) { return CCoord(12 + context->getStringWidth(head)); };

    // A click while editing puts the caret at the nearest boundary.
    press(*frame, CPoint(edgeOf("-12") + 1, 20));
    // Each press is followed by its release, as a button still down would make a later move part
    // of a drag.
    release(*frame, CPoint(edgeOf("-12") + 1, 20));
    EXPECT_EQ(edit->getSelectionStart(), 3u);
    EXPECT_EQ(edit->getSelectionEnd(), 3u);
    press(*frame, CPoint(11, 20));
    release(*frame, CPoint(11, 20));
    EXPECT_EQ(edit->getCaret(), 0u) << "left of the text";
    press(*frame, CPoint(145, 20));
    release(*frame, CPoint(145, 20));
    EXPECT_EQ(edit->getCaret(), 9u) << "right of the text";
    // Shift+click extends from where the caret was.
    press(*frame, CPoint(edgeOf("-12.37 ") + 1, 20), kLButton | kShift);
    release(*frame, CPoint(edgeOf("-12.37 ") + 1, 20));
    // The caret was at 9 from the click right of the text; that end stays fixed while the Shift
    // click moves the other one to 7.
    EXPECT_EQ(edit->getSelectionStart(), 7u);
    EXPECT_EQ(edit->getSelectionEnd(), 9u);

    // A double click selects the word under the pointer.
    const CPoint onUnit(edgeOf("-12.37 d"), 20), onNumber(edgeOf("-1"), 20);
    press(*frame, onUnit, kLButton | kDoubleClick);
    EXPECT_EQ(edit->getSelectionStart(), 7u);
    EXPECT_EQ(edit->getSelectionEnd(), 9u);
    press(*frame, onNumber, kLButton | kDoubleClick);
    EXPECT_EQ(edit->getSelectionStart(), 0u);
    EXPECT_EQ(edit->getSelectionEnd(), 6u);

    // A drag selects from the press to the pointer.
    press(*frame, CPoint(edgeOf("-"), 20));
    move(*frame, CPoint(edgeOf("-12.3"), 20));
    EXPECT_EQ(edit->getSelectionStart(), 1u);
    EXPECT_EQ(edit->getSelectionEnd(), 5u);
    release(*frame, CPoint(edgeOf("-12.3"), 20));
    // No button is held, so the selection must stay at 1 to 5.
    move(*frame, CPoint(edgeOf("-12.37"), 20), 0);
    EXPECT_EQ(edit->getSelectionEnd(), 5u) << "the drag ended with the release";
    CKeyCode key = character('5');
    frame->onKeyDown(key);
    // The 5 has replaced the selected "12.3", with "-" in front and "7 dB" behind it left as they
    // were.
    EXPECT_STREQ(edit->getEditText(), "-57 dB");
    EXPECT_TRUE(recorder.changes.empty()) << "nothing is reported while typing";
}

// The order of the fields is that in which they were added. The display and the hidden field lie
// between or behind the two usable ones, so Tab has to pass over them in both directions.
TEST_F(ControlTest, TabCommitsAndMovesToTheNextField)
{
    auto frame = frameWithMode(kCircularMode);
    auto* first = new CTextEdit(CRect(0, 0, 50, 20), &recorder, 1, "a");
    auto* display = new CParamDisplay(CRect(0, 30, 50, 50)); // takes no focus
    auto* second = new CTextEdit(CRect(0, 60, 50, 80), &recorder, 2, "b");
    auto* hidden = new CTextEdit(CRect(0, 90, 50, 110), &recorder, 3, "c");
    hidden->setVisible(false);
    frame->addView(first);
    frame->addView(display);
    frame->addView(second);
    frame->addView(hidden);
    CKeyCode tab = virtualKey(kVKeyTab), backTab = withModifier(virtualKey(kVKeyTab), kModifierShift);
    CKeyCode x = character('x');

    press(*frame, CPoint(5, 5));
    frame->onKeyDown(x);
    frame->onKeyDown(tab);
    EXPECT_FALSE(first->isTextEditing());
    EXPECT_STREQ(first->getText(), "x") << "committed";
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0].tag, 1);
    EXPECT_EQ(frame->getFocusView(), second);
    EXPECT_TRUE(second->isTextEditing());
    EXPECT_EQ(second->getSelectionEnd(), 1u) << "its text selected";

    // Untouched, Tab moves on without a report; past the last field it
    // comes round to the first, and Shift+Tab goes back.
    frame->onKeyDown(tab);
    // From the second field the search passes the hidden one and starts again at the front.
    // Shift+Tab then goes the same way back.
    EXPECT_EQ(frame->getFocusView(), first);
    frame->onKeyDown(backTab);
    EXPECT_EQ(frame->getFocusView(), second);
    EXPECT_EQ(recorder.changes.size(), 1u);

    // A field alone in its container commits and keeps no focus.
    auto lone = frameWithMode(kCircularMode);
    auto* only = new CTextEdit(CRect(0, 0, 50, 20), &recorder, 4, "q");
    lone->addView(only);
    press(*lone, CPoint(5, 5));
    lone->onKeyDown(x);
    // There is no other field to go to, so the search must not come back to this one and open it
    // again.
    lone->onKeyDown(tab);
    EXPECT_FALSE(only->isTextEditing());
    EXPECT_EQ(lone->getFocusView(), nullptr);
    EXPECT_STREQ(only->getText(), "x");
}

// Checks the default format, then a function with its data pointer, then a buffer too small for
// the result.
TEST_F(ControlTest, DisplayFormatsThroughItsFunctionOrTwoDecimals)
{
    CParamDisplay display(CRect(0, 0, 10, 10));
    char text[32];
    display.formatValue(3.14159f, text, sizeof text);
    EXPECT_STREQ(text, "3.14");
    // Static, because the lambda is passed as a plain function and so cannot capture a local
    // variable.
    static int seen = 0;
    display.setStringConvert(
        [](float v, char* out, void* data) {
            seen = *static_cast<int*>(data);
            // Writes for a buffer of 256 bytes whatever the caller of formatValue has, so out must
            // have that size even when the caller's own buffer has 4.
            std::snprintf(out, 256, "%.1f ms", v);
        },
        &conversions);
    // Changed after the function was set: the display passes on the address, and the function
    // reads the number at the time of the call.
    conversions = 42;
    display.formatValue(7.25f, text, sizeof text);
    // 7.25 is exact in binary and lies halfway, so printf rounds it to the even digit, 7.2 and not
    // 7.3.
    EXPECT_STREQ(text, "7.2 ms");
    EXPECT_EQ(seen, 42);
    // Room for three characters and the terminator, so "7.2 ms" is cut to "7.2".
    char small[4];
    display.formatValue(7.25f, small, sizeof small);
    EXPECT_STREQ(small, "7.2") << "bounded to the caller's buffer";
}

// The control sits at 150 to 190, while its picture opens over the frame's upper left corner, on
// top of a view that counts its clicks.
TEST_F(ControlTest, SplashScreenShowsItsViewAsModalUntilClicked)
{
    auto frame = frameWithMode(kCircularMode);
    CBitmap* picture = solidBitmap(100, 100, kWhiteCColor);
    auto* other = new CountingView(CRect(0, 0, 50, 50), kRedCColor);
    frame->addView(other);
    auto* splash =
        new CSplashScreen(CRect(150, 150, 190, 190), &recorder, 9, picture, CRect(0, 0, 100, 100), CPoint(0, 0));
    picture->forget();
    frame->addView(splash);

    // The second round shows that closing has put everything back, so that the splash view can be
    // opened again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        press(*frame, CPoint(160, 160));
        EXPECT_EQ(splash->getValue(), 1.0f);
        EXPECT_EQ(frame->getModalView(), splash->getSplashView());
        frame->idle();
        EXPECT_EQ(pixelOf(*frame, 10, 10), kWhiteCColor);

        press(*frame, CPoint(160, 160)); // outside the splash view: swallowed
        EXPECT_EQ(splash->getValue(), 1.0f);
        press(*frame, CPoint(10, 10)); // on it: gone, the control below gets nothing
        EXPECT_EQ(other->clicks, 0);
        EXPECT_EQ(splash->getValue(), 0.0f);
        EXPECT_EQ(frame->getModalView(), nullptr);
        frame->idle();
        EXPECT_EQ(pixelOf(*frame, 10, 10), kRedCColor);
    }
    // Two rounds with one change for opening and one for closing; the swallowed press in each
    // round reports nothing.
    ASSERT_EQ(recorder.changes.size(), 4u);
    EXPECT_EQ(recorder.changes[0].value, 1.0f);
    EXPECT_EQ(recorder.changes[1].value, 0.0f);
    press(*frame, CPoint(10, 10));
    // With no modal view left the same point reaches the view below again, so the earlier count of
    // 0 was due to the splash view.
    EXPECT_EQ(other->clicks, 1);

    // Deleting the frame while the view is shown leaves nothing dangling.
    press(*frame, CPoint(160, 160));
    ASSERT_NE(frame->getModalView(), nullptr);
    // Destroys the frame here, while it still has a modal view, instead of leaving that to the end
    // of the test.
    frame.reset();
}

// The index is the value times the last index, rounded: with 11 images 0.04 gives 0.4 and image 0,
// 0.06 gives 0.6 and image 1. A value of 7 is bounded to 1 first and shows image 10.
TEST_F(ControlTest, AnimKnobShowsTheNearestImage)
{
    CAnimKnob knob(CRect(0, 0, 20, 20), nullptr, 0, 11, 20, nullptr);
    const struct
    {
        float value;
        long image;
    } cases[] = {{0.0f, 0}, {0.04f, 0}, {0.06f, 1}, {0.5f, 5}, {1.0f, 10}, {7.0f, 10}};
    for (auto c : cases) {
        knob.setValue(c.value);
        EXPECT_EQ(knob.imageIndex(), c.image) << c.value;
    }
    // Turns the order of the images round, so the minimum now shows the last one, 10.
    knob.setInverseBitmap(true);
    knob.setValue(0.0f);
    EXPECT_EQ(knob.imageIndex(), 10);
    CBitmap* strip = solidBitmap(20, 200, kRedCColor);
    // No number of images is given here; it is taken from the bitmap, 200 / 40 = 5.
    CAnimKnob counted(CRect(0, 0, 20, 40), nullptr, 0, strip);
    EXPECT_EQ(counted.getNumSubPixmaps(), 5) << "the strip's height over the view's";
    strip->forget();
}

} // namespace
