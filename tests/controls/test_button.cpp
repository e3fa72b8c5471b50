// The desktop button: the styles, the click and what it reports, the drawn
// look's mouse handling (hover, press, cancel by leaving), the peer seam,
// the owned font and tooltip, and a snapshot of every look.
#include "controls/CDrawnButtonPeer.h"
#include "controls/CVstWButton.h"
#include "tests/toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

using namespace toolkit_test;

namespace {

// Records the listener's and the frame editor's calls in one sequence.
struct Sequence : CControlListener, CFrameEditor
{
    // std::to_string prints a float with six decimals, so a value of 1 is logged as "changed
    // 1.000000;", the form the expected strings have to spell out.
    void valueChanged(CControl* control) override { events += "changed " + std::to_string(control->getValue()) + ";"; }
    void controlBeginEdit(CControl*) override { events += "listener begin;"; }
    void controlEndEdit(CControl*) override { events += "listener end;"; }
    void beginEdit(int tag) override { events += "host begin " + std::to_string(tag) + ";"; }
    void endEdit(int tag) override { events += "host end " + std::to_string(tag) + ";"; }
    long knobMode() const override { return kCircularMode; }
    void doIdleStuff() override {}
    std::string events;
};

struct ButtonTest : ::testing::Test
{
    // The button covers 10..90 by 10..34 and has tag 5, which the event strings and command
    // numbers in the tests rely on. The frame holds the reference, so a test that uses the pointer
    // after removeView must call remember first.
    CVstWButton* addButton(long style, const char* title = "Reset", const char* tooltip = "")
    {
        auto* button = new CVstWButton(CRect(10, 10, 90, 34), &recorder, frame.get(), 5, title, style, tooltip);
        button->setFont("Tahoma", 12, 0);
        frame->addView(button);
        return button;
    }
    // Press and release land on the same point, by default inside the button that addButton makes.
    // Nothing is repainted here, so a test that reads pixels has to call frame->idle() afterwards.
    void click(const CPoint& where = CPoint(50, 20))
    {
        press(*frame, where);
        release(*frame, where, 0);
    }
    // Declared before the frame so that it is destroyed after it: the buttons in the frame hold a
    // pointer to this listener.
    Recorder recorder;
    std::unique_ptr<CFrame> frame = headlessFrame(200, 100);
};

TEST_F(ButtonTest, StylesDecideWhatTheValueShows)
{
    struct Case
    {
        long style;
        bool showsState, showsCheck;
        CButtonFace::Kind kind;
    };
    // The last two rows use numbers that are none of the named styles; both must behave like a
    // push button.
    const Case cases[] = {
        {CVstWButton::kPushButton, true, false, CButtonFace::kPush},
        {CVstWButton::kCheckBox, false, true, CButtonFace::kCheckBox},
        {CVstWButton::kRadioButton, false, true, CButtonFace::kRadio},
        {CVstWButton::kKickButton, false, false, CButtonFace::kPush},
        {7, true, false, CButtonFace::kPush},
        {-1, true, false, CButtonFace::kPush},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        CVstWButton* button = addButton(c.style);
        EXPECT_EQ(button->showsState(), c.showsState);
        EXPECT_EQ(button->showsCheck(), c.showsCheck);
        EXPECT_EQ(button->getFace().kind, c.kind);
        // Shown values truncate towards zero.
        for (float v : {0.0f, 0.7f, 1.0f, -1.0f, 3.0f, NAN}) {
            button->setValue(v);
            // Of the values tried, 1, -1 and 3 count as on. 0.7 truncates to 0 and is off, and NAN
            // fails both comparisons, so it has to show as off too.
            const bool on = v >= 1.0f || v <= -1.0f;
            EXPECT_EQ(button->getFace().pressed, c.showsState && on) << v;
            EXPECT_EQ(button->getFace().checked, c.showsCheck && on) << v;
        }
        for (const char* name : {"CVstWButton", "CControl", "CView"})
            EXPECT_TRUE(button->isTypeOf(name)) << name;
        // The next style's button takes the same rectangle, so this one goes first.
        frame->removeView(button);
    }
}

TEST_F(ButtonTest, EveryClickTogglesAndReportsInsideAnEdit)
{
    // One object serves as listener and as frame editor, so the calls of both land in one string
    // and their relative order can be checked.
    Sequence sequence;
    // The fixture's frame is replaced by one that reports to the sequence. The sequence is local
    // while the frame is a member that would outlive it, hence the reset at the end of the test.
    frame = headlessFrame(200, 100, &sequence);
    auto* button =
        new CVstWButton(CRect(10, 10, 90, 34), &sequence, frame.get(), 5, "Go", CVstWButton::kKickButton, "");
    frame->addView(button);
    click();
    click();
    // The value goes 0, 1, 0 over the two clicks. The edits nest: the listener's begin comes
    // before the host's, and the host's end before the listener's, with the change in the middle.
    EXPECT_EQ(sequence.events, "listener begin;host begin 5;changed 1.000000;host end 5;listener end;"
                               "listener begin;host begin 5;changed 0.000000;host end 5;listener end;");
    EXPECT_FALSE(button->getFace().pressed) << "a kick button shows nothing of its value";
    frame.reset(); // before the editor it reports to
}

TEST_F(ButtonTest, APushButtonSetToAFractionShowsReleasedAndTheNextClickClears)
{
    CVstWButton* button = addButton(CVstWButton::kPushButton);
    button->setValue(0.7f);
    EXPECT_FLOAT_EQ(button->getValue(), 0.7f);
    EXPECT_FALSE(button->getFace().pressed);
    frame->idle();
    const CColor released = pixelOf(*frame, 20, 30);
    // The click goes by the stored 0.7, not by the released look: the value is not 0, so it is
    // cleared to 0 rather than set to 1. The click after that sets 1.
    click();
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0].value, 0.0f);
    click();
    EXPECT_EQ(recorder.changes[1].value, 1.0f);
    EXPECT_TRUE(button->getFace().pressed) << "latched while 1";
    frame->idle();
    EXPECT_NE(pixelOf(*frame, 20, 30), released) << "drawn pressed";
    button->setValue(0.7f);
    frame->idle();
    EXPECT_EQ(pixelOf(*frame, 20, 30), released) << "0.7 draws released again";
}

