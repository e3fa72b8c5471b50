// Host parameter access: set, get, automate, names, labels, display texts
// and typed entries; first on the shell with hand-made records and an editor
// that records what it is told, then on the product plug-in.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TestHost.h"
#include "plugin/APVelmoranOpcodes.h"
#include "plugin/CPluginBasis.h"
#include "vst/AEffGUIEditor.h"

using namespace vst;
using testhost::Instance;

namespace {

// One call the plug-in made to its editor. The value is kept exactly as it was passed, so a test
// can see whether it was converted or quantized on the way.
struct Received
{
    VstInt32 index;
    float value;
};

// Appends every call instead of keeping the last one, so a test can check how often the editor was
// told as well as what it was told.
class RecordingEditor : public AEffGUIEditor
{
public:
    explicit RecordingEditor(AudioEffect* owner) : AEffGUIEditor(owner) {}
    void setParameter(VstInt32 index, float value) override { received.push_back({index, value}); }
    std::vector<Received> received;
};

// The shell with a switch (0), a continuous parameter (1, -60..0 dB), a
// stepped one (2, 0..10 in steps of 1), 16 more continuous ones and four
// meter entries; an editor that records.
class Shell : public CPluginBasis
{
public:
    // The effect is built for 10 programs and 19 parameters while the table holds 23 records, so
    // indices 19 to 22 lie beyond the parameters and act as the meter entries.
    Shell() : CPluginBasis(testhost::hostCallback, 10, 19)
    {
        // The host's record lives outside the plug-in, so messages from an earlier shell would
        // still be in it. Tests that expect no automation rely on this reset.
        testhost::record() = testhost::HostRecord{};
        opcodes = std::make_unique<APVelmoranOpcodes>(23);
        for (int i = 0; i < 23; ++i) {
            const float min = i == 1 ? -60.0f : 0.0f;
            const float max = i == 1 ? 0.0f : i == 2 ? 10.0f : i >= 19 ? 100.0f : 1.0f;
            // A step of 0 marks a continuous parameter. The switch has one step across its range,
            // the stepped parameter ten.
            const float step = i == 0 ? 1.0f : i == 2 ? 1.0f : 0.0f;
            // Formatted, not concatenated: GCC 12 warns falsely on "literal" + std::string.
            char name[8];
            std::snprintf(name, sizeof name, "P%d", i);
            opcodes->setRecord(i, min, max, step, min, name, "u");
        }
        // The editor reaches the effect only through the pointer given to its base constructor;
        // nothing else here connects the two.
        recorder = new RecordingEditor(this);
    }
    RecordingEditor* recorder; // owned by the effect
};

// The host's value, the stored value and the value the editor gets can all differ. For the stepped
// parameter, 0.34 goes in, 3 is stored and 0.3 is passed on.
struct SetCase
{
    const char* what;
    VstInt32 index;
    float value;
    float stored;   // physical
    float received; // what the editor is told
};

// Asks through the dispatcher, as a host does. The zeroed buffer makes the result an empty string
// if nothing is written.
std::string nameOf(Instance& plugin, VstInt32 index)
{
    char text[64] = {};
    plugin.dispatch(effGetParamName, index, 0, text);
    return text;
}

std::string displayOf(Instance& plugin, VstInt32 index)
{
    char text[64] = {};
    plugin.dispatch(effGetParamDisplay, index, 0, text);
    return text;
}

} // namespace

// --- the shell --------------------------------------------------------------

