// Drawing on one Image with cairo: colours from the palette, rounded boxes
// and text in Liberation Sans (through cairo's font selection) with fixed
// font options, so the output does not depend on the desktop's settings.
// Every text drawn is remembered with its ink box, for the layout check.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "tools/artwork/Document.h"
#include "tools/artwork/Image.h"
#include "tools/artwork/Palette.h"

namespace artwork {

struct Font
{
    double size; // pixels
    bool bold;
};

enum class Align
{
    Left,
    Centre,
    Right
};

class Painter
{
public:
    static constexpr const char* kFace = "Liberation Sans";

    struct Text
    {
        std::string text;
        Box ink;
    };

    // Draws in the coordinates of the editor's 1× pictures, factor times
    // larger on the image.
    explicit Painter(const Image& image, double factor = 1.0);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    cairo_t* context() const { return cr; }

    void setColour(Rgb c, double alpha = 1.0);
    static void addStop(cairo_pattern_t* pattern, double offset, Rgb c);
    // a + (b - a) * t, per channel.
    static Rgb mix(Rgb a, Rgb b, double t);
    // Sets the path of a rounded rectangle.
    void roundRect(const Box& b, double radius);

    // Text with its baseline at y; x is its left end, centre or right end.
    // The pen stands on whole pixels of the image.
    void text(const std::string& s, double x, double y, Font font, Align align, Rgb colour);
    // Text whose capital letters stand centred in the box's height.
    void textInBox(const std::string& s, const Box& box, Font font, Align align, Rgb colour);

    const std::vector<Text>& texts() const { return drawn; }

private:
    void selectFont(Font font);

    cairo_t* cr;
    std::vector<Text> drawn;
};

} // namespace artwork
