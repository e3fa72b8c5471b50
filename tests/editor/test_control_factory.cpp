// The control factory and the value paths of the base editor, on a headless
// frame with records and bitmaps made here, so that the cases do not depend
// on the product's document or artwork.
#include <cstring>
#include <string>
#include <vector>

#include "EditorFixture.h"
#include "controls/CAnimLogKnob.h"
#include "editor/CEditorBasis.h"
#include "toolkit/Toolkit.h"

namespace {

// Records what the editor sends to the plug-in.
class RecordingEffect : public NamedEffect
{
public:
    struct Call
    {
        bool automated;
        int index;
        float value;
    };
    // The plain path is logged and then still passed on, so the effect sees the value as it would
    // without the recording.
    void setParameter(vst::VstInt32 index, float value) override
    {
        calls.push_back({false, index, value});
        NamedEffect::setParameter(index, value);
    }
    // The automated path ends here: nothing is passed to the base class, so one call leaves one
    // entry with automated set, and the two kinds of sending can be told apart by that flag.
    void setParameterAutomated(vst::VstInt32 index, float value) override { calls.push_back({true, index, value}); }
    std::vector<Call> calls;
};

// The using-declarations make these editor members public, so the tests can call createControl and
// parseColor directly and set m_nVstParameters without going through a document.
class FactoryEditor : public CEditorBasis
{
public:
    using CEditorBasis::CEditorBasis;
    using CEditorBasis::containers;
    using CEditorBasis::createControl;
    using CEditorBasis::m_nVstParameters;
    using CEditorBasis::parseColor;
};

// A width or height of -1 stands for "not given", and parameter -1 for a record bound to no table
// entry. The generated name, such as "control2" for index 2, is the caption that a message about
// the record carries.
ControlRecord makeRecord(int index, const char* type, int x, int y, int w, int h, int parameter = -1)
{
    ControlRecord r;
    r.index = index;
    r.size[0] = x;
    r.size[1] = y;
    r.size[2] = w;
    r.size[3] = h;
    r.parameter = parameter;
    platform::copyText(r.type, type);
    std::snprintf(r.name, sizeof r.name, "control%d", index);
    return r;
}

class ControlFactory : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // 23 is the size of the table made in EditorTest. All entries start with the range -60 to
        // 0; a test that needs another range sets its entry again before opening.
        for (int i = 0; i < 23; ++i)
            opcodes->setRecord(i, -60.0f, 0.0f, 0.0f, -12.0f, "p", "dB");
        auto owned = std::make_unique<RecordingEffect>();
        // The raw pointer is taken before the move. Moving a unique_ptr hands over ownership
        // without relocating the object, so recording stays valid for as long as effect holds it.
        recording = owned.get();
        // This destroys the plain NamedEffect the base fixture made, so it has to come before the
        // editor is built on effect.get().
        effect = std::move(owned);
        editor = new FactoryEditor(effect.get(), opcodes.get(), nullptr); // owned by the effect
    }
    void TearDown() override
    {
        // A test may stop before it has opened a frame, or close it itself, hence the check.
        // Closing comes before the base TearDown, while the message hook is still set.
        if (editor->getFrame())
            editor->close();
        EditorTest::TearDown();
    }
    CBitmap* bitmap(int w, int h)
    {
        // The vector may reallocate as it grows, but that moves the references and not the
        // bitmaps, so pointers returned earlier stay usable until the fixture is destroyed.
        made.push_back(makeShared<CBitmap>(w, h));
        return made.back().get();
    }
    // Opens a headless frame over the records (no document is read: the
    // editor has no locator).
    void openWith(const std::vector<ControlRecord>& records)
    {
        editor->setControlRecords(records.data(), static_cast<int>(records.size()));
        // ASSERT_TRUE needs a function returning void, and on failure it leaves this helper, not
        // the calling test.
        ASSERT_TRUE(editor->open(nullptr));
        // Opening already makes controls from the records and may report some of them, such as an
        // unknown type. Those messages are dropped so that a test counts just what its own calls
        // cause.
        messages.clear();
    }

    RecordingEffect* recording = nullptr;
    FactoryEditor* editor = nullptr;
    std::vector<CShared<CBitmap>> made; // the test's references
};

