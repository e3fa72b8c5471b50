// The editor of Velmoran6.dll in a real Win32 window (under wine on an X
// display): opened as a host opens it, on a window of the host's; its
// picture against the Linux editor's reference, and a click on the native
// reset button.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/Effect.h"
#include "host/Module.h"
#include "tests/module/ClosingHost.h"

using namespace vst;

namespace {

std::string unixToWine(std::string path)
{
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path;
    return path;
}

// Delivers what is queued, as a host's message loop does, and gives the
// editor its idle call.
void pump(host::Effect& effect, int rounds = 20)
{
    for (int i = 0; i < rounds; ++i) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        effect.dispatch(effEditIdle);
        Sleep(10);
    }
}

struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0xAARRGGBB
};

bool readPng(const std::string& path, Picture& picture)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    png.format = PNG_FORMAT_BGRA;
    picture.width = static_cast<int>(png.width);
    picture.height = static_cast<int>(png.height);
    picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height, 0);
    return png_image_finish_read(&png, nullptr, picture.pixels.data(), picture.width * 4, nullptr) != 0;
}

bool writePng(const std::string& path, const Picture& picture)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(picture.width);
    png.height = static_cast<png_uint_32>(picture.height);
    png.format = PNG_FORMAT_BGRA;
    return png_image_write_to_file(&png, path.c_str(), 0, picture.pixels.data(), picture.width * 4, nullptr) != 0;
}

// What the window shows, read back from its device context.
Picture capture(HWND window, int width, int height)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
    GdiFlush();
    std::memcpy(picture.pixels.data(), bits, picture.pixels.size() * 4);
    for (auto& p : picture.pixels)
        p |= 0xff000000u;
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, source);
    return picture;
}

class WindowsEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        effect = std::make_unique<host::Effect>(host::Module::load(unixToWine(VELMORAN_DLL_PATH)), 48000.0f, 512);
        ERect* rect = nullptr;
        ASSERT_EQ(effect->dispatch(effEditGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        width = rect->right - rect->left;
        height = rect->bottom - rect->top;
        // The host's window: a plain top-level window of a system class.
        RECT outer{0, 0, width, height};
        AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
        host = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, outer.right - outer.left,
                               outer.bottom - outer.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(host, nullptr);
        ASSERT_EQ(effect->dispatch(effEditOpen, 0, 0, host), 1);
        pump(*effect);
        frame = GetWindow(host, GW_CHILD);
        ASSERT_NE(frame, nullptr) << "the editor made no child window";
    }
    void TearDown() override
    {
        if (effect)
            effect->dispatch(effEditClose);
        if (host)
            DestroyWindow(host);
    }

    std::unique_ptr<host::Effect> effect;
    HWND host = nullptr;
    HWND frame = nullptr;
    int width = 0;
    int height = 0;
};

TEST_F(WindowsEditor, OpensAChildWindowWithNativeButtons)
{
    RECT client;
    GetClientRect(frame, &client);
    EXPECT_EQ(client.right, width);
    EXPECT_EQ(client.bottom, height);
    HWND reset = FindWindowExA(frame, nullptr, "BUTTON", "Reset");
    EXPECT_NE(reset, nullptr);
    int buttons = 0;
    for (HWND b = FindWindowExA(frame, nullptr, "BUTTON", nullptr); b; b = FindWindowExA(frame, b, "BUTTON", nullptr))
        ++buttons;
    EXPECT_GE(buttons, 6) << "the reset button and the stages' switches";
}