TEST(ParameterAccess, SetParameterStoresQuantizedAndTellsTheEditor)
{
    // Worked through: the continuous case gives -60 + 0.25 * 60 = -45. The stepped case gives 0.34
    // * 10 = 3.4, rounded to 3, and the editor gets 3 / 10. The value 1.7 on the switch becomes 2,
    // so setting rounds to a step but does not limit to the range. The meter entry passes without
    // conversion, although its record has the range 0..100.
    const SetCase cases[] = {
        {"switch below half", 0, 0.49f, 0.0f, 0.0f},
        {"switch at half", 0, 0.5f, 1.0f, 1.0f},
        {"switch beyond the range", 0, 1.7f, 2.0f, 2.0f},
        {"continuous", 1, 0.25f, -45.0f, 0.25f},
        {"stepped", 2, 0.34f, 3.0f, 0.3f},
        {"meter entry, raw", 20, -12.5f, -12.5f, -12.5f},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new shell for each case, so that exactly one editor call can be expected.
        Shell shell;
        shell.setParameter(c.index, c.value);
        EXPECT_FLOAT_EQ(shell.getOpcodes()->getValue(c.index), c.stored);
        ASSERT_EQ(shell.recorder->received.size(), 1u);
        EXPECT_EQ(shell.recorder->received[0].index, c.index);
        EXPECT_FLOAT_EQ(shell.recorder->received[0].value, c.received);
        // A plain set is not reported to the host; only setParameterAutomated does that.
        EXPECT_TRUE(testhost::record().automation.empty());
    }
}

