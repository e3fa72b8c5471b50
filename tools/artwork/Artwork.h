// The editor's bitmaps, drawn with cairo from the description document's
// layout: the background takes the controls' places from the document, so
// labels, scales and panels follow the controls when they move.
//
// Every bitmap is drawn at each of the editor's scales: the same design at
// that resolution, under identifiers apart from the document's by the
// scale's offset (1101 is 1001 at 1.5, 1201 at 2). A picture of W × H is
// the editor's transform of that size (605 × 557 for 403 × 371 at 1.5), and
// each image of the knob strip starts at the device row where the editor
// takes it from.
#pragma once

#include <string>
#include <vector>

#include "toolkit/CScaleTransform.h"
#include "tools/artwork/Document.h"
#include "tools/artwork/Image.h"

namespace artwork {

inline constexpr int kWindowWidth = 403;
inline constexpr int kWindowHeight = 371;
inline constexpr int kKnobSize = 49;
inline constexpr int kKnobImages = 91;
inline constexpr int kLampWidth = 21; // one lamp of the gate indicator

struct BitmapSize
{
    int id;
    int width;
    int height;
    const char* use;
};

inline constexpr BitmapSize kBitmaps[] = {
    {1001, kWindowWidth, kWindowHeight, "editor background"},
    {1002, kKnobSize, kKnobSize* kKnobImages, "knob strip"},
    {1003, 49, 15, "number-field background"},
    {1004, 107, 10, "gain-reduction scale, lit"},
    {1005, 107, 10, "gain-reduction scale, dark"},
    {1006, 64, 10, "gate lamps, lit"},
    {1007, 64, 10, "gate lamps, none lit"},
    {1008, 20, 10, "limiter lamp, lit"},
    {1009, 20, 10, "limiter lamp, dark"},
    {1010, 42, 12, "about badge"},
    {1011, kWindowWidth, kWindowHeight, "about picture"},
    {1012, 85, 15, "program chooser background"},
};

struct Scale
{
    double factor;
    int idOffset; // added to the document's identifiers
};

inline constexpr Scale kScales[] = {{1.0, 0}, {1.5, 100}, {2.0, 200}};

// The pixels of a length at a scale, as the editor's transform has them.
inline int scaledLength(int length, double factor)
{
    return static_cast<int>(CScaleTransform(factor).toDevice(length));
}

// The gain-reduction bars' scale: level in dB to bar position (1 at the
// right edge, no reduction; 0 at the left edge).
struct ScalePoint
{
    float level;
    float position;
};

inline constexpr ScalePoint kReductionScale[] = {
    {0.0f, 1.0f},      {-0.5f, 0.96f},   {-1.0f, 0.92f},    {-1.5f, 0.89f}, {-2.0f, 0.85f},    {-3.0f, 0.82f},
    {-4.0f, 0.78f},    {-5.0f, 0.74f},   {-7.0f, 0.65f},    {-8.0f, 0.61f}, {-9.0f, 0.56f},    {-10.0f, 0.51f},
    {-11.25f, 0.485f}, {-12.5f, 0.457f}, {-13.75f, 0.428f}, {-15.0f, 0.4f}, {-16.25f, 0.352f}, {-17.5f, 0.323f},
    {-18.75f, 0.295f}, {-20.0f, 0.267f}, {-22.5f, 0.22f},   {-25.0f, 0.2f}, {-27.5f, 0.17f},   {-30.0f, 0.14f},
    {-32.5f, 0.104f},  {-35.0f, 0.07f},  {-37.5f, 0.038f},  {-40.0f, 0.0f},
};

// Bar position of a level, between the scale's points.
float reductionPosition(float level);
// The pixel column where the lit part of a bar of that width begins.
int reductionColumn(float position, int width);

struct Bitmap
{
    int id;
    Image image;
};

struct Artwork
{
    std::vector<Bitmap> bitmaps; // in the order of kBitmaps
    // Layout faults found while drawing: a text that runs into a control or
    // another text, a control outside the window or its section's panel,
    // two controls that overlap. Empty for a clean layout.
    std::vector<std::string> issues;

    const Image* find(int id) const;
};

// Every bitmap at one of kScales, under its identifiers at that scale.
// version is the product version the about picture names.
Artwork drawArtwork(const Document& document, const std::string& version, const Scale& scale = kScales[0]);

} // namespace artwork
