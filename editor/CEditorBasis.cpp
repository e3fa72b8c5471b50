#include "editor/CEditorBasis.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "toolkit/PixelBlend.h"
#include "toolkit/Toolkit.h"

#include "controls/CProgramMenu.h"
#include "editor/CEditorPrograms.h"
#include "editor/EditorScale.h"

#include "description/XmlParser.h"
#include "parameters/COpcodesBasis.h"
#include "platform/DecimalText.h"
#include "platform/MessageBox.h"
#include "platform/SystemColor.h"
#include "platform/Text.h"
#include "platform/TextConversion.h"
#include "resources/ModuleResources.h"
#include "vst/AudioEffectX.h"

namespace {

// Fits a pixel measure into the 16-bit fields of ERect: -5 becomes 0 and 40000 becomes 32767,
// where a bare cast would wrap to a negative size.
std::int16_t clampCoordinate(long v)
{
    return static_cast<std::int16_t>(v < 0 ? 0 : (v > 0x7FFF ? 0x7FFF : v));
}

// Null means that the platform is asked. Atomic, because it is shared by all editors in the
// process and can be set while one of them is choosing its scale.
std::atomic<CEditorBasis::DisplayScaleQuery> displayScaleQuery{nullptr};

// The desktop's scale; asking the display costs a connection, and desktops
// set it for the session, so it is asked once.
double displayScale()
{
    // Tested before the cached value on each call, so a query installed late still takes over.
    if (CEditorBasis::DisplayScaleQuery query = displayScaleQuery.load())
        return query();
    static const double scale = platformDisplayScale();
    return scale;
}

} // namespace

void CEditorBasis::setDisplayScaleQuery(DisplayScaleQuery query)
{
    displayScaleQuery.store(query);
}

double CEditorBasis::chooseScale() const
{
    return editorScale::choose(hostScale.load(), std::getenv(editorScale::kVariable), displayScale());
}

// Hands out a pointer to the member scaledRect, so the editor keeps ownership and the next call
// overwrites the numbers. rect itself stays in unscaled units; only this copy is in device pixels.
bool CEditorBasis::getRect(vst::ERect** out)
{
    if (!out)
        return false;
    const CScaleTransform transform(getScale());
    scaledRect.top = 0;
    scaledRect.left = 0;
    scaledRect.bottom = clampCoordinate(transform.toDevice(rect.bottom));
    scaledRect.right = clampCoordinate(transform.toDevice(rect.right));
    *out = &scaledRect;
    return true;
}

bool CEditorBasis::hostCanSizeWindow() const
{
    // A writable array, because the host callback takes a non-const pointer. The VST answer 1
    // means yes; 0 (don't know) and -1 (no) both count as no here.
    static char sizeWindow[] = "sizeWindow";
    return effect && effect->callHost(vst::audioMasterCanDo, 0, 0, sizeWindow) == 1;
}

bool CEditorBasis::setScaleFactor(float factor)
{
    const double s = editorScale::supported(factor);
    if (s <= 0.0)
        return false;
    hostScale.store(s);
    if (!frame || s == openScale || !onEditorThread() || !hostCanSizeWindow())
        return true;
    // Built again at the new scale in the same window; a host that does not
    // resize after all gets the old size back.
    void* parent = systemWindow;
    const double before = openScale;
    close();
    if (!openAtScale(parent, s))
        return true;
    vst::ERect* r = nullptr;
    getRect(&r);
    if (effect->callHost(vst::audioMasterSizeWindow, r->right, r->bottom) == 0) {
        close();
        openAtScale(parent, before);
    }
    return true;
}

CEditorBasis::CEditorBasis(vst::AudioEffect* owner, COpcodesBasis* table, const DescriptionLocator* locator)
    : AEffGUIEditor(owner), opcodes(table)
{
    if (locator) {
        hasDescription = true;
        firstDescriptionId = locator->firstId;
        mainDescriptionId = locator->mainId;
        lastDescriptionId = locator->lastId;
    }
    if (opcodes && opcodes->getCount() > 0) {
        pendingCount = opcodes->getCount();
        pendingValues = std::make_unique<std::atomic<std::uint32_t>[]>(static_cast<std::size_t>(pendingCount));
        pendingFlags = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(pendingCount));
    }
    if (effect)
        effect->setEditor(this);
}