TEST_F(WindowsEditor, LooksLikeTheLinuxEditor)
{
    pump(*effect, 30);
    const Picture shown = capture(frame, width, height);
    const std::string out = VELMORAN_SNAPSHOT_OUT;
    writePng(out, shown);
    Picture reference;
    ASSERT_TRUE(readPng(VELMORAN_SNAPSHOT_REFERENCE, reference));
    ASSERT_EQ(reference.width, shown.width);
    ASSERT_EQ(reference.height, shown.height);
    // Text (GDI+ against cairo) and the native buttons (the system's look
    // against the toolkit's) differ; the bitmaps, meters and layout match.
    std::size_t distant = 0;
    double sum = 0;
    for (std::size_t i = 0; i < shown.pixels.size(); ++i) {
        int worst = 0;
        for (int shift : {0, 8, 16}) {
            const int a = static_cast<int>((shown.pixels[i] >> shift) & 0xff);
            const int b = static_cast<int>((reference.pixels[i] >> shift) & 0xff);
            worst = std::max(worst, std::abs(a - b));
            sum += std::abs(a - b);
        }
        if (worst > 64)
            ++distant;
    }
    const double farShare = static_cast<double>(distant) / static_cast<double>(shown.pixels.size());
    const double mean = sum / (3.0 * static_cast<double>(shown.pixels.size()));
    std::printf("snapshot: %.2f %% of pixels off by more than 64, mean difference %.2f (written to %s)\n",
                100.0 * farShare, mean, out.c_str());
    EXPECT_LT(farShare, VELMORAN_SNAPSHOT_FAR_SHARE);
    EXPECT_LT(mean, VELMORAN_SNAPSHOT_MEAN);
}

TEST_F(WindowsEditor, TheNativeResetButtonSendsThe19Defaults)
{
    for (int i = 0; i < 19; ++i)
        effect->setParameter(i, i % 2 ? 0.9f : 0.1f);
    pump(*effect, 3);
    effect->clearAutomation();
    HWND reset = FindWindowExA(frame, nullptr, "BUTTON", "Reset");
    ASSERT_NE(reset, nullptr);
    // A click as the user makes it: the button reports BN_CLICKED to the
    // frame's window, which hands it to the views.
    SendMessageW(reset, BM_CLICK, 0, 0);
    // The nineteen defaults go out at once, each in a touch of its own that
    // ends 60 ms later on an idle call.
    pump(*effect, 200);
    const std::vector<host::AutomationEvent> sent = effect->automation();
    std::vector<int> indices;
    for (const auto& e : sent)
        if (e.index < 19 && (indices.empty() || indices.back() != e.index))
            indices.push_back(e.index);
    ASSERT_EQ(indices.size(), 19u);
    for (int i = 0; i < 19; ++i) {
        EXPECT_EQ(indices[static_cast<std::size_t>(i)], i);
        float last = -1;
        for (const auto& e : sent)
            if (e.index == i)
                last = e.value;
        EXPECT_FLOAT_EQ(effect->getParameter(i), last) << i;
    }
}

// The check boxes show the panel beneath them, not the system's button face:
// with the face set to a colour no panel has, the margin right of a check
// box's text has the colour just above the box, which is panel.
TEST_F(WindowsEditor, CheckBoxesShowThePanelBehindThemNotTheButtonFace)
{
    const int element = COLOR_BTNFACE;
    const COLORREF saved = GetSysColor(COLOR_BTNFACE);
    const COLORREF face = RGB(200, 90, 40);
    ASSERT_TRUE(SetSysColors(1, &element, &face));
    struct Restore
    {
        COLORREF colour;
        ~Restore()
        {
            const int e = COLOR_BTNFACE;
            SetSysColors(1, &e, &colour);
        }
    } restore{saved};
    RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump(*effect, 10);
    const Picture shown = capture(frame, width, height);
    auto at = [&shown](LONG x, LONG y) { return shown.pixels[static_cast<std::size_t>(y) * shown.width + x]; };
    auto distance = [](std::uint32_t a, std::uint32_t b) {
        int worst = 0;
        for (int shift : {0, 8, 16})
            worst = std::max(worst,
                             std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
        return worst;
    };
    const std::uint32_t faceColour = 0xff000000u | (200u << 16) | (90u << 8) | 40u;
    int boxes = 0;
    for (HWND b = FindWindowExA(frame, nullptr, "BUTTON", nullptr); b; b = FindWindowExA(frame, b, "BUTTON", nullptr)) {
        const LONG type = GetWindowLongW(b, GWL_STYLE) & BS_TYPEMASK;
        if (type != BS_AUTOCHECKBOX && type != BS_CHECKBOX)
            continue;
        RECT r;
        GetWindowRect(b, &r);
        MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&r), 2);
        char title[64] = {};
        GetWindowTextA(b, title, sizeof title);
        SCOPED_TRACE(title);
        ASSERT_GT(r.top, 2);
        ASSERT_LT(r.right, width);
        const std::uint32_t margin = at(r.right - 2, (r.top + r.bottom) / 2);
        const std::uint32_t panel = at(r.right - 2, r.top - 2);
        EXPECT_GT(distance(panel, faceColour), 64) << "the point above the box is no panel";
        EXPECT_LE(distance(margin, panel), 8) << std::hex << "margin " << margin << ", panel " << panel;
        ++boxes;
    }
    EXPECT_GE(boxes, 6) << "the stages' switches and the automatic release";
}

