// The auto gate's three-lamp indicator: the base bitmap (no lamp lit) with
// one lamp of the segment bitmap over it, 21 pixels each side by side:
// state 0 (closed) lights the first, 1 (moving) the second, 2 (open) the
// third. While disabled, no lamp is lit. Any other state (negative, 3 or
// more, NaN, infinite) lights no lamp either, so nothing outside the three
// lamps is ever drawn.
//
// Each redraw composes the view in an offscreen context of its size (made
// when attached, dropped when removed) and copies it onto the frame.
//
// Threads: setState runs on the audio thread (the editor's meter hand-over),
// and the editor marks the view dirty there; enable and disable run on the
// main thread. All three only store atomics and mark nothing dirty;
// drawing is on the main thread.
#pragma once

#include "editor/CMyGainMeterView.h"
#include "toolkit/CDrawContext.h"

#include <atomic>
#include <memory>

// The level table the indicator is made with, floor -60 dB.
inline constexpr int kGateLevelCount = 12;
extern const CGainMeterLevel kGateLevelTable[kGateLevelCount];

class CChannelStripCombiVuMeter : public CMyGainMeterView
{
public:
    static constexpr std::int16_t kSegmentWidth = 21; // pixels per lamp
    static constexpr int kLampCount = 3;
    static constexpr int kNoState = -1; // getState() for a state that lights no lamp

    // size: as wide and high as the segment bitmap. Starts enabled, state 2.
    CChannelStripCombiVuMeter(const CRect& size, const CGainMeterDescriptor* descriptor);
    ~CChannelStripCombiVuMeter() override;

    // [any thread] State ← the whole part of v for 0 ≤ v < 3, else
    // kNoState; answers whether the state changed. Does not mark the view
    // dirty.
    bool setState(float v);
    int getState() const;
    // [main thread] Lamps allowed or not; neither marks the view dirty.
    void enable();
    void disable();
    bool isEnabled() const;

    // A state or enabling the audio thread stores while the view draws keeps
    // the view dirty, so that the next redraw shows it.
    void draw(CDrawContext* context) override;
    // The state rendering; the arguments only set the last index drawn.
    void drawSegment(CDrawContext* context, int index, bool reset) override;
    // setState(level).
    void setLevel(float level) override;
    bool attached(CView* parent) override;
    bool removed(CView* parent) override;

    bool hasOffscreen() const { return offscreen != nullptr; }

    CLASS_METHODS_NOCOPY(CChannelStripCombiVuMeter, CMyGainMeterView)

protected:
    std::int16_t segmentWidth = kSegmentWidth;
    CRect drawRect; // 0, 0, view width, view height
    // What the redraw in progress paints (main thread only).
    int paintedState = 2;
    bool paintedEnabled = true;
    bool drawing = false;
    std::atomic<int> enabled{1};
    CColor faceColor{240, 240, 240, 255}; // the desktop button face, read when attached
    std::unique_ptr<COffscreenContext> offscreen;
};
