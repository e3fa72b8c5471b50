// The built module's editor in a real X server of the test's own (Xvfb),
// opened in a window of the host's as a DAW opens it and driven by real
// input from the XTest extension: the host that closes (and opens again)
// the editor from inside one of the module's callbacks, and parent handles
// that name no window of the display. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/Effect.h"
#include "host/Module.h"
#include "tests/module/ClosingHost.h"
#include "tests/module/SocketCalls.h"

using namespace vst;

namespace {

// An X server for this process alone; its display number comes from
// -displayfd, so that servers of parallel tests never meet.
class Xvfb
{
public:
    Xvfb()
    {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return;
        server = fork();
        if (server == 0) {
            // The server goes with the test, however the test ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(pipeEnds[0]);
            const std::string fd = std::to_string(pipeEnds[1]);
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeEnds[1]);
        char text[16] = {};
        std::size_t got = 0;
        while (got < sizeof text - 1) {
            const ssize_t n = read(pipeEnds[0], text + got, sizeof text - 1 - got);
            if (n <= 0 || text[got + static_cast<std::size_t>(n) - 1] == '\n') {
                got += n > 0 ? static_cast<std::size_t>(n) : 0;
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        close(pipeEnds[0]);
        if (got > 0 && text[0] >= '0' && text[0] <= '9') {
            char name[24];
            std::snprintf(name, sizeof name, ":%d", std::atoi(text));
            display = name;
        }
    }
    ~Xvfb()
    {
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    const std::string& name() const { return display; }

private:
    pid_t server = -1;
    std::string display;
};

Xvfb* server = nullptr;

std::shared_ptr<host::Module> velmoran()
{
    return host::Module::load(VELMORAN_MODULE_PATH);
}

// Key codes of the keysyms the tests type, from the server's mapping.
xcb_keycode_t keycodeOf(xcb_connection_t* c, xcb_keysym_t sym)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
    if (!reply)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int per = reply->keysyms_per_keycode;
    xcb_keycode_t code = 0;
    for (int k = 0; k < count && !code; ++k)
        if (syms[k * per] == sym)
            code = static_cast<xcb_keycode_t>(setup->min_keycode + k);
    std::free(reply);
    return code;
}

std::vector<xcb_window_t> childrenOf(xcb_connection_t* c, xcb_window_t window)
{
    std::vector<xcb_window_t> children;
    if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr)) {
        const xcb_window_t* list = xcb_query_tree_children(tree);
        children.assign(list, list + xcb_query_tree_children_length(tree));
        std::free(tree);
    }
    return children;
}

enum class Gesture
{
    knobDrag,      // the mouse drags the compressor's threshold knob
    typedNumber,   // keys of the X server type a number into its field
    hostKeyNumber, // the host hands the keys (effEditKeyDown)
};

enum class HostAction
{
    close,
    closeAndOpen,
};

class ModuleWindow : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new Xvfb;
        if (!server->name().empty())
            setenv("DISPLAY", server->name().c_str(), 1);
        unsetenv("VELMORAN_SCALE");
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        if (!server || server->name().empty())
            GTEST_SKIP() << "no Xvfb";
        connection = xcb_connect(server->name().c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(connection));
        screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        effect = std::make_unique<host::Effect>(velmoran(), 48000.0f, 512);
        const auto size = effect->editorSize();
        ASSERT_TRUE(size);
        // The host's window, at the top left of the screen (no window
        // manager moves it), so that screen and window coordinates agree.
        parent = xcb_generate_id(connection);
        const std::uint32_t values[] = {1};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, parent, screen->root, 0, 0,
                          static_cast<std::uint16_t>(size->width), static_cast<std::uint16_t>(size->height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection, parent);
        xcb_flush(connection);
        ASSERT_TRUE(effect->openEditor(parentHandle()));
        pump();
    }
    void TearDown() override
    {
        effect.reset();
        if (connection)
            xcb_disconnect(connection);
    }

    void* parentHandle() const
    {
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)); // NOLINT(performance-no-int-to-ptr)
    }

    // The host's idle calls, in which the editor takes its window's events.
    void pump(int rounds = 10)
    {
        for (int i = 0; i < rounds; ++i) {
            sync();
            effect->idleEditor();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // A round trip: the server has taken every request sent so far (the
    // XTest input among them).
    void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }

    void moveTo(int x, int y)
    {
        xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root,
                            static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
        xcb_flush(connection);
        pump(2);
    }
    void button(bool down)
    {
        xcb_test_fake_input(connection, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0,
                            0, 0);
        xcb_flush(connection);
        pump(2);
    }
    void key(xcb_keysym_t sym)
    {
        const xcb_keycode_t code = keycodeOf(connection, sym);
        ASSERT_NE(code, 0) << sym;
        for (const std::uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE})
            xcb_test_fake_input(connection, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(connection);
        pump(2);
    }

    void perform(Gesture gesture)
    {
        // The compressor's threshold: its knob (49 × 49 at 14, 155) and its
        // number field (49 × 15 at 14, 206).
        if (gesture == Gesture::knobDrag) {
            moveTo(38, 179);
            button(true);
            for (int step = 1; step <= 6; ++step)
                moveTo(38, 179 - 5 * step);
            button(false);
            return;
        }
        moveTo(38, 213);
        button(true);
        button(false);
        const xcb_keysym_t typed[] = {0xff57 /* End */, 0xff08, 0xff08, 0xff08, 0xff08, 0xff08,
                                      0xff08,           0xff08, '-',    '1',    '2',    0xff0d /* Return */};
        for (const xcb_keysym_t sym : typed) {
            if (gesture == Gesture::typedNumber) {
                key(sym);
                continue;
            }
            // The host's form of the same keys: a character, or one of the
            // interface's virtual keys (back 1, return 4, end 9).
            const VstInt32 character = sym < 0x100 ? static_cast<VstInt32>(sym) : 0;
            const VstIntPtr virt = sym == 0xff57 ? 9 : sym == 0xff08 ? 1 : sym == 0xff0d ? 4 : 0;
            effect->dispatch(effEditKeyDown, character, virt, nullptr, 0.0f);
            pump(1);
        }
    }

    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screen = nullptr;
    xcb_window_t parent = 0;
    std::unique_ptr<host::Effect> effect;
};

} // namespace

