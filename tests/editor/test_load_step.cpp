// The editor's load step: resource, decipher, reader, table definition.
#include <cstring>
#include <limits>
#include <sstream>

#include "EditorFixture.h"
#include "description/DescriptionCipher.h"
#include "description/DescriptionKey.h"
#include "description/XmlParser.h"
#include "editor/CEditorBasis.h"
#include "resources/ModuleResources.h"

namespace {

// First and last identifier are both 2001, so the range holds nothing but the product document and
// a load from it shows no message.
const DescriptionLocator kProductLocator{2001, 2001, 2001, "ui.bin"};

// Deciphers with another key, as a module built with a different key would.
DescriptionKey wrongKey()
{
    // This is a copy, so kDescriptionKey itself stays as it is for the other tests. One flipped
    // bit is enough: the text then differs and the reader rejects it.
    DescriptionKey key = kDescriptionKey;
    key.words[0] ^= 1u;
    return key;
}

class WrongKeyEditor : public CEditorBasis
{
public:
    WrongKeyEditor(vst::AudioEffect* owner, COpcodesBasis* table, const DescriptionLocator* locator)
        : CEditorBasis(owner, table, locator)
    {
        // The base constructor has already made its loader. Replacing it here is early enough,
        // because construction reads nothing and no text has been deciphered yet.
        loader = DescriptionLoader(wrongKey());
    }
};

using LoadStep = EditorTest;

TEST_F(LoadStep, ConstructionRegistersAndReadsNothing)
{
    // The constructor registers the editor with the effect by itself, so the tests keep a plain
    // pointer and do not delete it.
    auto* editor = new CEditorBasis(effect.get(), opcodes.get(), &kProductLocator);
    EXPECT_EQ(effect->getEditor(), editor);
    EXPECT_EQ(editor->getRecordCount(), 0);
    EXPECT_STREQ(opcodes->getRecord(0)->name, "") << "the table is defined by the load step";
}

TEST_F(LoadStep, WithoutALocatorNothingIsRead)
{
    auto* editor = new CEditorBasis(effect.get(), opcodes.get(), nullptr);
    // A null locator fails silently. That sets it apart from a resource that cannot be found,
    // which fails with a message.
    EXPECT_FALSE(editor->loadDescriptions());
    EXPECT_EQ(editor->getRecordCount(), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_STREQ(opcodes->getRecord(0)->name, "");
}

TEST_F(LoadStep, DefinesTheTableWithDefaultsAndTakesTheRecords)
{
    auto* editor = new CEditorBasis(effect.get(), opcodes.get(), &kProductLocator);
    ASSERT_TRUE(editor->loadDescriptions());
    EXPECT_TRUE(messages.empty());
    // Covers the whole table of 23 parameters. Each record must sit at its own index, since the
    // tests and the editor reach parameters by number.
    for (int i = 0; i < 23; ++i) {
        const ParameterRecord* r = opcodes->getRecord(i);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->index, i);
        EXPECT_NE(r->name[0], 0) << i;
        // Compared without a tolerance: the default has to arrive in the table exactly as the
        // record states it.
        EXPECT_EQ(opcodes->getValue(i), r->defaultValue) << r->name;
        EXPECT_TRUE(opcodes->isChanged(i)) << r->name;
    }
    EXPECT_STREQ(opcodes->getRecord(9)->name, "CRelease");
    // Defining the table marks each parameter as changed once, so the counter has to agree with
    // the 23 flags checked above.
    EXPECT_EQ(opcodes->changedCount.load(), 23);

    // A second reader counts the controls in the same document, so the expected number follows the
    // resource and needs no edit when controls are added.
    XmlParser reader;
    std::istringstream document(*DescriptionLoader().text(2001));
    reader.parse(document);
    ASSERT_EQ(editor->getRecordCount(), reader.getControlCount());
    for (int i = 0; i < editor->getRecordCount(); ++i) {
        EXPECT_TRUE(editor->getRecords()[i].normalized);
        EXPECT_FALSE(editor->getRecords()[i].refresh);
    }
    EXPECT_EQ(editor->getBackgroundId(), 1001);
    // The bitmaps are loaded again by open.
    EXPECT_EQ(editor->getBitmaps().getSlotCount(), 0);
    const vst::ERect& rect = editor->getEditorRect();
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.left, 0);
    // The size is checked only where the module carries picture 1001. The origin has to be zero in
    // either case.
    if (resources::findResource(1001, "PNG")) {
        EXPECT_EQ(rect.right, 403);
        EXPECT_EQ(rect.bottom, 371);
    }
}

