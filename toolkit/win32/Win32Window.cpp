#include "toolkit/win32/Win32Window.h"

#include "platform/win32/CommonControls.h"
#include "platform/win32/ModuleInstance.h"

#include <windowsx.h>

#include <algorithm>
#include <array>

namespace toolkit::win32 {

namespace {

constexpr const wchar_t* kClassName = L"VelmoranFrameWindow";

// The class is registered with the first window and taken away with the
// last, so that no class of an unloaded module stays behind.
int windowCount = 0;

HINSTANCE instance()
{
    return static_cast<HINSTANCE>(platform::win32::moduleInstance());
}

long buttonsOf(WPARAM keys)
{
    long b = 0;
    if (keys & MK_LBUTTON)
        b |= kLButton;
    if (keys & MK_MBUTTON)
        b |= kMButton;
    if (keys & MK_RBUTTON)
        b |= kRButton;
    if (keys & MK_SHIFT)
        b |= kShift;
    if (keys & MK_CONTROL)
        b |= kControl;
    if (GetKeyState(VK_MENU) < 0)
        b |= kAlt;
    return b;
}

// The modifier keys held now, as key codes carry them.
unsigned char keyModifiers()
{
    unsigned char m = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        m |= kModifierShift;
    if (GetKeyState(VK_CONTROL) < 0)
        m |= kModifierControl;
    if (GetKeyState(VK_MENU) < 0)
        m |= kModifierAlternate;
    return m;
}

// The virtual keys a text field needs; 0 for the others.
unsigned char virtualKeyOf(WPARAM vk, LPARAM flags)
{
    switch (vk) {
    case VK_BACK:
        return kVKeyBack;
    case VK_TAB:
        return kVKeyTab;
    case VK_RETURN:
        return (flags & (1 << 24)) ? kVKeyEnter : kVKeyReturn; // the keypad's is extended
    case VK_ESCAPE:
        return kVKeyEscape;
    case VK_END:
        return kVKeyEnd;
    case VK_HOME:
        return kVKeyHome;
    case VK_LEFT:
        return kVKeyLeft;
    case VK_UP:
        return kVKeyUp;
    case VK_RIGHT:
        return kVKeyRight;
    case VK_DOWN:
        return kVKeyDown;
    case VK_DELETE:
        return kVKeyDelete;
    default:
        return 0;
    }
}

bool registerClass()
{
    if (windowCount++ > 0)
        return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;           // a double click comes as its own message
    wc.lpfnWndProc = DefWindowProcW; // replaced per window once its object is known
    wc.hInstance = instance();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = kClassName;
    if (RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS)
        return true;
    --windowCount;
    return false;
}

void unregisterClass()
{
    if (--windowCount == 0)
        UnregisterClassW(kClassName, instance());
}

} // namespace

Win32Window::Win32Window(HWND parent, int w, int h, const char* title) : parentWindow(parent), width(w), height(h)
{
    if (!registerClass())
        return;
    platform::win32::initCommonControls();
    std::array<wchar_t, 256> wideTitle{};
    if (title)
        MultiByteToWideChar(CP_UTF8, 0, title, -1, wideTitle.data(), static_cast<int>(wideTitle.size()) - 1);
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    int outerWidth = w, outerHeight = h;
    if (!parent) {
        style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN | WS_VISIBLE;
        RECT r{0, 0, w, h};
        AdjustWindowRectEx(&r, style, FALSE, 0);
        outerWidth = r.right - r.left;
        outerHeight = r.bottom - r.top;
    }
    window = CreateWindowExW(0, kClassName, wideTitle.data(), style, parent ? 0 : CW_USEDEFAULT,
                             parent ? 0 : CW_USEDEFAULT, outerWidth, outerHeight, parent, nullptr, instance(), nullptr);
    if (!window) {
        unregisterClass();
        return;
    }
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32Window::windowProc));
}

Win32Window::~Win32Window()
{
    if (!window)
        return;
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (GetCapture() == window)
        ReleaseCapture();
    DestroyWindow(window);
    window = nullptr;
    for (Backdrop& b : backdrops)
        if (b.brush)
            DeleteObject(b.brush);
    unregisterClass();
}