TEST_F(ButtonTest, DragsOutBeforeTheReleaseAndDisabledButtonsDoNotClick)
{
    CVstWButton* button = addButton(CVstWButton::kCheckBox, "Link");
    struct Case
    {
        const char* name;
        std::vector<CPoint> moves; // after the press at 50, 20
        CPoint release;
        bool clicks;
    };
    // What counts is where the release happens, not whether the mouse left in between. The last
    // row has no move at all, so the release position alone must cancel the click.
    const Case cases[] = {
        {"press and release inside", {}, CPoint(52, 22), true},
        {"out and released outside", {CPoint(120, 20)}, CPoint(120, 20), false},
        {"out and back in", {CPoint(120, 20), CPoint(60, 20)}, CPoint(60, 20), true},
        {"released outside without a move", {}, CPoint(150, 80), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Changes pile up in the recorder, so each case starts with an empty one. The check box
        // keeps its value from case to case, which is why only the number of changes is compared.
        recorder = Recorder{};
        press(*frame, CPoint(50, 20));
        EXPECT_TRUE(button->getFace().pressed);
        // While the button is held, the pressed look follows the pointer: off at 120, 20, which is
        // outside the rectangle, and on again at 60, 20.
        for (const CPoint& p : c.moves) {
            move(*frame, p);
            EXPECT_EQ(button->getFace().pressed, button->getViewSize().pointInside(p));
        }
        release(*frame, c.release, 0);
        EXPECT_FALSE(button->getFace().pressed);
        EXPECT_EQ(recorder.changes.size(), c.clicks ? 1u : 0u);
    }

    // Disabling has to stop the click, the pressed look and the hover look; enabling again must
    // bring the click back without any other setup.
    button->setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    recorder = Recorder{};
    click();
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_FALSE(button->getFace().pressed);
    move(*frame, CPoint(50, 20), 0);
    EXPECT_FALSE(button->getFace().hot) << "no hover look while disabled";
    button->setEnabled(true);
    click();
    EXPECT_EQ(recorder.changes.size(), 1u);
}

TEST_F(ButtonTest, HoverFollowsTheMouse)
{
    CVstWButton* button = addButton(CVstWButton::kPushButton);
    move(*frame, CPoint(50, 20), 0);
    EXPECT_TRUE(button->getFace().hot);
    // The look is painted on idle, so the frame must idle between a change of state and reading a
    // pixel.
    frame->idle();
    const CColor hot = pixelOf(*frame, 20, 30);
    move(*frame, CPoint(150, 80), 0);
    EXPECT_FALSE(button->getFace().hot);
    frame->idle();
    EXPECT_NE(pixelOf(*frame, 20, 30), hot);
    // The move before ended the hover, so the mouse has to enter again for the exit from the frame
    // to have something to end.
    move(*frame, CPoint(50, 20), 0);
    frame->platformMouseExited();
    EXPECT_FALSE(button->getFace().hot) << "leaving the frame ends the hover";
}

TEST_F(ButtonTest, CommandsOfTheNativeButtonClickOnlyTheirOwnControl)
{
    CVstWButton* button = addButton(CVstWButton::kPushButton);
    struct Case
    {
        // The low 16 bits name the control and the next 16 the notification, where 0 is a click.
        // 0x30006 is thus notification 3 of control 6, not of the button with tag 5.
        std::uintptr_t command;
        bool mine;
        float value; // after, from 0
    };
    const Case cases[] = {
        {6, false, 0.0f},                            // another control's click
        {5 | (1u << 16), true, 0.0f},                // a notification other than a click
        {5 | (0x500u << 16), true, 0.0f},            // ditto
        {5, true, 1.0f},                             // a click
        {0x30006, false, 1.0f},                      // another control's notification
        {5, true, 0.0f},                             // the next click
        {(std::uintptr_t{1} << 40) | 5, true, 1.0f}, // bits above the 32 of a command are not looked at
    };
    // One button goes through all rows, so each expected value builds on the row before. Only the
    // three plain clicks change it: 0 to 1, to 0, to 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(button->handleCommand(c.command), c.mine);
        EXPECT_EQ(button->getValue(), c.value);
    }
    // Notifications that are the button's own but not clicks are answered with true, yet report no
    // change.
    EXPECT_EQ(recorder.changes.size(), 3u);
}