int countTooltipWindows()
{
    int count = 0;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM counter) -> BOOL {
            char name[64] = {};
            GetClassNameA(window, name, sizeof name);
            if (lstrcmpiA(name, TOOLTIPS_CLASSA) == 0)
                ++*reinterpret_cast<int*>(counter);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

TEST_F(WindowsEditor, ButtonsHaveTooltipsThatGoWithTheEditor)
{
    // Every native button of the document has a tooltip of its own, and
    // closing the editor takes them away with the buttons: nothing piles up
    // over repeated opens.
    int buttons = 0;
    for (HWND b = FindWindowExA(frame, nullptr, "BUTTON", nullptr); b; b = FindWindowExA(frame, b, "BUTTON", nullptr))
        ++buttons;
    const int open = countTooltipWindows();
    EXPECT_EQ(open, buttons);
    HWND reset = FindWindowExA(frame, nullptr, "BUTTON", "Reset");
    ASSERT_NE(reset, nullptr);
    bool found = false;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM result) -> BOOL {
            char name[64] = {};
            GetClassNameA(window, name, sizeof name);
            if (lstrcmpiA(name, TOOLTIPS_CLASSA) != 0)
                return TRUE;
            std::vector<wchar_t> text(512);
            TTTOOLINFOW tool{};
            tool.cbSize = TTTOOLINFOW_V2_SIZE;
            tool.lpszText = text.data();
            if (SendMessageW(window, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool)) &&
                std::wstring(text.data()).rfind(L"Reset - every parameter", 0) == 0)
                *reinterpret_cast<bool*>(result) = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    EXPECT_TRUE(found) << "the reset button's tooltip text";

    // The font the peer made for the button goes with it.
    auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(reset, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));
    for (int round = 0; round < 5; ++round) {
        effect->dispatch(effEditClose);
        EXPECT_EQ(countTooltipWindows(), 0) << round;
        EXPECT_EQ(GetWindow(host, GW_CHILD), nullptr) << round;
        if (round == 0) {
            EXPECT_EQ(GetObjectType(font), 0u) << "the button's font outlived it";
        }
        ASSERT_EQ(effect->dispatch(effEditOpen, 0, 0, host), 1);
        pump(*effect, 2);
        EXPECT_EQ(countTooltipWindows(), open) << round;
    }
    frame = GetWindow(host, GW_CHILD);
}

TEST_F(WindowsEditor, TheMouseDragsAKnobThroughTheWindowProcedure)
{
    effect->clearAutomation();
    const float before = effect->getParameter(6);
    // The compressor's threshold knob (49 × 49 at 14, 155): pressed at its
    // centre, dragged up, released, as the system reports a drag.
    const int x = 14 + 24, y = 155 + 24;
    PostMessageW(frame, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    for (int step = 1; step <= 8; ++step)
        PostMessageW(frame, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y - 4 * step));
    PostMessageW(frame, WM_LBUTTONUP, 0, MAKELPARAM(x, y - 32));
    pump(*effect, 5);
    const std::vector<host::AutomationEvent> sent = effect->automation();
    bool threshold = false;
    for (const auto& e : sent) {
        EXPECT_EQ(e.index, 6) << "only the dragged knob's parameter";
        threshold = threshold || e.index == 6;
    }
    EXPECT_TRUE(threshold);
    EXPECT_GT(effect->getParameter(6), before);
}

