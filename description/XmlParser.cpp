/*
 * Feeds description text to expat and turns the element callbacks into parameter, resource,
 * template and control records. startElement chooses the reader by the element's name or by its
 * direct parent, and the readers fill the lists that the getters copy out. Order in the document
 * matters: encoding settings reach only parameters read after them, and a control finds only
 * resources and parameters already listed. Parameter indexes are set when the parameters element
 * closes, so that has to happen before a control binds to one. Controls are dropped at each parse,
 * while parameters, resources and templates carry over to the next document.
 */
#include "description/XmlParser.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/Text.h"

namespace {

bool equal(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Decimal text to number in the manner of atof, but independent of the
// process locale (a host may have set a decimal comma): leading white space
// and a sign are accepted, a text that does not begin with a number gives 0.
float readDecimal(const char* text)
{
    while (isSpace(*text))
        ++text;
    if (*text == '+')
        ++text;
    double value = 0.0;
    const char* end = text + std::strlen(text);
    // Reads the longest number at the start and ignores the rest: "-6.5dB" gives -6.5, and "0,5"
    // gives 0 because the comma ends the number.
    const auto result = std::from_chars(text, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond double: saturate like strtod does.
        const bool negative = *text == '-';
        return negative ? -HUGE_VALF : HUGE_VALF;
    }
    if (result.ec != std::errc())
        return 0.0f;
    return static_cast<float>(value);
}

// One "%d" field: white space, a sign, digits; saturates instead of
// overflowing. Answers false when no digit was read.
bool scanInt(const char*& p, std::int32_t& out)
{
    // Works on a copy of the position, so that on failure both p and out stay as they were.
    const char* q = p;
    while (isSpace(*q))
        ++q;
    bool negative = false;
    if (*q == '+' || *q == '-')
        negative = *q++ == '-';
    if (*q < '0' || *q > '9')
        return false;
    long long v = 0;
    while (*q >= '0' && *q <= '9') {
        // Stops growing once past the int range, so v stays far below the long long limit, yet the
        // remaining digits are still consumed. The bound is one above INT_MAX so that -2147483648
        // can be read exactly; "99999999999" ends as 2147483647 after the clamp.
        if (v < static_cast<long long>(INT_MAX) + 1)
            v = v * 10 + (*q - '0');
        ++q;
    }
    if (negative)
        v = -v;
    out = static_cast<std::int32_t>(std::clamp<long long>(v, INT_MIN, INT_MAX));
    p = q;
    return true;
}

std::int32_t readInt(const char* text)
{
    std::int32_t v = 0;
    return scanInt(text, v) ? v : 0;
}

// "%d,%d,%d,%d": fields after the first that does not read keep their value.
void readSize(const char* text, std::int32_t (&size)[4])
{
    // White space may follow a comma but not precede it: "10, 20" sets two fields, "10 ,20" only
    // the first. With "10,20,30" the height keeps its value.
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (*p != ',')
                return;
            ++p;
        }
        if (!scanInt(p, size[i]))
            return;
    }
}

// The number is also the sort key used when the parameters element closes. The match is
// case-sensitive and any other word gives 3, whereas a parameter without a style attribute keeps
// -1 and sorts ahead of all four.
std::int32_t readStyle(const char* word)
{
    if (equal(word, "automatable"))
        return 0;
    if (equal(word, "controlable"))
        return 1;
    if (equal(word, "external"))
        return 2;
    return 3;
}

// The accent pairs of tooltip texts, as Windows-1252 characters.
struct Escape
{
    char accent;
    char letter;
    unsigned char character;
};

