// The entries of Velmoran's parameter table by index and name: the 19 host
// parameters, then the four meter entries the processing side writes. The
// plug-in, the algorithm's setters, the editor and the command-line tool
// name entries through this header and no literal index. The description
// document defines each entry's range, step and default under the same name
// at the same index; a test holds the two together.
//
// Constants only: usable from any thread.
#pragma once

namespace velmoran {

enum Entry : int
{
    kGateOn,
    kGateThreshold, // dB
    kGateAttack,    // ms
    kGateRelease,   // ms
    kGateHold,      // ms
    kCompOn,
    kCompThreshold,   // dB
    kCompRatio,       // input dB per output dB
    kCompAttack,      // ms
    kCompRelease,     // ms
    kCompAutoRelease, // switch
    kCompMakeUp,      // dB
    kExpOn,
    kExpThreshold, // dB
    kExpRatio,     // output dB per input dB below the threshold
    kLimitOn,
    kLimitCeiling, // dB
    kLimitRelease, // ms
    kSoftClipOn,
    kParameterCount, // host parameters: exchanged with the host normalized

    kCompReduction = kParameterCount, // dB, 0 or below
    kExpGain,                         // dB, 0 or below
    kGateState,                       // 0 closed, 1 moving, 2 open
    kLimitActive,                     // 1 when the limiter limited since the last read
    kEntryCount,
};

// The names the document gives the entries, which hosts show.
inline constexpr const char* kEntryNames[kEntryCount] = {
    "AGOn",    "AGThresh", "AGAttack",     "AGRelease",  "AGHold", "COn",     "CThresh", "CRatio",
    "CAttack", "CRelease", "CAutoRelease", "CMakeUp",    "EOn",    "EThresh", "ERatio",  "LOn",
    "LThresh", "LRelease", "SoftClip",     "CReduction", "EGain",  "AGState", "LActive",
};

// Host parameters shown and typed as "On"/"Off".
constexpr bool isSwitch(int index)
{
    return index == kGateOn || index == kCompOn || index == kCompAutoRelease || index == kExpOn || index == kLimitOn ||
           index == kSoftClipOn;
}

// The stage switches whose names hosts show with "/Off" after them: gate,
// compressor, expander, limiter (the soft clipper's is named plainly).
constexpr bool hasOffSuffix(int index)
{
    return index == kGateOn || index == kCompOn || index == kExpOn || index == kLimitOn;
}

} // namespace velmoran