CEditorBasis::~CEditorBasis()
{
    // The effect that owns the editor is going: nothing more reaches the host.
    touches.drop();
    // close() flushes the touches, which is why they had to be dropped before this point.
    if (frame)
        close();
}

bool CEditorBasis::loadDescriptions()
{
    if (!hasDescription) {
        firstDescriptionId = mainDescriptionId = lastDescriptionId = -1;
        return false;
    }
    // A locator is host-independent data, but a reversed or vast range must
    // not keep the load step busy.
    if (std::int64_t(lastDescriptionId) - firstDescriptionId < 64) {
        for (std::int64_t id = firstDescriptionId; id <= lastDescriptionId; ++id)
            loadDescription(static_cast<int>(id), 0);
    }
    // The rectangle needs the background's size only; open decodes the
    // bitmaps when there is something to show.
    const bool applied = loadDescription(mainDescriptionId, kPartBitmaps | kPartBitmapSizes | kPartRecords |
                                                                kPartParameters | kPartInitial);
    setRectToBackground();
    bitmaps.release();
    loader.forget();
    return applied;
}

// Without a background bitmap the window measures 0 by 0.
void CEditorBasis::setRectToBackground()
{
    rect.top = 0;
    rect.left = 0;
    const BitmapSlot* background = bitmaps.get(backgroundId);
    rect.bottom = clampCoordinate(background ? background->height : 0);
    rect.right = clampCoordinate(background ? background->width : 0);
}

bool CEditorBasis::loadDescription(int id, int parts)
{
    const std::string* document = loader.text(id);
    if (!document) {
        char caption[vst::kVstMaxEffectNameLen + 1];
        effectName(caption, sizeof caption);
        platform::showMessageBox(caption, resources::kResourceNotFound);
        return false;
    }
    std::istringstream text(*document);
    return applyDescription(text, parts);
}

void CEditorBasis::effectName(char* text, std::size_t capacity) const
{
    platform::copyText(text, "", capacity);
    // Yields null for a null effect as well as for one that is not an AudioEffectX; the caption
    // then stays the empty text written above.
    auto* effectX = dynamic_cast<vst::AudioEffectX*>(effect);
    if (!effectX || capacity == 0)
        return;
    // Room for hosts' and plug-ins' habit of writing a full name field.
    char name[vst::kVstMaxEffectNameLen + 1] = {};
    if (effectX->getEffectName(name)) {
        // Puts an end to a name that fills the whole field without a terminator.
        name[sizeof name - 1] = 0;
        platform::copyText(text, name, capacity);
    }
}

// Takes from one description just the parts asked for. Parsing comes first, so a malformed
// description leaves the present bitmaps, records and parameters as they were; backgroundId is
// updated whatever the parts are.
bool CEditorBasis::applyDescription(std::istream& stream, int parts)
{
    if (!reader)
        reader = std::make_unique<XmlParser>();
    try {
        reader->parse(stream);
    } catch (const DescriptionError&) {
        char caption[vst::kVstMaxEffectNameLen + 1];
        effectName(caption, sizeof caption);
        platform::showMessageBox(caption, "Error 21");
        return false;
    }
    backgroundId = reader->getBackgroundId();
    if (parts & kPartBitmaps) {
        std::vector<std::int32_t> ids(static_cast<std::size_t>(reader->getResourceCount()));
        const int n = reader->getResourceIds(ids.data(), static_cast<int>(ids.size()));
        // The argument before the scale asks for decoded pixels; it is false when kPartBitmapSizes
        // is set, as in the first load, which needs only measures.
        bitmaps.load(ids.data(), n, backgroundId, true, (parts & kPartBitmapSizes) == 0, openScale);
        setRectToBackground();
    }
    if (parts & kPartRecords) {
        std::vector<ControlRecord> list(static_cast<std::size_t>(reader->getControlCount()));
        const int n = reader->getControls(list.data(), static_cast<int>(list.size()));
        setControlRecords(list.data(), n);
    }
    // Opening the window does not request this part, so the parameter table is not redefined each
    // time the user reopens the editor.
    if ((parts & kPartParameters) && opcodes) {
        std::vector<ParameterRecord> list(static_cast<std::size_t>(reader->getParameterCount()));
        const int n = reader->getParameters(list.data(), static_cast<int>(list.size()));
        opcodes->defineParameters(list.data(), n, (parts & kPartInitial) == 0);
    }
    return true;
}

