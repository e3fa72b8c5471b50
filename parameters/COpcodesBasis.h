// The parameter table: every value the plug-in exchanges, in physical units
// (dB, ms, ratio, switch 0/1), with its definition (range, step, default,
// names, unit). It converts between physical and the host's normalized 0..1
// values, quantizes stepped parameters and keeps a changed flag per entry,
// through which new values reach the algorithm and the editor.
//
// Threads: the host's main thread sets values and loads programs, the audio
// thread takes the changed parameter values and writes the meter entries,
// the editor reads on the user-interface thread. No lock is taken. Each
// stored value and each changed flag is a 32-bit quantity read and written
// whole through std::atomic_ref; the four coordination counts are atomics.
// Definitions (setRecord, defineParameters) are made before processing
// starts and are not safe against concurrent value access.
//
// Every index is checked at both ends: an index outside 0..count-1 is
// ignored and reads answer 0. Nothing here allocates except construction and
// the definition of a data parameter.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "description/ParameterRecord.h"

class COpcodesBasis
{
public:
    // [main thread] n entries, each a copy of the default record.
    explicit COpcodesBasis(int n);
    virtual ~COpcodesBasis();

    COpcodesBasis(const COpcodesBasis&) = delete;
    COpcodesBasis& operator=(const COpcodesBasis&) = delete;

    // [any thread] Physical values. take* also clears a tracked entry's flag.
    virtual void setValue(int index, float value);
    virtual float takeValue(int index);
    virtual float getValue(int index);
    // [any thread] Normalized values, converted with the entry's range.
    virtual void setNormalized(int index, float normalized);
    virtual float takeNormalized(int index);
    virtual float getNormalized(int index);
    // [main thread] Bytes of a data parameter; bytes 0 means the entry's
    // size. A copy that would leave the entry's block is refused whole.
    virtual void setDataBytes(int index, const void* source, int bytes, int offset);
    virtual void takeDataBytes(int index, void* target, int bytes, int offset);
    virtual void getDataBytes(int index, void* target, int bytes, int offset);
    // [any thread]
    virtual void markChanged(int index);
    virtual void clearChanged(int index);
    // [main thread] Defines entry `index` from the default record with the
    // given range, step, default (also the value) and texts.
    virtual void setRecord(int index, float min, float max, float step, float defaultValue, const char* name,
                           const char* label);
    // [main thread] Copies the record into the entry of record.index.
    virtual void setRecord(const ParameterRecord& record);

    bool isChanged(int index) const;
    // Physical to normalized and back; neither limits to the range. For a
    // continuous entry denormalize prefers, within a few ulps of the linear
    // value, one that normalizes back to the same bits, so that stored
    // normalized values survive any number of loads and saves.
    float normalize(int index, float value) const;
    float denormalize(int index, float normalized) const;
    // [any thread] value as the entry's user may give it: unchanged while
    // within what the host's 0 … 1 and typed text reach (min … max, and the
    // few ulps the conversion may land beyond), else what the host's 0 or
    // 1 gives, whichever end is nearer; NaN gives the default. The stored
    // value may lie anywhere (a host's extrapolation, a damaged chunk); what
    // the stages receive does not.
    float reachableValue(int index, float value) const;
    bool isDataParameter(int index) const;
    int getSize(int index) const;
    float getSteps(int index) const;
    int getStyle(int index) const;
    int getTracks(int index) const;
    void setBoundControl(int index, int control);
    int getBoundControl(int index) const;
    float getDefaultNormalized(int index) const;
    // [main thread] Defines the first min(n, count) entries from records.
    // With keepValues each record receives the entry's current value and a
    // float entry keeps its definition; a data entry is redefined and keeps
    // its bytes.
    void defineParameters(ParameterRecord* definitions, int n, bool keepValues);
    // Every tracked entry flagged changed, every other one cleared.
    void markAllChanged();

    int getCount() const { return count; }
    // The entry's definition, or null. Read `value` and `changed` through
    // getValue and isChanged: other threads write them.
    const ParameterRecord* getRecord(int index) const;

    // Program loads and editor reads bracket their work with these; the
    // lowering never goes below 0.
    void beginLoading() { loading.fetch_add(1, std::memory_order_acq_rel); }
    void endLoading()
    {
        loadGeneration.fetch_add(1, std::memory_order_acq_rel);
        lowerCount(loading);
    }
    void beginEditorReading() { editorReading.fetch_add(1, std::memory_order_acq_rel); }
    void endEditorReading() { lowerCount(editorReading); }

protected:
    bool valid(int index) const { return index >= 0 && index < count; }
    static void lowerCount(std::atomic<std::int16_t>& counter);

    std::unique_ptr<std::unique_ptr<std::uint8_t[]>[]> dataBlocks; // per entry the block of a data parameter, else null
    int count = 0;                                                 // entries

public:
    // Coordination between the threads; see the class comment.
    std::atomic<int> changedCount{0};           // entries whose changed flag is set
    std::atomic<bool> meterRequest{true};       // the editor asks for fresh meter values
    std::atomic<std::int16_t> editorReading{0}; // editor refresh passes in progress
    std::atomic<std::int16_t> loading{0};       // program loads in progress
    // Program loads finished so far: a reader that sees it unchanged around
    // its reads saw no load begin or end in between.
    std::atomic<std::uint32_t> loadGeneration{0};

protected:
    std::unique_ptr<ParameterRecord[]> records; // count entries
};
