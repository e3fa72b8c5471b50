// The number field: normalized values in, physical values shown through the
// editor's format, typed numbers read (comma as point, any locale) and
// limited, and value texts of any length kept whole.
#include "controls/CNumberEdit.h"
#include "platform/Text.h"
#include "tests/toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>

using namespace toolkit_test;

namespace {

// The editor's number format for a threshold field, with the user data it
// was given.
void* lastUserData = nullptr;
// Notes the user data on each call so that a test can see which pointer arrived.
void decibels(float value, char* text, void* userData)
{
    lastUserData = userData;
    std::snprintf(text, 64, "%.2f dB", static_cast<double>(value));
}
// The second form of format function, without user data; the different units in the text show
// which of the two was used.
void plainMilliseconds(float value, char* text)
{
    std::snprintf(text, 64, "%.1f ms", static_cast<double>(value));
}

// The field passes itself as the user data, which gives the tests a pointer to recognise. The
// caller owns the field until it adds it to a frame.
CNumberEdit* makeField(float min, float max, CControlListener* listener = nullptr)
{
    auto* field = new CNumberEdit(CRect(10, 10, 110, 30), listener, 7, nullptr, nullptr, 0);
    field->setMin(min);
    field->setMax(max);
    field->setStringConvert(&decibels, field);
    return field;
}

TEST(NumberEdit, ShowsTheFormattedPhysicalValueOfANormalizedOne)
{
    struct Case
    {
        float normalized;
        float physical;
        const char* text;
    };
    // The physical value is min + normalized × (max - min), so 0.5 gives -60 + 30 = -30. 1.5 and
    // -2 are limited to the ends, and NaN becomes the minimum.
    const Case cases[] = {
        {0.5f, -30.0f, "-30.00 dB"}, {0.0f, -60.0f, "-60.00 dB"},  {1.0f, 0.0f, "0.00 dB"},
        {1.5f, 0.0f, "0.00 dB"},     {-2.0f, -60.0f, "-60.00 dB"}, {NAN, -60.0f, "-60.00 dB"},
    };
    CNumberEdit* field = makeField(-60.0f, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.normalized);
        // Cleared so that the pointer left by the case before cannot make the check pass.
        lastUserData = nullptr;
        field->setValue(c.normalized);
        EXPECT_EQ(field->getPhysicalValue(), c.physical);
        EXPECT_STREQ(field->getText(), c.text);
        EXPECT_EQ(lastUserData, field) << "the format gets the field's user data";
        EXPECT_FLOAT_EQ(field->getValue(), (c.physical + 60.0f) / 60.0f) << "read back from the text";
    }
    // The plain function, once set, is used first.
    field->setStringConvert(&plainMilliseconds);
    field->setPhysicalValue(-12.25f);
    // -12.25 has an exact binary form, so the tie is rounded to the even digit, giving -12.2 and
    // not -12.3.
    EXPECT_STREQ(field->getText(), "-12.2 ms");
    field->setPhysicalValue(-70.0f);
    EXPECT_STREQ(field->getText(), "-60.0 ms") << "limited";
    field->forget();

    // Without a function the text stays empty.
    CNumberEdit bare(CRect(0, 0, 50, 20), nullptr, 0, "", nullptr, 0);
    bare.setValue(0.5f);
    EXPECT_STREQ(bare.getText(), "");
    // The value is held apart from the text: it reads 0.5 although nothing was written, and in
    // this range physical and normalized agree.
    EXPECT_EQ(bare.getPhysicalValue(), 0.5f);
}

// Types text into the field through the frame and presses Return.
void typeInto(CFrame& frame, const CNumberEdit& field, const char* text)
{
    CPoint inside(field.getViewSize().left + 5, field.getViewSize().top + 5);
    frame.onMouseDown(inside, kLButton);
    // Clear what the field showed.
    for (int i = 0; i < 40; ++i) {
        VstKeyCode back = virtualKey(kVKeyBack);
        frame.onKeyDown(back);
    }
    for (const char* c = text; *c; ++c) {
        VstKeyCode key = character(*c);
        frame.onKeyDown(key);
    }
    VstKeyCode enter = virtualKey(kVKeyReturn);
    frame.onKeyDown(enter);
}

