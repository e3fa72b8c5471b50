/*
 * Wraps one expat parser and passes its C callbacks on to virtual methods. The constructor
 * registers the object as user data; each callback casts it back and calls the matching method, so
 * overrides run inside parseText. The error code, text and line describe the parser's state after
 * such a call.
 */
#include "description/expatpp.h"

#include <new>

namespace {

// The constructor stored an expatpp pointer, so the cast must name this same type, not a derived
// class.
expatpp* self(void* user)
{
    return static_cast<expatpp*>(user);
}

void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char** attributes)
{
    self(user)->startElement(name, attributes);
}

void XMLCALL onEnd(void* user, const XML_Char* name)
{
    self(user)->endElement(name);
}

// The text has no closing NUL, and one run may arrive in several calls.
void XMLCALL onCharData(void* user, const XML_Char* text, int length)
{
    self(user)->charData(text, length);
}

void XMLCALL onProcessingInstruction(void* user, const XML_Char* target, const XML_Char* data)
{
    self(user)->processingInstruction(target, data);
}

void XMLCALL onComment(void* user, const XML_Char* text)
{
    self(user)->comment(text);
}

void XMLCALL onStartCdata(void* user)
{
    self(user)->startCdataSection();
}

void XMLCALL onEndCdata(void* user)
{
    self(user)->endCdataSection();
}

} // namespace

expatpp::expatpp() : xmlParser(XML_ParserCreate(nullptr))
{
    // A throw here skips the destructor, and there is no parser to free.
    if (!xmlParser)
        throw std::bad_alloc();
    XML_SetUserData(xmlParser, this);
    XML_SetElementHandler(xmlParser, onStart, onEnd);
    XML_SetCharacterDataHandler(xmlParser, onCharData);
    XML_SetProcessingInstructionHandler(xmlParser, onProcessingInstruction);
    XML_SetCommentHandler(xmlParser, onComment);
    XML_SetCdataSectionHandler(xmlParser, onStartCdata, onEndCdata);
}

// Runs after a derived destructor, which can therefore still parse closing text.
expatpp::~expatpp()
{
    XML_ParserFree(xmlParser);
}

void expatpp::startElement(const XML_Char*, const XML_Char**) {}
void expatpp::endElement(const XML_Char*) {}
void expatpp::charData(const XML_Char*, int) {}
void expatpp::processingInstruction(const XML_Char*, const XML_Char*) {}
void expatpp::comment(const XML_Char*) {}
void expatpp::startCdataSection() {}
void expatpp::endCdataSection() {}

// Once isFinal was passed, expat takes no further text.
XML_Status expatpp::parseText(const char* text, int length, bool isFinal)
{
    return XML_Parse(xmlParser, text, length, isFinal ? 1 : 0);
}

XML_Error expatpp::errorCode() const
{
    return XML_GetErrorCode(xmlParser);
}

const char* expatpp::errorText() const
{
    const XML_LChar* text = XML_ErrorString(XML_GetErrorCode(xmlParser));
    // Expat has no text for some codes, among them "no error", and answers null.
    return text ? text : "unknown error";
}

unsigned long expatpp::currentLine() const
{
    return static_cast<unsigned long>(XML_GetCurrentLineNumber(xmlParser));
}
