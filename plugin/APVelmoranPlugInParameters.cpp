// The host texts of Velmoran's parameters: names, display texts and typed
// entries. The stage switches read "On"/"Off"; the other parameters are
// numbers in their physical units.
#include "plugin/APVelmoranPlugIn.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/Text.h"
#include "plugin/APVelmoranOpcodes.h"
#include "processing/APVelmoranParameters.h"

using namespace vst;

void APVelmoranPlugIn::getParameterName(VstInt32 index, char* text)
{
    if (!text)
        return;
    const ParameterRecord* record = opcodes ? opcodes->getRecord(index) : nullptr;
    if (!record) {
        text[0] = 0;
        return;
    }
    // A long name gives way to the suffix, which tells the host what 0 means.
    static constexpr char kSuffix[] = "/Off";
    const std::size_t room =
        velmoran::hasOffSuffix(index) ? kParameterTextCapacity - (sizeof kSuffix - 1) : kParameterTextCapacity;
    platform::copyText(text, record->name, room);
    if (velmoran::hasOffSuffix(index)) {
        const std::size_t used = std::strlen(text);
        platform::copyText(text + used, kSuffix, kParameterTextCapacity - used);
    }
}

void APVelmoranPlugIn::getParameterDisplay(VstInt32 index, char* text)
{
    if (!text)
        return;
    if (!opcodes || !opcodes->getRecord(index)) {
        text[0] = 0;
        return;
    }
    const float value = opcodes->getValue(index);
    if (velmoran::isSwitch(index))
        platform::copyText(text, value < 0.5f ? "Off" : "On", kParameterTextCapacity);
    else
        std::snprintf(text, kParameterTextCapacity, "%.2f", static_cast<double>(value));
}

bool APVelmoranPlugIn::string2parameter(VstInt32 index, char* text)
{
    if (!velmoran::isSwitch(index))
        return CPluginBasis::string2parameter(index, text);
    if (!text)
        return true;
    if (!opcodes || !opcodes->getRecord(index))
        return false;
    // The host's text is neither written nor read past a copy as long as
    // the module's own parameter texts.
    char copy[kParameterTextCapacity];
    platform::copyText(copy, text, sizeof copy);
    float value = 0.0f;
    if (!std::strcmp(copy, "Off") || !std::strcmp(copy, "off") || !std::strcmp(copy, "0"))
        value = 0.0f;
    else if (!std::strcmp(copy, "On") || !std::strcmp(copy, "on") || !std::strcmp(copy, "1"))
        value = 1.0f;
    else
        value = opcodes->getValue(index);
    storeLimited(index, value);
    return true;
}
