#include "editor/CChannelStripCombiVuMeter.h"

#include "platform/SystemColor.h"

#include "toolkit/CBitmap.h"
#include <atomic>

// Even 5 dB steps from just above the floor up to 0 dB, each ending a
// twelfth further along the 64-pixel strip.
const CGainMeterLevel kGateLevelTable[kGateLevelCount] = {
    {-55.0f, 5},  {-50.0f, 11}, {-45.0f, 16}, {-40.0f, 21}, {-35.0f, 27}, {-30.0f, 32},
    {-25.0f, 37}, {-20.0f, 43}, {-15.0f, 48}, {-10.0f, 53}, {-5.0f, 59},  {0.0f, 64},
};

CChannelStripCombiVuMeter::CChannelStripCombiVuMeter(const CRect& r, const CGainMeterDescriptor* descriptor)
    : CMyGainMeterView(r, descriptor), drawRect(0, 0, r.width(), r.height())
{
    state.store(2, std::memory_order_relaxed);
}

CChannelStripCombiVuMeter::~CChannelStripCombiVuMeter() = default;

bool CChannelStripCombiVuMeter::setState(float v)
{
    // Written as "in range" so that NaN fails it too.
    const bool lamp = v >= 0.0f && v < static_cast<float>(kLampCount);
    const auto next = static_cast<std::int16_t>(lamp ? static_cast<int>(v) : kNoState);
    return state.exchange(next, std::memory_order_relaxed) != next;
}

int CChannelStripCombiVuMeter::getState() const
{
    return state.load(std::memory_order_relaxed);
}

void CChannelStripCombiVuMeter::enable()
{
    enabled.store(1, std::memory_order_relaxed);
}

void CChannelStripCombiVuMeter::disable()
{
    enabled.store(0, std::memory_order_relaxed);
}

bool CChannelStripCombiVuMeter::isEnabled() const
{
    return enabled.load(std::memory_order_relaxed) != 0;
}

void CChannelStripCombiVuMeter::setLevel(float level)
{
    setState(level);
}

void CChannelStripCombiVuMeter::draw(CDrawContext* context)
{
    // One reading for the whole redraw: the audio thread may store states
    // meanwhile, even pass through the same one again.
    paintedState = getState();
    paintedEnabled = isEnabled();
    drawing = true;
    CMyGainMeterView::draw(context); // ends clean
    drawing = false;
    // The clean mark must be seen before the state is read again, or a store
    // in between could be lost.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (getState() != paintedState || isEnabled() != paintedEnabled)
        setDirty(true);
}

void CChannelStripCombiVuMeter::drawSegment(CDrawContext* context, int index, bool /*reset*/)
{
    if (!valid || !context || !offscreen)
        return;
    const CRect whole(0, 0, offscreen->getWidth(), offscreen->getHeight());
    offscreen->setFillColor(faceColor);
    offscreen->setFrameColor(faceColor);
    offscreen->drawRect(whole, kDrawFilledAndStroked);
    baseBitmap->draw(offscreen.get(), drawRect, CPoint(0, 0));
    if (drawing ? paintedEnabled : isEnabled()) {
        const int s = drawing ? paintedState : getState();
        if (s >= 0 && s < kLampCount) {
            const CCoord left = s * segmentWidth;
            segmentBitmap->draw(offscreen.get(), CRect(left, 0, left + segmentWidth, drawRect.bottom), CPoint(left, 0));
        }
        lastIndex = static_cast<std::int16_t>(index);
    }
    offscreen->copyFrom(context, size);
}

bool CChannelStripCombiVuMeter::attached(CView* parent)
{
    const platform::SystemColor face = platform::buttonFaceColor();
    faceColor = CColor{face.red, face.green, face.blue, 255};
    offscreen = std::make_unique<COffscreenContext>(getFrame(), size.width(), size.height(),
                                                    CColor{face.red, face.green, face.blue, 0});
    if (!offscreen->isValid())
        offscreen.reset();
    return CMyGainMeterView::attached(parent);
}

bool CChannelStripCombiVuMeter::removed(CView* parent)
{
    offscreen.reset();
    return CMyGainMeterView::removed(parent);
}