TEST_F(ControlFactory, TypeNamesMatchWithoutRegardToCase)
{
    struct Case
    {
        const char* type;
        const char* className; // nullptr: no control
    };
    const Case cases[] = {
        {"KNOB", "CKnob"},
        {"dial", "CKnob"},
        {"Knob_Log", "CLogKnob"},
        {"winbutton", "CVstWButton"},
        {"WINKICKBUTTON", "CVstWButton"},
        {"WinCheckBox", "CVstWButton"},
        {"winradiobutton", "CVstWButton"},
        {"Display", "CParamDisplay"},
        {"EDIT", "CNumberEdit"},
        {"textedit", "CTextEdit"},
        {"hslider", "CHorizontalSlider"},
        {"HorizontalSlider", "CHorizontalSlider"},
        {"vslider", "CVerticalSlider"},
        {"meterled", "CVuMeter"},
        {"animknob", "CAnimKnob"},
        {"AnimKnob_LOG", "CAnimLogKnob"},
        {"aboutbox", "CAboutBox"},
        {"user", nullptr},
        {"Sparkle", nullptr},
    };
    // Each record's index is the list's size before it is added, so record i belongs to cases[i]
    // and getControl(i) finds its control.
    std::vector<ControlRecord> records;
    for (const Case& c : cases)
        records.push_back(makeRecord(static_cast<int>(records.size()), c.type, 0, 0, 20, 20));
    openWith(records);
    // The same strip serves as background and handle, so no type fails here for want of a bitmap.
    CBitmap* strip = bitmap(20, 200);
    for (int i = 0; i < static_cast<int>(records.size()); ++i) {
        const Case& c = cases[i];
        const bool answered = editor->createControl(0, 0, 20, 20, i, -1, strip, strip);
        CControl* control = editor->getControl(i);
        if (!c.className) {
            EXPECT_FALSE(answered) << c.type;
            EXPECT_EQ(control, nullptr) << c.type;
            continue;
        }
        ASSERT_TRUE(answered) << c.type;
        ASSERT_NE(control, nullptr) << c.type;
        EXPECT_STREQ(control->getClassName(), c.className) << c.type;
    }
    // Only the unknown type is reported, under its own name.
    ASSERT_EQ(messages.size(), 1u);
    // The caption is the type as the record spells it. "user" also yields no control, but without
    // a message.
    EXPECT_EQ(messages[0].first, "Sparkle");
    EXPECT_EQ(messages[0].second, "No standard control found");
}

TEST_F(ControlFactory, SizesComeFromTheBitmapsWhenNotGiven)
{
    openWith({makeRecord(0, "knob", 5, 6, -1, -1), makeRecord(1, "knob", 5, 6, -1, -1),
              makeRecord(2, "knob", 5, 6, -1, -1)});
    CBitmap* back = bitmap(40, 120);
    CBitmap* handle = bitmap(8, 9);
    ASSERT_TRUE(editor->createControl(5, 6, -1, -1, 0, -1, back, handle));
    // The background decides when there is one: 5 + 40 = 45 and 6 + 120 = 126. The 8 by 9 handle
    // plays no part.
    EXPECT_EQ(editor->getControl(0)->getViewSize(), CRect(5, 6, 45, 126));
    ASSERT_TRUE(editor->createControl(5, 6, -1, -1, 1, -1, nullptr, handle));
    // Without a background the handle gives the size: 5 + 8 = 13 and 6 + 9 = 15.
    EXPECT_EQ(editor->getControl(1)->getViewSize(), CRect(5, 6, 13, 15));
    EXPECT_TRUE(messages.empty());
    editor->createControl(5, 6, -1, -1, 2, -1, nullptr, nullptr);
    ASSERT_EQ(messages.size(), 1u);
    // Here the caption is the record's name, unlike the unknown type, which is reported under its
    // type.
    EXPECT_EQ(messages[0], std::make_pair(std::string("control2"), std::string("BackgroundBitmap Invalid")));
}

