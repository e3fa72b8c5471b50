// The base of the bitmap gain meters: a base bitmap (nothing lit) and a
// segment bitmap (everything lit) of the view's size, and a level table that
// tells where each level's segment ends. Subclasses decide what a level
// lights; draw() asks for a reset of the whole view, then for the segment
// drawn last.
//
// The view is valid only when the descriptor, its table and both bitmaps
// exist; an invalid view draws nothing. Only a valid view references the
// bitmaps.
//
// [main thread] Drawing; see the subclasses for calls from the audio thread.
#pragma once

#include "toolkit/CControl.h"

#include <atomic>
#include <cstdint>
#include <vector>

struct CGainMeterLevel
{
    float level;           // dB
    std::int16_t position; // pixels from the left edge where the level's segment ends
};

struct CGainMeterDescriptor
{
    const CGainMeterLevel* table; // count entries, levels ascending
    float floorLevel;             // dB; levels at or below it light nothing
    int count;
    CBitmap* segmentBitmap;
    CBitmap* baseBitmap;
};

class CMyGainMeterView : public CControl
{
public:
    // The descriptor and its table are copied; descriptor may be null.
    CMyGainMeterView(const CRect& size, const CGainMeterDescriptor* descriptor);
    CMyGainMeterView(const CMyGainMeterView&) = delete;
    CMyGainMeterView& operator=(const CMyGainMeterView&) = delete;
    ~CMyGainMeterView() override;

    void draw(CDrawContext* context) override;

    // Draws the segment of table entry index (reset: the base bitmap over
    // the whole view instead) and remembers index as the last one drawn.
    virtual void drawSegment(CDrawContext* context, int index, bool reset);
    // Draws the segment of the current state.
    virtual void update(CDrawContext* context);
    // State ← the number of table entries whose level lies at or below
    // level (0 at or below the floor); marks the view dirty.
    virtual void setLevel(float level);

    bool isValid() const { return valid; }
    int getCount() const { return count; }
    int getLastIndex() const { return lastIndex; }
    float getFloorLevel() const { return floorLevel; }
    const std::vector<CGainMeterLevel>& getLevels() const { return levels; }

    CLASS_METHODS_NOCOPY(CMyGainMeterView, CControl)

protected:
    CShared<CBitmap> segmentBitmap;
    CShared<CBitmap> baseBitmap;
    std::int16_t count = 0;
    std::int16_t lastIndex = -1;
    // Written whole and relaxed: a subclass may store it from the audio
    // thread while the user-interface thread draws.
    std::atomic<std::int16_t> state{0};
    bool valid = false;
    float floorLevel = 0.0f;
    std::vector<CGainMeterLevel> levels;
};
