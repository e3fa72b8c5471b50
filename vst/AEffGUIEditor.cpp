#include "vst/AEffGUIEditor.h"

#include "toolkit/CFrame.h"
#include "vst/AudioEffect.h"

#include <chrono>

namespace vst {

AEffGUIEditor::AEffGUIEditor(AudioEffect* owner) : AEffEditor(owner) {}

AEffGUIEditor::~AEffGUIEditor()
{
    delete frame;
    frame = nullptr;
}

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
    delete frame;
    frame = nullptr;
    AEffEditor::close();
}

void AEffGUIEditor::idle()
{
    if (inIdleStuff || inFrameIdle || !frame)
        return;
    inFrameIdle = true;
    frame->idle();
    inFrameIdle = false;
}

bool AEffGUIEditor::onKeyDown(VstKeyCode& keyCode)
{
    return frame && frame->onKeyDown(keyCode) == 1;
}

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

void AEffGUIEditor::doIdleStuff()
{
    if (inIdleStuff || inFrameIdle)
        return;
    using namespace std::chrono;
    const long now = static_cast<long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    if (lastIdleStuff != 0 && now - lastIdleStuff < 100)
        return;
    lastIdleStuff = now;
    inIdleStuff = true;
    idle();
    if (frame)
        frame->drawDirty();
    inIdleStuff = false;
}

} // namespace vst