// A host may close its plug-in's editor whenever it hears from it: in the
// begin of an edit, in an automation message, in the end of an edit, while
// the user drags a knob or commits a typed number, and may open it again at
// once. The event and the control that called out outlive their editor;
// every edit the host heard begin also ends; an editor opened again works.
TEST_F(ModuleWindow, TheHostClosesTheEditorFromInsideACallback)
{
    for (const Gesture gesture : {Gesture::knobDrag, Gesture::typedNumber, Gesture::hostKeyNumber})
        for (const VstInt32 callback : {audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit})
            for (const HostAction action : {HostAction::close, HostAction::closeAndOpen}) {
                SCOPED_TRACE(::testing::Message()
                             << "gesture " << static_cast<int>(gesture) << ", callback " << callback << ", "
                             << (action == HostAction::close ? "close" : "close and open"));
                if (!effect->editorOpen()) {
                    ASSERT_TRUE(effect->openEditor(parentHandle()));
                }
                pump();
                {
                    const hosttest::ClosingHost hostile(*effect, callback, [&] {
                        effect->closeEditor();
                        if (action == HostAction::closeAndOpen)
                            effect->openEditor(parentHandle());
                    });
                    perform(gesture);
                    pump(20);
                    EXPECT_TRUE(hostile.acted) << "the gesture reached the host";
                    EXPECT_EQ(hostile.begins, hostile.ends) << "every edit begun ends";
                }
                const std::size_t windows = childrenOf(connection, parent).size();
                EXPECT_EQ(windows, action == HostAction::close ? 0u : 1u) << "the closed editor's window is gone";
                if (action == HostAction::closeAndOpen) {
                    ASSERT_TRUE(effect->editorOpen());
                    effect->clearAutomation();
                    perform(Gesture::knobDrag);
                    pump(20);
                    EXPECT_FALSE(effect->automation().empty()) << "the editor opened again takes the mouse";
                }
                // Back to where each case starts.
                effect->closeEditor();
                effect->setParameter(6, 0.5f);
            }
}

