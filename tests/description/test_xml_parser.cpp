// The description reader over small documents.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "description/XmlParser.h"

namespace {

// Feeds small documents to the reader and compares the parameter, control and resource lists that
// come out. parseText wraps a text in a stream and parses it; parametersOf and controlsOf ask for
// the count, size a list by it and copy the records over, so the tests work on copies that a later
// parse does not touch. Parameters are ordered by style, and controls refer to parameters and
// resources by number, so the expected numbers follow from the order of the elements. Later tests
// cover failed parses, reading in chunks and numbers out of range.
std::vector<ParameterRecord> parametersOf(const XmlParser& reader)
{
    std::vector<ParameterRecord> list(static_cast<std::size_t>(reader.getParameterCount()));
    reader.getParameters(list.data(), static_cast<int>(list.size()));
    return list;
}

// Sizing the list by the count first means the copy takes in the whole list; a document without
// controls gives an empty vector.
std::vector<ControlRecord> controlsOf(const XmlParser& reader)
{
    std::vector<ControlRecord> list(static_cast<std::size_t>(reader.getControlCount()));
    reader.getControls(list.data(), static_cast<int>(list.size()));
    return list;
}

// Makes a new stream for each call, so a second call on the same reader starts at the beginning of
// its text. Errors thrown by the parse pass through to the test.
void parseText(XmlParser& reader, const std::string& text)
{
    std::istringstream in(text);
    reader.parse(in);
}

// The result points into the caller's list and is valid only as long as that list is. It is null
// when no record has the name, so a caller that dereferences it at once relies on the control
// being there.
const ControlRecord* byName(const std::vector<ControlRecord>& list, const char* name)
{
    for (const ControlRecord& c : list) {
        if (std::strcmp(c.name, name) == 0)
            return &c;
    }
    return nullptr;
}

TEST(XmlParser, ParameterAttributesFillTheRecord)
{
    XmlParser reader;
    parseText(reader, R"(<parameters>
        <float name="Gain" friendlyName="Output gain" label="dB" min="-24" max="12.5" step="0.5"
               default="-3" style="automatable" size="4"/>
        <float name="Plain"/>
      </parameters>)");
    const auto list = parametersOf(reader);
    ASSERT_EQ(list.size(), 2u);
    // Without a style the default record's -1 sorts before "automatable".
    const ParameterRecord& g = list[1];
    EXPECT_EQ(g.index, 1);
    EXPECT_STREQ(g.name, "Gain");
    EXPECT_STREQ(g.friendlyName, "Output gain");
    EXPECT_STREQ(g.label, "dB");
    EXPECT_EQ(g.min, -24.0f);
    EXPECT_EQ(g.max, 12.5f);
    EXPECT_EQ(g.step, 0.5f);
    EXPECT_EQ(g.defaultValue, -3.0f);
    // The default attribute fills two fields: the current value starts out equal to it.
    EXPECT_EQ(g.value, -3.0f);
    EXPECT_EQ(g.style, 0);
    // Fields no attribute names keep the default record's values.
    const ParameterRecord& p = list[0];
    // Without a friendlyName attribute the record takes over the name.
    EXPECT_STREQ(p.friendlyName, "Plain");
    EXPECT_EQ(p.step, 0.1f);
    EXPECT_EQ(p.min, 0.0f);
    EXPECT_EQ(p.max, 1.0f);
    EXPECT_EQ(p.style, -1);
    EXPECT_EQ(p.tracked, 1);
    EXPECT_EQ(p.nTracks, 0);
    EXPECT_STREQ(p.encodingName, "Ansi");
    EXPECT_FALSE(p.utf8);
}

TEST(XmlParser, NumbersReadLikeTheCLibrary)
{
    struct Case
    {
        const char* text;
        float value;
    };
    // The number is read from the front and stops at the first character that does not fit, so
    // "7dB" gives 7. Text without a leading number gives 0, which differs from the 1 that max has
    // when the attribute is missing; an empty attribute therefore still overwrites the default.
    const Case cases[] = {
        {"2.5", 2.5f}, {" -1e1", -10.0f}, {"+3", 3.0f}, {"7dB", 7.0f}, {"dB", 0.0f}, {"", 0.0f}, {",5", 0.0f},
    };
    for (const Case& c : cases) {
        XmlParser reader;
        parseText(reader, std::string("<parameters><float name=\"x\" max=\"") + c.text + "\"/></parameters>");
        const auto list = parametersOf(reader);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].max, c.value) << "'" << c.text << "'";
    }
}