// Replaces the records with copies of the source; a negative count or a null source counts as an
// empty list. Pointers from findRecord into the old array are invalid afterwards.
void CEditorBasis::setControlRecords(const ControlRecord* source, int n)
{
    if (n < 0 || (n > 0 && !source))
        n = 0;
    records.reset(n > 0 ? new ControlRecord[static_cast<std::size_t>(n)] : nullptr);
    // The trailing parentheses set the slots to null, which createControls and the lookups rely on
    // to recognise a control that was not made.
    controls.reset(n > 0 ? new CControl*[static_cast<std::size_t>(n)]() : nullptr);
    recordCount = n;
    for (int i = 0; i < n; ++i) {
        records[i] = source[i];
        // These two are forced whatever the source says: values travel as 0 to 1, and idle passes
        // over the control until its record has refresh set.
        records[i].normalized = true;
        records[i].refresh = false;
    }
    // The old controls belonged to the old records.
    if (controlCount > recordCount)
        controlCount = recordCount;
}

const ControlRecord* CEditorBasis::findRecord(const char* name) const
{
    const int i = findRecordIndex(name);
    return i >= 0 ? &records[i] : nullptr;
}

// Case is ignored and the first match wins; a null or unknown name gives -1.
int CEditorBasis::findRecordIndex(const char* name) const
{
    if (!name)
        return -1;
    for (int i = 0; i < recordCount; ++i) {
        if (platform::sameTextIgnoringCase(records[i].name, name))
            return i;
    }
    return -1;
}

CControl* CEditorBasis::findControl(const char* name) const
{
    if (!name || !controls)
        return nullptr;
    for (int i = 0; i < controlCount && i < recordCount; ++i) {
        if (platform::sameTextIgnoringCase(records[i].name, name))
            return controls[i];
    }
    return nullptr;
}

// ---- The view half: frame, controls and the value paths.

bool CEditorBasis::open(void* parentWindow)
{
    if (frame)
        close(); // a host that opens twice gets one view tree
    return openAtScale(parentWindow, chooseScale());
}

bool CEditorBasis::openAtScale(void* parentWindow, double scale)
{
    openScale = scale;
    loadDescription(mainDescriptionId, kPartBitmaps | kPartRecords);
    loader.forget();
    setRectToBackground();
    AEffGUIEditor::open(parentWindow);
    editorThread.store(std::this_thread::get_id());
    frame =
        std::make_unique<CFrame>(CRect(0, 0, rect.right, rect.bottom), parentWindow, this, CScaleTransform(openScale));
    // A window id the display does not know leaves the frame without its
    // window; the host is told, rather than shown an empty area.
    if (parentWindow && !frame->hasWindow()) {
        dropFrame();
        bitmaps.release();
        AEffGUIEditor::close();
        return false;
    }
    frame->setTransparency(true);
    createControls();
    return true;
}

void CEditorBasis::close()
{
    touches.flush(); // no touch stays open, no value is lost
    for (int i = 0; i < controlCount; ++i)
        showControl(i);
    controlsCreated.store(false);
    // A call of the audio thread that saw the views still there finishes
    // before they go; it only stores values, so the wait is short.
    while (foreignCalls.load() > 0)
        std::this_thread::yield();
    // What other threads left for these views is of no use to the next
    // open, which shows every value as the table holds it then.
    anyPending.store(false);
    for (int i = 0; i < pendingCount; ++i)
        pendingFlags[i].store(false);
    bitmaps.release();
    // Called from within a control's callback (the host closes the editor
    // while it hears of an edit), the views live on until the event that
    // reached them has unwound; they reach nobody from here on.
    dropFrame();
    aboutBox = nullptr;
    programMenu = nullptr;
    for (CViewContainer*& c : containers)
        c = nullptr;
    for (int i = 0; controls && i < recordCount; ++i)
        controls[i] = nullptr;
    AEffGUIEditor::close();
}

