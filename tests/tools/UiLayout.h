// What the tests of the tool read from the product's description document:
// the rectangles of the named controls and the host parameters' ranges, so
// that scripted gestures follow the layout wherever it moves.
#pragma once

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace uilayout {

struct Rect
{
    int x = 0, y = 0, width = 0, height = 0;
    // Integer division drops the half: x 10 and width 5 give 12.
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
};

struct Parameter
{
    std::string name;
    double defaultValue = 0, min = 0, max = 1;
    bool automatable = false;
    // Maps the default linearly onto the range: min 20, max 220 and default 70 give 0.25. An empty
    // or inverted range gives 0, which also avoids dividing by zero.
    double normalizedDefault() const { return max > min ? (defaultValue - min) / (max - min) : 0.0; }
};

struct Layout
{
    // Keyed by the name attribute; a later element with the same name replaces the earlier
    // rectangle.
    std::map<std::string, Rect> controls;
    std::vector<Parameter> parameters; // in index order

    std::optional<Rect> find(const std::string& name) const
    {
        auto it = controls.find(name);
        return it == controls.end() ? std::nullopt : std::optional<Rect>(it->second);
    }
};

// Returns the text between the double quotes. An attribute that is present but empty gives an
// empty string, while a missing one or an unclosed quote gives nullopt.
inline std::optional<std::string> attribute(const std::string& element, const std::string& name)
{
    for (std::size_t at = element.find(name + "=\""); at != std::string::npos;
         at = element.find(name + "=\"", at + 1)) {
        // Whole names only: "size" is not the end of "fontsize".
        if (at == 0 || !std::isspace(static_cast<unsigned char>(element[at - 1])))
            continue;
        // The 2 steps over the equals sign and the opening quote: for "size" found at 6, the value
        // starts at 12.
        const std::size_t first = at + name.size() + 2;
        const std::size_t last = element.find('"', first);
        if (last == std::string::npos)
            return std::nullopt;
        return element.substr(first, last - first);
    }
    return std::nullopt;
}

// Reads the document's elements one tag at a time; comments are skipped.
inline Layout readLayout(const std::string& path)
{
    // A file that cannot be opened reads as empty text, so the caller gets an empty layout and no
    // error.
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Layout layout;
    std::size_t at = 0;
    while ((at = text.find('<', at)) != std::string::npos) {
        // Must come before the tag search, or tags inside a comment would be read as elements. An
        // unclosed comment ends the scan.
        if (text.compare(at, 4, "<!--") == 0) {
            const std::size_t end = text.find("-->", at);
            at = end == std::string::npos ? text.size() : end + 3;
            continue;
        }
        const std::size_t end = text.find('>', at);
        if (end == std::string::npos)
            break;
        const std::string element = text.substr(at, end - at + 1);
        at = end + 1;
        std::size_t k = 1;
        while (k < element.size() && std::isalpha(static_cast<unsigned char>(element[k])))
            ++k;
        const std::string kind = element.substr(1, k - 1);
        const auto name = attribute(element, "name");
        if (!name)
            continue;
        if (kind == "float") {
            Parameter p;
            p.name = *name;
            // Absent attributes fall back to default 0 and range 0 to 1; std::stod throws on text
            // that is not a number.
            p.defaultValue = std::stod(attribute(element, "default").value_or("0"));
            p.min = std::stod(attribute(element, "min").value_or("0"));
            p.max = std::stod(attribute(element, "max").value_or("1"));
            p.automatable = attribute(element, "style").value_or("") == "automatable";
            // Document order sets the index; a float element without a name was skipped above and
            // takes none.
            layout.parameters.push_back(p);
            continue;
        }
        const auto size = attribute(element, "size");
        if (!size)
            continue;
        Rect r;
        // All four numbers must parse: "10,20,30" yields 3 and the control is left out.
        if (std::sscanf(size->c_str(), "%d,%d,%d,%d", &r.x, &r.y, &r.width, &r.height) == 4)
            layout.controls[*name] = r;
    }
    return layout;
}

} // namespace uilayout