TEST_F(LoadStep, ProgramZeroSurvivesTheDefinedTable)
{
    auto* editor = new CEditorBasis(effect.get(), opcodes.get(), &kProductLocator);
    ASSERT_TRUE(editor->loadDescriptions());
    // The first program of the factory bank, as the plug-in stores it back
    // right after creation: normalized in, physical stored, normalized out.
    const char* hex = "000000003F0BF25A3E014AFD3DA735363C139A853F8000003F4B900C3DFB9C883DBA2E8B3E3C14E63F8000003E0BF25A"
                      "000000003F2AAAAC00000000000000003F2AAAAC3DA72F0500000000";
    // The string holds 19 floats of eight hex digits each, so number i starts at character 8 * i.
    // The last four of the 23 parameters are not part of it.
    for (int i = 0; i < 19; ++i) {
        const std::uint32_t bits = static_cast<std::uint32_t>(std::stoul(std::string(hex + 8 * i, 8), nullptr, 16));
        float x;
        // The bits are copied rather than converted, so x is exactly the stored float with no
        // decimal rounding on the way.
        std::memcpy(&x, &bits, 4);
        opcodes->setNormalized(i, x);
        const float y = opcodes->getNormalized(i);
        std::uint32_t back;
        std::memcpy(&back, &y, 4);
        // Comparing bits is stricter than comparing floats: a result that is off in the last place
        // fails, and so does a zero with the wrong sign.
        EXPECT_EQ(back, bits) << opcodes->getRecord(i)->name;
    }
}

TEST_F(LoadStep, MissingResourceFailsWithResourceNotFound)
{
    const DescriptionLocator missing{4711, 4711, 4711, "ui.bin"};
    auto* editor = new CEditorBasis(effect.get(), opcodes.get(), &missing);
    EXPECT_FALSE(editor->loadDescriptions());
    ASSERT_FALSE(messages.empty());
    // The number of messages is left open here; what counts is that each one carries the effect's
    // caption and the same text.
    for (const auto& m : messages) {
        EXPECT_EQ(m.first, "Velmoran");
        EXPECT_EQ(m.second, "Resource Not Found");
    }
    EXPECT_EQ(editor->getRecordCount(), 0);
    EXPECT_STREQ(opcodes->getRecord(0)->name, "");
    EXPECT_EQ(editor->getEditorRect().right, 0);
}

TEST_F(LoadStep, WrongKeyShowsError21AndAppliesNothing)
{
    // The resource itself is found, so the load gets as far as the reader. That is why the text is
    // Error 21 and not Resource Not Found.
    auto* editor = new WrongKeyEditor(effect.get(), opcodes.get(), &kProductLocator);
    EXPECT_FALSE(editor->loadDescriptions());
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().first, "Velmoran");
    EXPECT_EQ(messages.back().second, "Error 21");
    EXPECT_EQ(editor->getRecordCount(), 0);
    EXPECT_STREQ(opcodes->getRecord(0)->name, "");
}

TEST_F(LoadStep, EditorWithoutEffectShowsAnEmptyCaption)
{
    const DescriptionLocator missing{4711, 4711, 4711, "ui.bin"};
    CEditorBasis editor(nullptr, opcodes.get(), &missing);
    // Asking for one identifier directly makes one attempt and so one message. With no owner there
    // is no name to put in the caption.
    EXPECT_FALSE(editor.loadDescription(4711, CEditorBasis::kPartRecords));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "");
}

TEST_F(LoadStep, LaterParameterLoadKeepsTheValuesAndAParseErrorKeepsTheRecords)
{
    auto* editor = new CEditorBasis(effect.get(), opcodes.get(), &kProductLocator);
    ASSERT_TRUE(editor->loadDescriptions());
    const int records = editor->getRecordCount();
    // Changed after the first load, so that a second load which put a different default back into
    // the table would be noticed.
    opcodes->setValue(9, 250.0f);
    ASSERT_TRUE(editor->loadDescription(2001, CEditorBasis::kPartParameters | CEditorBasis::kPartRecords));
    EXPECT_EQ(opcodes->getValue(9), 250.0f);
    EXPECT_EQ(editor->getRecordCount(), records);

    // The knob element is still open when template closes, which is not well-formed XML, so the
    // reader fails before anything is applied.
    std::istringstream broken("<template><knob></template>");
    EXPECT_FALSE(editor->applyDescription(broken, CEditorBasis::kPartRecords | CEditorBasis::kPartParameters));
    // Exactly one message also shows that the two loads before it were silent.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].second, "Error 21");
    EXPECT_EQ(editor->getRecordCount(), records);
    EXPECT_EQ(opcodes->getValue(9), 250.0f);
    // Expat keeps its error: the same reader fails on the product document now.
    EXPECT_FALSE(editor->loadDescription(2001, CEditorBasis::kPartRecords));
    EXPECT_EQ(editor->getRecordCount(), records);
}