// Each call that returns true must be matched by leaveForeignCall, or close() waits forever. After
// false nothing is held.
bool CEditorBasis::enterForeignCall() const
{
    // Counted before the flag is read. close() clears the flag and then reads the count, so either
    // close() sees this call and waits, or this call sees the flag down and backs out. Testing the
    // flag first would leave a gap between the two.
    foreignCalls.fetch_add(1);
    if (controlsCreated.load())
        return true;
    foreignCalls.fetch_sub(1);
    return false;
}

void CEditorBasis::leaveForeignCall() const
{
    foreignCalls.fetch_sub(1);
}

// Does nothing for a control that already has a parent, so it can be called repeatedly.
void CEditorBasis::showControl(int index)
{
    if (!frame || !controls || index < 0 || index >= controlCount || index >= recordCount)
        return;
    CControl* control = controls[index];
    if (control && !control->getParentView()) {
        if (frame->addView(control))
            control->setDirty(true);
    }
}

void CEditorBasis::tooltipText(const ControlRecord& record, char* text, std::size_t capacity) const
{
    if (!text || capacity == 0)
        return;
    text[0] = 0;
    if (!record.hasToolTip)
        return;
    char source[ControlRecord::kToolTipSize + 1];
    platform::copyText(source, record.ToolTip, sizeof source);
    // The encoding flag of the first parameter stands for the whole description; with no
    // parameters the text is taken as Windows-1252. There a single byte 0xE9 becomes the two bytes
    // 0xC3 0xA9, so the result can be longer than the source.
    const ParameterRecord* first = opcodes && opcodes->getCount() > 0 ? opcodes->getRecord(0) : nullptr;
    if (first && first->utf8)
        platform::copyText(text, source, capacity);
    else
        platform::windows1252ToUtf8(source, text, capacity);
}

bool CEditorBasis::createControls()
{
    if (!frame)
        return false;
    CBitmap* background = bitmaps.getBitmap(backgroundId);
    frame->setBackground(background);
    if (background)
        frame->setSize(background->getWidth(), background->getHeight());
    aboutBox = nullptr;
    programMenu = nullptr;
    int failures = 0;
    for (int i = 0; i < recordCount; ++i) {
        const ControlRecord& record = records[i];
        if (record.index != i)
            platform::showMessageBox(record.name, "iControlTag!=i");
        CBitmap* back = record.background >= 0 ? bitmaps.getBitmap(record.background) : nullptr;
        CBitmap* handle = record.handle >= 0 ? bitmaps.getBitmap(record.handle) : nullptr;
        if (opcodes)
            opcodes->setBoundControl(record.parameter, i);
        const bool made = createControl(record.size[0], record.size[1], record.size[2], record.size[3], i,
                                        record.parameter, back, handle);
        if (made && controls[i]) {
            CViewContainer* container =
                record.container >= 0 && record.container < kContainerSlots ? containers[record.container] : nullptr;
            if (!(container ? container->addView(controls[i]) : frame->addView(controls[i])))
                ++failures;
        } else {
            ++failures;
        }
        if (controls[i] && record.hasToolTip) {
            char text[512];
            tooltipText(record, text, sizeof text);
            controls[i]->setAttribute(kCViewTooltipAttribute, static_cast<long>(std::strlen(text) + 1), text);
        }
    }
    controlCount = recordCount - failures;
    controlsCreated.store(true);
    new CTooltipSupport(frame.get(), 500); // the frame owns it
    programsChanged();
    if (opcodes) {
        for (int j = 0; j < opcodes->getCount(); ++j)
            setParameter(j, opcodes->getNormalized(j));
    }
    return true;
}

// Returns -1 for an unknown tag. A record without a parameter can also yield a negative number, so
// callers test for p >= 0.
int CEditorBasis::parameterOfTag(long tag) const
{
    if (!records || tag < 0 || tag >= recordCount)
        return -1;
    return records[tag].parameter;
}

