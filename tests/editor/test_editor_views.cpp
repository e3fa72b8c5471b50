// The product editor's views through the plug-in, as a host drives them:
// the editor opened headless through the dispatcher, mouse and keys handed
// to its frame as the window would, and what reaches the host recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "controls/CNumberEdit.h"
#include "editor/APVelmoranEditor.h"
#include "editor/CChannelStripCombiVuMeter.h"
#include "editor/CVuMeterAnalogComp.h"
#include "plugin/COpcodesBasis.h"
#include "tests/plugin/TestHost.h"
#include "tests/toolkit/ToolkitTestSupport.h"
#include "toolkit/Toolkit.h"

namespace {

using testhost::HostEvent;

class EditorViews : public testing::Test
{
protected:
    void SetUp() override
    {
        plugin.dispatch(vst::effSetSampleRate, 0, 0, nullptr, 48000.0f);
        plugin.dispatch(vst::effSetBlockSize, 0, 512);
        plugin.dispatch(vst::effMainsChanged, 0, 1);
    }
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
    void click(const CPoint& at)
    {
        frame()->platformMouseMoved(at, 0);
        frame()->platformMouseDown(at, kLButton);
        frame()->platformMouseUp(at, 0);
        idle();
    }
    void key(long character, unsigned char virt = 0)
    {
        vst::VstKeyCode k{static_cast<vst::VstInt32>(character), virt, 0};
        frame()->platformKeyDown(k);
    }
    std::vector<HostEvent> takeEvents()
    {
        std::vector<HostEvent> e = std::move(testhost::record().events);
        testhost::record().events.clear();
        return e;
    }
    // Every event lies inside a begin and end edit of its own index, and
    // brackets neither nest nor mix indices.
    static void expectTouches(const std::vector<HostEvent>& events)
    {
        int open = -1;
        for (const HostEvent& e : events) {
            if (e.opcode == vst::audioMasterBeginEdit) {
                EXPECT_EQ(open, -1) << "begin " << e.index << " inside the touch of " << open;
                open = e.index;
            } else if (e.opcode == vst::audioMasterEndEdit) {
                EXPECT_EQ(open, e.index) << "end " << e.index;
                open = -1;
            } else {
                EXPECT_EQ(open, e.index) << "automation of " << e.index << " outside its touch";
            }
        }
        EXPECT_EQ(open, -1) << "a touch was left open";
    }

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
    for (int i = 0; i < 16; ++i)
        key(0, kVKeyBack);
    for (const char* c = "-12,37"; *c; ++c)
        key(*c);
    key(0, kVKeyReturn);
    const auto events = takeEvents();
    expectTouches(events);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].index, 6);
    EXPECT_EQ(events[1].value, 0.79333335f);
    EXPECT_NEAR(table()->getValue(6), -12.4f, 1e-4f);
    idle();
    EXPECT_STREQ(dynamic_cast<CNumberEdit*>(field)->getText(), "-12.40 dB");
}

TEST_F(EditorViews, TheResetButtonSendsEveryDefaultAsATouchOfItsOwn)
{
    open();
    for (int i = 0; i < 19; ++i)
        plugin.effect()->setParameter(plugin.effect(), i, i % 2 ? 0.9f : 0.1f);
    idle();
    takeEvents();
    click(centre(named("ButtonGlobalReset")));
    const auto events = takeEvents();
    expectTouches(events);
    std::vector<int> begun;
    for (const HostEvent& e : events) {
        if (e.opcode == vst::audioMasterBeginEdit)
            begun.push_back(e.index);
    }
    ASSERT_EQ(begun.size(), 19u);
    for (int i = 0; i < 19; ++i) {
        EXPECT_EQ(begun[i], i);
        EXPECT_FLOAT_EQ(table()->getNormalized(i), table()->getDefaultNormalized(i)) << i;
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

TEST_F(EditorViews, MetersFollowTheAudioThroughTheHandOver)
{
    // The compressor alone, far above its threshold.
    plugin.effect()->setParameter(plugin.effect(), 5, 1.0f);
    plugin.effect()->setParameter(plugin.effect(), 6, 0.5f);
    open();
    testhost::Buffers buffers(512, 6, 0.9f);
    for (int block = 0; block < 40; ++block) {
        plugin.process(buffers.inPtr.data(), buffers.outPtr.data(), 512);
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
        const long off = toolkit_test::pixelsBeyondReference(*frame()->getBackBuffer(), path.c_str(), 40);
        EXPECT_GE(off, 0) << path << " is missing or of another size";
        EXPECT_LE(off, 403 * 371 / 200) << name << ": pixels beyond the tolerance";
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

TEST_F(EditorSnapshots, AboutBoxOverTheEditor)
{
    open();
    click(centre(named("About")));
    expectPicture("editor_about");
    click(CPoint(200, 200));
    EXPECT_EQ(frame()->getModalView(), nullptr);
}

} // namespace