constexpr Escape kEscapes[] = {
    {'\\', 'e', 0xE8}, {'\\', 'E', 0xC8}, {'/', 'e', 0xE9}, {'/', 'E', 0xC9}, {'!', 'e', 0xEA},  {'!', 'E', 0xCA},
    {'\\', 'a', 0xE0}, {'\\', 'A', 0xC0}, {'/', 'a', 0xE1}, {'/', 'A', 0xC1}, {'%', 'a', 0xE4},  {'%', 'A', 0xC4},
    {'\\', 'u', 0xF9}, {'\\', 'U', 0xD9}, {'/', 'u', 0xFB}, {'/', 'U', 0xDB}, {'%', 'u', 0xFC},  {'%', 'U', 0xDC},
    {'/', 'o', 0xF4},  {'/', 'O', 0xD4},  {'%', 'o', 0xF6}, {'%', 'O', 0xD6}, {'%', 'e', 0xEB},  {'%', 'E', 0xCB},
    {'%', 'i', 0xEF},  {'%', 'I', 0xCF},  {'/', 'c', 0xE7}, {'/', 'C', 0xC7}, {'\\', 'n', '\n'},
};

// The character is stored unsigned, so a hit lies between 0 and 255 and cannot be mistaken for the
// -1 of a miss.
int findEscape(char accent, char letter)
{
    for (const Escape& e : kEscapes) {
        if (e.accent == accent && e.letter == letter)
            return e.character;
    }
    return -1;
}

// Copies text into target (capacity bytes with the NUL), replacing the
// escape pairs in one scan from the start.
void copyToolTip(char* target, std::size_t capacity, const char* text)
{
    std::size_t n = 0;
    // Keeps one byte back for the closing NUL: a capacity of 255 holds at most 254 characters. A
    // replaced pair counts as one of them, and its result is not scanned again.
    while (*text && n + 1 < capacity) {
        const int c = text[1] ? findEscape(text[0], text[1]) : -1;
        if (c >= 0) {
            target[n++] = static_cast<char>(c);
            text += 2;
        } else {
            target[n++] = *text++;
        }
    }
    target[n] = 0;
}

} // namespace

// The root tag is parsed here, so this class's startElement already runs inside the constructor.
// That works because the base and all members are built by then, and it leaves "start" at the
// bottom of the element stack.
XmlParser::XmlParser()
{
    elementStack.reserve(16);
    controls.reserve(64);
    parameters.reserve(32);
    resources.reserve(16);
    static const char kRoot[] = "<start>";
    parseText(kRoot, static_cast<int>(sizeof kRoot - 1), false);
}

// Members and the expat parser still exist while this body runs, so the end callback can use them.
// The status is ignored: after a failed document the closing tag fails too, and a destructor has
// no one to tell.
XmlParser::~XmlParser()
{
    static const char kRootEnd[] = "</start>";
    parseText(kRootEnd, static_cast<int>(sizeof kRootEnd - 1), true);
}

void XmlParser::fail() const
{
    throw DescriptionError(std::string(errorText()) + " at line " + std::to_string(currentLine()));
}

void XmlParser::parse(std::istream& stream)
{
    controls.clear();
    // Expat keeps its error: a reader that failed once fails again.
    if (errorCode() != XML_ERROR_NONE)
        fail();
    char chunk[kChunkSize];
    for (;;) {
        stream.read(chunk, kChunkSize);
        std::size_t n = static_cast<std::size_t>(stream.gcount());
        // Cuts the chunk at the zero padding that deciphering leaves behind the text. The
        // shortened length also ends the loop below, so nothing after the first zero byte is read
        // as XML.
        if (const void* zero = std::memchr(chunk, 0, n))
            n = static_cast<std::size_t>(static_cast<const char*>(zero) - chunk);
        // A chunk may end in the middle of a tag; expat keeps the unfinished part for the next
        // call. A text of exactly 512 bytes leads to one more call with length 0, which is
        // harmless.
        if (parseText(chunk, static_cast<int>(n), false) != XML_STATUS_OK)
            fail();
        if (n < kChunkSize)
            break;
    }
    // The lists live as long as the reader, which is as long as the plug-in:
    // they keep what the document holds, not what was reserved for reading.
    controls.shrink_to_fit();
    parameters.shrink_to_fit();
}

