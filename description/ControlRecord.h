// One control of the editor layout as the description document gives it.
// The editor copies these records whole.
#pragma once

#include <cstdint>

struct ControlRecord
{
    static constexpr int kTextSize = 64;
    static constexpr int kToolTipSize = 255;
    static constexpr int kColorSize = 32;

    std::int32_t size[4] = {};        // x, y, width, height in frame coordinates
    std::int32_t index = 0;           // position when appended; the control's tag
    std::int32_t parameter = -1;      // bound parameter index, -1 for none
    std::int32_t background = -1;     // resource identifier, -1 for none
    std::int32_t handle = -1;         // resource identifier, -1 for none
    std::int32_t handleOver = -1;     // stored only
    std::int32_t backgroundOver = -1; // stored only
    std::int32_t groupValue = -1;     // position within its group, -1 without a group
    std::int32_t fontSize = -1;       // stored only
    std::int32_t container = -1;      // container slot open when the element started
    std::int32_t drawMode = 0;        // stored only
    float alpha = 1.0f;               // stored only
    float base = 2.0f;                // factor of the logarithmic knobs
    char group[kTextSize] = {};
    char name[kTextSize] = {};
    char type[kTextSize] = {};
    char style[kTextSize] = {};
    char ButtonText[kTextSize] = {};
    char ToolTip[kToolTipSize] = {};
    char fgColor[kColorSize] = {};
    char bgColor[kColorSize] = {};
    bool normalized = false; // editor-owned
    bool refresh = false;    // editor-owned
    bool hasToolTip = false;
};
