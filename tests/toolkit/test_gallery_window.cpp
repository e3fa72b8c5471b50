// The gallery in a real X server (Xvfb): real X events from xdotool reach
// the controls and the listener sees the values. Skipped without xvfb-run
// or xdotool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

bool haveProgram(const char* name)
{
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

struct Line
{
    std::string kind;
    long tag = 0;
    double value = 0;
    std::string text;
};

std::vector<Line> readReport(const std::string& path)
{
    std::vector<Line> lines;
    std::ifstream in(path);
    std::string raw;
    while (std::getline(in, raw)) {
        std::istringstream s(raw);
        Line l;
        s >> l.kind >> l.tag;
        if (l.kind == "changed") {
            s >> l.value;
            std::getline(s >> std::ws, l.text);
        }
        lines.push_back(l);
    }
    return lines;
}

TEST(GalleryWindow, RealXEventsReachTheControls)
{
    if (!haveProgram("xvfb-run") || !haveProgram("xdotool"))
        GTEST_SKIP() << "xvfb-run or xdotool missing";
    // Named after this run: builds of other trees run the same test at the same time.
    const std::string report = ::testing::TempDir() + "/velmoran_gallery_report." + std::to_string(getpid()) + ".txt";
    std::remove(report.c_str());
    const std::string command = std::string("xvfb-run -a -s '-screen 0 640x480x24' sh '") + VELMORAN_GALLERY_SCRIPT +
                                "' '" + VELMORAN_GALLERY + "' '" + report + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "the gallery window did not come up";
    const auto lines = readReport(report);
    std::remove(report.c_str());

    // Tags of the gallery: 1 knob, 3 horizontal slider, 6 text field.
    double knob = -1, slider = -1;
    std::string text, child, badParent;
    int knobBegins = 0, knobEnds = 0;
    for (const Line& l : lines) {
        if (l.kind == "changed" && l.tag == 1)
            knob = l.value;
        if (l.kind == "changed" && l.tag == 3)
            slider = l.value;
        if (l.kind == "changed" && l.tag == 6)
            text = l.text;
        if (l.kind == "childrc")
            child = std::to_string(l.tag);
        if (l.kind == "badparentrc")
            badParent = std::to_string(l.tag);
        knobBegins += l.kind == "begin" && l.tag == 1;
        knobEnds += l.kind == "end" && l.tag == 1;
    }
    // The knob starts at 0 in linear mode: 40 px right is a fifth of the range.
    EXPECT_NEAR(knob, 0.2, 0.011);
    EXPECT_EQ(knobBegins, 2) << "the click and the drag each begin an edit";
    EXPECT_EQ(knobEnds, 2);
    // 64 px of the slider's 128 px travel.
    EXPECT_NEAR(slider, 0.5, 0.01);
    EXPECT_EQ(text, "-12,5");
    EXPECT_EQ(child, "0") << "no child window in the gallery's window";
    EXPECT_EQ(badParent, "1") << "a parent that does not exist must be refused";
}

} // namespace