TEST(XmlParser, StylesOrderTheIndicesStably)
{
    XmlParser reader;
    parseText(reader, R"(<parameters>
        <float name="A" style="controlable"/><float name="B" style="automatable"/>
        <float name="C" style="automatable"/><float name="D" style="external"/><float name="E" style="other"/>
      </parameters>)");
    const auto list = parametersOf(reader);
    // The style numbers sort the list: automatable 0, controlable 1, external 2 and an unknown
    // word 3. B and C share 0 and keep their document order, which puts A, first in the document,
    // at position 2.
    const char* order[] = {"B", "C", "A", "D", "E"};
    const int styles[] = {0, 0, 1, 2, 3};
    ASSERT_EQ(list.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(list[i].name, order[i]);
        // Indices are given by the position after sorting, not by the position in the document.
        EXPECT_EQ(list[i].index, i);
        EXPECT_EQ(list[i].style, styles[i]);
    }
}

TEST(XmlParser, TracksRepeatTheDefinitionUnderNumberedNames)
{
    XmlParser reader;
    parseText(reader, R"(<parameters><float name="Gain" friendlyName="Level" min="-6" nTracks="3"/></parameters>
      <template><knob name="K" parameter="Gain"/></template>)");
    const auto list = parametersOf(reader);
    ASSERT_EQ(list.size(), 3u);
    // nTracks counts the first record too: 3 tracks give the plain name and the numbers 1 and 2,
    // not 1 to 3.
    const char* names[] = {"Gain", "Gain1", "Gain2"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(list[i].name, names[i]);
        EXPECT_STREQ(list[i].friendlyName, "Level");
        EXPECT_EQ(list[i].min, -6.0f);
        EXPECT_EQ(list[i].index, i);
        // A control bound to the first record is bound to its copies too.
        EXPECT_EQ(list[i].boundControl, 0);
    }
}

TEST(XmlParser, LaterDefinitionReplacesTheNamedOneInPlace)
{
    XmlParser reader;
    parseText(reader,
              R"(<parameters><float name="A" max="2"/><float name="B"/><float name="A" max="5"/></parameters>)");
    const auto list = parametersOf(reader);
    // Three definitions leave two records: the second A takes over the first one's place ahead of
    // B and brings its own max of 5.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0].name, "A");
    EXPECT_EQ(list[0].max, 5.0f);
}

TEST(XmlParser, EncodingReachesOnlyLaterDefinitions)
{
    struct Case
    {
        const char* document;
        bool utf8;
        const char* encodingName;
    };
    // The encoding in force is copied into a definition when that definition is read, so an
    // encoding element behind the parameters changes nothing for them. The format is compared with
    // regard to case: "utf8" leaves both fields at their defaults.
    const Case cases[] = {
        {R"(<encoding format="UTF8" locale="de_CH"/><parameters><float name="A"/></parameters>)", true, "de_CH"},
        {R"(<parameters><float name="A"/></parameters><encoding format="UTF8" locale="de_CH"/>)", false, "Ansi"},
        {R"(<encoding format="utf8"/><parameters><float name="A"/></parameters>)", false, "Ansi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        XmlParser reader;
        parseText(reader, c.document);
        const auto list = parametersOf(reader);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].utf8, c.utf8);
        EXPECT_STREQ(list[0].encodingName, c.encodingName);
    }
}

