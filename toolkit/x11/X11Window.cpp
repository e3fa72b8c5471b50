#include "toolkit/x11/X11Window.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace toolkit::x11 {

namespace {

// Keysyms of the keys a text field needs (X11 keysymdef values).
constexpr std::uint32_t kXkReturn = 0xff0d, kXkKpEnter = 0xff8d, kXkEscape = 0xff1b, kXkBackSpace = 0xff08,
                        kXkDelete = 0xffff, kXkKpDelete = 0xff9f, kXkTab = 0xff09, kXkHome = 0xff50, kXkLeft = 0xff51,
                        kXkUp = 0xff52, kXkRight = 0xff53, kXkDown = 0xff54, kXkEnd = 0xff57;

long buttonsFromState(std::uint16_t state)
{
    long buttons = 0;
    if (state & XCB_BUTTON_MASK_1)
        buttons |= kLButton;
    if (state & XCB_BUTTON_MASK_2)
        buttons |= kMButton;
    if (state & XCB_BUTTON_MASK_3)
        buttons |= kRButton;
    if (state & XCB_MOD_MASK_SHIFT)
        buttons |= kShift;
    if (state & XCB_MOD_MASK_CONTROL)
        buttons |= kControl;
    if (state & XCB_MOD_MASK_1)
        buttons |= kAlt;
    return buttons;
}

long buttonBit(xcb_button_t detail)
{
    switch (detail) {
    case 1:
        return kLButton;
    case 2:
        return kMButton;
    case 3:
        return kRButton;
    default:
        return 0;
    }
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

// The key as the host interface describes it: a character, or a virtual
// key code for the editing keys.
bool toKeyCode(std::uint32_t keysym, std::uint16_t state, CKeyCode& key)
{
    key = CKeyCode{0, 0, 0};
    if (state & XCB_MOD_MASK_SHIFT)
        key.modifier |= kModifierShift;
    if (state & XCB_MOD_MASK_CONTROL)
        key.modifier |= kModifierControl;
    if (state & XCB_MOD_MASK_1)
        key.modifier |= kModifierAlternate;
    switch (keysym) {
    case kXkReturn:
        key.virt = kVKeyReturn;
        return true;
    case kXkKpEnter:
        key.virt = kVKeyEnter;
        return true;
    case kXkEscape:
        key.virt = kVKeyEscape;
        return true;
    case kXkBackSpace:
        key.virt = kVKeyBack;
        return true;
    case kXkDelete:
    case kXkKpDelete:
        key.virt = kVKeyDelete;
        return true;
    case kXkTab:
        key.virt = kVKeyTab;
        return true;
    case kXkHome:
        key.virt = kVKeyHome;
        return true;
    case kXkEnd:
        key.virt = kVKeyEnd;
        return true;
    case kXkLeft:
        key.virt = kVKeyLeft;
        return true;
    case kXkRight:
        key.virt = kVKeyRight;
        return true;
    case kXkUp:
        key.virt = kVKeyUp;
        return true;
    case kXkDown:
        key.virt = kVKeyDown;
        return true;
    default:
        break;
    }
    // Keypad characters.
    if (keysym >= 0xffb0 && keysym <= 0xffb9) {
        key.character = '0' + static_cast<long>(keysym - 0xffb0);
        return true;
    }
    static constexpr struct
    {
        std::uint32_t sym;
        unsigned char c;
    } keypad[] = {{0xffae, '.'}, {0xffac, ','}, {0xffad, '-'}, {0xffab, '+'},
                  {0xffaa, '*'}, {0xffaf, '/'}, {0xff80, ' '}};
    for (const auto& k : keypad)
        if (k.sym == keysym) {
            key.character = k.c;
            return true;
        }
    // Latin-1 keysyms are their own character codes.
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) {
        key.character = static_cast<long>(keysym);
        return true;
    }
    return false;
}

} // namespace

