// A small LV2 UI host for the editor's tests: it loads Velmoran's X11 UI as
// hosts do (through lilv and the UI's descriptor), embeds it in a window of
// its own, idles it 30 times a second and writes every call the UI makes
// into a log, one line each: "write PORT VALUE", "touch PORT 1|0",
// "resize W H". Values the UI writes go back to it as port events, as a
// host's do.
//   velmoran_lv2_ui_host LOG SECONDS [SCALE]
// Prints "window 0x…" (its own window) once the UI is open.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <xcb/xcb.h>

#include "lv2/Lv2Ports.h"

namespace {

using namespace velmoran;
using namespace velmoran::lv2;

FILE* logFile = nullptr;
const LV2UI_Descriptor* descriptor = nullptr;
LV2UI_Handle ui = nullptr;
std::map<std::string, LV2_URID> ids;

LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri)
{
    auto [it, added] = ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1));
    return it->second;
}

void write(LV2UI_Controller, std::uint32_t port, std::uint32_t size, std::uint32_t protocol, const void* buffer)
{
    if (protocol != 0 || size != sizeof(float)) {
        std::fprintf(logFile, "write %u bad\n", port);
        return;
    }
    float v = 0.0f;
    std::memcpy(&v, buffer, sizeof v);
    std::fprintf(logFile, "write %u %.9g\n", port, static_cast<double>(v));
    std::fflush(logFile);
    // The host's echo: the plug-in's port now holds the value.
    if (ui && descriptor->port_event)
        descriptor->port_event(ui, port, sizeof v, 0, &v);
}

void touch(LV2UI_Feature_Handle, std::uint32_t port, bool grabbed)
{
    std::fprintf(logFile, "touch %u %d\n", port, grabbed ? 1 : 0);
    std::fflush(logFile);
}

xcb_connection_t* connection = nullptr;
xcb_window_t window = 0;

int resize(LV2UI_Feature_Handle, int width, int height)
{
    std::fprintf(logFile, "resize %d %d\n", width, height);
    std::fflush(logFile);
    const std::uint32_t size[] = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(connection);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: velmoran_lv2_ui_host LOG SECONDS [SCALE]\n");
        return 2;
    }
    logFile = std::fopen(argv[1], "a"); // the test script appends its marks too
    const double seconds = std::atof(argv[2]);
    const float scale = argc > 3 ? static_cast<float>(std::atof(argv[3])) : 0.0f;
    if (!logFile)
        return 1;

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* pluginUri = lilv_new_uri(world, kStereoUri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), pluginUri);
    if (!plugin) {
        std::fprintf(stderr, "no plug-in %s\n", kStereoUri);
        return 1;
    }
    LilvUIs* uis = lilv_plugin_get_uis(plugin);
    LilvNode* x11 = lilv_new_uri(world, LV2_UI__X11UI);
    std::string binary, bundle;
    LILV_FOREACH(uis, it, uis)
    {
        const LilvUI* u = lilv_uis_get(uis, it);
        if (lilv_ui_is_a(u, x11) && !std::strcmp(lilv_node_as_uri(lilv_ui_get_uri(u)), kUiUri)) {
            char* b = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(u)), nullptr);
            char* d = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(u)), nullptr);
            binary = b;
            bundle = d;
            lilv_free(b);
            lilv_free(d);
        }
    }
    if (binary.empty()) {
        std::fprintf(stderr, "no X11 UI %s\n", kUiUri);
        return 1;
    }

    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    window = xcb_generate_id(connection);
    const std::uint32_t values[] = {screen->white_pixel};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
    xcb_map_window(connection, window);
    xcb_flush(connection);

    void* library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto* entry = library ? reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor")) : nullptr;
    for (std::uint32_t k = 0; entry && (descriptor = entry(k)); ++k)
        if (!std::strcmp(descriptor->URI, kUiUri))
            break;
    if (!descriptor) {
        std::fprintf(stderr, "cannot load %s: %s\n", binary.c_str(), dlerror());
        return 1;
    }

    LV2_URID_Map map{nullptr, mapUri};
    LV2UI_Touch touchFeature{nullptr, touch};
    LV2UI_Resize resizeFeature{nullptr, resize};
    LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, LV2_UI__scaleFactor), sizeof(float), mapUri(nullptr, LV2_ATOM__Float),
         &scale},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    // NOLINTNEXTLINE(performance-no-int-to-ptr): LV2 passes the X11 window id as a pointer
    const LV2_Feature parent{LV2_UI__parent, reinterpret_cast<void*>(static_cast<std::uintptr_t>(window))};
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature touchF{LV2_UI__touch, &touchFeature};
    const LV2_Feature resizeF{LV2_UI__resize, &resizeFeature};
    const LV2_Feature optionsF{LV2_OPTIONS__options, options};
    const LV2_Feature idleF{LV2_UI__idleInterface, nullptr};
    std::vector<const LV2_Feature*> features = {&parent, &mapFeature, &touchF, &resizeF, &idleF};
    if (scale > 0.0f)
        features.push_back(&optionsF);
    features.push_back(nullptr);

    LV2UI_Widget widget = nullptr;
    ui = descriptor->instantiate(descriptor, kStereoUri, bundle.c_str(), write, nullptr, &widget, features.data());
    if (!ui) {
        std::fprintf(stderr, "the UI refused to open\n");
        return 1;
    }
    const auto* idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
    if (!idle) {
        std::fprintf(stderr, "no idle interface\n");
        return 1;
    }
    // The plug-in's ports as a host sends them on opening: the defaults, then
    // a threshold and meter values the editor must show.
    const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> mins(ports), maxs(ports), defaults(ports);
    lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defaults.data());
    for (std::uint32_t p = 0; p < kLatencyPort; ++p)
        descriptor->port_event(ui, p, sizeof(float), 0, &defaults[p]);
    const std::pair<std::uint32_t, float> shown[] = {
        {kGateOn, 1.0f}, {kCompThreshold, -30.0f}, {kCompReduction, -6.0f}, {kGateState, 2.0f}, {kLimitActive, 1.0f}};
    for (const auto& [port, value] : shown)
        descriptor->port_event(ui, port, sizeof value, 0, &value);
    std::printf("window 0x%x\nwidget 0x%lx\n", window,
                static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(widget)));
    std::fflush(stdout);

    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (idle->idle(ui) != 0)
            break;
        while (xcb_generic_event_t* e = xcb_poll_for_event(connection))
            std::free(e);
        // The meters keep moving, as from a running plug-in.
        descriptor->port_event(ui, kCompReduction, sizeof(float), 0, &shown[2].second);
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    descriptor->cleanup(ui);
    std::fprintf(logFile, "closed\n");
    std::fclose(logFile);
    xcb_disconnect(connection);
    lilv_uis_free(uis);
    lilv_node_free(x11);
    lilv_node_free(pluginUri);
    lilv_world_free(world);
    std::printf("exit 0\n");
    return 0;
}