TEST(XmlParser, ResourcesGetDefaultIdentifiersAndKeepTheFirstOfAName)
{
    XmlParser reader;
    parseText(reader, R"(<resources>
        <png name="a" id="1500"/><bitmap name="b" path="b.bmp"/><png name="c"/>
        <cursor name="d" id="-4"/><png name="a" id="9"/><other name="e"/><icon name="f" id="7"/>
      </resources>
      <template background="c" name="main"/>)");
    const auto& list = reader.getResources();
    ASSERT_EQ(list.size(), 5u);
    // A missing or negative id is replaced by 1000 plus the place in the list counted from 1: b is
    // second and gets 1002, d with its -4 is fourth and gets 1004. The second "a" and the unknown
    // element add no entry, so f comes fifth and keeps its own 7.
    const int ids[] = {1500, 1002, 1003, 1004, 7};
    const char* types[] = {"PNG", "BITMAP", "PNG", "CURSOR", "ICON"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list[i].id, ids[i]) << i;
        EXPECT_EQ(list[i].type, types[i]) << i;
    }
    EXPECT_EQ(list[1].path, "b.bmp");
    // The template names its background by resource name; c was given 1003 above, and that number
    // is what the reader reports.
    EXPECT_EQ(reader.getBackgroundId(), 1003);
    std::int32_t first[2] = {};
    // Five resources exist, but the copy stops at the two places the caller offers.
    EXPECT_EQ(reader.getResourceIds(first, 2), 2);
    EXPECT_EQ(first[1], 1002);
}

TEST(XmlParser, ControlAttributesFillTheRecord)
{
    XmlParser reader;
    parseText(reader, R"(<parameters><float name="P0"/><float name="P1"/></parameters>
      <resources><png name="bg"/><png name="knob"/></resources>
      <template name="t" background="bg">
        <knob name="K" size="10,20,30,40" parameter="P1" background="bg" handle="knob" handleOver="knob"
              backgroundOver="" style="noMouse" ButtonText="Go" fgColor="1,2,3,4" bgColor="SystemColorBack"
              fontsize="12" base="10" drawMode="2.9" alpha="0.5" ToolTip="Tip"/>
        <display name="D" size="1,2"/>
      </template>)");
    const auto list = controlsOf(reader);
    ASSERT_EQ(list.size(), 2u);
    const ControlRecord& k = list[0];
    const std::int32_t size[4] = {10, 20, 30, 40};
    EXPECT_TRUE(std::equal(size, size + 4, k.size));
    EXPECT_EQ(k.index, 0);
    // Neither parameter has a style, so they keep their document order and P1 is number 1.
    EXPECT_EQ(k.parameter, 1);
    // The names resolve to default identifiers: bg is the first resource and gets 1001, knob is
    // the second and gets 1002.
    EXPECT_EQ(k.background, 1001);
    EXPECT_EQ(k.handle, 1002);
    EXPECT_EQ(k.handleOver, 1002);
    // An empty resource name means no picture, the same -1 that other unset references have.
    EXPECT_EQ(k.backgroundOver, -1);
    EXPECT_STREQ(k.type, "knob");
    EXPECT_STREQ(k.style, "noMouse");
    EXPECT_STREQ(k.ButtonText, "Go");
    EXPECT_STREQ(k.fgColor, "1,2,3,4");
    EXPECT_STREQ(k.bgColor, "SystemColorBack");
    EXPECT_EQ(k.fontSize, 12);
    EXPECT_EQ(k.base, 10.0f);
    // The fraction is cut off, not rounded: 2.9 becomes 2.
    EXPECT_EQ(k.drawMode, 2);
    EXPECT_EQ(k.alpha, 0.5f);
    EXPECT_STREQ(k.ToolTip, "Tip");
    EXPECT_TRUE(k.hasToolTip);
    EXPECT_EQ(k.groupValue, -1);
    EXPECT_EQ(k.container, -1);
    EXPECT_FALSE(k.normalized);
    EXPECT_FALSE(k.refresh);
    // The link is stored on both sides: the control holds the parameter's number, and the
    // parameter record holds the index of the control, here 0.
    EXPECT_EQ(parametersOf(reader)[1].boundControl, 0);

    const ControlRecord& d = list[1];
    // Numbers missing from the size text are 0, so "1,2" gives a position without width or height.
    const std::int32_t partial[4] = {1, 2, 0, 0};
    EXPECT_TRUE(std::equal(partial, partial + 4, d.size));
    EXPECT_EQ(d.index, 1);
    EXPECT_EQ(d.parameter, -1);
    EXPECT_EQ(d.fontSize, -1);
    EXPECT_EQ(d.base, 2.0f);
    EXPECT_FALSE(d.hasToolTip);
}

