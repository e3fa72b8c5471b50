// The LV2 editor embedded by a UI host under Xvfb: it opens in the host's
// window at the host's scale, shows what port events tell it, and a drag or
// a click reaches the host as port writes inside a touch of that port.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "processing/APVelmoranParameters.h"
#include "tests/tools/UiLayout.h"

namespace {

namespace fs = std::filesystem;

bool haveProgram(const char* name)
{
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<std::string> lines(const fs::path& path)
{
    std::ifstream f(path);
    std::vector<std::string> all;
    for (std::string line; std::getline(f, line);)
        all.push_back(line);
    return all;
}

std::string slurp(const fs::path& path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The lines of one gesture, between "gesture NAME" and the next.
std::vector<std::string> gesture(const std::vector<std::string>& log, const std::string& name)
{
    std::vector<std::string> part;
    bool in = false;
    for (const auto& l : log) {
        if (l.rfind("gesture ", 0) == 0)
            in = l == "gesture " + name;
        else if (in)
            part.push_back(l);
    }
    return part;
}

// Every write lies inside a touch of its own port; answers the fault.
std::string touchFault(const std::vector<std::string>& part, int port, int& writes)
{
    int touched = -1;
    writes = 0;
    for (const auto& l : part) {
        std::istringstream s(l);
        std::string what;
        int p = -1;
        s >> what >> p;
        if (what == "touch") {
            int grabbed = 0;
            s >> grabbed;
            if (grabbed && touched >= 0)
                return "touch " + std::to_string(p) + " inside touch " + std::to_string(touched);
            if (!grabbed && touched != p)
                return "release of " + std::to_string(p) + " without its touch";
            touched = grabbed ? p : -1;
        } else if (what == "write") {
            if (touched != p)
                return "write of " + std::to_string(p) + " outside its touch";
            if (p != port)
                return "write of " + std::to_string(p) + ", not " + std::to_string(port);
            ++writes;
        }
    }
    return touched >= 0 ? "touch " + std::to_string(touched) + " never released" : "";
}

struct EditorRun
{
    std::vector<std::string> log;
    std::string out;
};

EditorRun runEditor(const std::string& scale, const fs::path& shot, double factor)
{
    const auto layout = uilayout::readLayout(VELMORAN_UI_XML);
    const auto knob = layout.find("KnobCThresh"), toggle = layout.find("SwitchEOn");
    EXPECT_TRUE(knob && toggle);
    const fs::path dir = fs::temp_directory_path() / ("velmoran-lv2-ui-" + std::to_string(getpid()) + scale);
    fs::create_directories(dir);
    const fs::path log = dir / "log.txt", out = dir / "out.txt";
    auto at = [factor](int v) { return std::to_string(static_cast<int>(v * factor)); };
    const std::string command = std::string("LV2_PATH='") + VELMORAN_LV2_DIR +
                                "' xvfb-run -a -s '-screen 0 1280x1024x24' sh '" + VELMORAN_UI_SCRIPT + "' '" +
                                VELMORAN_UI_HOST + "' '" + log.string() + "' '" + out.string() + "' '" + shot.string() +
                                "' " + scale + " " + at(knob->centreX()) + " " + at(knob->centreY()) + " " +
                                at(toggle->x + 8) + " " + at(toggle->centreY());
    EXPECT_EQ(std::system(command.c_str()), 0);
    EditorRun r{lines(log), slurp(out)};
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return r;
}

TEST(Lv2Editor, GesturesReachTheHostAsPortWritesInsideTouches)
{
    if (!haveProgram("xvfb-run") || !haveProgram("xdotool"))
        GTEST_SKIP() << "xvfb-run or xdotool missing";
    const fs::path shot = fs::path(VELMORAN_SHOT_DIR) / "lv2-editor.png";
    const EditorRun r = runEditor("0", shot, 1.0);
    EXPECT_NE(r.out.find("exit 0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("rc 0"), std::string::npos) << "the UI host did not end cleanly:\n" << r.out;
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(r.log.front(), "resize 403 371");
    EXPECT_EQ(r.log.back(), "closed");

    int writes = 0;
    const auto knob = gesture(r.log, "knob");
    EXPECT_EQ(touchFault(knob, velmoran::kCompThreshold, writes), "");
    EXPECT_GE(writes, 2) << "a drag writes as it goes";
    // Physical values: dB above the -30 the host set, below 0.
    for (const auto& l : knob)
        if (l.rfind("write ", 0) == 0) {
            const double v = std::stod(l.substr(l.rfind(' ')));
            EXPECT_GT(v, -30.0) << l;
            EXPECT_LE(v, 0.0) << l;
        }
    const auto click = gesture(r.log, "switch");
    EXPECT_EQ(touchFault(click, velmoran::kExpOn, writes), "");
    EXPECT_GE(writes, 1);
    bool on = false;
    for (const auto& l : click)
        on = on || l == "write 12 1";
    EXPECT_TRUE(on) << "the expander switch was not written on";
}

// The host's scale option comes first: at 2 the window is twice the size
// and the same gesture, at doubled pixels, still moves the same knob.
TEST(Lv2Editor, HostScaleOptionSizesTheEditor)
{
    if (!haveProgram("xvfb-run") || !haveProgram("xdotool"))
        GTEST_SKIP() << "xvfb-run or xdotool missing";
    const EditorRun r = runEditor("2", fs::path(VELMORAN_SHOT_DIR) / "lv2-editor-2x.png", 2.0);
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(r.log.front(), "resize 806 742");
    int writes = 0;
    EXPECT_EQ(touchFault(gesture(r.log, "knob"), velmoran::kCompThreshold, writes), "");
    EXPECT_GE(writes, 2);
}

} // namespace
