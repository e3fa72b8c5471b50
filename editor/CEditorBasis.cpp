#include "editor/CEditorBasis.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "description/DescriptionCipher.h"
#include "description/DescriptionKey.h"
#include "description/XmlParser.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "plugin/COpcodesBasis.h"
#include "resources/ModuleResources.h"
#include "vst/AudioEffectX.h"

namespace {

bool sameName(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char x = *a;
        char y = *b;
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return *a == *b;
}

std::int16_t clampCoordinate(int v)
{
    return static_cast<std::int16_t>(v < 0 ? 0 : (v > 0x7FFF ? 0x7FFF : v));
}

} // namespace

CEditorBasis::CEditorBasis(vst::AudioEffect* owner, COpcodesBasis* table, const DescriptionLocator* locator)
    : AEffGUIEditor(owner), opcodes(table)
{
    if (locator) {
        hasDescription = true;
        firstDescriptionId = locator->firstId;
        mainDescriptionId = locator->mainId;
        lastDescriptionId = locator->lastId;
        descriptionFile = locator->fileName ? locator->fileName : "";
    }
    if (effect)
        effect->setEditor(this);
}

CEditorBasis::~CEditorBasis() = default;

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
    const bool applied =
        loadDescription(mainDescriptionId, kPartBitmaps | kPartRecords | kPartParameters | kPartInitial);
    setRectToBackground();
    bitmaps.release(); // open loads them again
    return applied;
}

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
    const resources::Resource* resource = resources::findResource(id, resources::kDescriptionType);
    const unsigned char* bytes = resources::loadResource(resource);
    const std::size_t size = resources::sizeofResource(resource);
    if (!bytes) {
        char caption[vst::kVstMaxEffectNameLen + 1];
        effectName(caption, sizeof caption);
        platform::showMessageBox(caption, resources::kResourceNotFound);
        return false;
    }
    if (!hasDeciphered || decipheredId != id) {
        std::istringstream enciphered(std::string(reinterpret_cast<const char*>(bytes), size));
        std::ostringstream plain;
        decipher(enciphered, plain);
        decipheredText = std::move(plain).str();
        decipheredId = id;
        hasDeciphered = true;
    }
    std::istringstream text(decipheredText);
    return applyDescription(text, parts);
}

void CEditorBasis::decipher(std::istream& in, std::ostream& out)
{
    CDescriptionCipher(kDescriptionKey).decipher(in, out);
}

void CEditorBasis::effectName(char* text, std::size_t capacity) const
{
    platform::copyText(text, "", capacity);
    auto* effectX = dynamic_cast<vst::AudioEffectX*>(effect);
    if (!effectX || capacity == 0)
        return;
    // Room for hosts' and plug-ins' habit of writing a full name field.
    char name[vst::kVstMaxEffectNameLen + 1] = {};
    if (effectX->getEffectName(name)) {
        name[sizeof name - 1] = 0;
        platform::copyText(text, name, capacity);
    }
}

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
        bitmaps.load(ids.data(), n, backgroundId, true);
        setRectToBackground();
    }
    if (parts & kPartRecords) {
        std::vector<ControlRecord> list(static_cast<std::size_t>(reader->getControlCount()));
        const int n = reader->getControls(list.data(), static_cast<int>(list.size()));
        setControlRecords(list.data(), n);
    }
    if ((parts & kPartParameters) && opcodes) {
        std::vector<ParameterRecord> list(static_cast<std::size_t>(reader->getParameterCount()));
        const int n = reader->getParameters(list.data(), static_cast<int>(list.size()));
        opcodes->defineParameters(list.data(), n, (parts & kPartInitial) == 0);
    }
    return true;
}

void CEditorBasis::setControlRecords(const ControlRecord* source, int n)
{
    if (n < 0 || (n > 0 && !source))
        n = 0;
    records.reset(n > 0 ? new ControlRecord[static_cast<std::size_t>(n)] : nullptr);
    controls.reset(n > 0 ? new CControl*[static_cast<std::size_t>(n)]() : nullptr);
    recordCount = n;
    for (int i = 0; i < n; ++i) {
        records[i] = source[i];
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

int CEditorBasis::findRecordIndex(const char* name) const
{
    if (!name)
        return -1;
    for (int i = 0; i < recordCount; ++i) {
        if (sameName(records[i].name, name))
            return i;
    }
    return -1;
}

CControl* CEditorBasis::findControl(const char* name) const
{
    if (!name || !controls)
        return nullptr;
    for (int i = 0; i < controlCount && i < recordCount; ++i) {
        if (sameName(records[i].name, name))
            return controls[i];
    }
    return nullptr;
}

// The view half (frame, controls, value paths) arrives with the toolkit.

bool CEditorBasis::open(void* parentWindow)
{
    (void)parentWindow;
    return false;
}

void CEditorBasis::close()
{
    controlsCreated = false;
    bitmaps.release();
    AEffGUIEditor::close();
}

void CEditorBasis::idle()
{
    if (!controlsCreated || !opcodes)
        return;
}

bool CEditorBasis::onKeyDown(vst::VstKeyCode&)
{
    return false;
}

void CEditorBasis::setParameter(vst::VstInt32, float)
{
    if (!controlsCreated || !opcodes)
        return;
}

void CEditorBasis::setDataParameter(vst::VstInt32, const void*, int, int) {}

void CEditorBasis::showControl(int) {}

void CEditorBasis::sampleRateChanged(float) {}

void CEditorBasis::formatValue(float value, char* text, int)
{
    if (text)
        std::snprintf(text, kValueTextSize, "%.1f", static_cast<double>(value));
}

void CEditorBasis::convertText(const char* input, char* output, int)
{
    platform::copyText(output, input, kValueTextSize);
}

bool CEditorBasis::createControls()
{
    return false;
}
