/*
 * Turns each callback a module makes to its host into one line of text and appends it to a file.
 * write builds the line with format, which touches no member, and then takes the mutex only to
 * print and flush it. format has fixed shapes for the three edit calls and one general shape for
 * the others, named through a lookup.
 */
#include "tools/velmoran/CallLog.h"

#include "tools/velmoran/Options.h"

namespace tool {

namespace {

// Null for an opcode not listed, which format then writes by number. The begin, end and automate
// opcodes are absent because format handles them before asking.
const char* opcodeName(vst::VstInt32 opcode)
{
    switch (opcode) {
    case vst::audioMasterVersion:
        return "version";
    case vst::audioMasterCurrentId:
        return "currentId";
    case vst::audioMasterIdle:
        return "idle";
    case vst::audioMasterWantMidi:
        return "wantMidi";
    case vst::audioMasterGetTime:
        return "getTime";
    case vst::audioMasterProcessEvents:
        return "processEvents";
    case vst::audioMasterIOChanged:
        return "ioChanged";
    case vst::audioMasterSizeWindow:
        return "sizeWindow";
    case vst::audioMasterGetSampleRate:
        return "getSampleRate";
    case vst::audioMasterGetBlockSize:
        return "getBlockSize";
    case vst::audioMasterGetInputLatency:
        return "getInputLatency";
    case vst::audioMasterGetOutputLatency:
        return "getOutputLatency";
    case vst::audioMasterGetCurrentProcessLevel:
        return "getCurrentProcessLevel";
    case vst::audioMasterGetAutomationState:
        return "getAutomationState";
    case vst::audioMasterGetVendorString:
        return "getVendorString";
    case vst::audioMasterGetProductString:
        return "getProductString";
    case vst::audioMasterGetVendorVersion:
        return "getVendorVersion";
    case vst::audioMasterVendorSpecific:
        return "vendorSpecific";
    case vst::audioMasterCanDo:
        return "canDo";
    case vst::audioMasterGetLanguage:
        return "getLanguage";
    case vst::audioMasterGetDirectory:
        return "getDirectory";
    case vst::audioMasterUpdateDisplay:
        return "updateDisplay";
    default:
        return nullptr;
    }
}

} // namespace

// Append mode keeps the lines of earlier runs. When the constructor throws, the destructor does
// not run, so fclose never sees a null file.
CallLog::CallLog(const std::string& path) : m_file(std::fopen(path.c_str(), "a"))
{
    if (!m_file)
        throw Failure("cannot append to " + path);
}

CallLog::~CallLog()
{
    std::fclose(m_file);
}

std::string CallLog::format(const host::HostCall& call)
{
    char line[128];
    switch (call.opcode) {
    case vst::audioMasterBeginEdit:
        std::snprintf(line, sizeof line, "begin %d", call.index);
        break;
    case vst::audioMasterEndEdit:
        std::snprintf(line, sizeof line, "end %d", call.index);
        break;
    case vst::audioMasterAutomate:
        // Nine significant digits tell any two 32-bit floats apart: 0.5 prints as 0.5, and the
        // float nearest 0.1 as 0.100000001.
        std::snprintf(line, sizeof line, "automate %d %.9g", call.index, double(call.opt));
        break;
    default:
        if (const char* name = opcodeName(call.opcode))
            std::snprintf(line, sizeof line, "%s %d %lld %.9g", name, call.index, static_cast<long long>(call.value),
                          double(call.opt));
        else
            std::snprintf(line, sizeof line, "opcode-%d %d %lld %.9g", call.opcode, call.index,
                          static_cast<long long>(call.value), double(call.opt));
        break;
    }
    return line;
}

void CallLog::write(const host::HostCall& call)
{
    const std::string line = format(call);
    // Print and flush stay under one lock, so a line is complete in the file before another
    // thread's begins.
    std::lock_guard<std::mutex> lock(m_lock);
    std::fprintf(m_file, "%s\n", line.c_str());
    std::fflush(m_file);
}

} // namespace tool
