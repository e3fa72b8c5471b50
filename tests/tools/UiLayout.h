// What the tests of the tool read from the product's description document:
// the rectangles of the named controls and the host parameters' ranges, so
// that scripted gestures follow the layout wherever it moves.
#pragma once

#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace uilayout {

struct Rect
{
    int x = 0, y = 0, width = 0, height = 0;
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
};

struct Parameter
{
    std::string name;
    double defaultValue = 0, min = 0, max = 1;
    bool automatable = false;
    double normalizedDefault() const { return max > min ? (defaultValue - min) / (max - min) : 0.0; }
};

struct Layout
{
    std::map<std::string, Rect> controls;
    std::vector<Parameter> parameters; // in index order

    std::optional<Rect> find(const std::string& name) const
    {
        auto it = controls.find(name);
        return it == controls.end() ? std::nullopt : std::optional<Rect>(it->second);
    }
};

inline std::optional<std::string> attribute(const std::string& element, const std::string& name)
{
    const std::regex pattern("\\s" + name + "=\"([^\"]*)\"");
    std::smatch m;
    if (!std::regex_search(element, m, pattern))
        return std::nullopt;
    return m[1].str();
}

// Reads the document's elements one tag at a time; comments are skipped.
inline Layout readLayout(const std::string& path)
{
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text = std::regex_replace(text, std::regex("<!--[\\s\\S]*?-->"), "");
    Layout layout;
    const std::regex tag("<([A-Za-z]+)\\s[^>]*>");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), tag); it != std::sregex_iterator(); ++it) {
        const std::string element = it->str();
        const std::string kind = (*it)[1].str();
        const auto name = attribute(element, "name");
        if (!name)
            continue;
        if (kind == "float") {
            Parameter p;
            p.name = *name;
            p.defaultValue = std::stod(attribute(element, "default").value_or("0"));
            p.min = std::stod(attribute(element, "min").value_or("0"));
            p.max = std::stod(attribute(element, "max").value_or("1"));
            p.automatable = attribute(element, "style").value_or("") == "automatable";
            layout.parameters.push_back(p);
            continue;
        }
        const auto size = attribute(element, "size");
        if (!size)
            continue;
        Rect r;
        if (std::sscanf(size->c_str(), "%d,%d,%d,%d", &r.x, &r.y, &r.width, &r.height) == 4)
            layout.controls[*name] = r;
    }
    return layout;
}

} // namespace uilayout