void XmlParser::startElement(const XML_Char* name, const XML_Char** attributes)
{
    // Points into elementStack, and adding a slot below may move the strings. The three tests are
    // therefore made before the push and parent is not used after it.
    const std::string* parent = stackUsed > 0 ? &elementStack[stackUsed - 1] : nullptr;
    const bool inParameters = parent && *parent == "parameters";
    const bool inResources = parent && *parent == "resources";
    const bool inTemplate = parent && *parent == "template";
    // Slots of the stack are reused, so that a long element name costs an
    // allocation once per depth, not once per element.
    if (stackUsed < elementStack.size())
        elementStack[stackUsed].assign(name);
    else
        elementStack.emplace_back(name);
    ++stackUsed;
    ++depth;

    // Matched by its own name at any depth, as "template" is below; the other readers look at the
    // direct parent only, so deeper descendants are passed over.
    if (equal(name, "encoding"))
        readEncoding(attributes);
    if (inParameters)
        readParameter(attributes);
    if (inResources)
        readResource(name, attributes);
    if (equal(name, "template"))
        readTemplate(attributes);
    if (inTemplate)
        readControl(name, attributes);
}

void XmlParser::endElement(const XML_Char* name)
{
    if (equal(name, "parameters")) {
        // Orders by style, with equal styles in their former order: 3, 0, 1, 0 becomes 0, 0, 1, 3.
        // Stability also keeps newly appended track copies right behind their first record, where
        // readControl looks for them. The whole list is renumbered, including records of earlier
        // documents.
        std::stable_sort(parameters.begin(), parameters.end(),
                         [](const ParameterRecord& a, const ParameterRecord& b) { return a.style < b.style; });
        for (std::size_t i = 0; i < parameters.size(); ++i)
            parameters[i].index = static_cast<std::int32_t>(i);
    }
    if (equal(name, "container"))
        currentContainer = -1;
    // Only the count drops; the string stays in its slot so that its memory can be reused.
    if (depth != 0 && stackUsed > 0)
        --stackUsed;
    --depth;
}

void XmlParser::readEncoding(const XML_Char** attributes)
{
    // Attributes come as name, value, name, value and end with a null name. The format must read
    // exactly "UTF8", and the settings stay in defaultRecord for later documents too.
    for (const XML_Char** a = attributes; a && a[0]; a += 2) {
        if (equal(a[0], "format") && equal(a[1], "UTF8"))
            defaultRecord.utf8 = true;
        else if (equal(a[0], "locale"))
            platform::copyText(defaultRecord.encodingName, a[1]);
    }
}

void XmlParser::readParameter(const XML_Char** attributes)
{
    // Starting from defaultRecord brings in the encoding settings and leaves index and
    // boundControl at -1.
    ParameterRecord record = defaultRecord;
    for (const XML_Char** a = attributes; a && a[0]; a += 2) {
        const char* key = a[0];
        const char* value = a[1];
        if (equal(key, "name"))
            platform::copyText(record.name, value);
        else if (equal(key, "friendlyName"))
            platform::copyText(record.friendlyName, value);
        else if (equal(key, "label"))
            platform::copyText(record.label, value);
        else if (equal(key, "min"))
            record.min = readDecimal(value);
        else if (equal(key, "max"))
            record.max = readDecimal(value);
        else if (equal(key, "step"))
            record.step = readDecimal(value);
        else if (equal(key, "default"))
            record.defaultValue = record.value = readDecimal(value);
        else if (equal(key, "style"))
            record.style = readStyle(value);
        else if (equal(key, "size"))
            record.size = readInt(value);
        else if (equal(key, "nTracks"))
            record.nTracks = std::min(readInt(value), kMaxTracks);
    }
    // Done after the loop because the attributes may come in any order.
    if (record.friendlyName[0] == 0)
        platform::copyText(record.friendlyName, record.name);
    storeParameter(record);
    if (record.nTracks >= 2) {
        // The loop overwrites record.name, so the numbers are added to this saved copy. A "Gain"
        // with three tracks is stored as "Gain", "Gain1" and "Gain2"; without the copy the last
        // would be "Gain12".
        char ownName[ParameterRecord::kTextSize];
        platform::copyText(ownName, record.name);
        for (std::int32_t k = 1; k < record.nTracks; ++k) {
            char trackName[ParameterRecord::kTextSize + 16];
            std::snprintf(trackName, sizeof trackName, "%s%d", ownName, static_cast<int>(k));
            platform::copyText(record.name, trackName);
            storeParameter(record);
        }
    }
}