TEST(XmlParser, GroupsCountTheirMembersInDocumentOrder)
{
    XmlParser reader;
    parseText(reader, R"(<template>
        <WinRadioButton name="a" group="mode"/><WinRadioButton name="b" group="mode"/>
        <knob name="x"/><WinRadioButton name="c" group="mode"/><WinRadioButton name="d" group="other"/>
        <knob name="y" group=""/>
      </template>)");
    const auto list = controlsOf(reader);
    ASSERT_EQ(list.size(), 6u);
    // Each group name has its own counter starting at 0, and a control in between does not reset
    // it: c follows a and b with 2 although x stands before it. An empty group name counts as no
    // group and gives -1, like a missing one.
    const int values[] = {0, 1, -1, 2, 0, -1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(list[i].groupValue, values[i]) << list[i].name;
}

TEST(XmlParser, ToolTipEscapes)
{
    struct Case
    {
        const char* attribute; // as written in the document
        const char* text;      // after the escapes, Windows-1252
    };
    // The result depends on the pair of characters, not on the first one alone. A pair that is not
    // in the table stays as written, and so does a lead character at the end of the text. In two
    // backslashes followed by e, the first finds no partner and is kept, while the second joins
    // the e.
    const Case cases[] = {
        {R"(one\ntwo)", "one\ntwo"},
        {R"(caf/e)", "caf\xE9"},
        {R"(\e\E/e/E!e!E)", "\xE8\xC8\xE9\xC9\xEA\xCA"},
        {R"(\a\A/a/A%a%A)", "\xE0\xC0\xE1\xC1\xE4\xC4"},
        {R"(\u\U/u/U%u%U)", "\xF9\xD9\xFB\xDB\xFC\xDC"},
        {R"(/o/O%o%O%e%E%i%I/c/C)", "\xF4\xD4\xF6\xD6\xEB\xCB\xEF\xCF\xE7\xC7"},
        {R"(a\xb)", R"(a\xb)"},
        {R"(ends\n\n)", "ends\n\n"},
        {R"(\\e)", "\\\xE8"},
        {R"(trailing\)", R"(trailing\)"},
        {R"(100%)", "100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        XmlParser reader;
        // The attribute text goes into the document unchanged, which works because none of the
        // cases contains a quote, an ampersand or an angle bracket.
        parseText(reader, std::string("<template><knob name=\"k\" ToolTip=\"") + c.attribute + "\"/></template>");
        const auto list = controlsOf(reader);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_STREQ(list[0].ToolTip, c.text);
        EXPECT_TRUE(list[0].hasToolTip);
    }
}

TEST(XmlParser, EmptyToolTipEmptiesTheTextWithoutTheFlag)
{
    XmlParser reader;
    parseText(reader, R"(<template><knob name="k" ToolTip="x" ToolTip2="" /><knob name="m" ToolTip=""/></template>)");
    const auto list = controlsOf(reader);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[1].ToolTip, "");
    // An empty text leaves the flag as it is for a control without the attribute, so the flag
    // alone does not tell the two apart.
    EXPECT_FALSE(list[1].hasToolTip);
}

TEST(XmlParser, LongTextsAreCutToTheirFields)
{
    // 400 characters are longer than each of the fields checked here, so every one of them has to
    // be cut. The lengths below do not count the terminator.
    const std::string longText(400, 'x');
    XmlParser reader;
    parseText(reader, "<encoding locale=\"" + longText + "\"/><parameters><float name=\"" + longText + "\" label=\"" +
                          longText + "\"/></parameters><template><knob name=\"" + longText + "\" ToolTip=\"" +
                          longText + "\" fgColor=\"" + longText + "\" style=\"" + longText + "\"/></template>");
    const auto parameters = parametersOf(reader);
    ASSERT_EQ(parameters.size(), 1u);
    EXPECT_EQ(std::strlen(parameters[0].name), 63u);
    // No friendlyName is given, so this is the long name taken over, and it has to be cut as well.
    EXPECT_EQ(std::strlen(parameters[0].friendlyName), 63u);
    EXPECT_EQ(std::strlen(parameters[0].label), 63u);
    EXPECT_EQ(std::strlen(parameters[0].encodingName), 31u);
    const auto controls = controlsOf(reader);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(std::strlen(controls[0].name), 63u);
    EXPECT_EQ(std::strlen(controls[0].ToolTip), 254u);
    EXPECT_EQ(std::strlen(controls[0].fgColor), 31u);
    EXPECT_EQ(std::strlen(controls[0].style), 63u);
}

TEST(XmlParser, TrackNamesStayInsideTheNameField)
{
    XmlParser reader;
    parseText(reader, "<parameters><float name=\"" + std::string(63, 'n') + "\" nTracks=\"12\"/></parameters>");
    const auto list = parametersOf(reader);
    // The numbered names are cut to 63 bytes and so equal the first name:
    // they replace it instead of growing the list.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(std::strlen(list[0].name), 63u);
}

TEST(XmlParser, UnknownParameterLeavesTheControlUnboundWithAWarning)
{
    XmlParser reader;
    testing::internal::CaptureStdout();
    parseText(reader,
              R"(<parameters><float name="A"/></parameters><template><knob name="k" parameter="Nope"/></template>)");
    const std::string out = testing::internal::GetCapturedStdout();
    // The warning goes to standard output and begins with a line break, which is part of the
    // expected text.
    EXPECT_EQ(out, "\nWarning: Parameter \"Nope\" not found!\n");
    const auto list = controlsOf(reader);
    // The unknown name costs the control its link, not its record: it stays in the list with -1.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].parameter, -1);
}

TEST(XmlParser, ContainersOpenSlotsAndHideNestedElements)
{
    XmlParser reader;
    parseText(reader, R"(<template>
        <knob name="before"/>
        <container name="box1"><knob name="inside"/></container>
        <knob name="after"/>
        <container name="box2"/>
      </template>
      <template><container name="box3"/></template>)");
    const auto list = controlsOf(reader);
    // Six named controls are in the document, but the one nested in box1 is left out of the list.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(byName(list, "inside"), nullptr);
    EXPECT_EQ(byName(list, "before")->container, -1);
    // For a container this field is the number of its own slot. Slots count from 1 in document
    // order and go on across templates, so box3 in the second template gets 3. Other controls have
    // -1.
    EXPECT_EQ(byName(list, "box1")->container, 1);
    EXPECT_EQ(byName(list, "after")->container, -1);
    EXPECT_EQ(byName(list, "box2")->container, 2);
    EXPECT_EQ(byName(list, "box3")->container, 3);
}

TEST(XmlParser, ControlsOutsideATemplateAreNotRead)
{
    XmlParser reader;
    // A template is recognised inside another element too; what counts is that the control stands
    // within one.
    parseText(reader, R"(<knob name="loose"/><group><template><knob name="deep"/></template></group>)");
    const auto list = controlsOf(reader);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].name, "deep");
}

