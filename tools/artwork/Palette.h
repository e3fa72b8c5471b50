// The editor's colours. The artwork generator paints with these only, and the
// tests read the text colours from here to check their contrast.
//
// A light theme: the section panels have the face colour of desktop buttons,
// so the toolkit's check boxes and push buttons sit flush on them.
#pragma once

#include <cstdint>

namespace artwork {

struct Rgb
{
    std::uint8_t r, g, b;
};

namespace palette {

// Window and panels.
inline constexpr Rgb kGround{196, 201, 209};    // behind the panels
inline constexpr Rgb kPanel{240, 240, 240};     // section panels = desktop button face
inline constexpr Rgb kPanelEdge{166, 172, 182}; // one-pixel outline of a panel
inline constexpr Rgb kTitle{28, 32, 38};        // section titles
inline constexpr Rgb kLabel{58, 63, 72};        // knob labels, captions
inline constexpr Rgb kScaleText{72, 77, 86};    // dB numbers, lamp names
inline constexpr Rgb kTick{110, 116, 126};      // scale ticks, plot axes

// One colour per stage, for the stripe on top of its panel.
inline constexpr Rgb kGateColour{46, 140, 118};
inline constexpr Rgb kCompressorColour{46, 104, 176};
inline constexpr Rgb kExpanderColour{118, 88, 168};
inline constexpr Rgb kSoftClipColour{196, 122, 40};
inline constexpr Rgb kLimiterColour{186, 62, 58};
inline constexpr Rgb kBrandColour{60, 66, 78};

// Knobs.
inline constexpr Rgb kKnobTrack{202, 206, 213}; // the ring's unlit part
inline constexpr Rgb kKnobArc{46, 104, 176};    // the ring up to the value
inline constexpr Rgb kKnobTop{92, 98, 110};     // body, lit side
inline constexpr Rgb kKnobBottom{44, 48, 56};   // body, far side
inline constexpr Rgb kKnobRim{26, 29, 34};
inline constexpr Rgb kKnobPointer{248, 248, 248};

// Number fields: dark windows with light text. The document's fgColor of
// every field is kFieldText.
inline constexpr Rgb kFieldFill{36, 40, 47};
inline constexpr Rgb kFieldRim{18, 20, 24};
inline constexpr Rgb kFieldText{226, 232, 238};

// Meter housings and lamps.
inline constexpr Rgb kHousing{50, 54, 62};
inline constexpr Rgb kHousingRim{28, 30, 35};
inline constexpr Rgb kScaleDarkTick{72, 78, 88};
inline constexpr Rgb kReductionNear{246, 178, 44}; // lit scale at little reduction (right)
inline constexpr Rgb kReductionDeep{226, 84, 44};  // lit scale at deep reduction (left)
inline constexpr Rgb kLampClosed{228, 66, 56};
inline constexpr Rgb kLampMoving{244, 176, 40};
inline constexpr Rgb kLampOpen{62, 204, 96};
inline constexpr Rgb kLampLimit{238, 78, 48};

// The about badge and the about picture.
inline constexpr Rgb kBadge{46, 104, 176};
inline constexpr Rgb kBadgeText{255, 255, 255};
inline constexpr Rgb kAboutGround{26, 31, 40};
inline constexpr Rgb kAboutText{238, 241, 245};
inline constexpr Rgb kAboutDim{168, 178, 192};
inline constexpr Rgb kAboutAccent{92, 156, 230};

// Every text the artwork draws, with the colour it sits on.
struct TextOnGround
{
    const char* what;
    Rgb text;
    Rgb ground;
};

inline constexpr TextOnGround kTexts[] = {
    {"section title", kTitle, kPanel},
    {"knob label", kLabel, kPanel},
    {"scale number", kScaleText, kPanel},
    {"number field", kFieldText, kFieldFill},
    {"about badge", kBadgeText, kBadge},
    {"about picture", kAboutText, kAboutGround},
    {"about picture, second lines", kAboutDim, kAboutGround},
    {"about picture, accent", kAboutAccent, kAboutGround},
};

} // namespace palette
} // namespace artwork