TEST(ParameterAccess, IndicesOutsideTheTableAreIgnored)
{
    Shell shell;
    char text[64];
    // 23 is the first index past the last record. The two extremes would expose a check that
    // overflows or tests only one end.
    for (VstInt32 index : {-1, 23, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(index);
        shell.setParameter(index, 0.5f);
        shell.setParameterAutomated(index, 0.5f);
        EXPECT_EQ(shell.getParameter(index), 0.0f);
        for (auto get :
             {&CPluginBasis::getParameterName, &CPluginBasis::getParameterLabel, &CPluginBasis::getParameterDisplay}) {
            // Without the fill, a getter that wrote nothing could pass by luck. An empty result
            // now means that a terminator was written.
            std::memset(text, 'x', sizeof text);
            (shell.*get)(index, text);
            EXPECT_STREQ(text, "");
        }
        EXPECT_FALSE(shell.string2parameter(index, const_cast<char*>("1")));
    }
    EXPECT_TRUE(shell.recorder->received.empty());
    EXPECT_TRUE(testhost::record().automation.empty());
    // Null text pointers are left alone.
    shell.getParameterName(1, nullptr);
    // There is nothing to compare for a null pointer; the calls pass by returning.
    shell.getParameterLabel(1, nullptr);
    shell.getParameterDisplay(1, nullptr);
}

TEST(ParameterAccess, AutomationMessages)
{
    struct Case
    {
        const char* what;
        VstInt32 index;
        float before, value;
        std::vector<float> messages;
    };
    // The number of steps decides the messages: a switch or a continuous parameter sends two, a
    // parameter with ten steps one. The values 0.2 and 0.6 lie on steps 2 and 6, so quantizing
    // does not alter them.
    const Case cases[] = {
        {"switch: old value, then new", 0, 0.0f, 1.0f, {0.0f, 1.0f}},
        {"continuous (step 0): old, then new", 1, 0.5f, 0.75f, {0.5f, 0.75f}},
        {"ten steps: new value only", 2, 0.2f, 0.6f, {0.6f}},
        {"meter entry: the host is not told", 20, 0.0f, 5.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shell shell;
        shell.setParameter(c.index, c.before);
        // Only messages from the automated call below are to be counted, not anything from setting
        // the old value.
        testhost::record().automation.clear();
        shell.setParameterAutomated(c.index, c.value);
        const auto& sent = testhost::record().automation;
        ASSERT_EQ(sent.size(), c.messages.size());
        for (std::size_t k = 0; k < sent.size(); ++k) {
            EXPECT_EQ(sent[k].index, c.index);
            EXPECT_FLOAT_EQ(sent[k].value, c.messages[k]);
        }
        // Holds for the meter entry too: the table notes the change even though the host hears
        // nothing.
        EXPECT_TRUE(shell.getOpcodes()->isChanged(c.index));
    }
}

TEST(ParameterAccess, HostTextsAreBounded)
{
    Shell shell;
    ParameterRecord r = *shell.getOpcodes()->getRecord(3);
    // Fills the whole array, terminator included, so the getters cannot rely on finding a NUL in
    // the record and must stop at the bound themselves.
    std::memset(r.name, 'n', sizeof r.name);
    std::memset(r.label, 'l', sizeof r.label);
    shell.getOpcodes()->setRecord(r);
    // Written out in full, this value has 31 digits before the point, so the display text has to
    // be cut as well.
    shell.getOpcodes()->setValue(3, -1e30f);
    char text[64];
    for (auto get :
         {&CPluginBasis::getParameterName, &CPluginBasis::getParameterLabel, &CPluginBasis::getParameterDisplay}) {
        std::memset(text, 'x', sizeof text);
        (shell.*get)(3, text);
        // The text uses the full capacity, less one byte for the NUL. The bytes behind it must
        // keep their fill.
        EXPECT_EQ(std::strlen(text), static_cast<std::size_t>(kParameterTextCapacity - 1));
        for (int k = kParameterTextCapacity; k < 64; ++k)
            EXPECT_EQ(text[k], 'x') << k;
    }
}

// --- the product plug-in ------------------------------------------------------

TEST(PlugInParameters, SwitchQuantizesAtHalf)
{
    Instance plugin;
    ASSERT_NE(plugin.get(), nullptr);
    AEffect* e = plugin.effect();
    // Goes through the function pointers of the effect structure, the way a host calls, and not
    // through the C++ class.
    e->setParameter(e, 0, 0.49f);
    EXPECT_EQ(plugin->getOpcodes()->getValue(0), 0.0f);
    EXPECT_EQ(e->getParameter(e, 0), 0.0f);
    EXPECT_EQ(displayOf(plugin, 0), "Off");
    e->setParameter(e, 0, 0.5f);
    EXPECT_EQ(plugin->getOpcodes()->getValue(0), 1.0f);
    EXPECT_EQ(e->getParameter(e, 0), 1.0f);
    EXPECT_EQ(displayOf(plugin, 0), "On");
}

TEST(PlugInParameters, NamesOfTheStageSwitchesCarryOff)
{
    Instance plugin;
    ASSERT_NE(plugin.get(), nullptr);
    for (VstInt32 i = 0; i < 19; ++i) {
        SCOPED_TRACE(i);
        const std::string name = plugin->getOpcodes()->getRecord(i)->name;
        EXPECT_FALSE(name.empty());
        // Indices 10 and 18 also display Off and On, but they keep their plain names. The suffix
        // is added when the host asks; the record's own name does not contain it.
        const bool off = i == 0 || i == 5 || i == 12 || i == 15;
        EXPECT_EQ(nameOf(plugin, i), off ? name + "/Off" : name);
    }
}

TEST(PlugInParameters, LabelsAndDisplays)
{
    Instance plugin;
    ASSERT_NE(plugin.get(), nullptr);
    char label[64];
    plugin.dispatch(effGetParamLabel, 1, 0, label);
    EXPECT_STREQ(label, "dB");
    // The buffer still holds "dB" from the query above, so an empty label must be written
    // actively.
    plugin.dispatch(effGetParamLabel, 14, 0, label);
    EXPECT_STREQ(label, "");

    AEffect* e = plugin.effect();
    // The range of this parameter is 10 to 500, so the result is 10 + 0.18367347 * 490, about 100.
    // Float rounding leaves a small excess that the two decimals of the display hide.
    e->setParameter(e, 9, 0.18367347f);
    EXPECT_FLOAT_EQ(plugin->getOpcodes()->getValue(9), 100.00001f);
    EXPECT_EQ(displayOf(plugin, 9), "100.00");
    for (VstInt32 i : {10, 18}) {
        e->setParameter(e, i, 0.0f);
        EXPECT_EQ(displayOf(plugin, i), "Off");
        e->setParameter(e, i, 1.0f);
        EXPECT_EQ(displayOf(plugin, i), "On");
    }
}

TEST(PlugInParameters, MeterEntriesAreReadRaw)
{
    Instance plugin;
    ASSERT_NE(plugin.get(), nullptr);
    AEffect* e = plugin.effect();
    // A negative value comes back exactly, which shows that neither setting nor reading scales or
    // limits a meter entry.
    e->setParameter(e, 20, -12.5f);
    EXPECT_EQ(e->getParameter(e, 20), -12.5f);
    EXPECT_EQ(plugin->getOpcodes()->getValue(20), -12.5f);
    EXPECT_EQ(e->getParameter(e, 23), 0.0f);
    EXPECT_EQ(e->getParameter(e, -1), 0.0f);
}

TEST(PlugInParameters, AutomationOfTheExpanderSwitchAndTheRelease)
{
    Instance plugin;
    ASSERT_NE(plugin.get(), nullptr);
    ASSERT_EQ(plugin->getOpcodes()->getValue(12), 0.0f); // off in the first factory program
    plugin->setParameterAutomated(12, 1.0f);
    // A reference to the host's record, not a copy: later messages appear in it, and clearing it
    // clears the record.
    auto& sent = testhost::record().automation;
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].index, 12);
    EXPECT_EQ(sent[0].value, 0.0f);
    EXPECT_EQ(sent[1].index, 12);
    EXPECT_EQ(sent[1].value, 1.0f);

    sent.clear();
    plugin->setParameterAutomated(9, 0.3f);
    // The release sends one message, like the shell's stepped parameter, where the switch above
    // sent the old value first.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].index, 9);
    EXPECT_EQ(sent[0].value, 0.3f);
}