// The number fields through the window procedure, with the messages the
// system sends for clicks and keys (modifiers as the thread's key state
// says): a click selects the number, typing replaces it, Return and Tab
// commit, a click away or Escape sends nothing, Ctrl+A, Shift+Home and a
// double click select.
TEST_F(WindowsEditor, NumberFieldsTakeClicksAndKeysThroughTheWindowProcedure)
{
    const POINT threshold{14 + 24, 206 + 7}, ratio{66 + 24, 206 + 7}, makeUp{222 + 24, 206 + 7}, empty{160, 290};
    auto click = [&](POINT p, UINT down = WM_LBUTTONDOWN) {
        PostMessageW(frame, down, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        PostMessageW(frame, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        pump(*effect, 3);
    };
    auto type = [&](const char* text) {
        for (const char* c = text; *c; ++c)
            PostMessageW(frame, WM_CHAR, static_cast<WPARAM>(*c), 1);
        pump(*effect, 3);
    };
    // A key with modifiers held: the window reads them from the key state.
    auto press = [&](WPARAM key, std::initializer_list<int> held = {}) {
        BYTE state[256];
        GetKeyboardState(state);
        BYTE pressed[256];
        std::memcpy(pressed, state, sizeof state);
        for (int vk : held)
            pressed[vk] = 0x80;
        SetKeyboardState(pressed);
        PostMessageW(frame, WM_KEYDOWN, key, 1);
        pump(*effect, 3);
        SetKeyboardState(state);
    };
    // The last value the host was sent for each parameter.
    auto sent = [&] {
        std::vector<std::pair<int, float>> last;
        for (const auto& e : effect->automation()) {
            auto it = std::find_if(last.begin(), last.end(), [&](const auto& v) { return v.first == e.index; });
            if (it == last.end())
                last.emplace_back(e.index, e.value);
            else
                it->second = e.value;
        }
        effect->clearAutomation();
        return last;
    };
    using Sent = std::vector<std::pair<int, float>>;
    pump(*effect);
    effect->clearAutomation();

    click(ratio);
    click(empty);
    EXPECT_EQ(sent(), Sent{}) << "a click into a field and away";
    click(ratio);
    type("9");
    press(VK_ESCAPE);
    EXPECT_EQ(sent(), Sent{}) << "Escape";

    click(threshold);
    type("-12,37");
    press(VK_RETURN);
    const Sent typed = sent();
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0].first, 6);
    EXPECT_NEAR(typed[0].second, (60.0 - 12.37) / 60.0, 1e-6);
    EXPECT_EQ(typed[0].second, effect->getParameter(6)) << "the host records what the plug-in stores";

    // Tab commits and opens the next field, the compressor attack.
    click(ratio);
    type("3");
    press(VK_TAB);
    type("1.5");
    press(VK_RETURN);
    const Sent tabbed = sent();
    ASSERT_EQ(tabbed.size(), 2u);
    EXPECT_EQ(tabbed[0].first, 7);
    EXPECT_NEAR(tabbed[0].second, 2.0 / 14.0, 1e-6);
    EXPECT_EQ(tabbed[1].first, 8);
    EXPECT_NEAR(tabbed[1].second, 1.4 / 9.9, 1e-6);

    struct Selecting
    {
        const char* name;
        std::function<void()> select; // after a click and End
        const char* typed;
        float value; // of the make-up gain, 0...24 dB
    };
    const Selecting selecting[] = {
        {"Ctrl+A", [&] { press('A', {VK_CONTROL}); }, "6", 6.0f},
        {"Shift+Home", [&] { press(VK_HOME, {VK_SHIFT}); }, "8", 8.0f},
        {"a double click on the number",
         [&] {
             click(POINT{makeUp.x - 16, makeUp.y}, WM_LBUTTONDBLCLK);
         },
         "9", 9.0f},
    };
    for (const Selecting& c : selecting) {
        SCOPED_TRACE(c.name);
        click(makeUp);
        press(VK_END);
        c.select();
        type(c.typed);
        press(VK_RETURN);
        const Sent replaced = sent();
        ASSERT_EQ(replaced.size(), 1u);
        EXPECT_EQ(replaced[0].first, 11);
        EXPECT_NEAR(replaced[0].second, c.value / 24.0, 1e-6);
    }
}

