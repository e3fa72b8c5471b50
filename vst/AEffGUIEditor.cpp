/*
 * Passes the host's idles and key presses down to the frame and the user's edits up to the host
 * through the effect. Two flags keep the host's idle and the toolkit's idle routine from running
 * inside each other.
 */
#include "vst/AEffGUIEditor.h"

#include "toolkit/CFrame.h"
#include "vst/AudioEffect.h"

#include <chrono>

namespace vst {

AEffGUIEditor::AEffGUIEditor(AudioEffect* owner) : AEffEditor(owner) {}

AEffGUIEditor::~AEffGUIEditor()
{
    dropFrame();
}

void AEffGUIEditor::dropFrame()
{
    // The pointer is emptied before destroy runs, so a nested or repeated call finds no frame and
    // does nothing.
    if (CFrame* ending = frame.release())
        ending->destroy();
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
    dropFrame();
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
    if (!frame)
        return false;
    CKeyCode key{keyCode.character, keyCode.virt, keyCode.modifier};
    // Delivered as the window's own keys are: a field the key commits may
    // call the host, which may close the editor meanwhile.
    return frame->platformKeyDown(key);
}

bool AEffGUIEditor::setKnobMode(VstInt32 mode)
{
    // Every negative mode is stored as kNoKnobMode, so -5 also returns editors to their defaults.
    hostKnobMode.store(mode < 0 ? kNoKnobMode : mode, std::memory_order_relaxed);
    return true;
}

long AEffGUIEditor::knobMode() const
{
    const VstInt32 host = hostKnobMode.load(std::memory_order_relaxed);
    return host != kNoKnobMode ? host : defaultKnobMode;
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
    // Zero means no run yet, so the first call passes. After a run at 5000, a call at 5060 returns
    // and one at 5100 runs.
    if (lastIdleStuff != 0 && now - lastIdleStuff < 100)
        return;
    lastIdleStuff = now;
    inIdleStuff = true;
    idle();
    // Checked after idle(), which a derived editor may override.
    if (frame)
        frame->drawDirty();
    inIdleStuff = false;
}

} // namespace vst
