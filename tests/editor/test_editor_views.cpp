// The product editor's views through the plug-in, as a host drives them:
// the editor opened headless through the dispatcher, mouse and keys handed
// to its frame as the window would, and what reaches the host recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "controls/CNumberEdit.h"
#include "controls/CProgramMenu.h"
#include "editor/APVelmoranEditor.h"
#include "editor/CChannelStripCombiVuMeter.h"
#include "editor/CVuMeterAnalogComp.h"
#include "editor/EditorScale.h"
#include "parameters/COpcodesBasis.h"
#include "tests/plugin/TestHost.h"
#include "tests/toolkit/ToolkitTestSupport.h"
#include "toolkit/Toolkit.h"

namespace {

using testhost::HostEvent;

// The scale sources other than the host, held still for a test: no
// VELMORAN_SCALE unless the test sets one, and a desktop that asks for the
// scale in desktopScale (none unless set).
class ScaleSources
{
public:
    ScaleSources()
    {
        if (const char* saved = std::getenv(editorScale::kVariable))
            savedVariable = saved;
        unsetenv(editorScale::kVariable);
        desktopScale = 0.0;
        CEditorBasis::setDisplayScaleQuery([] { return desktopScale; });
    }
    ~ScaleSources()
    {
        CEditorBasis::setDisplayScaleQuery(nullptr);
        if (savedVariable)
            setenv(editorScale::kVariable, savedVariable->c_str(), 1);
        else
            unsetenv(editorScale::kVariable);
    }
    ScaleSources(const ScaleSources&) = delete;
    ScaleSources& operator=(const ScaleSources&) = delete;

    static void setVariable(const char* text)
    {
        if (text)
            setenv(editorScale::kVariable, text, 1);
        else
            unsetenv(editorScale::kVariable);
    }

    static inline double desktopScale = 0.0;

private:
    std::optional<std::string> savedVariable;
};

// The content-scale request as hosts send it; answers the module's reply.
vst::VstIntPtr requestScale(testhost::Instance& instance, float factor)
{
    return instance.dispatch(vst::effVendorSpecific, vst::fourCharCode('P', 'r', 'e', 'S'),
                             vst::fourCharCode('A', 'e', 'C', 's'), nullptr, factor);
}

// The window's size the host is told (getRect), as width and height.
std::pair<int, int> windowSize(testhost::Instance& instance)
{
    vst::ERect* r = nullptr;
    if (instance.dispatch(vst::effEditGetRect, 0, 0, &r) != 1 || !r)
        return {-1, -1};
    return {r->right - r->left, r->bottom - r->top};
}

class EditorViews : public testing::Test
{
protected:
    void SetUp() override
    {
        plugin.dispatch(vst::effSetSampleRate, 0, 0, nullptr, 48000.0f);
        plugin.dispatch(vst::effSetBlockSize, 0, 512);
        plugin.dispatch(vst::effMainsChanged, 0, 1);
    }
    // Where a point of the editor's coordinates is in its window.
    CPoint inWindow(const CPoint& p) const { return frame()->getScale().toDevice(p); }
    APVelmoranEditor* editor() const { return static_cast<APVelmoranEditor*>(plugin->getEditor()); }
    CFrame* frame() const { return editor()->getFrame(); }
    COpcodesBasis* table() const { return editor()->getOpcodes(); }
    void open() { ASSERT_EQ(plugin.dispatch(vst::effEditOpen), 1); }
    void idle() { plugin.dispatch(vst::effEditIdle); }
    CControl* named(const char* name) const { return editor()->getControl(editor()->findRecordIndex(name)); }
    static CPoint centre(const CView* view)
    {
        const CRect& r = view->getViewSize();
        return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // A click at a point of the editor's coordinates, through the window.
    void click(const CPoint& at)
    {
        const CPoint p = inWindow(at);
        frame()->platformMouseMoved(p, 0);
        frame()->platformMouseDown(p, kLButton);
        frame()->platformMouseUp(p, 0);
        idle();
    }
    void key(long character, unsigned char virt = 0)
    {
        CKeyCode k{character, virt, 0};
        frame()->platformKeyDown(k);
    }
    // Idles until every touch the editor holds for the host has ended.
    void settleTouches()
    {
        for (int k = 0; k < 500 && editor()->hasPendingTouches(); ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            idle();
        }
        EXPECT_FALSE(editor()->hasPendingTouches());
    }
    std::vector<HostEvent> takeEvents()
    {
        std::vector<HostEvent> e = std::move(testhost::record().events);
        testhost::record().events.clear();
        return e;
    }
    // Every event lies inside a begin and end edit of its own index; the
    // touches of one index never nest, those of different indices may
    // overlap.
    static void expectTouches(const std::vector<HostEvent>& events)
    {
        std::vector<int> open;
        auto isOpen = [&open](int index) { return std::find(open.begin(), open.end(), index) != open.end(); };
        for (const HostEvent& e : events) {
            if (e.opcode == vst::audioMasterBeginEdit) {
                EXPECT_FALSE(isOpen(e.index)) << "begin " << e.index << " inside its own touch";
                open.push_back(e.index);
            } else if (e.opcode == vst::audioMasterEndEdit) {
                EXPECT_TRUE(isOpen(e.index)) << "end " << e.index << " without its begin";
                std::erase(open, e.index);
            } else if (e.opcode == vst::audioMasterAutomate) {
                EXPECT_TRUE(isOpen(e.index)) << "automation of " << e.index << " outside its touch";
            }
        }
        EXPECT_TRUE(open.empty()) << "a touch was left open";
    }

    ScaleSources sources; // before the plug-in, so that it outlives it
    testhost::Instance plugin;
};

TEST_F(EditorViews, TheRectangleIsTheBackgroundsBeforeAndAfterOpen)
{
    vst::ERect* r = nullptr;
    ASSERT_EQ(plugin.dispatch(vst::effEditGetRect, 0, 0, &r), 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->right - r->left, 403);
    EXPECT_EQ(r->bottom - r->top, 371);
    open();
    ASSERT_EQ(plugin.dispatch(vst::effEditGetRect, 0, 0, &r), 1);
    EXPECT_EQ(r->right - r->left, 403);
    EXPECT_EQ(r->bottom - r->top, 371);
    EXPECT_EQ(frame()->getWidth(), 403);
    EXPECT_EQ(frame()->getHeight(), 371);
}

TEST_F(EditorViews, OpeningAgainYieldsTheSameControls)
{
    auto describe = [this] {
        std::vector<std::string> views;
        for (int i = 0; i < editor()->getRecordCount(); ++i) {
            const CControl* c = editor()->getControl(i);
            CRect r;
            if (c)
                c->getViewSize(r);
            views.push_back(c ? std::string(c->getClassName()) + " " + std::to_string(r.left) + "," +
                                    std::to_string(r.top) + "," + std::to_string(r.width())
                              : "none");
        }
        return views;
    };
    open();
    const auto first = describe();
    const int created = editor()->getControlCount();
    plugin.dispatch(vst::effEditClose);
    EXPECT_FALSE(editor()->areControlsCreated());
    open();
    EXPECT_EQ(describe(), first);
    EXPECT_EQ(editor()->getControlCount(), created);
    // Every record but the three meters the product editor makes itself.
    EXPECT_EQ(created, editor()->getRecordCount() - 3);
}

TEST_F(EditorViews, AWindowThatCannotBeUsedIsRefused)
{
    // Without a display (or with a window id the display does not know)
    // the frame gets no window of its own: the host is told so.
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    EXPECT_EQ(plugin.dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(0x7ffffff0)), 0);
    EXPECT_FALSE(editor()->areControlsCreated());
    EXPECT_EQ(editor()->getFrame(), nullptr);
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
    open(); // and the editor still opens afterwards
}

TEST_F(EditorViews, HostChangesReachTheKnobAndItsNumberField)
{
    open();
    plugin.effect()->setParameter(plugin.effect(), 6, 0.5f);
    EXPECT_FLOAT_EQ(editor()->getControl(6)->getValue(), 0.5f);
    auto* field = dynamic_cast<CNumberEdit*>(named("EditCThresh"));
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->getText(), "-30.00 dB");
}