TEST_F(WindowsEditor, TheProgramChooserLoadsTheProgramClickedInItsList)
{
    effect->clearAutomation();
    // The chooser (85 × 15 at 308, 63); its list opens under it, rows of 15
    // from one pixel below, right-aligned with it: "hard compression" is the
    // ninth row.
    const int x = 308 + 40, y = 63 + 7;
    const int rowX = 308 + 85 - 20, rowY = 63 + 15 + 2 + 15 * 8 + 7;
    PostMessageW(frame, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(frame, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    pump(*effect, 5);
    PostMessageW(frame, WM_MOUSEMOVE, 0, MAKELPARAM(rowX, rowY));
    PostMessageW(frame, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rowX, rowY));
    PostMessageW(frame, WM_LBUTTONUP, 0, MAKELPARAM(rowX, rowY));
    pump(*effect, 5);
    EXPECT_EQ(effect->dispatch(effGetProgram), 8);
    char name[kVstMaxProgNameLen + 1] = {};
    effect->dispatch(effGetProgramName, 0, 0, name);
    EXPECT_STREQ(name, "hard compression");
    EXPECT_TRUE(effect->automation().empty()) << "a program change is no automation";
}

// A host may close its plug-in's editor whenever it hears from it: in the
// begin of an edit, in an automation message, in the end of an edit, while
// the user drags a knob or commits a typed number, and may open it again at
// once. The window procedure, the event and the control that called out
// outlive their editor; every edit begun ends; an editor opened again works.
TEST_F(WindowsEditor, TheHostClosesTheEditorFromInsideACallback)
{
    // The compressor's threshold: its knob (49 x 49 at 14, 155) and its
    // number field (49 x 15 at 14, 206).
    auto drag = [](HWND window) {
        const int x = 14 + 24, y = 155 + 24;
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        for (int step = 1; step <= 6; ++step)
            PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y - 5 * step));
        PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y - 30));
    };
    auto type = [](HWND window) {
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(38, 213));
        PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(38, 213));
        PostMessageW(window, WM_KEYDOWN, VK_END, 0);
        for (int k = 0; k < 7; ++k)
            PostMessageW(window, WM_KEYDOWN, VK_BACK, 0);
        for (const wchar_t c : {L'-', L'1', L'2'})
            PostMessageW(window, WM_CHAR, c, 0);
        PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
    };
    for (const bool typed : {false, true})
        for (const VstInt32 callback : {audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit})
            for (const bool reopen : {false, true}) {
                SCOPED_TRACE(::testing::Message() << (typed ? "typed" : "dragged") << ", callback " << callback
                                                  << (reopen ? ", close and open" : ", close"));
                if (!GetWindow(host, GW_CHILD)) {
                    ASSERT_EQ(effect->dispatch(effEditOpen, 0, 0, host), 1);
                }
                pump(*effect, 3);
                HWND window = GetWindow(host, GW_CHILD);
                ASSERT_NE(window, nullptr);
                {
                    const hosttest::ClosingHost hostile(*effect, callback, [&] {
                        effect->dispatch(effEditClose);
                        if (reopen)
                            effect->dispatch(effEditOpen, 0, 0, host);
                    });
                    if (typed)
                        type(window);
                    else
                        drag(window);
                    pump(*effect, 20);
                    EXPECT_TRUE(hostile.acted) << "the gesture reached the host";
                    EXPECT_EQ(hostile.begins, hostile.ends) << "every edit begun ends";
                }
                int children = 0;
                for (HWND w = GetWindow(host, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
                    ++children;
                EXPECT_EQ(children, reopen ? 1 : 0) << "the closed editor's window is gone";
                if (reopen) {
                    effect->clearAutomation();
                    drag(GetWindow(host, GW_CHILD));
                    pump(*effect, 20);
                    EXPECT_FALSE(effect->automation().empty()) << "the editor opened again takes the mouse";
                }
                effect->dispatch(effEditClose);
                effect->setParameter(6, 0.5f);
            }
    ASSERT_EQ(effect->dispatch(effEditOpen, 0, 0, host), 1);
    pump(*effect, 3);
    frame = GetWindow(host, GW_CHILD);
}

// At 2 the editor's window, its native buttons and the mouse take the
// scale: the reset button stands where it stands at 1, twice as far and as
// large, in a font twice as tall, and a drag of the same window pixels
// moves a knob half as far.
TEST(WindowsEditorScale, TheWindowTheNativeButtonsAndTheMouseTakeTheScale)
{
    struct Opened
    {
        int width = 0, height = 0;
        RECT client{};
        RECT reset{};
        LONG fontHeight = 0;
        float dragged = 0; // the threshold's change by 32 window pixels up
    };
    auto openAt = [](float scale, Opened& o) {
        host::Effect effect(host::Module::load(unixToWine(VELMORAN_DLL_PATH)), 48000.0f, 512);
        ASSERT_TRUE(effect.requestEditorScale(scale));
        ERect* rect = nullptr;
        ASSERT_EQ(effect.dispatch(effEditGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        o.width = rect->right - rect->left;
        o.height = rect->bottom - rect->top;
        HWND host = CreateWindowExW(0, L"STATIC", L"host", WS_POPUP | WS_VISIBLE, 0, 0, o.width, o.height, nullptr,
                                    nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(host, nullptr);
        ASSERT_EQ(effect.dispatch(effEditOpen, 0, 0, host), 1);
        pump(effect);
        HWND frame = GetWindow(host, GW_CHILD);
        ASSERT_NE(frame, nullptr);
        GetClientRect(frame, &o.client);
        HWND reset = FindWindowExA(frame, nullptr, "BUTTON", "Reset");
        ASSERT_NE(reset, nullptr);
        GetWindowRect(reset, &o.reset);
        MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&o.reset), 2);
        LOGFONTW font{};
        ASSERT_NE(GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(reset, WM_GETFONT, 0, 0)), sizeof font, &font), 0);
        o.fontHeight = font.lfHeight;
        // The compressor's threshold knob (49 x 49 at 14, 155), at its centre.
        const float before = effect.getParameter(6);
        const int x = static_cast<int>(std::lround((14 + 24) * scale));
        const int y = static_cast<int>(std::lround((155 + 24) * scale));
        PostMessageW(frame, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        for (int step = 1; step <= 8; ++step)
            PostMessageW(frame, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y - 4 * step));
        PostMessageW(frame, WM_LBUTTONUP, 0, MAKELPARAM(x, y - 32));
        pump(effect, 5);
        o.dragged = effect.getParameter(6) - before;
        effect.dispatch(effEditClose);
        DestroyWindow(host);
    };
    Opened one, two;
    openAt(1.0f, one);
    openAt(2.0f, two);
    EXPECT_EQ(one.width, 403);
    EXPECT_EQ(two.width, 806);
    EXPECT_EQ(two.height, 742);
    EXPECT_EQ(two.client.right, 806);
    EXPECT_EQ(two.client.bottom, 742);
    EXPECT_EQ(two.reset.left, 2 * one.reset.left);
    EXPECT_EQ(two.reset.top, 2 * one.reset.top);
    EXPECT_EQ(two.reset.right, 2 * one.reset.right);
    EXPECT_EQ(two.reset.bottom, 2 * one.reset.bottom);
    EXPECT_EQ(two.fontHeight, 2 * one.fontHeight);
    EXPECT_NEAR(one.dragged, 0.16f, 0.005f) << "32 of the 200 pixels of the whole travel";
    EXPECT_NEAR(two.dragged, one.dragged / 2, 0.005f);
}

} // namespace
