// The LV2 editor: the VST module's editor, embedded in the host's window
// (ui:parent) and driven by its idle interface. It works against a plug-in
// object of its own whose VST host callback is this bridge: automation goes
// out through the host's write function as the port's physical value, the
// begin and end of an edit through ui:touch, a window size through
// ui:resize; port events come in as the host's parameter changes and meter
// values.
//
// Threads: every call on the host's user-interface thread.
#include <cstdint>
#include <cstring>
#include <memory>

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "editor/APVelmoranEditor.h"
#include "lv2/Lv2Ports.h"
#include "plugin/APVelmoranPlugIn.h"
#include "toolkit/CFrame.h"
#include "vst/AEffGUIEditor.h"

namespace {

using namespace velmoran;
using namespace velmoran::lv2;

class Lv2Ui
{
public:
    Lv2Ui(LV2UI_Write_Function writeFunction, LV2UI_Controller hostController)
        : write(writeFunction), controller(hostController)
    {
    }

    bool open(void* parent, const LV2_Feature* const* features, LV2UI_Widget* widget)
    {
        const LV2_URID_Map* map = nullptr;
        const LV2_Options_Option* options = nullptr;
        for (int k = 0; features && features[k]; ++k) {
            const LV2_Feature* f = features[k];
            if (!f->URI)
                continue;
            if (!std::strcmp(f->URI, LV2_UI__touch))
                touch = static_cast<const LV2UI_Touch*>(f->data);
            else if (!std::strcmp(f->URI, LV2_UI__resize))
                resize = static_cast<const LV2UI_Resize*>(f->data);
            else if (!std::strcmp(f->URI, LV2_URID__map))
                map = static_cast<const LV2_URID_Map*>(f->data);
            else if (!std::strcmp(f->URI, LV2_OPTIONS__options))
                options = static_cast<const LV2_Options_Option*>(f->data);
        }
        plugin.reset(static_cast<APVelmoranPlugIn*>(createEffectInstance(&Lv2Ui::hostCallback)));
        if (!plugin || !plugin->getEditor())
            return false;
        plugin->getAeffect()->user = this;
        auto* editor = plugin->getEditor();
        // The host's scale first; without one the editor asks its own sources.
        const float scale = scaleOption(map, options);
        if (scale > 0.0f)
            editor->setScaleFactor(scale);
        // The plug-in this editor shows runs in the host: its gate display
        // follows the gate as a resumed plug-in's does.
        if (auto* product = dynamic_cast<APVelmoranEditor*>(editor))
            product->onResume();
        if (!editor->open(parent))
            return false;
        auto* gui = dynamic_cast<vst::AEffGUIEditor*>(editor);
        CFrame* frame = gui ? gui->getFrame() : nullptr;
        if (!frame || !frame->getPlatformWindow())
            return false;
        // NOLINTNEXTLINE(performance-no-int-to-ptr): LV2 takes the X11 window id as a pointer
        *widget = reinterpret_cast<LV2UI_Widget>(frame->getPlatformWindow()->getNativeHandle());
        vst::ERect* rect = nullptr;
        if (resize && editor->getRect(&rect) && rect)
            resize->ui_resize(resize->handle, rect->right - rect->left, rect->bottom - rect->top);
        return true;
    }

    ~Lv2Ui()
    {
        if (plugin && plugin->getEditor())
            plugin->getEditor()->close();
        plugin.reset();
    }

    void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
    {
        if (format != 0 || size != sizeof(float) || !buffer || port >= kLatencyPort)
            return;
        float value = 0.0f;
        std::memcpy(&value, buffer, sizeof value);
        const int index = static_cast<int>(port);
        // The host's value, normalized as a VST host hands it; meters raw.
        plugin->setParameter(index, index < kParameterCount ? plugin->getOpcodes()->normalize(index, value) : value);
    }

    int idle()
    {
        if (auto* editor = plugin->getEditor())
            editor->idle();
        return 0;
    }

private:
    static float scaleOption(const LV2_URID_Map* map, const LV2_Options_Option* options)
    {
        if (!map || !map->map || !options)
            return 0.0f;
        const LV2_URID key = map->map(map->handle, LV2_UI__scaleFactor);
        const LV2_URID floatType = map->map(map->handle, LV2_ATOM__Float);
        for (const LV2_Options_Option* o = options; o->key != 0; ++o)
            if (o->key == key && o->type == floatType && o->size == sizeof(float) && o->value) {
                float v = 0.0f;
                std::memcpy(&v, o->value, sizeof v);
                return v;
            }
        return 0.0f;
    }

    static vst::VstIntPtr hostCallback(vst::AEffect* effect, vst::VstInt32 opcode, vst::VstInt32 index,
                                       vst::VstIntPtr value, void* ptr, float opt)
    {
        auto* self = effect ? static_cast<Lv2Ui*>(effect->user) : nullptr;
        if (opcode == vst::audioMasterVersion)
            return 2400;
        return self ? self->fromEditor(opcode, index, value, ptr, opt) : 0;
    }

    vst::VstIntPtr fromEditor(vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr value, void* ptr, float opt)
    {
        const bool parameter = index >= 0 && index < kParameterCount;
        switch (opcode) {
        case vst::audioMasterAutomate:
            if (parameter && write) {
                const float physical = plugin->getOpcodes()->denormalize(index, opt);
                write(controller, static_cast<std::uint32_t>(index), sizeof physical, 0, &physical);
            }
            return 1;
        case vst::audioMasterBeginEdit:
        case vst::audioMasterEndEdit:
            if (parameter && touch && touch->touch)
                touch->touch(touch->handle, static_cast<std::uint32_t>(index), opcode == vst::audioMasterBeginEdit);
            return 1;
        case vst::audioMasterCanDo:
            return resize && ptr && !std::strcmp(static_cast<const char*>(ptr), "sizeWindow") ? 1 : 0;
        case vst::audioMasterSizeWindow:
            return resize && resize->ui_resize(resize->handle, index, static_cast<int>(value)) == 0 ? 1 : 0;
        default:
            return 0;
        }
    }

    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Touch* touch = nullptr;
    const LV2UI_Resize* resize = nullptr;
    std::unique_ptr<APVelmoranPlugIn> plugin;
};

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    void* parent = nullptr;
    for (int k = 0; features && features[k]; ++k)
        if (features[k]->URI && !std::strcmp(features[k]->URI, LV2_UI__parent))
            parent = features[k]->data;
    // An embedded editor needs the host's window.
    if (!parent || !widget)
        return nullptr;
    try {
        auto ui = std::make_unique<Lv2Ui>(write, controller);
        return ui->open(parent, features, widget) ? ui.release() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

void cleanup(LV2UI_Handle handle)
{
    delete static_cast<Lv2Ui*>(handle);
}

void portEvent(LV2UI_Handle handle, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
{
    static_cast<Lv2Ui*>(handle)->portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle handle)
{
    return static_cast<Lv2Ui*>(handle)->idle();
}

const LV2UI_Idle_Interface kIdle = {idle};

const void* extensionData(const char* uri)
{
    return uri && !std::strcmp(uri, LV2_UI__idleInterface) ? &kIdle : nullptr;
}

const LV2UI_Descriptor kDescriptor = {kUiUri, instantiate, cleanup, portEvent, extensionData};

} // namespace

extern "C" __attribute__((visibility("default"))) const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index)
{
    return index == 0 ? &kDescriptor : nullptr;
}