TEST(XmlParser, ALaterControlOfTheSameNameReplacesItInPlace)
{
    XmlParser reader;
    parseText(reader, R"(<template><knob name="a"/><knob name="b"/><display name="a"/></template>)");
    const auto list = controlsOf(reader);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0].type, "display");
    // Its index is where it would have gone; the editor reports the mismatch.
    EXPECT_EQ(list[0].index, 2);
}

TEST(XmlParser, ParsingTwiceGivesTheSameLists)
{
    const std::string document =
        R"(<parameters><float name="B" style="controlable"/><float name="A" style="automatable"/>
      </parameters><resources><png name="x"/><png name="y"/></resources>
      <template background="y"><knob name="k" parameter="B" background="x"/><container name="c"/></template>)";
    XmlParser reader;
    parseText(reader, document);
    const auto parameters = parametersOf(reader);
    const auto controls = controlsOf(reader);
    // The same reader parses again. If the first run's entries were kept beside the new ones, the
    // counts below would double and y would no longer get 1002.
    parseText(reader, document);
    const auto again = parametersOf(reader);
    ASSERT_EQ(again.size(), parameters.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
        EXPECT_STREQ(again[i].name, parameters[i].name);
        EXPECT_EQ(again[i].index, parameters[i].index);
    }
    ASSERT_EQ(reader.getResources().size(), 2u);
    EXPECT_EQ(reader.getResources()[1].id, 1002);
    const auto controlsAgain = controlsOf(reader);
    ASSERT_EQ(controlsAgain.size(), controls.size());
    // The links are compared with those of the first run, since a stale list would show up here as
    // a shifted number.
    EXPECT_EQ(controlsAgain[0].parameter, controls[0].parameter);
    EXPECT_EQ(controlsAgain[0].background, controls[0].background);
    EXPECT_EQ(reader.getBackgroundId(), 1002);
}

