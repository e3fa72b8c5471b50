// The program store and the chunks. A program image is the stored
// parameters' normalized values as big-endian float32 (a data parameter:
// its bytes with big-endian 32-bit words), then the 64-byte name; the bank
// is the images one after another. The same bytes are the host's chunks, so
// they are identical on every machine and carry no header.
//
// All of this runs on the host's main thread. A program load raises the
// table's `loading` count while it applies the values, so the audio thread
// never hands the algorithm half a program.
#include "plugin/CPluginBasis.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/Text.h"
#include "plugin/APVelmoranOpcodes.h"
#include "plugin/FactoryPrograms.h"
#include "vst/CEditorCalls.h"

using namespace vst;

namespace {

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// A program larger than this comes from a description with absurd data
// parameter sizes; such a plug-in keeps no programs rather than huge ones.
constexpr long long kMaxProgramSize = 1 << 20;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

void CPluginBasis::programsChanged()
{
    if (auto* view = editorCalls())
        view->programsChanged();
}

void CPluginBasis::initPrograms()
{
    programTable.reset();
    programMemory.reset();
    programSize = 0;
    if (!opcodes || programCount <= 0 || programParamCount < 0 || programNameSize <= 0)
        return;
    const VstInt32 stored = programParamCount < opcodes->getCount() ? programParamCount : opcodes->getCount();
    programParamCount = stored;
    programNameSlot = stored;

    long long size = programNameSize;
    for (VstInt32 i = 0; i < stored; ++i)
        size += opcodes->getSize(i);
    if (size > kMaxProgramSize)
        return;
    const VstInt32 slots = stored + 1;
    programMemory.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size) * programCount]());
    programTable.reset(new (std::nothrow) std::uint8_t*[static_cast<std::size_t>(slots) * programCount]);
    if (!programMemory || !programTable) {
        programTable.reset();
        programMemory.reset();
        return;
    }
    programSize = static_cast<VstInt32>(size);
    for (VstInt32 p = 0; p < programCount; ++p) {
        std::uint8_t* at = programMemory.get() + static_cast<std::size_t>(programSize) * p;
        for (VstInt32 i = 0; i < stored; ++i) {
            programTable[p * slots + i] = at;
            at += opcodes->getSize(i);
        }
        programTable[p * slots + programNameSlot] = at;
    }

    for (VstInt32 p = 0; p < programCount; ++p) {
        storeProgram(p);
        char name[32];
        std::snprintf(name, sizeof name, "Init %d", static_cast<int>(p + 1));
        char* field = reinterpret_cast<char*>(programTable[p * slots + programNameSlot]);
        std::memset(field, 0, static_cast<std::size_t>(programNameSize));
        platform::copyText(field, name, static_cast<std::size_t>(programNameSize));
    }
    loadFactoryPrograms();
    if (editor)
        setProgram(0);
}

void CPluginBasis::storeProgram(VstInt32 program)
{
    if (!programMemory || !opcodes || program < 0 || program >= programCount)
        return;
    std::uint8_t** fields = programTable.get() + static_cast<std::size_t>(program) * (programParamCount + 1);
    for (VstInt32 i = 0; i < programParamCount; ++i) {
        if (!opcodes->isDataParameter(i)) {
            float value = getParameter(i);
            if constexpr (kLittleEndian)
                value = swapFloat(value);
            std::memcpy(fields[i], &value, sizeof value);
        } else {
            const VstInt32 size = opcodes->getSize(i);
            if (size <= 0)
                continue;
            opcodes->getDataBytes(i, fields[i], size, 0);
            if constexpr (kLittleEndian)
                swapWords(fields[i], size);
        }
    }
}

void CPluginBasis::loadProgram(VstInt32 program)
{
    if (!programMemory || !opcodes || program < 0 || program >= programCount)
        return;
    std::uint8_t** fields = programTable.get() + static_cast<std::size_t>(program) * (programParamCount + 1);
    opcodes->beginLoading();
    for (VstInt32 i = 0; i < programParamCount; ++i) {
        if (!opcodes->isDataParameter(i)) {
            float value;
            std::memcpy(&value, fields[i], sizeof value);
            if constexpr (kLittleEndian)
                value = swapFloat(value);
            setParameter(i, value);
        } else {
            const VstInt32 size = opcodes->getSize(i);
            if (size <= 0)
                continue;
            // The store keeps its big-endian bytes; the table gets a copy.
            std::vector<std::uint8_t> bytes(fields[i], fields[i] + size);
            if constexpr (kLittleEndian)
                swapWords(bytes.data(), size);
            opcodes->setDataBytes(i, bytes.data(), size, 0);
        }
    }
    opcodes->endLoading();
}