TEST(PlugInParameters, TypedEntries)
{
    struct Case
    {
        const char* what;
        VstInt32 index;
        const char* text;
        float before; // physical, set first
        float after;  // physical
    };
    // Typed numbers are physical values, not 0..1, and are limited to the range: 1000 becomes 500
    // and -5 becomes 10. Text without a number counts as 0 and is then limited, which also gives
    // 10. The words for a switch must match exactly, in one of the two spellings shown.
    const Case cases[] = {
        {"switch on", 15, "on", 0.0f, 1.0f},
        {"switch On", 15, "On", 0.0f, 1.0f},
        {"switch 1", 15, "1", 0.0f, 1.0f},
        {"capitals are no word", 15, "ON", 0.0f, 0.0f},
        {"switch off", 15, "off", 1.0f, 0.0f},
        {"switch Off", 15, "Off", 1.0f, 0.0f},
        {"switch 0", 15, "0", 1.0f, 0.0f},
        {"whole text only", 15, "on ", 0.0f, 0.0f},
        {"automatic release", 10, "0", 1.0f, 0.0f},
        {"above the range", 9, "1000", 100.0f, 500.0f},
        {"below the range", 9, "-5", 100.0f, 10.0f},
        {"decimal comma", 9, "123,5", 100.0f, 123.5f},
        {"decimal point", 9, "123.5", 100.0f, 123.5f},
        {"no number: 0, limited", 9, "abc", 100.0f, 10.0f},
        {"not a number", 9, "nan", 100.0f, 10.0f},
        {"infinity, limited", 9, "inf", 100.0f, 500.0f},
        {"threshold", 6, "-20", 0.0f, -20.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instance plugin;
        ASSERT_NE(plugin.get(), nullptr);
        plugin->getOpcodes()->setValue(c.index, c.before);
        testhost::record().automation.clear();
        std::string text = c.text;
        // The result is 1 even for text that holds no number; it says that the parameter accepts
        // text, not that the text made sense.
        EXPECT_EQ(plugin.dispatch(effString2Parameter, c.index, 0, text.data()), 1);
        EXPECT_FLOAT_EQ(plugin->getOpcodes()->getValue(c.index), c.after);
        EXPECT_EQ(text, c.text); // the host's text is not rewritten
        EXPECT_TRUE(testhost::record().automation.empty());
    }
    Instance plugin;
    ASSERT_NE(plugin.get(), nullptr);
    const float before = plugin->getOpcodes()->getValue(9);
    // A null text is also answered with 1, but the value stays as it was.
    EXPECT_EQ(plugin.dispatch(effString2Parameter, 9, 0, nullptr), 1);
    EXPECT_EQ(plugin->getOpcodes()->getValue(9), before);
    // A text that is not terminated within the copy's bound is cut, not overrun.
    std::string longText(1000, '7');
    EXPECT_EQ(plugin.dispatch(effString2Parameter, 9, 0, longText.data()), 1);
    // However many of the sevens are kept beyond the third, the number exceeds 500 and is limited
    // to it.
    EXPECT_EQ(plugin->getOpcodes()->getValue(9), 500.0f);
    // Index 19 is the first meter entry. Meter entries take no typed text, so the answer is 0.
    EXPECT_EQ(plugin.dispatch(effString2Parameter, 19, 0, longText.data()), 0);
}