void CEditorBasis::setParameter(vst::VstInt32 index, float value)
{
    if (!opcodes)
        return;
    if (!onEditorThread()) {
        // The views belong to the editor's thread: keep the value for idle.
        if (index >= 0 && index < pendingCount && controlsCreated.load()) {
            pendingValues[index].store(std::bit_cast<std::uint32_t>(value));
            pendingFlags[index].store(true);
            anyPending.store(true);
        }
        return;
    }
    if (!controlsCreated.load())
        return;
    for (int j = 0; j < controlCount; ++j) {
        const ControlRecord& record = records[j];
        CControl* control = controls[j];
        if (record.parameter != index || !control)
            continue;
        if (record.groupValue >= 0)
            control->setValue(opcodes->getValue(index) == static_cast<float>(record.groupValue) ? 1.0f : 0.0f);
        else if (record.normalized)
            control->setValue(value);
        else
            control->setValue(opcodes->denormalize(index, value));
        // The control marks itself dirty when what it shows changes: the
        // meters' entries come with every pass and hosts may send every
        // parameter on every block, mostly unchanged.
    }
}

void CEditorBasis::applyPendingValues()
{
    if (!anyPending.exchange(false))
        return;
    for (int i = 0; i < pendingCount; ++i) {
        if (!pendingFlags[i].exchange(false))
            continue;
        // A host parameter shows what the table holds now: the main thread
        // may have set it again since (a program, a chunk, the user).
        const float value =
            i < m_nVstParameters ? opcodes->getNormalized(i) : std::bit_cast<float>(pendingValues[i].load());
        setParameter(i, value);
    }
}

// Only parameters below m_nVstParameters take part in gestures; the ones above are not announced
// to the host.
void CEditorBasis::beginEdit(vst::VstInt32 tag)
{
    const int p = parameterOfTag(tag);
    if (p >= 0 && p < m_nVstParameters)
        touches.gestureBegins(p, CFrame::steadyMilliseconds());
}

void CEditorBasis::endEdit(vst::VstInt32 tag)
{
    const int p = parameterOfTag(tag);
    if (p >= 0 && p < m_nVstParameters)
        touches.gestureEnds(p, CFrame::steadyMilliseconds());
}

void CEditorBasis::valueChanged(CControl* control)
{
    if (!control || !effect || !controlsCreated.load())
        return;
    if (control == programMenu) {
        chooseProgram(programMenu->getChosen());
        return;
    }
    const long i = control->getTag();
    if (i < 0 || i >= controlCount)
        return;
    // A control of a view tree closed under it (and perhaps opened anew
    // since) is none of the current ones.
    if (controls[i] != control)
        return;
    const ControlRecord& record = records[i];
    const int p = record.parameter;
    if (p < 0 || !opcodes)
        return;
    float v = control->getValue();
    if (record.groupValue >= 0)
        v = opcodes->normalize(p, static_cast<float>(record.groupValue));
    else if (!record.normalized)
        v = opcodes->normalize(p, v);
    if (p < m_nVstParameters) {
        // The host records the value as the table will store it (quantized
        // by the parameter's step), so that its automation plays back what
        // the user set. Within the control's gesture, or a touch of its own
        // (a typed number, a reset to the default).
        v = opcodes->normalize(p, opcodes->denormalize(p, v));
        touches.change(p, v, CFrame::steadyMilliseconds());
    } else {
        effect->setParameter(p, v);
    }
    if (m_nVstParameters == 0)
        platform::showMessageBox("Warning!", "m_nVstParameters not set. \n Please set m_nVstParameters = "
                                             "kNumControlsVST in Editor\n or call 20 ;)");
}

void CEditorBasis::programsChanged()
{
    if (!programMenu || !effect || !controlsCreated.load())
        return;
    auto* names = dynamic_cast<CEditorPrograms*>(effect);
    const int count = effect->getAeffect()->numPrograms;
    std::vector<std::string> entries;
    for (int p = 0; names && p < count; ++p) {
        char name[vst::kVstMaxProgNameLen + 1] = {};
        names->copyProgramName(name, p);
        entries.emplace_back(name);
    }
    programMenu->setEntries(std::move(entries));
    programMenu->setValue(static_cast<float>(effect->getProgram()));
}

void CEditorBasis::chooseProgram(int program)
{
    if (!effect || program < 0 || program >= effect->getAeffect()->numPrograms)
        return;
    effect->setProgram(program); // which tells programsChanged
    effect->callHost(vst::audioMasterUpdateDisplay);
}