TEST(NumberEdit, TypedNumbersAreReadLimitedAndReportedNormalized)
{
    struct Case
    {
        const char* typed;
        float min, max;
        const char* kept; // the field's text after typing
        float physical;   // taken over into the value
        float normalized; // what the listener reads
    };
    // The typed number is first written back with one decimal and then read from that text: -12,37
    // becomes "-12.4", and (60 - 12.4) / 60 = 0.79333. The text keeps the typed number even out of
    // range, while the value is limited, so 500 stays "500.0" and counts as 100. Text without a
    // number reads as 0, which a range from 1 to 20 lifts to 1. 1e39 is too large for a float and
    // becomes infinite.
    const Case cases[] = {
        {"-12,37", -60.0f, 0.0f, "-12.4", -12.4f, 0.79333335f},
        {"-12.345", -60.0f, 0.0f, "-12.3", -12.3f, (60.0f - 12.3f) / 60.0f},
        {" -3 dB", -60.0f, 0.0f, "-3.0", -3.0f, 0.95f},
        {"500", 0.0f, 100.0f, "500.0", 100.0f, 1.0f},
        {"-5", 0.0f, 100.0f, "-5.0", 0.0f, 0.0f},
        {"abc", -60.0f, 0.0f, "0.0", 0.0f, 1.0f},
        {"abc", 1.0f, 20.0f, "0.0", 1.0f, 0.0f},
        {"", 1.0f, 20.0f, "0.0", 1.0f, 0.0f},
        {"1e39", 0.0f, 100.0f, "inf", 100.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto frame = headlessFrame(200, 60);
        Recorder recorder;
        CNumberEdit* field = makeField(c.min, c.max, &recorder);
        frame->addView(field);
        // Puts a formatted text into the field first, so that typing has something to clear.
        field->setValue(0.5f);
        typeInto(*frame, *field, c.typed);
        EXPECT_FALSE(field->isTextEditing());
        EXPECT_STREQ(field->getText(), c.kept);
        EXPECT_FLOAT_EQ(field->getPhysicalValue(), c.physical);
        // One report for the whole entry: neither the deletions nor the single characters may
        // reach the listener.
        ASSERT_EQ(recorder.changes.size(), 1u);
        EXPECT_EQ(recorder.changes[0].value, c.normalized);
        EXPECT_EQ(recorder.begins, 1);
        EXPECT_EQ(recorder.ends, 1);
        EXPECT_FLOAT_EQ(field->takeTextValue(), c.physical);
    }
}

TEST(NumberEdit, ReadsAndWritesWithAPointUnderADecimalCommaLocale)
{
    // Copied into a string, because a later setlocale call may overwrite the text that the pointer
    // refers to.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr)
        << "no de_DE.UTF-8 locale (tools/install-deps.sh installs locales-all)";
    // Under this locale the C library reads and prints a comma, so a plain conversion would stop
    // at the point in "-12.37" and yield -12.
    for (const char* typed : {"-12.37", "-12,37"}) {
        SCOPED_TRACE(typed);
        auto frame = headlessFrame(200, 60);
        Recorder recorder;
        CNumberEdit* field = makeField(-60.0f, 0.0f, &recorder);
        frame->addView(field);
        typeInto(*frame, *field, typed);
        EXPECT_STREQ(field->getText(), "-12.4");
        ASSERT_EQ(recorder.changes.size(), 1u);
        EXPECT_EQ(recorder.changes[0].value, 0.79333335f);
    }
    // The locale belongs to the whole process, so the tests that run after this one depend on its
    // being put back.
    std::setlocale(LC_NUMERIC, previous.c_str());
}

// A format that fills the whole text the functions are promised, far more
// than a value text of the editor's usual formats.
void longFormat(float value, char* text, void* /*userData*/)
{
    std::string s = "value " + std::to_string(value) + " in units of a very long name";
    // Stops one short of the full size to leave room for the NUL.
    while (s.size() < kParamDisplayTextSize - 1)
        s += '.';
    platform::copyText(text, s.c_str(), kParamDisplayTextSize);
}

TEST(NumberEdit, LongValueTextsAreKeptWholeAndNeverOverflow)
{
    auto frame = headlessFrame(400, 60);
    auto* field = new CNumberEdit(CRect(0, 0, 400, 20), nullptr, 1, nullptr, nullptr, 0);
    field->setMin(0.0f);
    field->setMax(5.0e6f);
    field->setStringConvert(&longFormat, nullptr);
    frame->addView(field);
    // 0.75 × 5,000,000 = 3,750,000, which a float holds exactly, so the expected digits are
    // certain.
    field->setValue(0.75f);
    const std::string text = field->getText();
    EXPECT_EQ(text.size(), kParamDisplayTextSize - 1);
    // rfind with position 0 can match at the start only, so this tests how the text begins.
    EXPECT_EQ(text.rfind("value 3750000.000000 in units", 0), 0u) << text;
    frame->idle(); // draws the same text from the value
    EXPECT_FALSE(field->isDirty());

    // Formats of the editor's own kind, for a range in the millions.
    auto* big = makeField(0.0f, 4.0e6f);
    frame->addView(big);
    big->setValue(1.0f);
    EXPECT_STREQ(big->getText(), "4000000.00 dB");
    frame->idle();
}

TEST(NumberEdit, DrawsTheValueWithTwoDecimalsWithoutAFormat)
{
    auto frame = headlessFrame(120, 30);
    auto* field = new CNumberEdit(CRect(0, 0, 120, 30), nullptr, 1, nullptr, nullptr, 0);
    field->setMax(100.0f);
    // White on black, so that the bright pixels counted below can come from the digits.
    field->setFontColor(kWhiteCColor);
    field->setBackColor(kBlackCColor);
    frame->addView(field);
    field->setPhysicalValue(42.5f);
    frame->idle();
    int lit = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 1; x < 119; ++x)
            lit += pixelOf(*frame, x, y).red > 128;
    EXPECT_GT(lit, 20) << "\"42.50\" drawn although the field's text is empty";
}

