// Arbitrary bytes as description documents: the reader must either read
// them or throw DescriptionError, never crash, hang or overrun a field.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "description/XmlParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte splits the input into two documents for one reader, so
    // that state kept across parses (resources, parameters, containers, the
    // expat error) is exercised too.
    const std::size_t split = size > 0 ? (data[0] * size) / 256 : 0;
    const std::string first(reinterpret_cast<const char*>(data), split);
    const std::string second(reinterpret_cast<const char*>(data) + split, size - split);
    XmlParser reader;
    for (const std::string* text : {&first, &second}) {
        std::istringstream in(*text);
        try {
            reader.parse(in);
        } catch (const DescriptionError&) {
        }
    }
    std::vector<ControlRecord> controls(static_cast<std::size_t>(reader.getControlCount()));
    reader.getControls(controls.data(), static_cast<int>(controls.size()));
    for (const ControlRecord& c : controls) {
        // Every text field is terminated inside its bounds.
        if (!std::memchr(c.name, 0, sizeof c.name) || !std::memchr(c.ToolTip, 0, sizeof c.ToolTip) ||
            !std::memchr(c.fgColor, 0, sizeof c.fgColor) || !std::memchr(c.type, 0, sizeof c.type))
            __builtin_trap();
    }
    std::vector<ParameterRecord> parameters(static_cast<std::size_t>(reader.getParameterCount()));
    reader.getParameters(parameters.data(), static_cast<int>(parameters.size()));
    for (const ParameterRecord& p : parameters) {
        if (!std::memchr(p.name, 0, sizeof p.name) || !std::memchr(p.label, 0, sizeof p.label) ||
            !std::memchr(p.encodingName, 0, sizeof p.encodingName))
            __builtin_trap();
    }
    std::int32_t ids[16];
    reader.getResourceIds(ids, 16);
    (void)reader.getBackgroundId();
    return 0;
}
