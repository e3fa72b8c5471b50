/*
 * Loads a description document through XmlParser into two record vectors, then answers lookups by
 * control name and parameter index. The lookups return pointers into those vectors, so a later
 * load can leave them dangling.
 */
#include "tools/artwork/Document.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "description/XmlParser.h"

namespace artwork {

bool Document::load(const std::string& path, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    std::istringstream in(text.str());
    XmlParser reader;
    try {
        reader.parse(in);
    } catch (const DescriptionError& e) {
        error = path + ": " + e.what();
        return false;
    }
    // Reached only after a successful parse, so a failed load leaves the earlier records in place.
    controlRecords.resize(static_cast<std::size_t>(reader.getControlCount()));
    reader.getControls(controlRecords.data(), reader.getControlCount());
    parameterRecords.resize(static_cast<std::size_t>(reader.getParameterCount()));
    reader.getParameters(parameterRecords.data(), reader.getParameterCount());
    return true;
}

const ControlRecord* Document::find(const char* name) const
{
    for (const ControlRecord& c : controlRecords) {
        // With duplicate names the first record wins.
        if (std::strcmp(c.name, name) == 0)
            return &c;
    }
    return nullptr;
}

const ParameterRecord* Document::parameterOf(const ControlRecord& record) const
{
    // With 5 parameters, indexes 0 to 4 resolve; -1 and 5 give nullptr.
    if (record.parameter < 0 || static_cast<std::size_t>(record.parameter) >= parameterRecords.size())
        return nullptr;
    return &parameterRecords[static_cast<std::size_t>(record.parameter)];
}

} // namespace artwork