TEST(NumberEdit, CommitTakesTheTextWithoutLimitAndTypeTests)
{
    CNumberEdit* field = makeField(-60.0f, 0.0f);
    // Setting a text, committing it and taking its value treat the same -100 differently: setText
    // stores it limited to -60, commitText stores -100 as it stands, and takeTextValue returns the
    // limited -60 again.
    field->setText("-100");
    EXPECT_FLOAT_EQ(field->getPhysicalValue(), -60.0f) << "a text set is taken over, limited";
    EXPECT_FLOAT_EQ(field->getValue(), 0.0f);
    field->commitText();
    EXPECT_FLOAT_EQ(field->getPhysicalValue(), -100.0f);
    EXPECT_FLOAT_EQ(field->takeTextValue(), -60.0f);
    for (float v : {-61.0f, -60.0f, -12.5f, 0.0f, 3.0f, NAN})
        EXPECT_EQ(field->limit(v), std::isnan(v) ? -60.0f : std::clamp(v, -60.0f, 0.0f)) << v;

    for (const char* name : {"CNumberEdit", "CTextEdit", "CParamDisplay", "CControl", "CView"})
        EXPECT_TRUE(field->isTypeOf(name)) << name;
    field->setPhysicalValue(-20.0f);
    const Counted<CView> copy(field->newCopy());
    // The original goes before the copy is read, so the copy needs a text and a value of its own;
    // -20 in this range is 40 / 60.
    field->forget();
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(static_cast<const CNumberEdit*>(copy.get())->getText(), "-20.00 dB");
    EXPECT_FLOAT_EQ(static_cast<const CNumberEdit*>(copy.get())->getValue(), 40.0f / 60.0f);
}

} // namespace