void CPluginBasis::setProgram(VstInt32 program)
{
    if (program < 0 || program >= programCount)
        return;
    storeProgram(curProgram);
    loadProgram(program);
    curProgram = program;
    programsChanged();
}

void CPluginBasis::setProgramName(char* name)
{
    if (!name || !programMemory || curProgram < 0 || curProgram >= programCount)
        return;
    char* field = reinterpret_cast<char*>(
        programTable[static_cast<std::size_t>(curProgram) * (programParamCount + 1) + programNameSlot]);
    // The whole field is rewritten, so no part of an older name stays in it.
    // The host's name is read no further than the interface's program-name
    // size: a host's buffer need hold no more, nor end with a NUL.
    std::memset(field, 0, static_cast<std::size_t>(programNameSize));
    const VstInt32 capacity = kHostProgramNameSize < programNameSize ? kHostProgramNameSize : programNameSize;
    platform::copyText(field, name, static_cast<std::size_t>(capacity));
    programsChanged();
}

void CPluginBasis::getProgramName(char* name)
{
    copyProgramName(name, curProgram);
}

void CPluginBasis::copyProgramName(char* text, VstInt32 program)
{
    if (!text)
        return;
    if (!programMemory || program < 0 || program >= programCount) {
        text[0] = 0;
        return;
    }
    const char* field = reinterpret_cast<const char*>(
        programTable[static_cast<std::size_t>(program) * (programParamCount + 1) + programNameSlot]);
    // A name from a chunk need not be terminated: the copy is bounded by
    // the host's buffer, which is shorter than the field.
    const VstInt32 capacity = kHostProgramNameSize < programNameSize ? kHostProgramNameSize : programNameSize;
    platform::copyText(text, field, static_cast<std::size_t>(capacity));
}

VstInt32 CPluginBasis::getChunk(void** data, bool isPreset)
{
    if (!data)
        return 0;
    if (!programMemory || curProgram < 0 || curProgram >= programCount) {
        *data = nullptr;
        return 0;
    }
    storeProgram(curProgram);
    if (isPreset) {
        *data = programMemory.get() + static_cast<std::size_t>(programSize) * curProgram;
        return programSize;
    }
    *data = programMemory.get();
    return programSize * programCount;
}

VstInt32 CPluginBasis::setChunk(void* data, VstInt32 byteSize, bool isPreset)
{
    if (!data || !programMemory || curProgram < 0 || curProgram >= programCount)
        return 0;
    // memmove: a host may hand back the very bytes getChunk lent it.
    if (isPreset) {
        if (byteSize != programSize)
            return 0;
        std::memmove(programMemory.get() + static_cast<std::size_t>(programSize) * curProgram, data,
                     static_cast<std::size_t>(byteSize));
    } else {
        if (byteSize != programSize * programCount)
            return 0;
        std::memmove(programMemory.get(), data, static_cast<std::size_t>(byteSize));
    }
    loadProgram(curProgram);
    programsChanged();
    return 0;
}

void CPluginBasis::loadFactoryPrograms()
{
    loadFactoryText(kFactoryProgramText, kFactoryProgramTextLength);
}

void CPluginBasis::loadFactoryText(const char* text, VstInt32 length)
{
    if (!text || !programMemory)
        return;
    const long long bankSize = static_cast<long long>(programSize) * programCount;
    if (length != 2 * bankSize + 1)
        return;
    std::vector<std::uint8_t> bank(static_cast<std::size_t>(bankSize));
    for (long long k = 0; k < bankSize; ++k) {
        const int high = hexDigit(text[2 * k]);
        const int low = high < 0 ? -1 : hexDigit(text[2 * k + 1]);
        // A text that is not all digit pairs is no table: nothing changes.
        if (low < 0)
            return;
        bank[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(high * 16 + low);
    }
    setChunk(bank.data(), static_cast<VstInt32>(bankSize), false);
}

float CPluginBasis::swapFloat(float value)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t swapped =
        (bits >> 24) | ((bits >> 8) & 0x0000FF00u) | ((bits << 8) & 0x00FF0000u) | (bits << 24);
    return std::bit_cast<float>(swapped);
}

void CPluginBasis::swapWords(void* buffer, VstInt32 bytes)
{
    if (!buffer || bytes <= 0 || bytes % 4 != 0)
        return;
    auto* at = static_cast<std::uint8_t*>(buffer);
    for (VstInt32 k = 0; k < bytes; k += 4) {
        std::uint8_t b0 = at[k], b1 = at[k + 1];
        at[k] = at[k + 3];
        at[k + 1] = at[k + 2];
        at[k + 2] = b1;
        at[k + 3] = b0;
    }
}