TEST_F(ButtonTest, TheTooltipIsTheButtonsOwnBoundedText)
{
    struct Case
    {
        const char* name;
        std::string tooltip;
        long size; // with the NUL; 0: no tooltip
    };
    // 300 two-byte characters: cut at a character boundary within 511 bytes.
    std::string accented;
    for (int i = 0; i < 300; ++i)
        accented += "\xc3\xa9";
    // "Resets all stages" is 17 bytes plus the NUL, so 18. The accented text has 600 bytes; 255
    // whole characters make 510, and the NUL brings that to 511.
    const Case cases[] = {
        {"plain", "Resets all stages", 18},
        {"empty", "", 0},
        {"long", accented, 511},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVstWButton* button = addButton(CVstWButton::kPushButton, "Reset", c.tooltip.c_str());
        long size = 0;
        EXPECT_EQ(button->getAttributeSize(kCViewTooltipAttribute, size), c.size != 0);
        if (c.size != 0) {
            EXPECT_EQ(size, c.size);
            // Filled with 'x' so that the check for a final NUL passes only if getAttribute wrote
            // it.
            std::string text(static_cast<std::size_t>(size), 'x');
            long got = 0;
            ASSERT_TRUE(button->getAttribute(kCViewTooltipAttribute, size, text.data(), got));
            EXPECT_EQ(text.back(), 0);
            EXPECT_EQ(c.tooltip.compare(0, static_cast<std::size_t>(size - 1), text.c_str()), 0);
        }
        frame->removeView(button);
    }
    // A null tooltip and title are empty texts.
    auto* bare = new CVstWButton(CRect(0, 0, 10, 10), nullptr, nullptr, 0, nullptr, 0, nullptr);
    EXPECT_STREQ(bare->getTitle(), "");
    long size = 0;
    EXPECT_FALSE(bare->getAttributeSize(kCViewTooltipAttribute, size));
    // This button was never added to a frame, so the test drops the reference itself.
    bare->forget();
}

