// The control factory of CEditorBasis: one control per record of the
// description document, by the record's type name (compared without regard
// to case). The creation pass adds what is made to the frame or to its
// container; only containers are placed here.
#include <cstdio>
#include <cstring>

#include "controls/CAboutBox.h"
#include "controls/CAnimLogKnob.h"
#include "controls/CLogKnob.h"
#include "controls/CNumberEdit.h"
#include "controls/CProgramMenu.h"
#include "controls/CVstWButton.h"
#include "editor/CEditorBasis.h"
#include "parameters/COpcodesBasis.h"
#include "platform/MessageBox.h"
#include "platform/SystemColor.h"
#include "platform/Text.h"
#include "toolkit/Toolkit.h"

namespace {

// What a record's type name stands for. Several names may share one value, and kUnknown has no row
// in the table: it is the answer when no row matches.
enum class Kind
{
    kKnob,
    kLogKnob,
    kButton,
    kKickButton,
    kCheckBox,
    kRadioButton,
    kDisplay,
    kEdit,
    kTextEdit,
    kHorizontalSlider,
    kVerticalSlider,
    kAboutBox,
    kMeterLed,
    kProgramMenu,
    kAnimKnob,
    kAnimLogKnob,
    kUser,
    kContainer,
    kUnknown,
};

struct TypeName
{
    const char* name;
    Kind kind;
};

// The rows of the type table, in their order; the first match wins.
constexpr TypeName kTypeNames[] = {
    {"dial", Kind::kKnob},
    {"knob", Kind::kKnob},
    {"knob_log", Kind::kLogKnob},
    {"WinButton", Kind::kButton},
    {"WinKickButton", Kind::kKickButton},
    {"WinCheckBox", Kind::kCheckBox},
    {"WinRadioButton", Kind::kRadioButton},
    {"display", Kind::kDisplay},
    {"edit", Kind::kEdit},
    {"textEdit", Kind::kTextEdit},
    {"HorizontalSlider", Kind::kHorizontalSlider},
    {"HSlider", Kind::kHorizontalSlider},
    {"VerticalSlider", Kind::kVerticalSlider},
    {"VSlider", Kind::kVerticalSlider},
    {"AboutBox", Kind::kAboutBox},
    {"MeterLED", Kind::kMeterLed},
    {"ProgramMenu", Kind::kProgramMenu},
    {"AnimKnob", Kind::kAnimKnob},
    {"AnimKnob_Log", Kind::kAnimLogKnob},
    {"User", Kind::kUser},
    {"Container", Kind::kContainer},
};

// Scans the table from the top, ignoring case, so "HSLIDER" and "HorizontalSlider" both give
// kHorizontalSlider.
Kind kindOf(const char* type)
{
    for (const TypeName& t : kTypeNames) {
        if (platform::sameTextIgnoringCase(type, t.name))
            return t.kind;
    }
    return Kind::kUnknown;
}

// How many images of imageHeight are stacked in the strip, counting whole ones: a strip 650 high
// with images of 64 gives 10, the last 10 rows being ignored. The answer is at least 1, also
// without a strip, with a height of zero or less (which would otherwise be a bad divisor), or with
// a strip shorter than one image.
long imageCount(const CBitmap* strip, int imageHeight)
{
    if (!strip || imageHeight <= 0)
        return 1;
    const long n = static_cast<long>(strip->getHeight()) / imageHeight;
    return n > 0 ? n : 1;
}

} // namespace

