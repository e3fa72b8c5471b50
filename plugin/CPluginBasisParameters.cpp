// Host parameter access through the parameter table. Entries below
// paramCount are exchanged with the host as normalized values, the meter
// entries after them as raw physical values.
#include "plugin/CPluginBasis.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/DecimalText.h"
#include "platform/Text.h"
#include "platform/TextConversion.h"
#include "plugin/APVelmoranOpcodes.h"
#include "vst/AEffGUIEditor.h"

using namespace vst;

namespace {

bool validEntry(const COpcodesBasis* table, VstInt32 index)
{
    return table && index >= 0 && index < table->getCount();
}

} // namespace

void CPluginBasis::setParameter(VstInt32 index, float value)
{
    // A value that is not a number would reach the stages' settings and make
    // every later sample NaN: it changes nothing.
    if (!validEntry(opcodes.get(), index) || !std::isfinite(value))
        return;
    float quantized = value;
    if (index < paramCount) {
        opcodes->setNormalized(index, value);
        quantized = opcodes->normalize(index, opcodes->denormalize(index, value));
    } else {
        opcodes->setValue(index, value);
    }
    // The editor shows the stored, quantized value, not the host's.
    if (auto* gui = dynamic_cast<AEffGUIEditor*>(editor.get()))
        gui->setParameter(index, quantized);
}

float CPluginBasis::getParameter(VstInt32 index)
{
    if (!validEntry(opcodes.get(), index))
        return 0.0f;
    return index < paramCount ? opcodes->getNormalized(index) : opcodes->getValue(index);
}

void CPluginBasis::setParameterAutomated(VstInt32 index, float value)
{
    if (!validEntry(opcodes.get(), index))
        return;
    // Only host parameters are announced: the host knows no meter entries.
    const bool announce = index < paramCount;
    // Hosts record a switch (few steps) as a jump: they are told the value
    // before the change first, then the new one.
    if (announce && opcodes->getSteps(index) < 5.0f)
        callHost(audioMasterAutomate, index, 0, nullptr, opcodes->getNormalized(index));
    setParameter(index, value);
    if (announce)
        callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void CPluginBasis::getParameterName(VstInt32 index, char* text)
{
    if (!text)
        return;
    const ParameterRecord* record = validEntry(opcodes.get(), index) ? opcodes->getRecord(index) : nullptr;
    platform::copyText(text, record ? record->name : "", kParameterTextCapacity);
}

void CPluginBasis::getParameterLabel(VstInt32 index, char* label)
{
    if (!label)
        return;
    const ParameterRecord* record = validEntry(opcodes.get(), index) ? opcodes->getRecord(index) : nullptr;
    platform::utf8ToHostText(record ? record->label : "", label, kParameterTextCapacity);
}

void CPluginBasis::getParameterDisplay(VstInt32 index, char* text)
{
    if (!text)
        return;
    if (!validEntry(opcodes.get(), index)) {
        text[0] = 0;
        return;
    }
    std::snprintf(text, kParameterTextCapacity, "%.2f", static_cast<double>(opcodes->getValue(index)));
}

bool CPluginBasis::string2parameter(VstInt32 index, char* text)
{
    if (!text)
        return true;
    if (!validEntry(opcodes.get(), index))
        return false;
    // The host's text is read no further than a parameter text of the
    // module is long (it need not end with a NUL), and independently of the
    // host's locale.
    char copy[kParameterTextCapacity];
    platform::copyText(copy, text, sizeof copy);
    float value = 0.0f;
    if (!platform::readDecimal(copy, value))
        value = 0.0f;
    storeLimited(index, value);
    return true;
}

void CPluginBasis::storeLimited(VstInt32 index, float value)
{
    const ParameterRecord* record = opcodes->getRecord(index);
    if (value > record->max)
        value = record->max;
    if (value < record->min)
        value = record->min;
    opcodes->setValue(index, value);
}