X11Window::X11Window(xcb_connection_t* c, int screenNumber, xcb_window_t parent, int w, int h, const char* title)
    : connection(c), width(w), height(h)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && it.rem > 1; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return;
    screen = it.data;
    if (parent == 0) {
        parent = screen->root;
    } else {
        // A parent that does not exist (a stale or wrong handle) is refused
        // instead of failing later on every request.
        xcb_generic_error_t* error = nullptr;
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, parent), &error);
        std::free(error);
        if (!geometry)
            return;
        std::free(geometry);
    }

    // Pixels go out as they are when the screen takes 24-bit colour in
    // 32-bit little-endian words, which is the back buffer's own layout.
    if (screen->root_depth == 24 && setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) {
        for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
            if (f.data->depth == 24 && f.data->bits_per_pixel == 32)
                directPixels = true;
    }

    parentWindow = parent;
    window = xcb_generate_id(connection);
    const std::uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0,
                                    XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                        XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                                        XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_LEAVE_WINDOW |
                                        XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                                    screen->default_colormap};
    xcb_void_cookie_t cookie = xcb_create_window_checked(
        connection, screen->root_depth, window, parent, 0, 0, static_cast<std::uint16_t>(std::max(1, w)),
        static_cast<std::uint16_t>(std::max(1, h)), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, mask,
        values);
    if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
        std::free(error);
        window = 0;
        return;
    }
    gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, window, 0, nullptr);

    if (parent == screen->root) {
        const char* name = title ? title : "";
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(std::strlen(name)), name);
        const xcb_atom_t protocols = internAtom(connection, "WM_PROTOCOLS");
        deleteWindowAtom = internAtom(connection, "WM_DELETE_WINDOW");
        if (protocols && deleteWindowAtom)
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1,
                                &deleteWindowAtom);
    }
    maxRequestBytes = xcb_get_maximum_request_length(connection) * 4u;
    rowBuffer.assign(static_cast<std::size_t>(std::max(1, w)) * static_cast<std::size_t>(std::max(1, h)), 0);
    loadKeyboardMapping();
    xcb_map_window(connection, window);
    xcb_flush(connection);
}

X11Window::~X11Window()
{
    if (window) {
        xcb_free_gc(connection, gc);
        xcb_destroy_window(connection, window);
        xcb_flush(connection);
    }
    xcb_disconnect(connection);
}

void X11Window::loadKeyboardMapping()
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    minKeycode = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, minKeycode, static_cast<std::uint8_t>(count)), nullptr);
    if (!reply)
        return;
    keysymsPerCode = reply->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int n = xcb_get_keyboard_mapping_keysyms_length(reply);
    keysyms.assign(syms, syms + n);
    std::free(reply);
}

std::uint32_t X11Window::keysymFor(xcb_keycode_t code, bool shifted) const
{
    if (keysymsPerCode <= 0 || code < minKeycode)
        return 0;
    const std::size_t base = static_cast<std::size_t>(code - minKeycode) * static_cast<std::size_t>(keysymsPerCode);
    if (base >= keysyms.size())
        return 0;
    std::uint32_t sym = keysyms[base];
    if (shifted && keysymsPerCode > 1 && base + 1 < keysyms.size() && keysyms[base + 1] != 0)
        sym = keysyms[base + 1];
    return sym;
}

bool X11Window::dispatchEvents(CPlatformWindowEvents& sink)
{
    if (xcb_connection_has_error(connection))
        return false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        dispatch(event, sink);
        std::free(event);
    }
    return !xcb_connection_has_error(connection);
}

void X11Window::dispatch(xcb_generic_event_t* event, CPlatformWindowEvents& sink)
{
    switch (event->response_type & 0x7f) {
    case XCB_EXPOSE: {
        auto* e = reinterpret_cast<xcb_expose_event_t*>(event);
        sink.platformExpose(CRect(e->x, e->y, e->x + e->width, e->y + e->height));
        break;
    }
    case XCB_BUTTON_PRESS: {
        auto* e = reinterpret_cast<xcb_button_press_event_t*>(event);
        const CPoint where(e->event_x, e->event_y);
        const long modifiers = buttonsFromState(e->state) & (kShift | kControl | kAlt);
        if (e->detail == 4 || e->detail == 5)
            sink.platformWheel(where, e->detail == 4 ? 1.0f : -1.0f, modifiers);
        else if (const long bit = buttonBit(e->detail))
            sink.platformMouseDown(where, buttonsFromState(e->state) | bit | doubleClickBit(e));
        break;
    }
    case XCB_BUTTON_RELEASE: {
        auto* e = reinterpret_cast<xcb_button_release_event_t*>(event);
        if (const long bit = buttonBit(e->detail))
            sink.platformMouseUp(CPoint(e->event_x, e->event_y),
                                 (buttonsFromState(e->state) & ~(kLButton | kMButton | kRButton)) | bit);
        break;
    }
    case XCB_MOTION_NOTIFY: {
        auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(event);
        sink.platformMouseMoved(CPoint(e->event_x, e->event_y), buttonsFromState(e->state));
        break;
    }
    case XCB_LEAVE_NOTIFY:
        sink.platformMouseExited();
        break;
    case XCB_KEY_PRESS: {
        auto* e = reinterpret_cast<xcb_key_press_event_t*>(event);
        const bool shifted = (e->state & XCB_MOD_MASK_SHIFT) != 0;
        std::uint32_t sym = keysymFor(e->detail, shifted);
        // With Num Lock the keypad gives its digits (the second keysym).
        if ((e->state & XCB_MOD_MASK_2) && keysymsPerCode > 1) {
            const std::uint32_t second = keysymFor(e->detail, true);
            if (second >= 0xff80 && second <= 0xffbd)
                sym = second;
        }
        CKeyCode key{};
        if (toKeyCode(sym, e->state, key))
            sink.platformKeyDown(key);
        break;
    }
    case XCB_FOCUS_OUT:
        sink.platformFocusLost();
        break;
    case XCB_MAPPING_NOTIFY:
        loadKeyboardMapping();
        break;
    case XCB_CLIENT_MESSAGE: {
        auto* e = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (deleteWindowAtom && e->format == 32 && e->data.data32[0] == deleteWindowAtom)
            closing = true;
        break;
    }
    default:
        break;
    }
}