// The last definition of a name wins and takes the old one's place in the list. It also replaces
// the old index and binding; the index is set again when the parameters element closes.
void XmlParser::storeParameter(const ParameterRecord& record)
{
    if (ParameterRecord* known = findParameter(record.name))
        *known = record;
    else
        parameters.push_back(record);
}

// The pointer holds only until the list grows or is sorted, so use it at once.
ParameterRecord* XmlParser::findParameter(const char* name)
{
    for (ParameterRecord& p : parameters) {
        if (equal(p.name, name))
            return &p;
    }
    return nullptr;
}

const ResourceRecord* XmlParser::findResource(const char* name) const
{
    for (const ResourceRecord& r : resources) {
        if (r.name == name)
            return &r;
    }
    return nullptr;
}

void XmlParser::readResource(const char* element, const XML_Char** attributes)
{
    const char* type = nullptr;
    if (equal(element, "bitmap"))
        type = "BITMAP";
    else if (equal(element, "png"))
        type = "PNG";
    else if (equal(element, "cursor"))
        type = "CURSOR";
    else if (equal(element, "icon"))
        type = "ICON";
    if (!type)
        return;
    ResourceRecord record;
    for (const XML_Char** a = attributes; a && a[0]; a += 2) {
        if (equal(a[0], "name"))
            record.name = a[1];
        else if (equal(a[0], "path"))
            record.path = a[1];
        else if (equal(a[0], "id"))
            record.id = readInt(a[1]);
    }
    // The first definition of a name wins, unlike with parameters. Leaving before the numbering
    // keeps a duplicate from using up an id.
    if (findResource(record.name.c_str()))
        return;
    // Without an id the position decides: with two resources stored, the next gets 1003. An id
    // text that is no number reads as 0 and is kept.
    if (record.id < 0)
        record.id = 1001 + static_cast<std::int32_t>(resources.size());
    record.type = type;
    resources.push_back(std::move(record));
}

void XmlParser::readTemplate(const XML_Char** attributes)
{
    TemplateRecord record;
    for (const XML_Char** a = attributes; a && a[0]; a += 2) {
        if (equal(a[0], "background")) {
            // Set only when the attribute is present, so a template without a background leaves
            // the earlier name in force.
            backgroundName = a[1];
            record.background = a[1];
        } else if (equal(a[0], "name")) {
            record.name = a[1];
        }
    }
    for (TemplateRecord& t : templates) {
        if (t.name == record.name) {
            t = std::move(record);
            return;
        }
    }
    templates.push_back(std::move(record));
}