// A parent handle is an X11 window id; one beyond the ids of the protocol
// names no window of the display and is refused, rather than cut to 32
// bits: cut, it would name the root (a stray top-level window) or
// another window.
TEST_F(ModuleWindow, AParentHandleBeyondTheWindowIdsIsRefused)
{
    effect->closeEditor();
    const std::size_t topLevel = childrenOf(connection, screen->root).size();
    for (const std::uint64_t handle :
         {std::uint64_t{1} << 32, (std::uint64_t{1} << 32) | parent, std::uint64_t{0xffffffff}}) {
        SCOPED_TRACE(handle);
        EXPECT_FALSE(effect->openEditor(reinterpret_cast<void*>(handle))); // NOLINT(performance-no-int-to-ptr)
        pump(2);
        EXPECT_EQ(childrenOf(connection, screen->root).size(), topLevel) << "no stray window";
        EXPECT_TRUE(childrenOf(connection, parent).empty());
    }
    EXPECT_TRUE(effect->openEditor(parentHandle()));
}

// An idle with nothing new to show asks nothing of the X server: no request,
// no flush, no round trip (the socket calls of the whole process are counted
// while the idle runs; the one read for pending events is allowed). The
// host's audio runs on a thread of its own between idles, as a DAW's does:
// the meters are asked for and answered every pass, unchanged. A value that
// does change goes out at the next idle, so the count sees the editor's
// connection.
TEST_F(ModuleWindow, AnIdleWithNothingNewSendsNothingToTheXServer)
{
    effect->resume();
    std::vector<std::vector<float>> in(static_cast<std::size_t>(effect->numInputs()), std::vector<float>(512, 0.0f));
    std::vector<std::vector<float>> out(static_cast<std::size_t>(effect->numOutputs()), std::vector<float>(512));
    std::vector<float*> inputs, outputs;
    for (auto& b : in)
        inputs.push_back(b.data());
    for (auto& b : out)
        outputs.push_back(b.data());
    auto silence = [&] { std::thread([&] { effect->process(inputs.data(), outputs.data(), 512); }).join(); };
    auto idle = [&] { return socketcalls::during([&] { effect->idleEditor(); }); };
    struct Case
    {
        const char* what;
        std::function<void()> between;
    };
    const Case cases[] = {
        {"nothing runs", [] {}},
        {"silence plays", silence},
        {"the host sends every parameter again, unchanged",
         [&] {
             silence();
             for (int p = 0; p < effect->numParams(); ++p)
                 effect->setParameter(p, effect->getParameter(p));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // What the case changes at first (the gate lamps, say) is drawn.
        int quiet = 0;
        for (int k = 0; k < 500 && quiet < 20; ++k) {
            c.between();
            quiet = idle().bytesSent == 0 ? quiet + 1 : 0;
        }
        socketcalls::Counts sum;
        for (int k = 0; k < 100; ++k) {
            c.between();
            const socketcalls::Counts n = idle();
            sum.writes += n.writes;
            sum.bytesSent += n.bytesSent;
            sum.reads += n.reads;
            sum.polls += n.polls;
        }
        EXPECT_EQ(sum.bytesSent, 0);
        EXPECT_EQ(sum.writes, 0);
        EXPECT_EQ(sum.polls, 0) << "nothing waits for the server";
        EXPECT_LE(sum.reads, 100) << "one look for events per idle";
    }
    effect->setParameter(6, effect->getParameter(6) < 0.5f ? 0.9f : 0.1f);
    EXPECT_GT(idle().bytesSent, 0) << "a changed value is drawn and sent";
}
