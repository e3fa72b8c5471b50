// `velmoran gui` in a real X server (Xvfb): the editor of the built module
// embedded in the tool's window, driven by real X events from xdotool, with
// every host callback in the tool's log. Skipped without xvfb-run, xdotool
// or xwininfo, and while the module has no editor.
#include "tests/host/HostTestSupport.h"
#include "tests/tools/UiLayout.h"
#include "tools/velmoran/CallLog.h"
#include "tools/velmoran/PngFile.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace hosttest;
namespace fs = std::filesystem;

namespace {

bool haveProgram(const char* name)
{
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string slurp(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One shell word holding text, whatever it contains.
std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct Call
{
    std::string kind; // begin, automate, end
    int index = -1;
    double value = 0;
};

// The edit calls of the log, by the gesture they followed.
std::map<std::string, std::vector<Call>> readGestures(const fs::path& log)
{
    std::map<std::string, std::vector<Call>> gestures;
    std::ifstream in(log);
    std::string line, current = "before";
    while (std::getline(in, line)) {
        std::istringstream s(line);
        Call c;
        s >> c.kind;
        if (c.kind == "gesture") {
            s >> current;
            continue;
        }
        if (c.kind != "begin" && c.kind != "automate" && c.kind != "end")
            continue;
        s >> c.index;
        if (c.kind == "automate")
            s >> c.value;
        gestures[current].push_back(c);
    }
    return gestures;
}

// The first break of the touch rules, or empty: every value for p lies
// between a begin(p) and an end(p), and every edit ends. Edits of different
// indices may overlap (the reset's do).
std::string touchFault(const std::vector<Call>& calls)
{
    std::map<int, int> depth;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const Call& c = calls[i];
        const std::string at = " (call " + std::to_string(i) + ")";
        if (c.kind == "begin") {
            ++depth[c.index];
        } else if (c.kind == "end") {
            if (depth[c.index] == 0)
                return "end " + std::to_string(c.index) + " without its begin" + at;
            --depth[c.index];
        } else if (depth[c.index] == 0) {
            return "automate " + std::to_string(c.index) + " outside its begin and end" + at;
        }
    }
    for (const auto& [index, open] : depth) {
        if (open > 0)
            return "the edit of " + std::to_string(index) + " never ends";
    }
    return {};
}

std::set<int> automated(const std::vector<Call>& calls)
{
    std::set<int> indices;
    for (const Call& c : calls)
        if (c.kind == "automate")
            indices.insert(c.index);
    return indices;
}

std::vector<double> valuesOf(const std::vector<Call>& calls, int index)
{
    std::vector<double> values;
    for (const Call& c : calls)
        if (c.kind == "automate" && c.index == index)
            values.push_back(c.value);
    return values;
}

int count(const std::vector<Call>& calls, const std::string& kind, int index)
{
    int n = 0;
    for (const Call& c : calls)
        n += c.kind == kind && c.index == index;
    return n;
}

// The rules themselves, on sequences made to break them one way each.
TEST(GuiWindow, TouchRulesCatchEachBreak)
{
    using V = std::vector<Call>;
    const Call b6{"begin", 6}, a6{"automate", 6, 0.5}, e6{"end", 6}, b7{"begin", 7}, a7{"automate", 7, 0.5},
        e7{"end", 7};
    EXPECT_EQ(touchFault(V{b6, a6, a6, e6, b7, a7, e7}), "");
    EXPECT_EQ(touchFault(V{b6, b6, a6, e6, e6}), "") << "the same index may be opened twice";
    EXPECT_NE(touchFault(V{a6}), "");
    EXPECT_EQ(touchFault(V{b7, b6, a6, a7, e6, e7}), "") << "edits of different indices may overlap";
    EXPECT_NE(touchFault(V{b6, a7, e6}), "");
    EXPECT_NE(touchFault(V{b6, a6, e6, a6}), "");
    EXPECT_NE(touchFault(V{b6, a6}), "");
    EXPECT_NE(touchFault(V{e6}), "");
    EXPECT_NE(touchFault(V{b6, e7}), "");
}

// The log's lines as a script reads them.
TEST(GuiWindow, CallLogLines)
{
    struct Case
    {
        host::HostCall call;
        const char* line;
    };
    const Case cases[] = {
        {{vst::audioMasterBeginEdit, 6, 0, 0}, "begin 6"},
        {{vst::audioMasterAutomate, 6, 0, 0.79333335f}, "automate 6 0.793333352"},
        {{vst::audioMasterEndEdit, 18, 0, 0}, "end 18"},
        {{vst::audioMasterIdle, 0, 0, 0}, "idle 0 0 0"},
        {{vst::audioMasterSizeWindow, 403, 371, 0}, "sizeWindow 403 371 0"},
        {{99, -1, -5, 1.5f}, "opcode-99 -1 -5 1.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tool::CallLog::format(c.call), c.line);
}

// The tool's window and log with a module whose editor draws nothing: the
// window id comes first, the module's edit reaches the log, and the tool
// ends cleanly after --seconds and on SIGTERM.
TEST(GuiWindow, WindowLogAndEnding)
{
    if (!haveProgram("xvfb-run"))
        GTEST_SKIP() << "xvfb-run missing";
    const auto dir = scratchDir();
    const std::string log = (dir / "log.txt").string(), out = (dir / "out.txt").string();
    const std::string tool = VELMORAN_TOOL, probe = PROBE_EDITOR_MODULE;
    const std::string script = "'" + tool + "' gui '" + probe + "' --log '" + log + "' --seconds 0.5 >'" + out +
                               "' 2>&1; echo \"rc $?\" >>'" + out + "'; '" + tool + "' gui '" + probe + "' >>'" + out +
                               "' 2>&1 & p=$!; sleep 0.5; kill -TERM $p; wait $p; echo \"term $?\" >>'" + out + "'";
    const std::string command = "xvfb-run -a sh -c " + shellQuoted(script);
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string printed = slurp(out);
    EXPECT_EQ(printed.rfind("window 0x", 0), 0u) << printed;
    EXPECT_NE(printed.find("rc 0\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("term 0\n"), std::string::npos) << printed;
    EXPECT_NE(slurp(log).find("begin 1\nautomate 1 0.5\nend 1\n"), std::string::npos) << slurp(log);
}

// The product's editor as a user drives it: each gesture reaches the host as
// touches of the parameters it changes, with the values the editor promises.
TEST(GuiWindow, GesturesReachTheHostAsTouches)
{
    if (!haveProgram("xvfb-run") || !haveProgram("xdotool") || !haveProgram("xwininfo"))
        GTEST_SKIP() << "xvfb-run, xdotool or xwininfo missing";
    const std::string own = ownModule();
    if (own.empty() || !host::Effect(host::Module::load(own)).editorSize())
        GTEST_SKIP() << "Velmoran6.so has no editor";
    const auto layout = uilayout::readLayout(VELMORAN_UI_XML);
    const auto knob = layout.find("KnobCThresh"), edit = layout.find("EditCThresh"), toggle = layout.find("SwitchCOn"),
               reset = layout.find("ButtonGlobalReset"), logKnob = layout.find("KnobCAttack"),
               ratio = layout.find("EditCRatio"), makeUp = layout.find("EditCMakeUp"),
               chooser = layout.find("ProgramChooser");
    ASSERT_TRUE(knob && edit && toggle && reset && logKnob && ratio && makeUp && chooser)
        << "a control the gestures need is not in the document";
    // A click here hits no control.
    const int emptyX = 160, emptyY = 290;
    for (const auto& [name, r] : layout.controls)
        ASSERT_FALSE(emptyX >= r.x && emptyX < r.x + r.width && emptyY >= r.y && emptyY < r.y + r.height) << name;
    ASSERT_GE(layout.parameters.size(), 19u);

    const auto dir = scratchDir();
    const fs::path log = dir / "log.txt", out = dir / "out.txt", shot = dir / "window.png",
                   programShot = dir / "program.png";
    std::string command = std::string("xvfb-run -a -s '-screen 0 1024x768x24' sh '") + VELMORAN_GUI_SCRIPT + "' '" +
                          VELMORAN_TOOL + "' '" + own + "' '" + log.string() + "' '" + out.string() + "' '" +
                          shot.string() + "'";
    for (const auto& [x, y] :
         {std::pair{knob->centreX(), knob->centreY()}, std::pair{edit->centreX(), edit->centreY()},
          std::pair{toggle->x + 8, toggle->centreY()}, std::pair{reset->centreX(), reset->centreY()},
          std::pair{logKnob->centreX(), logKnob->centreY()}, std::pair{ratio->centreX(), ratio->centreY()},
          std::pair{makeUp->centreX(), makeUp->centreY()}, std::pair{emptyX, emptyY},
          std::pair{chooser->centreX(), chooser->centreY()},
          // "hard compression", ninth of the list that opens under the
          // chooser, right-aligned with it (rows of 15 from one below).
          std::pair{chooser->x + chooser->width - 20, chooser->y + chooser->height + 2 + 15 * 8 + 7}})
        command += " " + std::to_string(x) + " " + std::to_string(y);
    command += " '" + programShot.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "the editor did not come up:\n" << slurp(out);
    const std::string printed = slurp(out);
    EXPECT_NE(printed.find("exit 0"), std::string::npos) << "SIGTERM did not end the tool cleanly:\n" << printed;

    auto gestures = readGestures(log);
    for (const char* name : {"before", "knob", "logknob", "typed", "away", "escape", "tab", "selectall", "word",
                             "switch", "reset", "program", "done"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(touchFault(gestures[name]), "");
    }
    EXPECT_TRUE(gestures["before"].empty()) << "edits before any gesture";
    EXPECT_TRUE(gestures["done"].empty()) << "edits after the last gesture";

    // The drag moves the compressor threshold only.
    const auto& dragged = gestures["knob"];
    EXPECT_EQ(automated(dragged), std::set<int>{6});
    EXPECT_GE(valuesOf(dragged, 6).size(), 2u) << "a drag sends values as it goes";

    // The compressor attack's knob travels logarithmically (factor 100): it
    // starts half-way at 1 ms, and 40 pixels up (a fifth of the travel in
    // linear mode) report (100^0.7 - 1) / 99, not 0.09 + 0.2 as a plain knob.
    const auto& logDragged = gestures["logknob"];
    EXPECT_EQ(automated(logDragged), std::set<int>{8});
    const auto logValues = valuesOf(logDragged, 8);
    ASSERT_FALSE(logValues.empty());
    EXPECT_NEAR(logValues.back(), (std::pow(100.0, 0.7) - 1.0) / 99.0, 0.01);

    // The typed number replaces the one shown, read with its decimal comma
    // and kept with the two decimals the field shows: -12.37 dB of -60...0,
    // as the table stores it (steps of 0.001 dB).
    const auto& typed = gestures["typed"];
    EXPECT_EQ(automated(typed), std::set<int>{6});
    const auto typedValues = valuesOf(typed, 6);
    ASSERT_FALSE(typedValues.empty());
    EXPECT_NEAR(typedValues.back(), (60.0 - 12.37) / 60.0, 1e-6);

    // Leaving a field without typing, or with Escape, sends nothing.
    EXPECT_TRUE(gestures["away"].empty()) << "a click into a field and away touched the host";
    EXPECT_TRUE(gestures["escape"].empty()) << "Escape sent the typed value";

    // Tab commits the ratio and the next field takes the typing: 3 of 1...15
    // and 1.5 ms of 0.1...10.
    const auto& tabbed = gestures["tab"];
    EXPECT_EQ(automated(tabbed), (std::set<int>{7, 8}));
    const auto ratioValues = valuesOf(tabbed, 7), attackValues = valuesOf(tabbed, 8);
    ASSERT_FALSE(ratioValues.empty());
    ASSERT_FALSE(attackValues.empty());
    EXPECT_NEAR(ratioValues.back(), 2.0 / 14.0, 1e-6);
    EXPECT_NEAR(attackValues.back(), 1.4 / 9.9, 1e-6);

    // Ctrl+A and a digit: the make-up gain becomes 6 dB of 0...24.
    const auto& replaced = gestures["selectall"];
    EXPECT_EQ(automated(replaced), std::set<int>{11});
    const auto makeUpValues = valuesOf(replaced, 11);
    ASSERT_FALSE(makeUpValues.empty());
    EXPECT_NEAR(makeUpValues.back(), 0.25, 1e-6);

    // The double click selected the number "6.00" again: 9 dB replaces it.
    const auto& word = gestures["word"];
    EXPECT_EQ(automated(word), std::set<int>{11});
    const auto wordValues = valuesOf(word, 11);
    ASSERT_FALSE(wordValues.empty());
    EXPECT_NEAR(wordValues.back(), 9.0 / 24.0, 1e-6);

    // The compressor's switch (on in program 0) goes off, announced before
    // and after its change.
    const auto& switched = gestures["switch"];
    EXPECT_EQ(automated(switched), std::set<int>{5});
    const auto switchValues = valuesOf(switched, 5);
    ASSERT_FALSE(switchValues.empty());
    EXPECT_EQ(switchValues.back(), 0.0);
    EXPECT_EQ(count(switched, "begin", 5), count(switched, "end", 5));

    // The reset touches each of the 19 parameters and leaves it at its default.
    const auto& reset19 = gestures["reset"];
    std::set<int> all;
    for (int p = 0; p < 19; ++p)
        all.insert(p);
    EXPECT_EQ(automated(reset19), all);
    for (int p = 0; p < 19; ++p) {
        SCOPED_TRACE(layout.parameters[static_cast<std::size_t>(p)].name);
        EXPECT_GE(count(reset19, "begin", p), 1);
        const auto values = valuesOf(reset19, p);
        ASSERT_FALSE(values.empty());
        EXPECT_NEAR(values.back(), layout.parameters[static_cast<std::size_t>(p)].normalizedDefault(), 1e-6);
    }

    // The program chosen in the list is a program change, no automation;
    // the host is told to read the program again.
    EXPECT_TRUE(gestures["program"].empty()) << "the program change was sent as automation";
    const std::string calls = slurp(log);
    const auto chosen = calls.find("gesture program\n");
    ASSERT_NE(chosen, std::string::npos);
    EXPECT_NE(calls.find("updateDisplay", chosen), std::string::npos) << "the host was not told of the program";

    // The window shows what the editor draws: the same picture as a headless
    // snapshot of the same state, within a small tolerance; after the choice,
    // the picture of program 8.
    if (!fs::exists(shot))
        GTEST_SKIP() << "no picture of the window (ImageMagick's import missing)";
    // Within region too, few pixels may differ: the chooser's name is a small
    // part of the whole picture.
    auto expectSamePicture = [&](const fs::path& windowShot, const std::string& options, const uilayout::Rect* region) {
        SCOPED_TRACE(windowShot.filename().string());
        const fs::path headless = dir / ("headless-" + windowShot.filename().string());
        const std::string snap = std::string("'") + VELMORAN_TOOL + "' snapshot '" + headless.string() +
                                 "' --module '" + own + "' --quiet" + options;
        ASSERT_EQ(std::system(snap.c_str()), 0);
        int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
        const auto window = tool::readRgbaPng(windowShot.string(), w1, h1);
        const auto picture = tool::readRgbaPng(headless.string(), w2, h2);
        ASSERT_EQ(w1, w2);
        ASSERT_EQ(h1, h2);
        std::size_t differing = 0, inRegion = 0;
        for (std::size_t i = 0; i < window.size(); i += 4) {
            int worst = 0;
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(int(window[i + k]) - int(picture[i + k])));
            differing += worst > 8;
            const int x = static_cast<int>(i / 4) % w1, y = static_cast<int>(i / 4) / w1;
            if (region && x >= region->x && x < region->x + region->width && y >= region->y &&
                y < region->y + region->height)
                inRegion += worst > 8;
        }
        EXPECT_LT(double(differing) / double(w1 * h1), 0.01) << differing << " pixels differ";
        if (region) {
            EXPECT_LT(double(inRegion) / double(region->width * region->height), 0.02)
                << inRegion << " pixels differ in the region";
        }
    };
    expectSamePicture(shot, "", nullptr);
    ASSERT_TRUE(fs::exists(programShot));
    expectSamePicture(programShot, " --program 8", &*chooser);
}

// The product's editor at each scale in a real X server: the window takes
// the scale's size, whether the host, the environment or the desktop's
// Xft.dpi names it, and a drag of the same window pixels moves a knob half
// as far at 2 as at 1.
TEST(GuiWindow, TheEditorAtEachScale)
{
    if (!haveProgram("xvfb-run") || !haveProgram("xdotool") || !haveProgram("xwininfo") || !haveProgram("xprop"))
        GTEST_SKIP() << "xvfb-run, xdotool, xwininfo or xprop missing";
    const std::string own = ownModule();
    if (own.empty() || !host::Effect(host::Module::load(own)).editorSize())
        GTEST_SKIP() << "Velmoran6.so has no editor yet";
    const auto knob = uilayout::readLayout(VELMORAN_UI_XML).find("KnobCThresh");
    ASSERT_TRUE(knob);
    struct Case
    {
        const char* name;
        const char* variable; // VELMORAN_SCALE, or null
        const char* dpi;      // Xft.dpi, or empty
        const char* scale;    // --scale, or null
        int dragPixels;       // window pixels down
        int width, height;
        double value; // of CThresh after the drag (from -30 dB, 0.5), or -1 without one
    };
    const Case cases[] = {
        {"at1", nullptr, "", "1", 40, 403, 371, 0.3},     // 40 pixels of 200
        {"at2", nullptr, "", "2", 40, 806, 742, 0.4},     // 20 of the editor's pixels
        {"at2long", nullptr, "", "2", 80, 806, 742, 0.3}, // the drag at 1, twice as long
        {"at1.5", nullptr, "", "1.5", 60, 605, 557, 0.3}, //
        {"desktop", nullptr, "192", nullptr, 0, 806, 742, -1}, {"desktop144", nullptr, "144", nullptr, 0, 605, 557, -1},
        {"variable", "1.5", "192", nullptr, 0, 605, 557, -1},  {"host", "2", "192", "1", 0, 403, 371, -1},
    };
    const auto dir = scratchDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path log = dir / (std::string(c.name) + ".log"), out = dir / (std::string(c.name) + ".out");
        const double factor = c.width / 403.0;
        const int x = static_cast<int>(std::lround(knob->centreX() * factor));
        const int y = static_cast<int>(std::lround(knob->centreY() * factor));
        std::string command = c.variable ? std::string("VELMORAN_SCALE=") + c.variable + " " : "unset VELMORAN_SCALE; ";
        // -noreset: the server keeps the resource database once xprop, its
        // only client then, has gone.
        command += std::string("xvfb-run -a -s '-screen 0 1024x768x24 -noreset' sh '") + VELMORAN_GUI_SCALE_SCRIPT +
                   "' '" + VELMORAN_TOOL + "' '" + own + "' '" + log.string() + "' '" + out.string() + "' '" + c.dpi +
                   "' " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(c.dragPixels) +
                   " --set CThresh=-30";
        if (c.scale)
            command += std::string(" --scale ") + c.scale;
        ASSERT_EQ(std::system(command.c_str()), 0) << "the editor did not come up:\n" << slurp(out);
        const std::string printed = slurp(out);
        EXPECT_NE(printed.find("size " + std::to_string(c.width) + " " + std::to_string(c.height) + "\n"),
                  std::string::npos)
            << printed;
        EXPECT_NE(printed.find("exit 0"), std::string::npos) << printed;
        const auto calls = readGestures(log)["before"];
        EXPECT_EQ(touchFault(calls), "");
        const auto values = valuesOf(calls, 6);
        if (c.value < 0) {
            EXPECT_TRUE(values.empty());
            continue;
        }
        EXPECT_EQ(automated(calls), std::set<int>{6});
        ASSERT_FALSE(values.empty());
        EXPECT_NEAR(values.back(), c.value, 0.003);
    }
}

} // namespace