long X11Window::doubleClickBit(const xcb_button_press_event_t* e)
{
    // X has no double click of its own: a second press of the same button
    // soon after the first and close to it is one.
    constexpr xcb_timestamp_t kDoubleClickMs = 400;
    constexpr int kDoubleClickSlop = 4;
    const bool isDouble = e->detail == lastPress.button && e->time - lastPress.time <= kDoubleClickMs &&
                          std::abs(e->event_x - lastPress.x) <= kDoubleClickSlop &&
                          std::abs(e->event_y - lastPress.y) <= kDoubleClickSlop;
    // A third press starts over rather than counting as another double click.
    lastPress = isDouble ? PressSeen{} : PressSeen{e->detail, e->time, e->event_x, e->event_y};
    return isDouble ? long{kDoubleClick} : 0L;
}

void X11Window::present(const CPixelImage& image, const CRect& r)
{
    if (!window || !directPixels)
        return;
    CRect area = r;
    area.bound(CRect(0, 0, std::min(width, image.getWidth()), std::min(height, image.getHeight())));
    if (area.isEmpty())
        return;
    const std::size_t w = static_cast<std::size_t>(area.width());
    const std::size_t rowBytes = w * 4;
    // put_image requests are limited in size: send as many rows as fit.
    const std::size_t header = 24;
    std::size_t rowsPerRequest = maxRequestBytes > header + rowBytes ? (maxRequestBytes - header) / rowBytes : 1;
    const std::size_t stride = static_cast<std::size_t>(image.getStride()) / 4;
    const std::uint32_t* pixels = image.pixels();
    for (CCoord y = area.top; y < area.bottom;) {
        const std::size_t rows = std::min<std::size_t>(rowsPerRequest, static_cast<std::size_t>(area.bottom - y));
        if (rows * w > rowBuffer.size())
            return; // cannot happen: the buffer holds the whole window
        for (std::size_t k = 0; k < rows; ++k)
            std::memcpy(&rowBuffer[k * w], pixels + (static_cast<std::size_t>(y) + k) * stride + area.left, rowBytes);
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, static_cast<std::uint16_t>(w),
                      static_cast<std::uint16_t>(rows), static_cast<std::int16_t>(area.left),
                      static_cast<std::int16_t>(y), 0, 24, static_cast<std::uint32_t>(rows * rowBytes),
                      reinterpret_cast<const std::uint8_t*>(rowBuffer.data()));
        y += static_cast<CCoord>(rows);
    }
}

void X11Window::flush()
{
    xcb_flush(connection);
}

void X11Window::takeKeyboardFocus()
{
    if (!window)
        return;
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    xcb_flush(connection);
    focusTaken = true;
}

void X11Window::releaseKeyboardFocus()
{
    // Only a child gives the focus back, and only when it took it.
    if (!window || !focusTaken || !screen || parentWindow == screen->root)
        return;
    focusTaken = false;
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, parentWindow, XCB_CURRENT_TIME);
    xcb_flush(connection);
}

void X11Window::setSize(int w, int h)
{
    if (!window || w <= 0 || h <= 0)
        return;
    width = w;
    height = h;
    const std::uint32_t values[] = {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
    xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    rowBuffer.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    xcb_flush(connection);
}

} // namespace toolkit::x11

std::unique_ptr<CPlatformWindow> createPlatformWindow(void* parent, int width, int height, const char* title)
{
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return nullptr;
    // Window ids have their top three bits clear: a handle beyond 29 bits
    // names no window of the display, and cut to 32 it would name another
    // (or none, which makes a top-level window).
    const auto id = reinterpret_cast<std::uintptr_t>(parent);
    constexpr std::uintptr_t kLargestId = 0x1fffffffu;
    if (id > kLargestId)
        return nullptr;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return nullptr;
    }
    const auto handle = static_cast<xcb_window_t>(id);
    auto window = std::make_unique<toolkit::x11::X11Window>(connection, screenNumber, handle, width, height, title);
    if (!window->isValid())
        return nullptr;
    return window;
}
