#include "vst/AEffGUIEditor.h"

#include "vst/AudioEffect.h"

namespace vst {

AEffGUIEditor::AEffGUIEditor(AudioEffect* owner) : AEffEditor(owner) {}

bool AEffGUIEditor::getRect(ERect** out)
{
    if (!out)
        return false;
    *out = &rect;
    return true;
}

bool AEffGUIEditor::open(void* ptr)
{
    return AEffEditor::open(ptr);
}

void AEffGUIEditor::close()
{
    AEffEditor::close();
}

void AEffGUIEditor::idle() {}

bool AEffGUIEditor::setKnobMode(VstInt32 mode)
{
    knobMode = mode;
    return true;
}

void AEffGUIEditor::beginEdit(VstInt32 index)
{
    if (effect)
        effect->callHost(audioMasterBeginEdit, index);
}

void AEffGUIEditor::endEdit(VstInt32 index)
{
    if (effect)
        effect->callHost(audioMasterEndEdit, index);
}

} // namespace vst
