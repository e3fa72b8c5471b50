// velmoran_gallery: shows the toolkit's controls.
//   velmoran_gallery --png FILE         render headless, with a few values set
//   velmoran_gallery --window [SECONDS] open a top-level X11 window and report
//                                       every change on standard output
//   velmoran_gallery --child-of WINDOW [SECONDS]
//                                       the same inside another window, as in a
//                                       host's editor window
#include "tools/gallery/Gallery.h"
#include "vst/AEffGUIEditor.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Reports what the controls tell their listener and the editor base.
class Reporter : public CControlListener, public vst::AEffGUIEditor
{
public:
    Reporter() : vst::AEffGUIEditor(nullptr) {}

    void valueChanged(CControl* control) override
    {
        if (control->isTypeOf("CTextEdit"))
            std::printf("changed %ld %.4f %s\n", control->getTag(), control->getValue(),
                        static_cast<CTextEdit*>(control)->getText());
        else
            std::printf("changed %ld %.4f\n", control->getTag(), control->getValue());
        std::fflush(stdout);
    }
    void beginEdit(vst::VstInt32 index) override
    {
        std::printf("begin %d\n", index);
        std::fflush(stdout);
    }
    void endEdit(vst::VstInt32 index) override
    {
        std::printf("end %d\n", index);
        std::fflush(stdout);
    }
    void attach(CFrame* f) { frame = f; }
};

int usage()
{
    std::fprintf(stderr, "usage: velmoran_gallery --png FILE | --window [SECONDS] | --child-of WINDOW [SECONDS]\n");
    return 2;
}

// What a host does while the editor is open: an idle call every few
// milliseconds.
void runIdle(vst::AEffGUIEditor& editor, CFrame& frame, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end && frame.hasWindow() &&
           !frame.getPlatformWindow()->closeRequested()) {
        editor.idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const bool png = std::strcmp(argv[1], "--png") == 0;
    const bool window = std::strcmp(argv[1], "--window") == 0;
    const bool child = std::strcmp(argv[1], "--child-of") == 0;
    if ((!png && !window && !child) || ((png || child) && argc < 3))
        return usage();

    auto* reporter = new Reporter;
    // Linear knob mode, as the product editor uses it.
    reporter->setKnobMode(kLinearMode);
    auto bitmaps = gallery::makeBitmaps();
    // The parent window as a host hands it to the editor's open call: its id in the pointer.
    const auto parentId = child ? static_cast<std::uintptr_t>(std::strtoul(argv[2], nullptr, 0)) : 0;
    void* parent = child ? reinterpret_cast<void*>(parentId) : nullptr; // NOLINT(performance-no-int-to-ptr)
    auto* frame = new CFrame(CRect(0, 0, gallery::kFrameWidth, gallery::kFrameHeight), parent, reporter);
    reporter->attach(frame);
    const gallery::Controls c = gallery::populate(frame, *bitmaps, reporter);
    new CTooltipSupport(frame, 500);

    int status = 0;
    if (png) {
        c.knob->setValue(0.3f);
        c.animKnob->setValue(0.75f);
        c.hSlider->setValue(0.6f);
        c.vSlider->setValue(0.25f);
        c.display->setValue(-12.5f);
        c.meter->setValue(0.7f);
        c.hMeter->setValue(0.9f);
        frame->idle();
        status = frame->writePng(argv[2]) ? 0 : 1;
    } else if (child) {
        if (!frame->hasWindow()) {
            std::printf("no window\n");
            status = 1;
        } else {
            std::printf("child %lu\n", static_cast<unsigned long>(frame->getPlatformWindow()->getNativeHandle()));
            std::fflush(stdout);
            runIdle(*reporter, *frame, argc > 3 ? std::atof(argv[3]) : 30.0);
        }
    } else {
        if (!frame->openTopLevelWindow("Velmoran gallery")) {
            std::fprintf(stderr, "velmoran_gallery: no display\n");
            status = 1;
        } else {
            std::printf("window %lu\n", static_cast<unsigned long>(frame->getPlatformWindow()->getNativeHandle()));
            std::fflush(stdout);
            runIdle(*reporter, *frame, argc > 2 ? std::atof(argv[2]) : 30.0);
        }
    }
    delete reporter; // deletes the frame it holds
    return status;
}
