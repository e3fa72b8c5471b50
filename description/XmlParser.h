// The description reader: turns description documents into parameter
// records, control records, resource records and the background's name.
//
// One reader lives as long as its editor. Expat sees one continuous text for
// the reader's whole life ("<start>", every parsed document, "</start>"), so
// each document is a sequence of complete elements without an XML
// declaration, and a parse error stays: every later parse fails as well.
// [main thread only]
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

#include "description/ControlRecord.h"
#include "description/ParameterRecord.h"
#include "description/expatpp.h"

// A malformed document: expat's error text, " at line " and the line.
class DescriptionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct ResourceRecord
{
    std::string name;
    std::string path; // stored only
    std::string type; // "BITMAP", "PNG", "CURSOR" or "ICON"
    std::int32_t id = -1;
};

struct TemplateRecord
{
    std::string name;
    std::string background;
};

class XmlParser : public expatpp
{
public:
    static constexpr std::size_t kChunkSize = 512;
    // More track copies than any editor shows; a larger nTracks is cut to
    // this so that a damaged document cannot make millions of records.
    static constexpr std::int32_t kMaxTracks = 256;

    XmlParser();
    ~XmlParser() override;

    // Reads the stream in chunks of at most kChunkSize bytes, each ending at
    // its first zero byte, and stops after the first short chunk. Throws
    // DescriptionError for a malformed document; what was read before the
    // error stays in the lists.
    void parse(std::istream& stream);

    void startElement(const XML_Char* name, const XML_Char** attributes) override;
    void endElement(const XML_Char* name) override;

    // The id of the resource named by the last template's background; -1
    // when no resource has that name.
    std::int32_t getBackgroundId() const;
    int getResourceCount() const { return static_cast<int>(resources.size()); }
    int getResourceIds(std::int32_t* target, int n) const;
    int getControlCount() const { return static_cast<int>(controls.size()); }
    int getControls(ControlRecord* target, int n) const;
    int getParameterCount() const { return static_cast<int>(parameters.size()); }
    int getParameters(ParameterRecord* target, int n) const;

    const std::string& getBackgroundName() const { return backgroundName; }
    const std::vector<ResourceRecord>& getResources() const { return resources; }
    const std::vector<TemplateRecord>& getTemplates() const { return templates; }
    const ParameterRecord& getDefaultRecord() const { return defaultRecord; }

private:
    void readEncoding(const XML_Char** attributes);
    void readParameter(const XML_Char** attributes);
    void readResource(const char* element, const XML_Char** attributes);
    void readTemplate(const XML_Char** attributes);
    void readControl(const char* element, const XML_Char** attributes);
    void storeParameter(const ParameterRecord& record);
    ParameterRecord* findParameter(const char* name);
    const ResourceRecord* findResource(const char* name) const;
    [[noreturn]] void fail() const;

    std::string backgroundName;
    std::vector<std::string> elementStack; // names of the open elements in its first stackUsed slots
    std::size_t stackUsed = 0;
    std::vector<ControlRecord> controls;
    std::vector<ParameterRecord> parameters;
    std::vector<ResourceRecord> resources;
    std::vector<TemplateRecord> templates;
    ParameterRecord defaultRecord;
    int depth = 0;
    int currentContainer = -1;
    int containerCount = 0;
};