TEST_F(EditorViews, AKnobDragIsOneTouchOfItsParameter)
{
    open();
    idle();
    takeEvents();
    const CPoint at = centre(editor()->getControl(6));
    frame()->platformMouseMoved(at, 0);
    frame()->platformMouseDown(at, kLButton);
    for (int dy = 4; dy <= 40; dy += 4)
        frame()->platformMouseMoved(CPoint(at.h, at.v - dy), kLButton);
    frame()->platformMouseUp(CPoint(at.h, at.v - 40), 0);
    settleTouches();
    const auto events = takeEvents();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().opcode, vst::audioMasterBeginEdit);
    EXPECT_EQ(events.back().opcode, vst::audioMasterEndEdit);
    for (const HostEvent& e : events)
        EXPECT_EQ(e.index, 6);
    expectTouches(events);
    // Up raises the threshold.
    EXPECT_GT(table()->getValue(6), -12.0f);
}

TEST_F(EditorViews, ATypedNumberIsStoredQuantizedAsATouch)
{
    open();
    CControl* field = named("EditCThresh");
    ASSERT_NE(field, nullptr);
    click(centre(field));
    takeEvents();
    // The click selected the number: typing replaces it.
    for (const char* c = "-12,37"; *c; ++c)
        key(*c);
    key(0, kVKeyReturn);
    // The touch is held for the host to sample it, then ends.
    const auto early = takeEvents();
    ASSERT_EQ(early.size(), 2u);
    EXPECT_EQ(early[0].opcode, vst::audioMasterBeginEdit);
    settleTouches();
    auto events = early;
    for (const HostEvent& e : takeEvents())
        events.push_back(e);
    expectTouches(events);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].index, 6);
    EXPECT_EQ(events[1].value, table()->getNormalized(6)) << "the host records what the table stores";
    EXPECT_NEAR(table()->getValue(6), -12.37f, 1e-4f);
    idle();
    EXPECT_STREQ(dynamic_cast<CNumberEdit*>(field)->getText(), "-12.37 dB");
}

// Typed values keep the precision their field shows, are held within the
// range, and reach the host as the table stores them.
TEST_F(EditorViews, TypedValuesKeepTheirFieldsPrecision)
{
    struct Case
    {
        const char* field;
        const char* typed;
        const char* shown;
        int parameter;
        float stored;
    };
    const Case cases[] = {
        {"EditAGAttack", "0.25", "0.25 ms", 2, 0.25f},    {"EditCRatio", "2.72", "2.72", 7, 2.72f},
        {"EditCMakeUp", "12.34", "12.34 dB", 11, 12.34f}, {"EditCThresh", "-12.294", "-12.29 dB", 6, -12.29f},
        {"EditERatio", "3,456", "3.46", 14, 3.46f},       {"EditCRelease", "150.37", "150.4 ms", 9, 150.4f},
        {"EditAGHold", "123.456", "123.5 ms", 4, 123.5f}, {"EditLRelease", "12.345678", "12.35 ms", 17, 12.35f},
        {"EditCRatio", "40", "15.00", 7, 15.0f},          {"EditAGHold", "-5", "1.00 ms", 4, 1.0f},
        {"EditLThresh", "3", "0.00 dB", 16, 0.0f},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        auto* field = dynamic_cast<CNumberEdit*>(named(c.field));
        ASSERT_NE(field, nullptr);
        plugin.effect()->setParameter(plugin.effect(), c.parameter, 0.5f);
        click(centre(field));
        takeEvents();
        for (const char* ch = c.typed; *ch; ++ch)
            key(*ch);
        key(0, kVKeyReturn);
        settleTouches();
        const auto events = takeEvents();
        expectTouches(events);
        // One touch; a continuous parameter's change also brings the value
        // before it.
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events.front().opcode, vst::audioMasterBeginEdit);
        EXPECT_EQ(events.front().index, c.parameter);
        const HostEvent& last = events[events.size() - 2];
        EXPECT_EQ(last.value, table()->getNormalized(c.parameter)) << "the host records what the table stores";
        EXPECT_NEAR(table()->getValue(c.parameter), c.stored, 1e-4f);
        idle();
        EXPECT_STREQ(field->getText(), c.shown);
    }
}