void XmlParser::readControl(const char* element, const XML_Char** attributes)
{
    ControlRecord record;
    const std::int32_t position = static_cast<std::int32_t>(controls.size());
    // Done before the number is stored, so that a container's own record carries its new number.
    // The first one gets 1.
    if (equal(element, "container")) {
        ++containerCount;
        currentContainer = containerCount;
    }
    record.container = currentContainer;

    // A resource attribute: the named resource's id; an empty or unknown
    // name leaves the field as it was.
    auto resourceId = [this](const char* value, std::int32_t& field) {
        // A resource without a name is stored under the empty name, which an empty value would
        // otherwise match.
        if (value[0] == 0)
            return;
        if (const ResourceRecord* r = findResource(value))
            field = r->id;
    };

    for (const XML_Char** a = attributes; a && a[0]; a += 2) {
        const char* key = a[0];
        const char* value = a[1];
        if (equal(key, "name")) {
            platform::copyText(record.name, value);
        } else if (equal(key, "size")) {
            readSize(value, record.size);
        } else if (equal(key, "parameter")) {
            if (ParameterRecord* p = findParameter(value)) {
                record.parameter = p->index;
                // The bound record and its track copies after it know the control.
                const std::size_t first = static_cast<std::size_t>(p - parameters.data());
                // With nTracks 3 and the record in slot 5, slots 5, 6 and 7 get this control's
                // position; the loop also stops at the end of the list.
                const std::size_t tracks = p->nTracks > 1 ? static_cast<std::size_t>(p->nTracks) : 1;
                for (std::size_t i = first; i < parameters.size() && i < first + tracks; ++i)
                    parameters[i].boundControl = position;
            } else {
                record.parameter = -1;
                std::printf("\nWarning: Parameter \"%s\" not found!\n", value);
            }
        } else if (equal(key, "background")) {
            resourceId(value, record.background);
        } else if (equal(key, "handle")) {
            resourceId(value, record.handle);
        } else if (equal(key, "backgroundOver")) {
            resourceId(value, record.backgroundOver);
        } else if (equal(key, "handleOver")) {
            resourceId(value, record.handleOver);
        } else if (equal(key, "group")) {
            // The value is the number of group members already listed: 0 for the first, 1 for the
            // second. Both sides are compared as stored in their records, not as written in the
            // document.
            if (value[0] != 0) {
                platform::copyText(record.group, value);
                std::int32_t members = 0;
                for (const ControlRecord& c : controls) {
                    if (equal(c.group, record.group))
                        ++members;
                }
                record.groupValue = members;
            }
        } else if (equal(key, "style")) {
            platform::copyText(record.style, value);
        } else if (equal(key, "ButtonText")) {
            platform::copyText(record.ButtonText, value);
        } else if (equal(key, "ToolTip")) {
            copyToolTip(record.ToolTip, sizeof record.ToolTip, value);
            if (value[0] != 0)
                record.hasToolTip = true;
        } else if (equal(key, "fgColor")) {
            platform::copyText(record.fgColor, value);
        } else if (equal(key, "bgColor")) {
            platform::copyText(record.bgColor, value);
        } else if (equal(key, "fontsize")) {
            record.fontSize = readInt(value);
        } else if (equal(key, "base")) {
            record.base = readDecimal(value);
        } else if (equal(key, "drawMode")) {
            // Read as a decimal, so "2.7" gives 2. A NaN fails both comparisons and gives 0.
            const float mode = readDecimal(value);
            // Truncation of a value outside int would be undefined.
            record.drawMode = mode > -2147483648.0f && mode < 2147483648.0f ? static_cast<std::int32_t>(mode) : 0;
        } else if (equal(key, "alpha")) {
            record.alpha = readDecimal(value);
        }
    }
    platform::copyText(record.type, element);
    record.index = position;
    // A repeated name replaces the earlier control in its slot, which keeps the list order.
    for (ControlRecord& c : controls) {
        if (equal(c.name, record.name)) {
            c = record;
            return;
        }
    }
    controls.push_back(record);
}

// Looked up at each call, so unlike a control's background the resource may be listed after the
// template that names it.
std::int32_t XmlParser::getBackgroundId() const
{
    const ResourceRecord* r = findResource(backgroundName.c_str());
    return r ? r->id : -1;
}

int XmlParser::getResourceIds(std::int32_t* target, int n) const
{
    if (!target || n <= 0)
        return 0;
    const int count = std::min(n, getResourceCount());
    for (int i = 0; i < count; ++i)
        target[i] = resources[static_cast<std::size_t>(i)].id;
    return count;
}

int XmlParser::getControls(ControlRecord* target, int n) const
{
    if (!target || n <= 0)
        return 0;
    // Copies at most n records and answers how many; entries of target beyond that are not
    // touched.
    const int count = std::min(n, getControlCount());
    std::copy_n(controls.begin(), count, target);
    return count;
}

int XmlParser::getParameters(ParameterRecord* target, int n) const
{
    if (!target || n <= 0)
        return 0;
    const int count = std::min(n, getParameterCount());
    std::copy_n(parameters.begin(), count, target);
    return count;
}
