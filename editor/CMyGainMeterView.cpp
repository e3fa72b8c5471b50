/*
 * Turns a level into a number of lit table entries and paints that number as a strip from the left
 * edge. setLevel only stores the number and marks the view dirty; update reads it later and paints
 * through drawSegment. Both rely on the table copied at construction.
 */
#include "editor/CMyGainMeterView.h"

#include "toolkit/CBitmap.h"
#include "toolkit/CDrawContext.h"

#include <algorithm>
#include <cmath>
#include <limits>

CMyGainMeterView::CMyGainMeterView(const CRect& r, const CGainMeterDescriptor* descriptor) : CControl(r)
{
    if (!descriptor)
        return;
    // The limit keeps the narrowing to 16 bits lossless, and a negative count becomes an empty
    // table.
    const int n = std::clamp(descriptor->count, 0, static_cast<int>(std::numeric_limits<std::int16_t>::max()));
    count = static_cast<std::int16_t>(n);
    floorLevel = descriptor->floorLevel;
    if (descriptor->table)
        levels.assign(descriptor->table, descriptor->table + n);
    valid = descriptor->table && descriptor->segmentBitmap && descriptor->baseBitmap;
    if (valid) {
        segmentBitmap = descriptor->segmentBitmap;
        baseBitmap = descriptor->baseBitmap;
    }
}

CMyGainMeterView::~CMyGainMeterView() = default;

void CMyGainMeterView::draw(CDrawContext* context)
{
    if (valid && context) {
        drawSegment(context, count, true);
        drawSegment(context, lastIndex, false);
    }
    // Cleared even when nothing could be drawn.
    setDirty(false);
}

void CMyGainMeterView::drawSegment(CDrawContext* context, int index, bool reset)
{
    // A valid view has exactly count entries in levels, which keeps index - 1 in range below.
    if (!valid || !context)
        return;
    if (reset) {
        baseBitmap->draw(context, size);
    } else if (index > 0 && index <= count) {
        // Entries are counted from the floor: index n lights the first n
        // segments, up to where entry n - 1 ends.
        const CCoord end = std::clamp<CCoord>(levels[static_cast<std::size_t>(index - 1)].position, 0, size.width());
        // With positions 10, 20 and 30, index 2 lights the first 20 pixels.
        CRect lit = size;
        lit.right = lit.left + end;
        if (!lit.isEmpty())
            segmentBitmap->draw(context, lit);
    }
    lastIndex = static_cast<std::int16_t>(index);
}

void CMyGainMeterView::update(CDrawContext* context)
{
    drawSegment(context, state.load(std::memory_order_relaxed), false);
}

void CMyGainMeterView::setLevel(float level)
{
    int lit = 0;
    // With floor -60 and entries -40, -20 and 0, level -20 lights two.
    if (level > floorLevel)
        for (const CGainMeterLevel& entry : levels)
            if (entry.level <= level)
                ++lit;
    state.store(static_cast<std::int16_t>(lit), std::memory_order_relaxed);
    setDirty(true);
}