// Opening a field and leaving it without typing, by a click elsewhere,
// Return or Escape, or typing and then Escape, changes nothing and sends
// nothing; Tab commits and opens the next field.
TEST_F(EditorViews, LeavingAFieldUntypedSendsNothingAndTabMovesOn)
{
    open();
    auto* ratio = dynamic_cast<CNumberEdit*>(named("EditCRatio"));
    auto* attack = dynamic_cast<CNumberEdit*>(named("EditCAttack"));
    ASSERT_TRUE(ratio && attack);
    plugin.effect()->setParameter(plugin.effect(), 7, table()->normalize(7, 2.7249f));
    idle();
    const float before = table()->getValue(7);
    ASSERT_STREQ(ratio->getText(), "2.72");
    takeEvents();
    const CPoint empty(160, 290); // background only
    click(centre(ratio));
    click(empty);
    click(centre(ratio));
    key(0, kVKeyReturn);
    click(centre(ratio));
    key('9');
    key(0, kVKeyEscape);
    EXPECT_FALSE(ratio->isTextEditing());
    settleTouches();
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_EQ(table()->getValue(7), before) << "not rounded to the two decimals shown";
    EXPECT_STREQ(ratio->getText(), "2.72");

    click(centre(ratio));
    key('3');
    key(0, kVKeyTab);
    EXPECT_FALSE(ratio->isTextEditing());
    EXPECT_TRUE(attack->isTextEditing()) << "Tab opens the next field";
    for (const char* c = "1,5"; *c; ++c)
        key(*c);
    key(0, kVKeyReturn);
    settleTouches();
    const auto events = takeEvents();
    expectTouches(events);
    EXPECT_NEAR(table()->getValue(7), 3.0f, 1e-5f);
    EXPECT_NEAR(table()->getValue(8), 1.5f, 1e-5f);
    std::vector<int> touched;
    for (const HostEvent& e : events)
        if (e.opcode == vst::audioMasterBeginEdit)
            touched.push_back(e.index);
    EXPECT_EQ(touched, (std::vector<int>{7, 8}));
}

// A change without a drag of its own (a click on a switch, a typed number)
// reaches the host as a touch that stays open 60 ms on the steady clock, so
// that a host sampling touched parameters every 30 ms (Ardour) samples it at
// least twice rather than perhaps not at all; it ends on the first idle after.
TEST_F(EditorViews, AChangeWithoutADragIsTouchedForSixtyMilliseconds)
{
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    struct Case
    {
        const char* name;
        int parameter;
        std::function<void()> prepare, act;
    };
    const Case cases[] = {
        {"a typed number", 6,
         [this] {
             click(centre(named("EditCThresh")));
             for (int i = 0; i < 16; ++i)
                 key(0, kVKeyBack);
         },
         [this] {
             key('-');
             key('5');
             key(0, kVKeyReturn);
         }},
        {"a click on the expander's switch", 12, [] {}, [this] { click(centre(named("SwitchEOn"))); }},
        // The first of the nineteen defaults, whose touches open and end together.
        {"the reset button", 0, [] {}, [this] { click(centre(named("ButtonGlobalReset"))); }},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        settleTouches();
        takeEvents();
        const Clock::time_point before = Clock::now();
        c.act();
        const Clock::time_point after = Clock::now();
        auto events = takeEvents();
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[0].opcode, vst::audioMasterBeginEdit);
        EXPECT_EQ(events[0].index, c.parameter);
        EXPECT_EQ(events.back().opcode, vst::audioMasterAutomate);
        // Idles every millisecond until the touch ends; the time it is seen
        // to end is taken after the idle that ended it.
        std::optional<Clock::time_point> ended;
        for (bool last = false; !ended && !last;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            last = Clock::now() - after >= std::chrono::milliseconds(61);
            idle();
            for (const HostEvent& e : takeEvents()) {
                events.push_back(e);
                if (e.opcode == vst::audioMasterEndEdit && !ended) {
                    ended = Clock::now();
                    EXPECT_EQ(e.index, c.parameter);
                }
            }
        }
        ASSERT_TRUE(ended) << "still touched 61 ms after the change";
        // The editor's clock counts whole milliseconds, so a touch of 60 ms
        // is seen to last more than 59.
        EXPECT_GT(ms(*ended - before), 59.0) << "ended after " << ms(*ended - before) << " ms";
        settleTouches();
        for (const HostEvent& e : takeEvents())
            events.push_back(e);
        expectTouches(events);
    }
}

TEST_F(EditorViews, TheResetButtonSetsEveryDefaultAtOnceEachInATouchOfItsOwn)
{
    open();
    for (int i = 0; i < 19; ++i)
        plugin.effect()->setParameter(plugin.effect(), i, i % 2 ? 0.9f : 0.1f);
    idle();
    takeEvents();
    click(centre(named("ButtonGlobalReset")));
    // Every default is in before the next idle, and the host heard each.
    std::vector<int> automated;
    for (const HostEvent& e : testhost::record().events) {
        if (e.opcode == vst::audioMasterAutomate && (automated.empty() || automated.back() != e.index))
            automated.push_back(e.index);
    }
    ASSERT_EQ(automated.size(), 19u);
    for (int i = 0; i < 19; ++i) {
        EXPECT_EQ(automated[i], i);
        EXPECT_FLOAT_EQ(table()->getNormalized(i), table()->getDefaultNormalized(i)) << i;
    }
    settleTouches();
    const auto events = takeEvents();
    expectTouches(events);
    std::vector<int> begun;
    for (const HostEvent& e : events) {
        if (e.opcode == vst::audioMasterBeginEdit)
            begun.push_back(e.index);
    }
    ASSERT_EQ(begun.size(), 19u);
}