TEST(XmlParser, DeclarationFailsThisAndEveryLaterParse)
{
    XmlParser reader;
    try {
        // The XML declaration alone makes the parse fail, although the rest is well formed.
        parseText(reader, "<?xml version=\"1.0\"?>\n<parameters/>");
        // Reached only when nothing was thrown; FAIL then leaves the test, so the checks on the
        // message cannot be skipped unnoticed.
        FAIL() << "no error";
    } catch (const DescriptionError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(" at line "), std::string::npos) << message;
    }
    // The failure sticks to the reader: a good document and even an empty one throw from now on.
    // Reading another document takes a new reader.
    EXPECT_THROW(parseText(reader, "<parameters/>"), DescriptionError);
    EXPECT_THROW(parseText(reader, ""), DescriptionError);
}

TEST(XmlParser, MalformedDocumentKeepsWhatWasReadAndNamesTheLine)
{
    XmlParser reader;
    try {
        parseText(reader, "<parameters><float name=\"A\"/></parameters>\n\n<template><knob name=\"k\"></template>");
        FAIL() << "no error";
    } catch (const DescriptionError& e) {
        EXPECT_EQ(std::string(e.what()), "mismatched tag at line 3");
    }
    EXPECT_EQ(reader.getParameterCount(), 1);
    // The control counts although its element was never closed, so a record is already in the list
    // once its opening tag has been read. A caller that catches the error still finds these
    // partial lists.
    EXPECT_EQ(reader.getControlCount(), 1);
}

TEST(XmlParser, ZeroByteEndsTheDocument)
{
    XmlParser reader;
    std::string text = "<parameters><float name=\"A\"/></parameters>";
    // Appended as a character, because a zero byte inside a literal would end the string when it
    // is built from a plain pointer.
    text.push_back('\0');
    // Reading on past the zero byte would either add B or throw on the garbage, so both mistakes
    // would show.
    text += "<parameters><float name=\"B\"/></parameters> and garbage <<<";
    parseText(reader, text);
    const auto list = parametersOf(reader);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].name, "A");
}