// Reads "red,green,blue,alpha" in decimal. Scanning stops at the first field that does not fit,
// and the fields not reached keep the fallback: "255,128" takes blue and alpha from it, and a word
// such as "SystemColorBack" yields the whole fallback.
CColor CEditorBasis::parseColor(const char* text, const Color& fallback)
{
    int v[4] = {fallback.red, fallback.green, fallback.blue, fallback.alpha};
    if (text && *text)
        std::sscanf(text, "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]);
    // Each field keeps its low eight bits rather than being clamped: 256 becomes 0 and -1 becomes
    // 255.
    return CColor{static_cast<std::uint8_t>(v[0] & 0xFF), static_cast<std::uint8_t>(v[1] & 0xFF),
                  static_cast<std::uint8_t>(v[2] & 0xFF), static_cast<std::uint8_t>(v[3] & 0xFF)};
}

// Makes an image-strip knob. With addToFrame it goes into the container of the slot, or onto the
// frame if the slot is empty or out of range. Without it slot has no effect, and the caller must
// place the knob.
CAnimKnob* CEditorBasis::addAnimKnob(int slot, const CRect& r, CControlListener* l, long t, CBitmap* strip,
                                     long subPixmaps, CCoord heightOfOneImage, const CPoint& offset, bool addToFrame)
{
    auto knob = makeShared<CAnimKnob>(r, l, t, subPixmaps, heightOfOneImage, strip, offset);
    knob->setTransparency(true);
    if (addToFrame && frame) {
        CViewContainer* container = slot >= 0 && slot < kContainerSlots ? containers[slot] : nullptr;
        // If the parent refuses the view, the local pointer still owns the knob and drops it on
        // return, so the caller gets null and nothing to free.
        if (!(container ? container->addView(knob.get()) : frame->addView(knob.get())))
            return nullptr;
    }
    return knob.release(); // the container's now, or the caller's
}

// Makes the control of record i and stores it in controls[i] for createControls to place. The
// index i also serves as the control's tag, by which valueChanged and parameterOfTag find the
// record again. On false, controls[i] is left as it was.
bool CEditorBasis::createControl(int x, int y, int width, int height, int i, int parameter, CBitmap* back,
                                 CBitmap* handle)
{
    if (i < 0 || i >= recordCount || !frame)
        return false;
    ControlRecord& record = records[i];
    // A size of -1 means "as large as the bitmap": the background's if there is one, else the
    // handle's. With neither it stays -1.
    if (height == -1)
        height = back ? back->getHeight() : (handle ? handle->getHeight() : -1);
    if (width == -1)
        width = back ? back->getWidth() : (handle ? handle->getWidth() : -1);
    if (width == -1 && height == -1)
        platform::showMessageBox(record.name, "BackgroundBitmap Invalid");
    const CRect r(x, y, x + width, y + height);
    // Right and bottom are one pixel less than in r: x = 10 and width = 50 give 59 here and 60
    // there. The two edit fields take this one.
    const CRect inclusive(x, y, x + width - 1, y + height - 1);
    char tooltip[512];
    tooltipText(record, tooltip, sizeof tooltip);

    CBitmap* editorBackground = bitmaps.getBitmap(backgroundId);
    // Knobs and sliders without a bitmap of their own show the editor
    // background at their place.
    CBitmap* knobBack = back ? back : editorBackground;
    // A bitmap of its own is shown from its top left corner. The editor background is shown from
    // the control's position, so that the piece seen matches what surrounds it.
    const CPoint knobOffset = back ? CPoint(0, 0) : CPoint(x, y);
    // A record may name no parameter, or one beyond the table; the table must not be asked for it
    // then.
    const bool hasParameter = parameter >= 0 && opcodes && parameter < opcodes->getCount();
    const float defaultValue = hasParameter ? opcodes->getDefaultNormalized(parameter) : 0.0f;

    const bool systemBack = platform::sameTextIgnoringCase(record.bgColor, "SystemColorBack");
    const long displayStyle = systemBack ? 0x8000 : 0;
    const CColor fontColor = parseColor(record.fgColor, defaultFontColor);
    CColor backColor = parseColor(record.bgColor, defaultBackColor);
    // The name is no number list, so parseColor has just returned the default; the desktop's
    // button face replaces it here.
    if (systemBack) {
        const platform::SystemColor face = platform::buttonFaceColor();
        backColor = CColor{face.red, face.green, face.blue, 255};
    }
    // The look shared by the display and both edit fields.
    auto styleDisplay = [&](CParamDisplay* display) {
        display->setFont(kNormalFontVerySmall);
        display->setFontColor(fontColor);
        display->setBackColor(backColor);
        // A record may name the editor background as its own bitmap; the offset then picks the
        // part under the control.
        if (back && back == editorBackground)
            display->setBackOffset(CPoint(x, y));
    };

    CControl* made = nullptr;
    bool withDefault = false; // knobs, sliders and number fields take the entry's default
    switch (kindOf(record.type)) {
    case Kind::kKnob: {
        auto* knob = new CKnob(r, this, i, knobBack, handle, knobOffset);
        if (back)
            knob->setTransparency(true);
        withDefault = true;
        made = knob;
        break;
    }
    case Kind::kLogKnob: {
        // A base of zero or less counts as not given and becomes 2.
        auto* knob = new CLogKnob(r, this, i, knobBack, handle, knobOffset, record.base > 0.0f ? record.base : 2.0f);
        if (back)
            knob->setTransparency(true);
        withDefault = true;
        made = knob;
        break;
    }
    case Kind::kButton:
    case Kind::kKickButton:
    case Kind::kCheckBox:
    case Kind::kRadioButton: {
        // The four button types differ just in style and font size, so they share this branch and
        // the kind is looked up again to tell them apart.
        const Kind kind = kindOf(record.type);
        const long style = kind == Kind::kButton       ? CVstWButton::kPushButton
                           : kind == Kind::kKickButton ? CVstWButton::kKickButton
                           : kind == Kind::kCheckBox   ? CVstWButton::kCheckBox
                                                       : CVstWButton::kRadioButton;
        auto* button = new CVstWButton(r, this, frame.get(), i, record.ButtonText, style, tooltip);
        button->setFont("Tahoma", kind == Kind::kRadioButton ? 13 : 12, 0);
        made = button;
        break;
    }
    case Kind::kDisplay: {
        auto* display = new CParamDisplay(r, back, displayStyle);
        // This constructor takes no tag, and formatValueOfControl hands the tag on to formatValue,
        // so it is set separately.
        display->setTag(i);
        styleDisplay(display);
        // The display is its own user data: the static callback gets from it to its frame, and
        // from there to the editor.
        display->setStringConvert(&CEditorBasis::formatValueOfControl, display);
        // setParameter now hands this control the value in the parameter's own units instead of 0
        // to 1.
        record.normalized = false;
        made = display;
        break;
    }
    case Kind::kEdit: {
        auto* edit = new CNumberEdit(inclusive, this, i, nullptr, back, displayStyle);
        styleDisplay(edit);
        if (hasParameter) {
            const ParameterRecord* p = opcodes->getRecord(parameter);
            edit->setMin(p->min);
            edit->setMax(p->max);
        }
        withDefault = true;
        edit->setStringConvert(&CEditorBasis::formatValueOfControl, edit);
        made = edit;
        break;
    }
    case Kind::kTextEdit: {
        auto* edit = new CTextEdit(inclusive, this, i, nullptr, back, displayStyle);
        styleDisplay(edit);
        edit->setTextEditConvert(&CEditorBasis::convertTextOfControl, edit);
        made = edit;
        break;
    }
    case Kind::kHorizontalSlider: {
        const long handleWidth = handle ? static_cast<long>(handle->getWidth()) : 0;
        // The two limits are positions of the handle's left edge. With x = 10, width = 100 and a
        // handle 20 wide it travels from 10 to 90, so its right edge stops at 110, the end of the
        // control. Any style but "right" gives kLeft.
        auto* slider = new CHorizontalSlider(r, this, i, x, x + width - handleWidth, handle, knobBack, knobOffset,
                                             platform::sameTextIgnoringCase(record.style, "right") ? kRight : kLeft);
        slider->setTransparency(true);
        withDefault = true;
        made = slider;
        break;
    }
    case Kind::kVerticalSlider: {
        const long handleHeight = handle ? static_cast<long>(handle->getHeight()) : 0;
        // As for the horizontal slider, with the handle's top edge; any style but "top" gives
        // kBottom.
        auto* slider = new CVerticalSlider(r, this, i, y, y + height - handleHeight, handle, knobBack, knobOffset,
                                           platform::sameTextIgnoringCase(record.style, "top") ? kTop : kBottom);
        slider->setTransparency(true);
        withDefault = true;
        made = slider;
        break;
    }
    case Kind::kAboutBox: {
        if (!back && !handle)
            platform::showMessageBox("Assertion", "AboutBox has no Bitmap");
        const CRect whole(0, 0, editorBackground ? editorBackground->getWidth() : rect.right,
                          editorBackground ? editorBackground->getHeight() : rect.bottom);
        // Tag -1 matches no record, so valueChanged ignores this control.
        auto* box = new CAboutBox(r, this, -1, back ? back : handle, whole, CPoint(0, 0));
        aboutBox = box;
        made = box;
        break;
    }
    case Kind::kMeterLed: {
        if (!back)
            platform::showMessageBox("Assertion", "MeterLED has no BackgroundBitmap");
        if (!handle)
            platform::showMessageBox("Assertion", "MeterLED has no HandleBitmap");
        const bool horizontal = platform::sameTextIgnoringCase(record.style, "horizontal");
        // Without a background the LEDs count the meter's own pixels.
        const long leds = horizontal ? (back ? static_cast<long>(back->getWidth()) : width)
                                     : (back ? static_cast<long>(back->getHeight()) : height);
        // The handle bitmap comes before the background here, the reverse of the knobs' order.
        auto* meter = new CVuMeter(r, handle, back, leds > 0 ? leds : 1, horizontal ? kHorizontal : kVertical);
        meter->setTransparency(true);
        // Has idle fetch the parameter whenever the table reports it changed. As normalized is
        // off, idle takes the plain value, not the 0 to 1 one.
        record.refresh = true;
        record.normalized = false;
        made = meter;
        break;
    }
    case Kind::kProgramMenu: {
        // Shows the plug-in's programs, not a parameter (programsChanged).
        auto* menu = new CProgramMenu(r, this, i, back);
        menu->setFontColor(fontColor);
        menu->setBackColor(backColor);
        record.normalized = false;
        // valueChanged compares against this pointer to send a choice to chooseProgram before it
        // looks at any tag.
        programMenu = menu;
        made = menu;
        break;
    }
    case Kind::kAnimKnob:
        // height is that of one image, so a strip 640 high in a record of height 64 holds 10; a
        // record height of -1 has become the whole strip's and gives one. The last argument is
        // false because createControls adds the knob itself; adding it here too would place it
        // twice.
        made = addAnimKnob(record.container, r, this, i, back, imageCount(back, height), height, CPoint(0, 0), false);
        withDefault = true;
        break;
    case Kind::kAnimLogKnob: {
        auto* knob = new CAnimLogKnob(r, this, i, imageCount(back, height), height, back, CPoint(0, 0),
                                      record.base > 0.0f ? record.base : 2.0f);
        knob->setTransparency(true);
        withDefault = true;
        made = knob;
        break;
    }
    case Kind::kUser:
        return false;
    case Kind::kContainer: {
        // The container shows on the frame, so that its controls are seen
        // and go with the frame; a slot outside the table keeps none.
        const int slot = record.container;
        // The first record to claim a slot keeps it until close clears the table. A container's
        // record must come before those of its controls, since createControls looks the slot up as
        // it goes and otherwise puts them straight on the frame.
        if (slot < 0 || slot >= kContainerSlots || containers[slot])
            return false;
        auto view = makeShared<CViewContainer>(r, frame.get(), back);
        if (!frame->addView(view.get()))
            return false;
        CViewContainer* container = view.release(); // the frame's now
        containers[slot] = container;
        // Done here because this branch returns before the common noMouse step below.
        if (platform::sameTextIgnoringCase(record.style, "noMouse"))
            container->setMouseEnabled(false);
        return true;
    }
    case Kind::kUnknown:
        platform::showMessageBox(record.type, "No standard control found");
        return false;
    }
    if (!made)
        return false;
    // Kinds that ask for a default get one just when the record has a valid parameter; otherwise
    // the control keeps its own.
    if (withDefault && hasParameter)
        made->setDefaultValue(defaultValue);
    if (platform::sameTextIgnoringCase(record.style, "noMouse"))
        made->setMouseEnabled(false);
    // Stored without a parent as yet; createControls adds it to its container or the frame right
    // after this call.
    controls[i] = made;
    return true;
}