TEST_F(ButtonTest, TheFontIsOwnedByTheButtonAndByEachCopy)
{
    CVstWButton* button = addButton(CVstWButton::kRadioButton);
    button->setFont("Tahoma", 13, 0);
    EXPECT_STREQ(button->getFont()->name, "Tahoma");
    EXPECT_EQ(button->getFont()->size, 13);
    // Two limits in one call: of the 200 characters 63 are kept, and a height of 0 leaves the 13
    // set before.
    button->setFont(std::string(200, 'F').c_str(), 0, 0);
    EXPECT_EQ(std::string(button->getFont()->name), std::string(63, 'F')) << "cut to the face field";
    EXPECT_EQ(button->getFont()->size, 13) << "height 0 keeps the one before";
    button->setFont("DejaVu Sans", 12, 0);
    button->setValue(1.0f);

    // newCopy hands over a reference, which adopt takes without adding another; release() further
    // down passes it on to the frame.
    auto copy = CShared<CView>::adopt(button->newCopy());
    ASSERT_NE(copy, nullptr);
    auto* twin = static_cast<CVstWButton*>(copy.get());
    // This compares the addresses of the two names, not their text. The copy must not point into
    // the original's font, which goes away with the original below.
    EXPECT_NE(twin->getFont()->name, button->getFont()->name) << "the copy has a face of its own";
    EXPECT_STREQ(twin->getFont()->name, "DejaVu Sans");
    EXPECT_TRUE(twin->getFace().checked);
    // The original goes; the copy still draws with its own font.
    frame->removeView(button);
    twin->setViewSize(CRect(10, 40, 90, 64));
    frame->addView(copy.release());
    frame->idle();
    EXPECT_FALSE(twin->isDirty());
}

// A peer that records what the button tells it, as a native one would act
// on it.
struct RecordingPeer : CButtonPeer
{
    // The log belongs to the test and is held by reference, so the entry written by the destructor
    // can still be read once the peer is gone. The string must therefore outlive the peer.
    explicit RecordingPeer(std::string& events) : log(events) {}
    ~RecordingPeer() override { log += "destroyed;"; }
    bool drawnByToolkit() const override { return false; }
    void draw(CDrawContext*, const CRect&, const CButtonFace&) override { log += "draw;"; }
    void showState(bool pushed) override { log += pushed ? "state 1;" : "state 0;"; }
    void showCheck(bool checked) override { log += checked ? "check 1;" : "check 0;"; }
    void setFont(const char* face, int height, int width) override
    {
        log += "font " + std::string(face) + " " + std::to_string(height) + " " + std::to_string(width) + ";";
    }
    void setEnabled(bool on) override { log += on ? "enabled;" : "disabled;"; }
    void setVisible(bool visible) override { log += visible ? "shown;" : "hidden;"; }
    void releaseFocus() override { log += "focus released;"; }
    std::string& log;
};

