/*
 * Keeps one line on stderr up to date by returning to its start with a carriage return. update()
 * remembers the percent, note and width on screen; clear() blanks that width and finish() ends the
 * line.
 */
#include "tools/velmoran/Progress.h"

#include <algorithm>
#include <cstdio>

namespace tool {

namespace {

constexpr int kWidth = 40;

} // namespace

void Progress::update(std::int64_t done, const std::string& note)
{
    if (!m_enabled)
        return;
    const int percent = static_cast<int>(std::clamp<std::int64_t>(done * 100 / m_total, 0, 100));
    if (percent == m_shown && note == m_note)
        return;
    m_shown = percent;
    m_note = note;
    char bar[kWidth + 1];
    const int filled = percent * kWidth / 100;
    for (int i = 0; i < kWidth; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = 0;
    // The carriage return is counted by fprintf but takes no place on screen.
    const int width =
        std::fprintf(stderr, "\rrendering [%s] %3d%%%s%s", bar, percent, note.empty() ? "" : "  ", note.c_str()) - 1;
    // A shorter line than the last leaves none of it behind.
    if (width < m_width)
        std::fprintf(stderr, "%*s", m_width - width, "");
    m_width = std::max(width, m_width);
    std::fflush(stderr);
}

void Progress::clear()
{
    if (!m_enabled || m_shown < 0)
        return;
    std::fprintf(stderr, "\r%*s\r", m_width, "");
    std::fflush(stderr);
    // Without this, an update with an unchanged percent and note would not redraw the bar.
    m_shown = -1;
    m_note.clear();
    m_width = 0;
}

void Progress::finish()
{
    if (m_enabled && m_shown >= 0) {
        std::fprintf(stderr, "\n");
        std::fflush(stderr);
    }
    // Makes the destructor's call harmless after an explicit finish().
    m_enabled = false;
}

} // namespace tool