TEST(XmlParser, ReadsDocumentsLongerThanOneChunk)
{
    std::string text = "<parameters>";
    for (int i = 0; i < 200; ++i)
        text += "<float name=\"P" + std::to_string(i) + "\" style=\"automatable\"/>";
    text += "</parameters>";
    // Guards the point of the test: the text is 7915 bytes long, and if the chunk size grew beyond
    // a quarter of that, this check would fail instead of the test quietly covering fewer chunks.
    ASSERT_GT(text.size(), 4 * XmlParser::kChunkSize);
    // A length that is a whole number of chunks ends with an empty chunk.
    text.resize((text.size() / XmlParser::kChunkSize + 1) * XmlParser::kChunkSize, ' ');
    XmlParser reader;
    parseText(reader, text);
    EXPECT_EQ(reader.getParameterCount(), 200);
    // All styles are equal, so sorting keeps the document order and the last record has the last
    // index.
    EXPECT_EQ(parametersOf(reader)[199].index, 199);
}

TEST(XmlParser, AccessorsCopyAtMostWhatExists)
{
    XmlParser reader;
    parseText(reader, R"(<parameters><float name="A"/></parameters><template><knob name="k"/></template>)");
    ParameterRecord parameters[3];
    EXPECT_EQ(reader.getParameters(parameters, 3), 1);
    // A null destination or a negative count copies nothing and returns 0.
    EXPECT_EQ(reader.getParameters(nullptr, 3), 0);
    EXPECT_EQ(reader.getParameters(parameters, -1), 0);
    ControlRecord controls[2];
    EXPECT_EQ(reader.getControls(controls, 2), 1);
    std::int32_t ids[2] = {-7, -7};
    EXPECT_EQ(reader.getResourceIds(ids, 2), 0);
    // The marker -7 is still there, so places without a resource are left alone and not filled
    // with a default.
    EXPECT_EQ(ids[0], -7);
    // The template names no background, which is reported as -1.
    EXPECT_EQ(reader.getBackgroundId(), -1);
}

TEST(XmlParser, HostileNumbersStayDefined)
{
    XmlParser reader;
    parseText(reader,
              R"(<parameters><float name="A" nTracks="99999999999" size="-99999999999" max="1e999"/></parameters>
      <template><knob name="k" size="99999999999,-99999999999,1,2" drawMode="1e30" fontsize="-"/></template>)");
    const auto parameters = parametersOf(reader);
    ASSERT_GE(parameters.size(), 1u);
    // Whole numbers out of range stop at the nearest limit. The lowest one is written as a
    // subtraction because 2147483648 does not fit an int before the minus sign is applied.
    EXPECT_EQ(parameters[0].size, -2147483647 - 1);
    EXPECT_EQ(parameters[0].nTracks, XmlParser::kMaxTracks);
    // The limit applies to the track count before the copies are made, so the document cannot make
    // the list grow further than this.
    EXPECT_EQ(parameters.size(), static_cast<std::size_t>(XmlParser::kMaxTracks));
    // 1e999 is too large for a float and becomes infinity, so code that uses the range has to
    // expect a value that is not finite.
    EXPECT_TRUE(std::isinf(parameters[0].max));
    const auto controls = controlsOf(reader);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].size[0], 2147483647);
    EXPECT_EQ(controls[0].size[1], -2147483647 - 1);
    // Unlike the size numbers, a drawMode too large for an int becomes 0 and not the limit.
    EXPECT_EQ(controls[0].drawMode, 0);
    // A sign without digits reads as 0, which differs from the -1 of a control without the
    // attribute.
    EXPECT_EQ(controls[0].fontSize, 0);
}

} // namespace
