// Shared helpers of the toolkit tests: PNG bytes made with libpng itself, a
// listener that records, a view that counts its draws, pixel reads.
#pragma once

#include "toolkit/PixelBlend.h"
#include "toolkit/Toolkit.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace toolkit_test {

// PNG bytes of a width × height image; pixel(x, y) gives straight RGBA.
inline std::vector<unsigned char> makePng(int width, int height, bool alpha,
                                          const std::function<CColor(int, int)>& pixel)
{
    const std::size_t channels = alpha ? 4 : 3;
    const auto columns = static_cast<std::size_t>(width);
    std::vector<unsigned char> raw(columns * static_cast<std::size_t>(height) * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const CColor c = pixel(x, y);
            unsigned char* p = &raw[(static_cast<std::size_t>(y) * columns + static_cast<std::size_t>(x)) * channels];
            p[0] = c.red;
            p[1] = c.green;
            p[2] = c.blue;
            if (alpha)
                p[3] = c.alpha;
        }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, raw.data(), 0, nullptr);
    std::vector<unsigned char> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, raw.data(), 0, nullptr))
        out.clear();
    out.resize(size);
    return out;
}

inline CBitmap* solidBitmap(int width, int height, CColor color, bool alpha = true)
{
    const auto png = makePng(width, height, alpha, [color](int, int) { return color; });
    return new CBitmap(png.data(), png.size());
}

// Straight (not premultiplied) colour of one pixel.
inline CColor pixelOf(const CPixelImage& image, int x, int y)
{
    const std::uint32_t p = pixelBlend::toStraight(image.pixelAt(x, y));
    return CColor{static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p),
                  static_cast<std::uint8_t>(p >> 24)};
}

inline CColor pixelOf(const CFrame& frame, int x, int y)
{
    return pixelOf(*frame.getBackBuffer(), x, y);
}

// Pixels of got that differ from the PNG file at path by more than tolerance
// in any channel (antialiasing may differ a little between library
// versions); -1 when the file is missing, no PNG or of another size.
inline long pixelsBeyondReference(const CPixelImage& got, const char* path, int tolerance)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return -1;
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    CBitmap reference(bytes.data(), bytes.size());
    if (!reference.isLoaded() || reference.getWidth() != got.getWidth() || reference.getHeight() != got.getHeight())
        return -1;
    long off = 0;
    for (int y = 0; y < got.getHeight(); ++y)
        for (int x = 0; x < got.getWidth(); ++x) {
            const CColor a = pixelOf(got, x, y), b = pixelOf(*reference.getImage(), x, y);
            if (std::abs(a.red - b.red) > tolerance || std::abs(a.green - b.green) > tolerance ||
                std::abs(a.blue - b.blue) > tolerance || std::abs(a.alpha - b.alpha) > tolerance)
                ++off;
        }
    return off;
}

struct Recorder : CControlListener
{
    struct Change
    {
        long tag;
        float value;
    };
    void valueChanged(CControl* control) override { changes.push_back({control->getTag(), control->getValue()}); }
    void controlBeginEdit(CControl*) override { ++begins; }
    void controlEndEdit(CControl*) override { ++ends; }

    std::vector<Change> changes;
    int begins = 0;
    int ends = 0;
};

// The toolkit's side of an editor, without any plug-in interface: it
// records the edits, sets the knob mode and counts the idle calls.
struct RecordingEditor : CFrameEditor
{
    void beginEdit(int tag) override { edits.push_back(tag + 1); }
    void endEdit(int tag) override { edits.push_back(-(tag + 1)); }
    long knobMode() const override { return mode; }
    void doIdleStuff() override { ++idleCalls; }

    // +tag+1 for a begin, -(tag+1) for an end.
    std::vector<int> edits;
    long mode = kCircularMode;
    int idleCalls = 0;
};

// A view that fills itself with one colour and counts its draws.
struct CountingView : CView
{
    CountingView(const CRect& r, CColor c) : CView(r), color(c) {}
    void draw(CDrawContext* context) override
    {
        ++draws;
        context->setFillColor(color);
        context->fillRect(size);
        setDirty(false);
    }
    CMouseEventResult onMouseDown(CPoint& where, const long&) override
    {
        ++clicks;
        lastClick = where;
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    CColor color;
    int draws = 0;
    int clicks = 0;
    CPoint lastClick;
};

inline std::unique_ptr<CFrame> headlessFrame(CCoord width, CCoord height, CFrameEditor* editor = nullptr)
{
    auto frame = std::make_unique<CFrame>(CRect(0, 0, width, height), nullptr, editor);
    frame->setBackgroundColor(CColor{10, 20, 30, 255});
    return frame;
}

// Mouse gestures in frame coordinates.
inline void press(CFrame& frame, CPoint p, long buttons = kLButton)
{
    frame.onMouseDown(p, buttons);
}
inline void move(CFrame& frame, CPoint p, long buttons = kLButton)
{
    frame.onMouseMoved(p, buttons);
}
inline void release(CFrame& frame, CPoint p, long buttons = kLButton)
{
    frame.onMouseUp(p, buttons);
}

inline CKeyCode character(char c)
{
    return CKeyCode{static_cast<unsigned char>(c), 0, 0};
}
inline CKeyCode virtualKey(unsigned char v)
{
    return CKeyCode{0, v, 0};
}

} // namespace toolkit_test