TEST_F(EditorViews, NothingOfAResetOverwritesWhatComesAfterIt)
{
    // Whatever comes right after the reset, still within its touches, keeps
    // its values: a program chosen, a program chunk loaded, a host's value,
    // a knob the user turns.
    open();
    plugin.dispatch(vst::effSetProgram, 0, 9);
    void* data = nullptr;
    const auto size = plugin.dispatch(vst::effGetChunk, 1, 0, &data);
    ASSERT_GT(size, 0);
    std::vector<char> program9(static_cast<char*>(data), static_cast<char*>(data) + size);
    plugin.dispatch(vst::effSetProgram, 0, 0);
    auto drag = [this](int index) {
        const CPoint at = centre(editor()->getControl(index));
        frame()->platformMouseMoved(inWindow(at), 0);
        frame()->platformMouseDown(inWindow(at), kLButton);
        frame()->platformMouseMoved(inWindow(CPoint(at.h, at.v - 30)), kLButton);
        frame()->platformMouseUp(inWindow(CPoint(at.h, at.v - 30)), 0);
    };
    struct Case
    {
        const char* what;
        std::function<void()> after;
    };
    const Case cases[] = {
        {"program 8 and a drag of the limiter's release",
         [&] {
             plugin.dispatch(vst::effSetProgram, 0, 8);
             drag(17);
         }},
        {"a program chunk", [&] { plugin.dispatch(vst::effSetChunk, 1, size, program9.data()); }},
        {"host values",
         [&] {
             plugin.effect()->setParameter(plugin.effect(), 6, 0.123f);
             plugin.effect()->setParameter(plugin.effect(), 17, 0.9f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        click(centre(named("ButtonGlobalReset")));
        c.after();
        std::vector<float> held, defaults;
        for (int i = 0; i < 19; ++i) {
            held.push_back(table()->getNormalized(i));
            defaults.push_back(table()->getDefaultNormalized(i));
        }
        ASSERT_NE(held, defaults) << "nothing came after the reset";
        settleTouches();
        for (int k = 0; k < 5; ++k)
            idle();
        for (int i = 0; i < 19; ++i)
            EXPECT_EQ(table()->getNormalized(i), held[static_cast<std::size_t>(i)]) << "parameter " << i;
        expectTouches(takeEvents());
    }
}

TEST_F(EditorViews, ASwitchedOffStageShowsNoReduction)
{
    open();
    CVuMeterAnalogComp* bar = editor()->getCompMeter();
    ASSERT_NE(bar, nullptr);
    plugin.effect()->setParameter(plugin.effect(), 5, 1.0f);
    table()->setValue(19, -12.0f);
    idle();
    EXPECT_LT(bar->getValue(), 0.5f);
    plugin.effect()->setParameter(plugin.effect(), 5, 0.0f);
    EXPECT_FLOAT_EQ(bar->getValue(), 1.0f);
    // The entry still holds the reduction from before the switch.
    table()->setValue(19, -12.0f);
    idle();
    EXPECT_FLOAT_EQ(bar->getValue(), 1.0f);
}

// Each bar answers to its own stage's switch only: with the other stage on,
// a switched-off stage shows 0 dB at once, keeps showing it while its entry
// still holds the last reduction the audio gave it, and follows the audio
// again once switched back on.
TEST_F(EditorViews, EachBarShowsNoReductionWhileItsOwnStageIsOff)
{
    struct Case
    {
        const char* name;
        int own;   // the switch of the bar's stage; the other stage stays on
        int entry; // the meter entry the bar shows
        CVuMeterAnalogComp* (APVelmoranEditor::*bar)() const;
        CVuMeterAnalogComp* (APVelmoranEditor::*otherBar)() const;
    };
    const Case cases[] = {
        {"expander", 12, 20, &APVelmoranEditor::getExpMeter, &APVelmoranEditor::getCompMeter},
        {"compressor", 5, 19, &APVelmoranEditor::getCompMeter, &APVelmoranEditor::getExpMeter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testhost::Instance instance;
        instance.dispatch(vst::effSetSampleRate, 0, 0, nullptr, 48000.0f);
        instance.dispatch(vst::effSetBlockSize, 0, 512);
        instance.dispatch(vst::effMainsChanged, 0, 1);
        vst::AEffect* e = instance.effect();
        // Both stages on: the compressor far above its threshold with a
        // steep ratio, the expander far below its own.
        e->setParameter(e, 5, 1.0f);
        e->setParameter(e, 6, 0.0f);
        e->setParameter(e, 7, 1.0f);
        e->setParameter(e, 12, 1.0f);
        e->setParameter(e, 13, 1.0f);
        e->setParameter(e, 14, 1.0f);
        ASSERT_EQ(instance.dispatch(vst::effEditOpen), 1);
        auto* editor = static_cast<APVelmoranEditor*>(instance->getEditor());
        COpcodesBasis* table = editor->getOpcodes();
        CVuMeterAnalogComp* bar = (editor->*c.bar)();
        CVuMeterAnalogComp* otherBar = (editor->*c.otherBar)();
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(otherBar, nullptr);
        // Loud bursts and quiet stretches, so that both stages act.
        testhost::Buffers loud(512, 6, 0.9f), quiet(512, 6, 0.03f);
        auto play = [&](int blocks) {
            for (int block = 0; block < blocks; ++block) {
                testhost::Buffers& b = block % 4 == 3 ? quiet : loud;
                instance.process(b.in.get(), b.out.get(), 512);
                instance.dispatch(vst::effEditIdle);
            }
        };
        play(40);
        ASSERT_LT(table->getValue(c.entry), -1.0f) << "the stage acted";
        ASSERT_LT(bar->getValue(), 0.98f);
        const float held = table->getValue(c.entry);

        e->setParameter(e, c.own, 0.0f);
        EXPECT_FLOAT_EQ(bar->getValue(), 1.0f) << "0 dB at once";
        play(12);
        EXPECT_FLOAT_EQ(table->getValue(c.entry), held) << "the entry keeps the last reduction";
        EXPECT_FLOAT_EQ(bar->getValue(), 1.0f);
        // The value handed to the editor directly changes nothing either.
        editor->setParameter(c.entry, -20.0f);
        EXPECT_FLOAT_EQ(bar->getValue(), 1.0f);
        EXPECT_LT(otherBar->getValue(), 0.98f) << "the other stage's bar goes on showing its reduction";

        e->setParameter(e, c.own, 1.0f);
        play(12);
        EXPECT_LT(bar->getValue(), 0.98f) << "on again, the bar follows the audio";
        instance.dispatch(vst::effEditClose);
    }
}

TEST_F(EditorViews, MetersFollowTheAudioThroughTheHandOver)
{
    // The compressor alone, far above its threshold.
    plugin.effect()->setParameter(plugin.effect(), 5, 1.0f);
    plugin.effect()->setParameter(plugin.effect(), 6, 0.5f);
    open();
    testhost::Buffers buffers(512, 6, 0.9f);
    for (int block = 0; block < 40; ++block) {
        plugin.process(buffers.in.get(), buffers.out.get(), 512);
        idle();
    }
    EXPECT_LT(table()->getValue(19), -1.0f);
    EXPECT_LT(editor()->getCompMeter()->getValue(), 0.95f);
}

TEST_F(EditorViews, SuspendDarkensTheMetersAndGateStatesStayInTheStrip)
{
    open();
    plugin.effect()->setParameter(plugin.effect(), 0, 1.0f);
    editor()->onResume();
    EXPECT_TRUE(editor()->getGateMeter()->isEnabled());
    for (float state : {0.0f, 1.0f, 2.0f, 3.0f, -1.0f, 1e9f, NAN}) {
        editor()->setParameter(21, state);
        idle();
    }
    table()->setValue(19, -6.0f);
    table()->setValue(22, 1.0f);
    plugin.dispatch(vst::effMainsChanged, 0, 0);
    EXPECT_FALSE(editor()->getGateMeter()->isEnabled());
    EXPECT_EQ(table()->getValue(19), 0.0f);
    EXPECT_EQ(table()->getValue(22), 0.0f);
    EXPECT_EQ(named("MeterLimit")->getValue(), 0.0f);
}

TEST_F(EditorViews, EveryControlShowsWhatThePlugInHoldsAfterOtherThreadsSetIt)
{
    // A host that automates from its audio thread: the value waits for the
    // editor's next idle.
    auto fromAudioThread = [this](int index, float value) {
        std::thread([&] { plugin.effect()->setParameter(plugin.effect(), index, value); }).join();
    };
    open();
    fromAudioThread(6, 0.25f);
    // The main thread sets it again before that idle: the later value stays.
    plugin.effect()->setParameter(plugin.effect(), 6, 0.5f);
    idle();
    EXPECT_NEAR(editor()->getControl(6)->getValue(), 0.5f, 1e-6f);
    // A value left waiting when the editor closes is not shown after the
    // next open, where the plug-in holds another.
    fromAudioThread(7, 0.25f);
    plugin.dispatch(vst::effEditClose);
    plugin.effect()->setParameter(plugin.effect(), 7, 0.75f);
    open();
    const float held = table()->getNormalized(7);
    EXPECT_NEAR(editor()->getControl(7)->getValue(), held, 1e-6f);
    idle();
    EXPECT_NEAR(editor()->getControl(7)->getValue(), held, 1e-6f);
    EXPECT_GT(held, 0.5f);
}

TEST_F(EditorViews, TheGateIndicatorFollowsItsSwitchAtOnceAndShowsItsTooltip)
{
    open();
    CControl* gate = named("MeterAutoGate");
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(static_cast<const void*>(gate), static_cast<const void*>(editor()->getGateMeter()));
    // Its pixels, as the window shows them after an idle; no audio runs.
    auto picture = [this, gate] {
        idle();
        const CRect r = frame()->getScale().toDevice(gate->getViewSize());
        const CPixelImage& image = *frame()->getBackBuffer();
        std::vector<std::uint32_t> pixels;
        for (auto y = r.top; y < r.bottom; ++y)
            for (auto x = r.left; x < r.right; ++x)
                pixels.push_back(image.pixels()[y * (image.getStride() / 4) + x]);
        return pixels;
    };
    plugin.effect()->setParameter(plugin.effect(), 0, 1.0f);
    const auto on = picture();
    plugin.effect()->setParameter(plugin.effect(), 0, 0.0f);
    const auto off = picture();
    EXPECT_TRUE(on != off) << "switching the gate off left its lamp lit";
    plugin.effect()->setParameter(plugin.effect(), 0, 1.0f);
    EXPECT_TRUE(picture() == on);

    const CPoint at = inWindow(centre(gate));
    frame()->platformMouseMoved(at, 0);
    frame()->idleAt(CFrame::steadyMilliseconds() + 1000);
    CTooltipSupport* tips = frame()->getTooltipSupport();
    ASSERT_NE(tips, nullptr);
    ASSERT_TRUE(tips->isShowing());
    EXPECT_STREQ(tips->getText(), "AGState - gate state\nclosed, moving or open");
}

TEST_F(EditorViews, TheProgramChooserListsTheProgramsAndLoadsTheOneClicked)
{
    open();
    auto* menu = dynamic_cast<CProgramMenu*>(named("ProgramChooser"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->getEntryCount(), 10);
    EXPECT_STREQ(menu->getEntry(0), "soft compression");
    EXPECT_STREQ(menu->getEntry(7), "all velmoran active");
    EXPECT_EQ(menu->getChosen(), 0);
    takeEvents();
    const int displaysBefore = testhost::record().updateDisplays;
    auto program = [this] { return static_cast<int>(plugin.dispatch(vst::effGetProgram)); };
    // The row of entry k, as the list lies over the editor.
    auto row = [menu](int k) {
        const CRect& list = menu->getList()->getViewSize();
        return CPoint((list.left + list.right) / 2, list.top + 1 + CProgramMenu::kRowHeight * k + 7);
    };

    click(centre(menu));
    ASSERT_TRUE(menu->isOpen());
    EXPECT_EQ(frame()->getModalView(), menu->getList());
    // A click beside the list closes it and changes nothing.
    click(CPoint(20, 360));
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(program(), 0);

    click(centre(menu));
    click(row(8));
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(program(), 8);
    EXPECT_EQ(menu->getChosen(), 8);
    char name[vst::kVstMaxProgNameLen + 1] = {};
    plugin.dispatch(vst::effGetProgramName, 0, 0, name);
    EXPECT_STREQ(name, "hard compression");
    // A program change as the host's own: no automation, the host told to
    // read the program again.
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_EQ(testhost::record().updateDisplays, displaysBefore + 1);
    EXPECT_NEAR(editor()->getControl(6)->getValue(), table()->getNormalized(6), 1e-6f);
    EXPECT_NE(table()->getNormalized(6), table()->getDefaultNormalized(6));

    // The host's program changes and names show there too.
    plugin.dispatch(vst::effSetProgram, 0, 3);
    EXPECT_EQ(menu->getChosen(), 3);
    char renamed[] = "my gate";
    plugin.dispatch(vst::effSetProgramName, 0, 0, renamed);
    EXPECT_STREQ(menu->getEntry(3), "my gate");

    // Keys while the list is open: Down and Return choose the next one;
    // Escape closes it as it was.
    click(centre(menu));
    key(0, kVKeyDown);
    key(0, kVKeyReturn);
    EXPECT_EQ(program(), 4);
    click(centre(menu));
    key(0, kVKeyUp);
    key(0, kVKeyEscape);
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(program(), 4);

    // The list goes with the editor.
    click(centre(menu));
    plugin.dispatch(vst::effEditClose);
    open();
    EXPECT_EQ(frame()->getModalView(), nullptr);
}

TEST_F(EditorViews, ClosedEditorTakesNoValuesAndNoIdle)
{
    open();
    plugin.dispatch(vst::effEditClose);
    table()->meterRequest.store(false);
    editor()->setParameter(21, 1.0f);
    editor()->setParameter(22, 1.0f);
    editor()->setParameter(6, 0.3f);
    idle();
    EXPECT_FALSE(table()->meterRequest.load());
    EXPECT_EQ(editor()->getControl(6), nullptr);
}

// The product editor as a user sees it, in a few states, against pictures
// committed beside the tests. Text antialiasing may differ a little between
// library versions, so a small share of pixels may stray.
// VELMORAN_WRITE_REFERENCE=<dir> writes the pictures instead.
class EditorSnapshots : public EditorViews
{
protected:
    void expectPicture(const char* name)
    {
        for (int k = 0; k < 30; ++k)
            idle();
        const std::string file = std::string(name) + ".png";
        if (const char* dir = std::getenv("VELMORAN_WRITE_REFERENCE")) {
            frame()->writePng((std::string(dir) + "/" + file).c_str());
            return;
        }
        const std::string path = std::string(VELMORAN_EDITOR_DATA) + "/" + file;
        const CPixelImage& picture = *frame()->getBackBuffer();
        const long off = toolkit_test::pixelsBeyondReference(picture, path.c_str(), 40);
        EXPECT_GE(off, 0) << path << " is missing or of another size";
        EXPECT_LE(off, picture.getWidth() * picture.getHeight() / 200) << name << ": pixels beyond the tolerance";
    }
};

TEST_F(EditorSnapshots, FactoryProgramAsOpened)
{
    open();
    expectPicture("editor_program0");
}

TEST_F(EditorSnapshots, EveryStageWorkingWithItsMeters)
{
    plugin.dispatch(vst::effSetProgram, 0, 7); // "all velmoran active"
    open();
    editor()->onResume();
    // What the audio thread's meter step leaves: the table's entries, then
    // the two values handed to the editor.
    table()->setValue(19, -12.0f);
    table()->setValue(20, -6.0f);
    table()->setValue(21, 1.0f);
    table()->setValue(22, 1.0f);
    editor()->setParameter(21, 1.0f);
    editor()->setParameter(22, 1.0f);
    expectPicture("editor_meters");
}

TEST_F(EditorSnapshots, ProgramListOverTheEditor)
{
    open();
    click(centre(named("ProgramChooser")));
    expectPicture("editor_programs");
}

TEST_F(EditorSnapshots, AboutBoxOverTheEditor)
{
    open();
    click(centre(named("About")));
    expectPicture("editor_about");
    click(CPoint(200, 200));
    EXPECT_EQ(frame()->getModalView(), nullptr);
}

// The same states at the two larger scales, drawn from the pictures made
// for them.
TEST_F(EditorSnapshots, MetersAndAboutBoxAtOneAndAHalfAndTwice)
{
    struct Case
    {
        float scale;
        const char* meters;
        const char* about; // null: not taken at this scale
    };
    const Case cases[] = {{1.5f, "editor_meters_x1.5", nullptr}, {2.0f, "editor_meters_x2", "editor_about_x2"}};
    plugin.dispatch(vst::effSetProgram, 0, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        ASSERT_EQ(requestScale(plugin, c.scale), 1);
        open();
        ASSERT_EQ(frame()->getScale().getFactor(), c.scale);
        editor()->onResume();
        table()->setValue(19, -12.0f);
        table()->setValue(20, -6.0f);
        table()->setValue(21, 1.0f);
        table()->setValue(22, 1.0f);
        editor()->setParameter(21, 1.0f);
        editor()->setParameter(22, 1.0f);
        expectPicture(c.meters);
        if (c.about) {
            click(centre(named("About")));
            ASSERT_NE(frame()->getModalView(), nullptr);
            expectPicture(c.about);
        }
        plugin.dispatch(vst::effEditClose);
    }
}

// ---- Scales --------------------------------------------------------------

// A number field being typed into, at each scale: the selected number on
// the selection colour, then the caret after End. Pictures of the field
// alone (with a pixel around it), compared with small references.
TEST_F(EditorSnapshots, AFieldBeingTypedIntoShowsItsSelectionAndCaret)
{
    struct Case
    {
        float scale;
        const char* suffix;
    };
    const Case cases[] = {{1.0f, ""}, {1.5f, "_x1.5"}, {2.0f, "_x2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        ASSERT_EQ(requestScale(plugin, c.scale), 1);
        open();
        auto* field = dynamic_cast<CNumberEdit*>(named("EditCThresh"));
        ASSERT_NE(field, nullptr);
        click(centre(field));
        ASSERT_TRUE(field->isTextEditing());
        CRect area = field->getViewSize();
        area.inset(-1, -1);
        const CRect device = frame()->getScale().toDevice(area);
        auto crop = [&] {
            for (int k = 0; k < 3; ++k)
                idle();
            auto image = drawBackend::createImage(int(device.width()), int(device.height()));
            const CPixelImage& all = *frame()->getBackBuffer();
            for (int y = 0; y < image->getHeight(); ++y)
                for (int x = 0; x < image->getWidth(); ++x)
                    image->pixels()[std::size_t(y) * std::size_t(image->getStride() / 4) + std::size_t(x)] =
                        all.pixelAt(int(device.left) + x, int(device.top) + y);
            image->markChanged();
            return image;
        };
        auto expectField = [&](const CPixelImage& image, const std::string& name) {
            if (const char* dir = std::getenv("VELMORAN_WRITE_REFERENCE")) {
                drawBackend::writePng(image, (std::string(dir) + "/" + name + ".png").c_str());
                return;
            }
            const std::string path = std::string(VELMORAN_EDITOR_DATA) + "/" + name + ".png";
            const long off = toolkit_test::pixelsBeyondReference(image, path.c_str(), 40);
            EXPECT_GE(off, 0) << path << " is missing or of another size";
            EXPECT_LE(off, image.getWidth() * image.getHeight() / 200) << name << ": pixels beyond the tolerance";
        };

        // The selection: a band of its colour behind the number, with the
        // number's light glyphs on it, and none behind the unit.
        const auto selected = crop();
        const CColor band = field->getSelectionColor(), ink = field->getFontColor();
        auto near = [](CColor a, CColor b, int d) {
            return std::abs(a.red - b.red) <= d && std::abs(a.green - b.green) <= d && std::abs(a.blue - b.blue) <= d;
        };
        int bandPixels = 0, lightOnBand = 0, bandBehindUnit = 0;
        const int unitFrom = int(selected->getWidth() * 3 / 4);
        for (int y = 0; y < selected->getHeight(); ++y)
            for (int x = 0; x < selected->getWidth(); ++x) {
                const CColor p = toolkit_test::pixelOf(*selected, x, y);
                const bool onBand = near(p, band, 12);
                bandPixels += onBand;
                bandBehindUnit += onBand && x >= unitFrom;
                lightOnBand += near(p, ink, 40) && x < unitFrom;
            }
        EXPECT_GT(bandPixels, selected->getWidth() * selected->getHeight() / 5) << "no selection band";
        EXPECT_GT(lightOnBand, 10) << "the selected number is not drawn on the band";
        EXPECT_EQ(bandBehindUnit, 0) << "the unit is selected";
        expectField(*selected, std::string("field_selection") + c.suffix);

        // End: no band, a caret after the text.
        key(0, kVKeyEnd);
        const auto caret = crop();
        int bandLeft = 0;
        for (int y = 0; y < caret->getHeight(); ++y)
            for (int x = 0; x < caret->getWidth(); ++x)
                bandLeft += near(toolkit_test::pixelOf(*caret, x, y), band, 12);
        EXPECT_EQ(bandLeft, 0);
        expectField(*caret, std::string("field_caret") + c.suffix);
        key(0, kVKeyEscape);
        plugin.dispatch(vst::effEditClose);
    }
}

using EditorScales = EditorViews;

TEST_F(EditorScales, TheWindowHasTheScaledSizeBeforeAndAfterOpen)
{
    struct Case
    {
        float scale;
        int width, height;
    };
    const Case cases[] = {{1.0f, 403, 371}, {1.5f, 605, 557}, {2.0f, 806, 742}, {1.0f, 403, 371}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        ASSERT_EQ(requestScale(plugin, c.scale), 1);
        EXPECT_EQ(windowSize(plugin), std::pair(c.width, c.height));
        open();
        EXPECT_EQ(windowSize(plugin), std::pair(c.width, c.height));
        // The views keep the document's coordinates; the picture is scaled.
        EXPECT_EQ(frame()->getWidth(), 403);
        EXPECT_EQ(frame()->getHeight(), 371);
        EXPECT_EQ(frame()->getBackBuffer()->getWidth(), c.width);
        EXPECT_EQ(frame()->getBackBuffer()->getHeight(), c.height);
        EXPECT_EQ(editor()->getEditorRect().right, 403);
        // The picture the host may ask for has the window's size.
        std::vector<unsigned char> rgba(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height) * 4);
        EXPECT_TRUE(editor()->copyPicture(rgba.data(), rgba.size()));
        EXPECT_FALSE(editor()->copyPicture(rgba.data(), rgba.size() - 1));
        plugin.dispatch(vst::effEditClose);
    }
}

TEST_F(EditorScales, TheFirstSourceThatNamesAScaleWins)
{
    struct Case
    {
        std::optional<float> host;
        const char* variable;
        double desktop; // the desktop's factor (Xft.dpi / 96), 0 for none
        int width;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {std::nullopt, nullptr, 0.0, 403},  // nothing names one
        {std::nullopt, nullptr, 2.0, 806},  // Xft.dpi 192
        {std::nullopt, nullptr, 1.5, 605},  // Xft.dpi 144
        {std::nullopt, nullptr, 1.25, 403}, // Xft.dpi 120: the next lower scale
        {std::nullopt, nullptr, 3.0, 806},  // Xft.dpi 288
        {std::nullopt, nullptr, 0.75, 403}, // Xft.dpi 72
        {std::nullopt, "1.5", 2.0, 605},    // the variable before the desktop
        {std::nullopt, "1,5", 0.0, 605},    // read with a decimal comma too
        {std::nullopt, "1", 2.0, 403},      // 1 is a choice, not a gap
        {std::nullopt, "big", 1.5, 605},    // a variable that names none: the desktop
        {std::nullopt, "7", 0.0, 403},      // beyond 4
        {std::nullopt, "", 2.0, 806},       // empty
        {2.0f, "1.5", 1.5, 806},            // the host before everything
        {1.0f, "2", 2.0, 403},              // ... also when it asks for 1
        {1.25f, "2", 2.0, 403},             // a factor between takes the next lower scale
        {1.75f, nullptr, 0.0, 605},         //
        {nan, "2", 0.0, 806},               // an unknown factor is no request
        {0.0f, nullptr, 1.5, 605},          //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.host ? *c.host : -99.0f) << " / " << (c.variable ? c.variable : "unset")
                                          << " / " << c.desktop);
        testhost::Instance instance;
        ScaleSources::setVariable(c.variable);
        ScaleSources::desktopScale = c.desktop;
        if (c.host)
            requestScale(instance, *c.host);
        EXPECT_EQ(windowSize(instance).first, c.width);
        ASSERT_EQ(instance.dispatch(vst::effEditOpen), 1);
        EXPECT_EQ(windowSize(instance).first, c.width) << "the open editor took another scale";
        instance.dispatch(vst::effEditClose);
    }
}

TEST_F(EditorScales, AnUnknownFactorFromTheHostChangesNothing)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float factors[] = {0.0f,
                             -1.0f,
                             -2.0f,
                             0.5f,
                             0.999f,
                             4.01f,
                             7.0f,
                             1e30f,
                             inf,
                             -inf,
                             std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::denorm_min()};
    // Without an earlier request the variable decides; after one, it stays.
    ScaleSources::setVariable("1.5");
    for (float f : factors) {
        SCOPED_TRACE(f);
        EXPECT_EQ(requestScale(plugin, f), 0);
        EXPECT_EQ(windowSize(plugin), std::pair(605, 557));
    }
    ASSERT_EQ(requestScale(plugin, 2.0f), 1);
    open();
    const CFrame* opened = frame();
    testhost::record().canSizeWindow = 1;
    for (float f : factors) {
        SCOPED_TRACE(f);
        EXPECT_EQ(requestScale(plugin, f), 0);
        EXPECT_EQ(windowSize(plugin), std::pair(806, 742));
        EXPECT_EQ(frame(), opened) << "the editor was built again";
    }
    EXPECT_TRUE(testhost::record().sizeWindows.empty());
    plugin.dispatch(vst::effEditClose);
    EXPECT_EQ(windowSize(plugin), std::pair(806, 742));
}

TEST_F(EditorScales, ARequestWhileOpenWaitsForTheNextOpenUnlessTheHostResizes)
{
    // A host that cannot resize the editor's window.
    open();
    plugin.dispatch(vst::effEditIdle);
    ASSERT_EQ(requestScale(plugin, 2.0f), 1);
    EXPECT_EQ(frame()->getScale().getFactor(), 1.0);
    EXPECT_EQ(windowSize(plugin), std::pair(403, 371));
    plugin.dispatch(vst::effEditClose);
    EXPECT_EQ(windowSize(plugin), std::pair(806, 742));
    open();
    EXPECT_EQ(frame()->getScale().getFactor(), 2.0);

    // One that can: built again at once, and the host asked for the size.
    testhost::record().canSizeWindow = 1;
    plugin.effect()->setParameter(plugin.effect(), 6, 0.25f);
    ASSERT_EQ(requestScale(plugin, 1.5f), 1);
    ASSERT_NE(frame(), nullptr);
    EXPECT_EQ(frame()->getScale().getFactor(), 1.5);
    EXPECT_EQ(windowSize(plugin), std::pair(605, 557));
    EXPECT_EQ(testhost::record().sizeWindows, (std::vector<std::pair<int, int>>{{605, 557}}));
    EXPECT_TRUE(editor()->areControlsCreated());
    EXPECT_FLOAT_EQ(editor()->getControl(6)->getValue(), 0.25f) << "the new views show the values";
    // The same scale again changes nothing.
    ASSERT_EQ(requestScale(plugin, 1.5f), 1);
    EXPECT_EQ(testhost::record().sizeWindows.size(), 1u);

    // One that says it can but then refuses the size: the old scale comes
    // back, and the request waits for the next open.
    testhost::record().sizeWindowAnswer = 0;
    ASSERT_EQ(requestScale(plugin, 2.0f), 1);
    ASSERT_NE(frame(), nullptr);
    EXPECT_EQ(frame()->getScale().getFactor(), 1.5);
    EXPECT_EQ(windowSize(plugin), std::pair(605, 557));
    plugin.dispatch(vst::effEditClose);
    EXPECT_EQ(windowSize(plugin), std::pair(806, 742));
}

TEST_F(EditorScales, AnotherVendorCallIsNoScaleRequest)
{
    EXPECT_EQ(plugin.dispatch(vst::effVendorSpecific, vst::fourCharCode('P', 'r', 'e', 'S'),
                              vst::fourCharCode('A', 'e', 'C', 't'), nullptr, 2.0f),
              0)
        << "another value is another call";
    EXPECT_EQ(windowSize(plugin), std::pair(403, 371));
}

// Knobs move by distances in the editor's own pixels: a drag twice as long
// in the window at 2 moves a knob as far as the drag at 1.
TEST_F(EditorScales, AKnobFollowsTheDragInTheEditorsOwnPixels)
{
    auto drag = [this](float scale, int windowPixels) {
        EXPECT_EQ(requestScale(plugin, scale), 1);
        open();
        plugin.effect()->setParameter(plugin.effect(), 6, 0.5f);
        idle();
        const CPoint at = inWindow(centre(editor()->getControl(6)));
        frame()->platformMouseMoved(at, 0);
        frame()->platformMouseDown(at, kLButton);
        for (int d = 1; d <= windowPixels; ++d)
            frame()->platformMouseMoved(CPoint(at.h, at.v + d), kLButton);
        frame()->platformMouseUp(CPoint(at.h, at.v + windowPixels), 0);
        const float value = editor()->getControl(6)->getValue();
        plugin.dispatch(vst::effEditClose);
        return value;
    };
    const float at1by20 = drag(1.0f, 20), at1by40 = drag(1.0f, 40);
    EXPECT_NEAR(at1by20, 0.4f, 1e-4f) << "200 pixels are the whole travel";
    EXPECT_FLOAT_EQ(drag(2.0f, 40), at1by20);
    EXPECT_FLOAT_EQ(drag(2.0f, 80), at1by40);
    EXPECT_FLOAT_EQ(drag(2.0f, 20), drag(1.0f, 10)) << "the same drag moves it half as far at 2";
    EXPECT_FLOAT_EQ(drag(1.5f, 30), at1by20);
}

// A click lands on the control drawn under it, to the last window pixel.
TEST_F(EditorScales, ClicksHitWhatIsDrawnThere)
{
    for (float scale : {1.5f, 2.0f}) {
        SCOPED_TRACE(scale);
        ASSERT_EQ(requestScale(plugin, scale), 1);
        open();
        const CRect about = named("About")->getViewSize();
        const CRect drawn = frame()->getScale().toDevice(about);
        auto clickWindow = [this](CPoint p) {
            frame()->platformMouseMoved(p, 0);
            frame()->platformMouseDown(p, kLButton);
            frame()->platformMouseUp(p, 0);
            idle();
        };
        clickWindow(CPoint(drawn.right, drawn.bottom - 1)); // just right of it
        EXPECT_EQ(frame()->getModalView(), nullptr);
        clickWindow(CPoint(drawn.right - 1, drawn.bottom - 1)); // its last pixel
        ASSERT_NE(frame()->getModalView(), nullptr);
        clickWindow(CPoint(drawn.left, drawn.top));
        EXPECT_EQ(frame()->getModalView(), nullptr);
        plugin.dispatch(vst::effEditClose);
    }
}

} // namespace