TEST_F(ControlFactory, LedAndImageCountsFollowTheBitmaps)
{
    auto horizontal = makeRecord(0, "MeterLED", 0, 0, 100, 10);
    platform::copyText(horizontal.style, "horizontal");
    openWith({horizontal, makeRecord(1, "MeterLED", 0, 0, 10, 100), makeRecord(2, "AnimKnob", 0, 0, 60, 60),
              makeRecord(3, "AnimKnob_Log", 0, 0, 60, 60)});
    CBitmap* on = bitmap(100, 10);
    CBitmap* off = bitmap(100, 10);
    // The height of 37 differs from the view's 100 on purpose of the check below: a count of 37
    // can come from the bitmap but not from the record.
    CBitmap* tall = bitmap(10, 37);
    CBitmap* strip = bitmap(60, 3000);
    ASSERT_TRUE(editor->createControl(0, 0, 100, 10, 0, -1, off, on));
    ASSERT_TRUE(editor->createControl(0, 0, 10, 100, 1, -1, tall, tall));
    ASSERT_TRUE(editor->createControl(0, 0, 60, 60, 2, -1, strip, nullptr));
    ASSERT_TRUE(editor->createControl(0, 0, 60, 60, 3, -1, strip, nullptr));
    auto* h = dynamic_cast<CVuMeter*>(editor->getControl(0));
    auto* v = dynamic_cast<CVuMeter*>(editor->getControl(1));
    ASSERT_TRUE(h && v);
    // One LED per pixel along the meter's direction: the width of 100 for a horizontal meter, the
    // height for a vertical one, which is also what a record without a style becomes.
    EXPECT_EQ(h->getNbLed(), 100);
    EXPECT_EQ(h->getStyle(), kHorizontal);
    EXPECT_EQ(v->getNbLed(), 37);
    EXPECT_EQ(v->getStyle(), kVertical);
    // LED meters show physical values and are refreshed on idle.
    EXPECT_FALSE(editor->getRecords()[0].normalized);
    EXPECT_TRUE(editor->getRecords()[0].refresh);
    // The strip's height divided by the height of one image: 3000 / 60 = 50.
    EXPECT_EQ(dynamic_cast<CAnimKnob*>(editor->getControl(2))->getNumSubPixmaps(), 50);
    auto* logKnob = dynamic_cast<CAnimLogKnob*>(editor->getControl(3));
    ASSERT_NE(logKnob, nullptr);
    EXPECT_EQ(logKnob->getNumSubPixmaps(), 50);
}