TEST_F(LoadStep, LocatorRangesOfAnyShapeEndAndLoadTheMainDocument)
{
    struct Case
    {
        DescriptionLocator locator;
        std::size_t messages; // resources not found on the way
    };
    // The ends of int would trip a loop whose counter steps past the last identifier. The widest
    // range expects no message at all, so its missing identifiers are not reported one by one.
    const int lowest = std::numeric_limits<int>::min();
    const int highest = std::numeric_limits<int>::max();
    // In the first case 2000 and 2002 are missing, which gives two messages. In the second the
    // range runs backwards and is empty, yet document 2001 is loaded. In the last two it lies
    // outside the range and is loaded as well.
    const Case cases[] = {
        {{2000, 2001, 2002, "ui.bin"}, 2},         {{2001, 2001, 2000, "ui.bin"}, 0},
        {{lowest, 2001, highest, "ui.bin"}, 0},    {{highest - 1, 2001, highest, "ui.bin"}, 2},
        {{lowest, 2001, lowest + 1, "ui.bin"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.locator.firstId << ".." << c.locator.lastId);
        messages.clear();
        // A new table for each case, so a name found in it cannot be left over from the case
        // before. It is declared ahead of the editor and therefore outlives it.
        COpcodesBasis table(23);
        CEditorBasis editor(nullptr, &table, &c.locator);
        EXPECT_TRUE(editor.loadDescriptions());
        EXPECT_EQ(messages.size(), c.messages);
        EXPECT_STREQ(table.getRecord(9)->name, "CRelease");
    }
}

TEST_F(LoadStep, FindRecordIgnoresCase)
{
    auto* editor = new CEditorBasis(effect.get(), opcodes.get(), &kProductLocator);
    ASSERT_TRUE(editor->loadDescriptions());
    struct Case
    {
        const char* name;
        const char* found; // the record's own spelling, or null
    };
    const Case cases[] = {
        {"MeterReduction1", "MeterReduction1"},
        {"meterreduction2", "MeterReduction2"},
        {"METERAUTOGATE", "MeterAutoGate"},
        {"buttonGlobalReset", "ButtonGlobalReset"},
        {"MeterReduction", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const ControlRecord* r = editor->findRecord(c.name);
        if (c.found) {
            ASSERT_NE(r, nullptr) << c.name;
            EXPECT_STREQ(r->name, c.found);
            // The result points into the editor's own record array, so its distance from the start
            // must equal the index.
            EXPECT_EQ(editor->findRecordIndex(c.name), r - editor->getRecords());
        } else {
            EXPECT_EQ(r, nullptr) << c.name;
        }
    }
    // A null name is a permitted argument and finds nothing, like the empty one in the table.
    EXPECT_EQ(editor->findRecord(nullptr), nullptr);
    // No control exists before the view tree is built.
    EXPECT_EQ(editor->findControl("MeterLimit"), nullptr);
}

TEST_F(LoadStep, SetControlRecordsCopiesAndResetsTheEditorFlags)
{
    CEditorBasis editor(nullptr, opcodes.get(), nullptr);
    ControlRecord list[2];
    platform::copyText(list[0].name, "a");
    // Both flags are set to the opposite of what is expected below, so copying them along with the
    // records would fail the test.
    list[0].refresh = true;
    list[1].normalized = false;
    editor.setControlRecords(list, 2);
    ASSERT_EQ(editor.getRecordCount(), 2);
    EXPECT_STREQ(editor.getRecords()[0].name, "a");
    EXPECT_FALSE(editor.getRecords()[0].refresh);
    EXPECT_TRUE(editor.getRecords()[1].normalized);
    // A null list empties the records whatever count comes with it, and a negative count is taken
    // as none.
    editor.setControlRecords(nullptr, 5);
    EXPECT_EQ(editor.getRecordCount(), 0);
    editor.setControlRecords(list, -1);
    EXPECT_EQ(editor.getRecordCount(), 0);
}

} // namespace

// The loader alone: the text of the identifier asked for, whatever was read
// before it; the kept text no obstacle to reading after forget.
TEST(DescriptionLoader, TheKeptTextFollowsTheIdentifierAskedFor)
{
    DescriptionLoader loader;
    const std::string* first = loader.text(2001);
    ASSERT_NE(first, nullptr);
    // Copied because the pointer refers to text the loader keeps, which later calls for other
    // identifiers replace or drop.
    const std::string product = *first;
    XmlParser reader;
    std::istringstream document(product);
    EXPECT_NO_THROW(reader.parse(document)) << "deciphered with the module's key";
    EXPECT_GT(reader.getControlCount(), 0);

    struct Step
    {
        int id;
        bool forgetBefore;
        bool found;
    };
    const Step steps[] = {
        {2001, false, true},                       // kept
        {4711, false, false}, {2001, false, true}, // a missing one leaves no text behind
        {2001, true, true},                        // read again after forget
        {-1, false, false},   {std::numeric_limits<int>::max(), false, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.id);
        if (step.forgetBefore)
            loader.forget();
        const std::string* text = loader.text(step.id);
        ASSERT_EQ(text != nullptr, step.found);
        if (text) {
            EXPECT_EQ(*text, product);
        }
    }

    DescriptionLoader wrong(wrongKey());
    // A wrong key is not noticed by the loader, which still returns a text. The failure appears
    // only when a reader parses it.
    ASSERT_NE(wrong.text(2001), nullptr);
    EXPECT_NE(*wrong.text(2001), product) << "another key gives another text";
}