TEST_F(ButtonTest, ANativePeerIsToldEverythingAndGoesWithTheButton)
{
    std::string log;
    CVstWButton* button = addButton(CVstWButton::kCheckBox);
    // The references count 1 from creation and 2 from here. removeView with false leaves both, so
    // the button can be added again; removeView with true drops one and forget the last, which
    // destroys button and peer.
    button->remember(); // kept across its removal
    button->setPeer(std::make_unique<RecordingPeer>(log));
    // A new peer is brought up to date at once with font, enabled state, check and visibility. As
    // a check box, the button reports its value through showCheck and never calls showState here.
    EXPECT_EQ(log, "font Tahoma 12 0;enabled;check 0;shown;");
    log.clear();
    button->setFont("Tahoma", 13, 0);
    button->setValue(1.0f);
    button->setEnabled(false);
    button->setEnabled(true);
    EXPECT_EQ(log, "font Tahoma 13 0;check 1;disabled;enabled;");
    log.clear();
    // The value was 1, so this click clears it. The focus is released before the new check state
    // is shown.
    button->handleCommand(5);
    EXPECT_EQ(log, "focus released;check 0;");
    EXPECT_EQ(recorder.changes.size(), 1u);
    log.clear();
    // The native window takes its own clicks; the toolkit's pass it by.
    press(*frame, CPoint(50, 20));
    release(*frame, CPoint(50, 20), 0);
    frame->idle();
    EXPECT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(log, "") << "a native peer draws itself";
    frame->removeView(button, false);
    EXPECT_EQ(log, "hidden;");
    frame->addView(button);
    EXPECT_EQ(log, "hidden;shown;");
    log.clear();
    // The empty log also shows that the present peer stays in place: replacing it would have
    // logged "destroyed;".
    button->setPeer(nullptr);
    EXPECT_EQ(log, "") << "a null peer is refused";
    frame->removeView(button, true);
    button->forget();
    EXPECT_EQ(log, "hidden;destroyed;") << "the peer (and what it made) goes with the button";
}

// Every look of the three kinds, as the snapshot shows them: normal, hover,
// pressed, checked (a push button latched), disabled.
std::unique_ptr<CFrame> buttonGallery()
{
    auto frame = headlessFrame(330, 172);
    frame->setBackgroundColor(CColor{240, 240, 240, 255});
    const char* rows[] = {"Normal", "Hover", "Pressed", "Checked", "Disabled"};
    const long styles[] = {CVstWButton::kPushButton, CVstWButton::kCheckBox, CVstWButton::kRadioButton};
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 5; ++row) {
            // The last column ends at 224 + 96 = 320 and the lowest push button at 136 + 24 = 160,
            // so the whole grid fits the 330 by 172 frame.
            const CCoord left = 8 + column * 108, top = 8 + row * 32;
            const long style = styles[column];
            const CRect r(left, top, left + 96, top + (style == CVstWButton::kPushButton ? 24 : 20));
            auto* button = new CVstWButton(r, nullptr, frame.get(), row, rows[row], style, "");
            button->setFont("Tahoma", style == CVstWButton::kRadioButton ? 13 : 12, 0);
            frame->addView(button);
            CPoint inside(r.left + 5, r.top + 5);
            switch (row) {
            case 1:
                button->onMouseEntered(inside, 0);
                break;
            // The press is never released, so the button is still held down when the frame is
            // painted. It is entered first, as a real pointer would be over it.
            case 2:
                button->onMouseEntered(inside, 0);
                button->onMouseDown(inside, kLButton);
                break;
            case 3:
                button->setValue(1.0f);
                break;
            // A disabled push button is shown unlatched, while the check box and the radio button
            // are shown checked, so their disabled mark is in the picture.
            case 4:
                button->setValue(style == CVstWButton::kPushButton ? 0.0f : 1.0f);
                button->setEnabled(false);
                break;
            default:
                break;
            }
        }
    frame->idle();
    return frame;
}

TEST(ButtonLooks, EveryLookMatchesTheReferenceImage)
{
    auto frame = buttonGallery();
    // The picture is written before the comparison, so it can be produced even when the reference
    // is missing. The comparison still runs afterwards, and a result of -1 fails it just as
    // differing pixels do.
    if (const char* out = std::getenv("VELMORAN_WRITE_REFERENCE"))
        frame->writePng(out);
    EXPECT_EQ(pixelsBeyondReference(*frame->getBackBuffer(), VELMORAN_CONTROLS_DATA "/button_looks.png", 24), 0)
        << "pixels beyond the tolerance (-1: reference missing or of another size); "
           "VELMORAN_WRITE_REFERENCE=<path> writes the picture";
}

} // namespace