// Unlike setParameter, setParameterAutomated also notifies the host, which lets it record the
// movement.
void CEditorBasis::automate(int p, float normalized)
{
    if (effect)
        effect->setParameterAutomated(p, normalized);
}

// Runs the periodic work in a fixed order: touches, then values parked by other threads, then
// parameters whose records ask for refresh, so the redraw in the base class sees all of them.
void CEditorBasis::idle()
{
    if (!controlsCreated.load() || !opcodes)
        return;
    touches.idle(CFrame::steadyMilliseconds());
    applyPendingValues();
    opcodes->beginEditorReading();
    for (int j = 0; j < recordCount; ++j) {
        const ControlRecord& record = records[j];
        const int p = record.parameter;
        if (!record.refresh || p < 0 || p >= opcodes->getCount() || !opcodes->isChanged(p))
            continue;
        CControl* control = controls[j];
        if (record.normalized) {
            // Taken outside the null test, so the value is fetched from the table even when no
            // control exists to show it.
            const float v = opcodes->takeNormalized(p);
            if (control)
                control->setValue(v);
        } else if (opcodes->getStyle(p) != 0) {
            const float v = opcodes->takeValue(p);
            if (control)
                control->setValue(v);
        }
    }
    AEffGUIEditor::idle();
    opcodes->endEditorReading();
    // Raised after the reading has ended. The release order makes this pass's writes visible to a
    // thread that sees the flag with an acquire load.
    opcodes->meterRequest.store(true, std::memory_order_release);
}

bool CEditorBasis::onKeyDown(vst::VstKeyCode& key)
{
    // The focused view (a number field being typed into) takes the key; the
    // plug-in itself handles none.
    return AEffGUIEditor::onKeyDown(key);
}

void CEditorBasis::sampleRateChanged(float) {}

// The buffer must hold kValueTextSize characters. One decimal is written, so 3.14159 becomes
// "3.1".
void CEditorBasis::formatValue(float value, char* text, int)
{
    if (text)
        std::snprintf(text, kValueTextSize, "%.1f", static_cast<double>(value));
}

void CEditorBasis::convertText(const char* input, char* output, int)
{
    platform::copyText(output, input, kValueTextSize);
}

// A plain callback that finds its editor by way of the control's frame. userData must be a
// CControl pointer, since the cast from void* cannot check it; for a control outside a frame, text
// is left untouched.
void CEditorBasis::formatValueOfControl(float value, char* text, void* userData)
{
    auto* control = static_cast<CControl*>(userData);
    CFrame* f = control ? control->getFrame() : nullptr;
    auto* editor = f ? dynamic_cast<CEditorBasis*>(f->getEditor()) : nullptr;
    if (editor)
        editor->formatValue(value, text, static_cast<int>(control->getTag()));
}

void CEditorBasis::convertTextOfControl(char* input, char* output, void* userData)
{
    auto* control = static_cast<CControl*>(userData);
    CFrame* f = control ? control->getFrame() : nullptr;
    auto* editor = f ? dynamic_cast<CEditorBasis*>(f->getEditor()) : nullptr;
    if (editor)
        editor->convertText(input, output, static_cast<int>(control->getTag()));
}

bool CEditorBasis::copyPicture(unsigned char* rgba, std::size_t capacity)
{
    if (!rgba || !frame || !controlsCreated.load())
        return false;
    frame->drawDirty();
    const CPixelImage* image = frame->getBackBuffer();
    if (!image)
        return false;
    const int width = image->getWidth();
    const int height = image->getHeight();
    if (width <= 0 || height <= 0 || capacity / 4 / static_cast<std::size_t>(width) < static_cast<std::size_t>(height))
        return false;
    const std::uint32_t* pixels = image->pixels();
    const int stride = image->getStride() / 4;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixelBlend::toStraight(pixels[static_cast<std::ptrdiff_t>(y) * stride + x]);
            unsigned char* out = rgba + (static_cast<std::size_t>(y) * width + x) * 4;
            out[0] = static_cast<unsigned char>(p >> 16);
            out[1] = static_cast<unsigned char>(p >> 8);
            out[2] = static_cast<unsigned char>(p);
            out[3] = static_cast<unsigned char>(p >> 24);
        }
    }
    return true;
}