LRESULT CALLBACK Win32Window::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    // The sink may end the frame, and the frame this window, from within
    // the message: the object stays until the outermost call returns.
    ++self->delivering;
    const LRESULT result = self->handle(message, wParam, lParam);
    if (--self->delivering == 0 && self->disposed)
        delete self;
    return result;
}

void Win32Window::dispose()
{
    if (delivering == 0) {
        delete this;
        return;
    }
    disposed = true;
    sink = nullptr;
    shown = nullptr; // the frame's back buffer goes with the frame
    if (window)
        ShowWindow(window, SW_HIDE);
}

LRESULT Win32Window::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    const CPoint where(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
    case WM_PAINT:
        paint();
        return 0;
    case WM_ERASEBKGND:
        return 1; // the whole client area is painted from the image
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
        SetCapture(window);
        if (sink)
            sink->platformMouseDown(where, buttonsOf(wParam));
        return 0;
    case WM_LBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
        // The second press of a double click (the class asks for them).
        SetCapture(window);
        if (sink)
            sink->platformMouseDown(where, buttonsOf(wParam) | kDoubleClick);
        return 0;
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP: {
        // The button that went up, as on the other platforms.
        long b = buttonsOf(wParam) & ~(kLButton | kMButton | kRButton);
        b |= message == WM_LBUTTONUP ? kLButton : message == WM_MBUTTONUP ? kMButton : kRButton;
        if (!(wParam & (MK_LBUTTON | MK_MBUTTON | MK_RBUTTON)) && GetCapture() == window)
            ReleaseCapture();
        if (sink)
            sink->platformMouseUp(where, b);
        return 0;
    }
    case WM_MOUSEMOVE:
        trackLeave();
        if (sink)
            sink->platformMouseMoved(where, buttonsOf(wParam));
        return 0;
    case WM_MOUSELEAVE:
        tracking = false;
        if (sink)
            sink->platformMouseExited();
        return 0;
    case WM_MOUSEWHEEL: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(window, &p);
        if (sink)
            sink->platformWheel(CPoint(p.x, p.y), static_cast<float>(GET_WHEEL_DELTA_WPARAM(wParam)) / WHEEL_DELTA,
                                buttonsOf(GET_KEYSTATE_WPARAM(wParam)) & (kShift | kControl | kAlt));
        return 0;
    }
    case WM_KEYDOWN: {
        if (!sink)
            break;
        CKeyCode key{};
        key.modifier = keyModifiers();
        key.virt = virtualKeyOf(wParam, lParam);
        // Ctrl+A comes as a control character, which WM_CHAR leaves out:
        // it is the letter with the modifier, as on the other platforms.
        if (!key.virt && wParam == 'A' && (key.modifier & kModifierControl) && !(key.modifier & kModifierAlternate))
            key.character = 'a';
        if ((key.virt || key.character) && sink->platformKeyDown(key))
            return 0;
        break;
    }
    case WM_CHAR: {
        // Characters come here; the keys above were handled as keys.
        if (wParam < 0x20 || wParam == 0x7f || wParam > 0xff || !sink)
            break;
        CKeyCode key{};
        key.character = static_cast<long>(wParam);
        if (sink->platformKeyDown(key))
            return 0;
        break;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    case WM_KILLFOCUS:
        if (sink)
            sink->platformFocusLost();
        return 0;
    case WM_COMMAND:
        // A native button's notification: the views see it.
        if (sink)
            sink->platformCommand(static_cast<std::uintptr_t>(wParam));
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        if (HBRUSH brush = brushBehind(reinterpret_cast<HWND>(lParam))) {
            SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
            return reinterpret_cast<LRESULT>(brush);
        }
        break;
    case WM_CLOSE:
        if (!parentWindow) {
            closing = true;
            return 0;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HBRUSH Win32Window::brushBehind(HWND child)
{
    if (!shown || !child)
        return nullptr;
    RECT r;
    if (!GetWindowRect(child, &r))
        return nullptr;
    POINT p{r.left, r.top};
    ScreenToClient(window, &p);
    if (p.x < 0 || p.y < 0 || p.x >= shown->getWidth() || p.y >= shown->getHeight())
        return nullptr;
    const std::uint32_t pixel = shown->pixelAt(p.x, p.y);
    const COLORREF color = RGB((pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff);
    for (Backdrop& b : backdrops) {
        if (b.brush && b.color == color)
            return b.brush;
        if (!b.brush) {
            b.color = color;
            b.brush = CreateSolidBrush(color);
            return b.brush;
        }
    }
    return nullptr; // more colours than slots: the system's default
}

void Win32Window::trackLeave()
{
    if (tracking)
        return;
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = window;
    tracking = TrackMouseEvent(&track) != FALSE;
}

void Win32Window::paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (dc) {
        const CRect r(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom);
        if (shown)
            blit(dc, r);
        else
            FillRect(dc, &ps.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
    }
    EndPaint(window, &ps);
}

void Win32Window::blit(HDC dc, const CRect& rect)
{
    CRect area = rect;
    area.bound(CRect(0, 0, std::min(width, shown->getWidth()), std::min(height, shown->getHeight())));
    if (area.isEmpty())
        return;
    // The image as a top-down 32-bit DIB; its colours are opaque where the
    // frame paints, so the premultiplied words show as they are.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shown->getStride() / 4;
    info.bmiHeader.biHeight = -shown->getHeight();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const int top = static_cast<int>(area.top);
    const int rows = static_cast<int>(area.height());
    // Scan lines from the image's first one; only those of the area.
    const std::uint32_t* first = shown->pixels() + static_cast<std::size_t>(top) * (shown->getStride() / 4);
    info.bmiHeader.biHeight = -rows;
    SetDIBitsToDevice(dc, static_cast<int>(area.left), top, static_cast<DWORD>(area.width()), static_cast<DWORD>(rows),
                      static_cast<int>(area.left), 0, 0, static_cast<UINT>(rows), first, &info, DIB_RGB_COLORS);
}

bool Win32Window::dispatchEvents(CPlatformWindowEvents& events)
{
    if (!window || !IsWindow(window))
        return false;
    sink = &events;
    // A child window's messages are the host's loop to deliver; a
    // top-level window of a tool has no other loop.
    if (!parentWindow) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

void Win32Window::present(const CPixelImage& image, const CRect& rect)
{
    if (!window)
        return;
    const bool first = shown == nullptr;
    shown = &image;
    if (first) {
        // The native buttons painted before there was a picture to take
        // their backdrop from.
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        return;
    }
    HDC dc = GetDC(window);
    if (!dc)
        return;
    blit(dc, rect);
    ReleaseDC(window, dc);
}

void Win32Window::flush()
{
    GdiFlush();
}

void Win32Window::takeKeyboardFocus()
{
    if (!window)
        return;
    HWND now = GetFocus();
    if (now != window)
        focusBefore = now;
    SetFocus(window);
}

void Win32Window::releaseKeyboardFocus()
{
    if (!window || GetFocus() != window)
        return;
    SetFocus(focusBefore && IsWindow(focusBefore) ? focusBefore : parentWindow);
    focusBefore = nullptr;
}

void Win32Window::setSize(int w, int h)
{
    width = w;
    height = h;
    if (window)
        SetWindowPos(window, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace toolkit::win32

std::unique_ptr<CPlatformWindow> createPlatformWindow(void* parent, int width, int height, const char* title)
{
    if (parent && !IsWindow(static_cast<HWND>(parent)))
        return nullptr;
    auto window = std::make_unique<toolkit::win32::Win32Window>(static_cast<HWND>(parent), width, height, title);
    if (!window->isValid())
        return nullptr;
    return window;
}

double platformDisplayScale()
{
    // The screen's dots per inch as this process sees them: a host that is
    // not aware of high densities sees 96 and lets Windows stretch its
    // windows, so the editor stays at 1 there.
    HDC screen = GetDC(nullptr);
    if (!screen)
        return 0.0;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi / 96.0 : 0.0;
}
