// The definition and state of one parameter-table entry. The description
// reader fills records from the document; the plug-in's parameter table
// holds them. It lives beside the reader's other record (ControlRecord), so
// that the reader needs nothing of the plug-in.
#pragma once

#include <cstdint>

struct ParameterRecord
{
    static constexpr int kTextSize = 64;
    static constexpr int kEncodingSize = 32;

    std::int32_t index = -1;
    float value = 0.0f;        // current physical value (dB, ms, ratio, switch)
    float min = 0.0f;          // lowest physical value
    float max = 1.0f;          // highest physical value
    float step = 0.1f;         // quantization step; 0 or less: continuous
    char name[kTextSize] = {}; // short name, given to the host
    char friendlyName[kTextSize] = {};
    char label[kTextSize] = {}; // unit text, UTF-8
    std::int32_t style = -1;    // 0 automatable, 1 controlable, 2 external, 3 other
    std::int32_t tracked = 1;   // non-zero: changes raise the changed flag
    std::int32_t size = 4;      // bytes of the value; not 4 makes a data parameter
    std::int32_t nTracks = 0;
    float defaultValue = 0.0f;      // default physical value ("default" in the document)
    std::int32_t changed = 1;       // 1 while the value changed since it was last taken
    float inverseRange = 1.0f;      // 1 / (max - min), or 1 when max - min is 1
    float steps = 100.0f;           // (max - min) / step when step > 0, else 0
    std::int32_t boundControl = -1; // the editor control bound to the entry
    char encodingName[kEncodingSize] = {'A', 'n', 's', 'i', 0};
    bool utf8 = false; // the document's texts are UTF-8
};
