// A one-line progress bar on the standard error stream for a terminal:
// "rendering [####....]  45%", with an optional note after it. Callers decide
// whether to show it; a disabled bar prints nothing.
//
// Threads: one thread draws; the counts it is given may come from others.
#pragma once

#include <cstdint>
#include <string>

namespace tool {

class Progress
{
public:
    Progress(std::int64_t total, bool enabled) : m_total(total), m_enabled(enabled && total > 0) {}
    ~Progress() { finish(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    bool enabled() const { return m_enabled; }
    // Redraws when the whole percent or the note changed.
    void update(std::int64_t done, const std::string& note = {});
    // Wipes the bar from its line, so that other text can be printed there;
    // the next update draws it again.
    void clear();
    // Ends the bar's line; nothing is drawn afterwards.
    void finish();

private:
    std::int64_t m_total;
    bool m_enabled;
    int m_shown = -1; // percent on screen, -1 for none
    std::string m_note;
    int m_width = 0; // characters of the line on screen
};

} // namespace tool
