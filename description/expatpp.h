// A thin object over one expat parser: it owns the parser and turns expat's
// callbacks into virtual operations. Every event but the element start and
// end does nothing unless a subclass overrides it.
#pragma once

#include <expat.h>

class expatpp
{
public:
    expatpp();
    virtual ~expatpp();

    expatpp(const expatpp&) = delete;
    expatpp& operator=(const expatpp&) = delete;

    // attributes: name, value, name, value, …, then a null entry.
    virtual void startElement(const XML_Char* name, const XML_Char** attributes);
    virtual void endElement(const XML_Char* name);
    virtual void charData(const XML_Char* text, int length);
    virtual void processingInstruction(const XML_Char* target, const XML_Char* data);
    virtual void comment(const XML_Char* text);
    virtual void startCdataSection();
    virtual void endCdataSection();

    // Hands text to expat; answers expat's status.
    XML_Status parseText(const char* text, int length, bool isFinal);

    XML_Parser parser() const { return xmlParser; }
    XML_Error errorCode() const;
    const char* errorText() const;
    unsigned long currentLine() const;

private:
    XML_Parser xmlParser;
};