TEST_F(ControlFactory, ColourTextsKeepTheLowestEightBits)
{
    // The fallback fills the channels a text leaves out: "12" sets red to 12 and keeps 255 for the
    // other three. Numbers out of range wrap: 300 - 256 = 44, and -1 becomes 255.
    const CEditorBasis::Color white{255, 255, 255, 255};
    struct Case
    {
        const char* text;
        CColor expected;
    };
    const Case cases[] = {
        {"300,1,2,255", {44, 1, 2, 255}}, {"10,20,30,40", {10, 20, 30, 40}}, {"-1,256,0,0", {255, 0, 0, 0}},
        {"", {255, 255, 255, 255}},       {"12", {12, 255, 255, 255}},       {"SystemColorBack", {255, 255, 255, 255}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FactoryEditor::parseColor(c.text, white), c.expected) << c.text;
}

TEST_F(ControlFactory, KnobsWithoutABitmapShowTheEditorBackgroundAtTheirPlace)
{
    openWith({makeRecord(0, "knob", 30, 40, 20, 20), makeRecord(1, "knob", 30, 40, 20, 20)});
    CBitmap* own = bitmap(20, 20);
    ASSERT_TRUE(editor->createControl(30, 40, 20, 20, 0, -1, nullptr, nullptr));
    ASSERT_TRUE(editor->createControl(30, 40, 20, 20, 1, -1, own, nullptr));
    auto* borrowed = dynamic_cast<CKnob*>(editor->getControl(0));
    auto* mine = dynamic_cast<CKnob*>(editor->getControl(1));
    ASSERT_TRUE(borrowed && mine);
    // The offset equals the knob's own position, so the part of the editor background drawn is the
    // part lying under the knob. With its own bitmap, drawing starts at (0, 0) instead.
    EXPECT_EQ(borrowed->getOffset(), CPoint(30, 40));
    EXPECT_FALSE(borrowed->getTransparency());
    EXPECT_EQ(mine->getOffset(), CPoint(0, 0));
    EXPECT_EQ(mine->getBackground(), own);
    EXPECT_TRUE(mine->getTransparency());
}

TEST_F(ControlFactory, GroupMembersShowAndSendTheirOwnValue)
{
    // This is the boundary between the two ways of sending: entry 3 lies below 19 and is
    // automated, entry 20 lies above and goes through the plain setParameter.
    editor->m_nVstParameters = 19;
    // Three buttons of one group bound to entry 3 (range 0 … 2), and a knob
    // bound to entry 20, which the host does not automate.
    opcodes->setRecord(3, 0.0f, 2.0f, 1.0f, 0.0f, "mode", "");
    std::vector<ControlRecord> records;
    for (int i = 0; i < 3; ++i) {
        records.push_back(makeRecord(i, "WinRadioButton", 0, 20 * i, 60, 16, 3));
        records.back().groupValue = i;
    }
    records.push_back(makeRecord(3, "knob", 80, 0, 20, 20, 20));
    openWith(records);

    opcodes->setValue(3, 1.0f);
    // The value 1 in the range 0 to 2 is handed over as 0.5. Each button compares it with its own
    // group value, so the middle one shows 1 and the others 0.
    editor->setParameter(3, opcodes->getNormalized(3));
    EXPECT_EQ(editor->getControl(0)->getValue(), 0.0f);
    EXPECT_EQ(editor->getControl(1)->getValue(), 1.0f);
    EXPECT_EQ(editor->getControl(2)->getValue(), 0.0f);

    // Whatever was recorded up to here is dropped, so that the indices 0 and 1 below mean the two
    // valueChanged calls.
    recording->calls.clear();
    editor->getControl(2)->setValue(0.25f); // whatever the control holds
    editor->valueChanged(editor->getControl(2));
    editor->getControl(3)->setValue(0.75f);
    editor->valueChanged(editor->getControl(3));
    ASSERT_EQ(recording->calls.size(), 2u);
    EXPECT_TRUE(recording->calls[0].automated);
    EXPECT_EQ(recording->calls[0].index, 3);
    // The 0.25 in the control is ignored: group value 2 normalizes to (2 - 0) / (2 - 0) = 1.
    EXPECT_FLOAT_EQ(recording->calls[0].value, 1.0f); // the group value 2 of 0 … 2
    EXPECT_FALSE(recording->calls[1].automated);
    EXPECT_EQ(recording->calls[1].index, 20);
    EXPECT_FLOAT_EQ(recording->calls[1].value, 0.75f);
}

TEST_F(ControlFactory, UserRecordsLowerTheControlCount)
{
    openWith({makeRecord(0, "knob", 0, 0, 20, 20, 1), makeRecord(1, "User", 0, 0, 20, 20),
              makeRecord(2, "User", 0, 0, 20, 20)});
    // Three records less two of type User leave one control, made by opening alone.
    EXPECT_EQ(editor->getControlCount(), 1);
    EXPECT_NE(editor->getControl(0), nullptr);
    // The knob takes the entry's normalized default.
    EXPECT_FLOAT_EQ(editor->getControl(0)->getDefaultValue(), opcodes->getDefaultNormalized(1));
}

TEST_F(ControlFactory, ContainersHoldTheirControls)
{
    auto box = makeRecord(0, "Container", 100, 100, 50, 50);
    // On the container's record this number is the slot it fills; on the knob's record the same
    // number names the container it belongs to.
    box.container = 1;
    auto inside = makeRecord(1, "knob", 5, 5, 20, 20);
    inside.container = 1;
    openWith({inside, box});
    // The knob's record comes first, so its container does not exist yet:
    // it lands on the frame. Made again in order, it joins the container.
    std::vector<ControlRecord> ordered = {box, inside};
    ordered[0].index = 0;
    ordered[1].index = 1;
    editor->close();
    openWith(ordered);
    // The lookup uses the container number 1, not the box's record index, which is 0.
    CViewContainer* container = editor->containers[1];
    ASSERT_NE(container, nullptr);
    EXPECT_TRUE(editor->getFrame()->isChild(container));
    EXPECT_TRUE(container->isChild(editor->getControl(1)));
}

} // namespace
