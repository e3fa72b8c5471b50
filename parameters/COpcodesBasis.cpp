#include "parameters/COpcodesBasis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/Text.h"

namespace {

// Values and flags live in plain record fields so that the description
// reader can build records as plain data; the table accesses them whole.
// Relaxed order for values: the flag's read-modify-write orders them.
float loadValue(const float& field)
{
    return std::atomic_ref<float>(const_cast<float&>(field)).load(std::memory_order_relaxed);
}

void storeValue(float& field, float value)
{
    std::atomic_ref<float>(field).store(value, std::memory_order_relaxed);
}

std::atomic_ref<std::int32_t> flagOf(std::int32_t& field)
{
    return std::atomic_ref<std::int32_t>(field);
}

std::int32_t loadFlag(const std::int32_t& field)
{
    return std::atomic_ref<std::int32_t>(const_cast<std::int32_t&>(field)).load(std::memory_order_acquire);
}

// How far a continuous value may move to normalize back exactly.
constexpr int kSnapUlps = 4;

void terminate(char* text, int size)
{
    text[size - 1] = 0;
}

} // namespace

static_assert(std::atomic_ref<float>::is_always_lock_free);
static_assert(std::atomic_ref<std::int32_t>::is_always_lock_free);

COpcodesBasis::COpcodesBasis(int n) : count(n > 0 ? n : 0)
{
    if (count == 0)
        return;
    dataBlocks = std::make_unique<std::unique_ptr<std::uint8_t[]>[]>(static_cast<std::size_t>(count));
    records = std::make_unique<ParameterRecord[]>(static_cast<std::size_t>(count));
}

COpcodesBasis::~COpcodesBasis() = default;

void COpcodesBasis::lowerCount(std::atomic<std::int16_t>& counter)
{
    std::int16_t current = counter.load(std::memory_order_acquire);
    while (current > 0 && !counter.compare_exchange_weak(current, static_cast<std::int16_t>(current - 1),
                                                         std::memory_order_acq_rel, std::memory_order_acquire)) {
    }
}

void COpcodesBasis::setValue(int index, float value)
{
    if (!valid(index))
        return;
    storeValue(records[index].value, value);
    if (records[index].tracked)
        markChanged(index);
}

float COpcodesBasis::takeValue(int index)
{
    if (!valid(index))
        return 0.0f;
    // The flag goes down before the value is read: a value stored meanwhile
    // raises the flag again and is taken by the next pass, never lost.
    if (records[index].tracked)
        clearChanged(index);
    return loadValue(records[index].value);
}

float COpcodesBasis::getValue(int index)
{
    return valid(index) ? loadValue(records[index].value) : 0.0f;
}

void COpcodesBasis::setNormalized(int index, float normalized)
{
    if (valid(index))
        setValue(index, denormalize(index, normalized));
}

float COpcodesBasis::takeNormalized(int index)
{
    return valid(index) ? normalize(index, takeValue(index)) : 0.0f;
}

float COpcodesBasis::getNormalized(int index)
{
    return valid(index) ? normalize(index, getValue(index)) : 0.0f;
}

namespace {

// The byte range [offset, offset + n) of a block of size bytes, or -1.
long long checkedRange(int size, int bytes, int offset)
{
    const long long n = bytes == 0 ? size : bytes;
    if (n < 0 || offset < 0 || static_cast<long long>(offset) + n > size)
        return -1;
    return n;
}

} // namespace

void COpcodesBasis::setDataBytes(int index, const void* source, int bytes, int offset)
{
    if (!valid(index) || !source || !dataBlocks[index])
        return;
    const long long n = checkedRange(records[index].size, bytes, offset);
    if (n < 0)
        return;
    std::memcpy(dataBlocks[index].get() + offset, source, static_cast<std::size_t>(n));
    if (records[index].tracked)
        markChanged(index);
}

void COpcodesBasis::takeDataBytes(int index, void* target, int bytes, int offset)
{
    if (!valid(index) || !target || !dataBlocks[index])
        return;
    const long long n = checkedRange(records[index].size, bytes, offset);
    if (n < 0)
        return;
    if (records[index].tracked)
        clearChanged(index);
    std::memcpy(target, dataBlocks[index].get() + offset, static_cast<std::size_t>(n));
}

void COpcodesBasis::getDataBytes(int index, void* target, int bytes, int offset)
{
    if (!valid(index) || !target || !dataBlocks[index])
        return;
    const long long n = checkedRange(records[index].size, bytes, offset);
    if (n < 0)
        return;
    std::memcpy(target, dataBlocks[index].get() + offset, static_cast<std::size_t>(n));
}

void COpcodesBasis::markChanged(int index)
{
    if (!valid(index))
        return;
    // The exchange always publishes: a reader that sees the flag sees the
    // value stored before it.
    if (flagOf(records[index].changed).exchange(1, std::memory_order_acq_rel) == 0)
        changedCount.fetch_add(1, std::memory_order_acq_rel);
}

void COpcodesBasis::clearChanged(int index)
{
    if (!valid(index))
        return;
    std::int32_t expected = 1;
    if (!flagOf(records[index].changed)
             .compare_exchange_strong(expected, 0, std::memory_order_acq_rel, std::memory_order_acquire))
        return;
    int current = changedCount.load(std::memory_order_acquire);
    while (current > 0 && !changedCount.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel,
                                                              std::memory_order_acquire)) {
    }
}

bool COpcodesBasis::isChanged(int index) const
{
    return valid(index) && loadFlag(records[index].changed) != 0;
}

void COpcodesBasis::setRecord(int index, float min, float max, float step, float defaultValue, const char* name,
                              const char* label)
{
    ParameterRecord record;
    record.index = index;
    record.value = defaultValue;
    record.min = min;
    record.max = max;
    record.step = step;
    record.defaultValue = defaultValue;
    platform::copyText(record.name, name);
    platform::copyText(record.friendlyName, name);
    platform::copyText(record.label, label);
    setRecord(record);
}

void COpcodesBasis::setRecord(const ParameterRecord& record)
{
    const int index = record.index;
    if (!valid(index))
        return;
    ParameterRecord& entry = records[index];
    if (&entry != &record)
        entry = record;
    dataBlocks[index].reset();
    if (entry.size > 4)
        dataBlocks[index].reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(entry.size)]());

    const float width = entry.max - entry.min;
    // An empty range would divide by zero; its values all normalize to 0.
    if (width == 1.0f)
        entry.inverseRange = 1.0f;
    else if (width == 0.0f)
        entry.inverseRange = 0.0f;
    else
        entry.inverseRange = 1.0f / width;
    entry.steps = entry.step > 0.0f ? width / entry.step : 0.0f;
    if (entry.tracked)
        changedCount.fetch_add(1, std::memory_order_acq_rel);

    terminate(entry.name, ParameterRecord::kTextSize);
    terminate(entry.friendlyName, ParameterRecord::kTextSize);
    terminate(entry.label, ParameterRecord::kTextSize);
    terminate(entry.encodingName, ParameterRecord::kEncodingSize);
}

float COpcodesBasis::normalize(int index, float value) const
{
    if (!valid(index))
        return 0.0f;
    const ParameterRecord& r = records[index];
    return (value - r.min) * r.inverseRange;
}

float COpcodesBasis::denormalize(int index, float normalized) const
{
    if (!valid(index))
        return 0.0f;
    const ParameterRecord& r = records[index];
    if (r.steps > 0.0f) {
        // k stays a floating-point number: any host value, however wild,
        // converts without overflow.
        const double k = std::floor(static_cast<double>(r.steps * normalized) + 0.5);
        float v = static_cast<float>(k) * r.step + r.min;
        if (r.min == 0.0f && std::fabs(v) - r.step < -1e-6f)
            v = 0.0f;
        return v;
    }
    const float offset = (r.max - r.min) * normalized;
    const float v = offset + r.min;
    // Single-precision rounding can leave normalize(v) an ulp away from the
    // host's value, and a stored program would then drift by an ulp each
    // time it is loaded and saved. A neighbour within a few ulps that
    // normalizes back exactly is taken instead, searched both on v and on
    // its offset from min (whichever grid is finer decides what v - min can
    // be); the physical value moves by no more than that.
    const auto exact = [&r, normalized](float candidate) { return (candidate - r.min) * r.inverseRange == normalized; };
    if (r.inverseRange == 0.0f || !std::isfinite(v) || exact(v))
        return v;
    float up = v, down = v, offsetUp = offset, offsetDown = offset;
    for (int k = 0; k < kSnapUlps; ++k) {
        up = std::nextafter(up, INFINITY);
        down = std::nextafter(down, -INFINITY);
        offsetUp = std::nextafter(offsetUp, INFINITY);
        offsetDown = std::nextafter(offsetDown, -INFINITY);
        for (const float candidate : {up, down, offsetUp + r.min, offsetDown + r.min})
            if (exact(candidate))
                return candidate;
    }
    return v;
}

float COpcodesBasis::reachableValue(int index, float value) const
{
    if (!valid(index))
        return value;
    const ParameterRecord& r = records[index];
    if (std::isnan(value))
        return r.defaultValue;
    const float atZero = denormalize(index, 0.0f);
    const float atOne = denormalize(index, 1.0f);
    // The snap of denormalize may move a value of the host's range a few
    // ulps past its ends; those values pass as they are.
    float lowest = std::min(r.min, atZero), highest = std::max(r.max, atOne);
    for (int k = 0; k < 2 * kSnapUlps; ++k) {
        lowest = std::nextafter(lowest, -INFINITY);
        highest = std::nextafter(highest, INFINITY);
    }
    // Beyond: what the host's own end of the range gives.
    if (value < lowest)
        return atZero;
    if (value > highest)
        return atOne;
    return value;
}

bool COpcodesBasis::isDataParameter(int index) const
{
    return valid(index) && records[index].size != 4;
}

int COpcodesBasis::getSize(int index) const
{
    if (!valid(index))
        return 0;
    return records[index].size < 0 ? 0 : records[index].size;
}

float COpcodesBasis::getSteps(int index) const
{
    return valid(index) ? records[index].steps : 0.0f;
}

int COpcodesBasis::getStyle(int index) const
{
    return valid(index) ? records[index].style : -1;
}

int COpcodesBasis::getTracks(int index) const
{
    return valid(index) ? records[index].nTracks : -1;
}

void COpcodesBasis::setBoundControl(int index, int control)
{
    if (valid(index))
        records[index].boundControl = control;
}

int COpcodesBasis::getBoundControl(int index) const
{
    return valid(index) ? records[index].boundControl : -1;
}

float COpcodesBasis::getDefaultNormalized(int index) const
{
    if (!valid(index))
        return 0.0f;
    const ParameterRecord& r = records[index];
    return (r.defaultValue - r.min) * r.inverseRange;
}

void COpcodesBasis::defineParameters(ParameterRecord* definitions, int n, bool keepValues)
{
    if (!definitions || n <= 0)
        return;
    const int m = n < count ? n : count;
    for (int k = 0; k < m; ++k) {
        ParameterRecord& definition = definitions[k];
        if (!keepValues) {
            setRecord(definition);
            continue;
        }
        const int index = definition.index;
        if (!valid(index))
            continue;
        definition.value = takeValue(index);
        if (!isDataParameter(index))
            continue;
        // A data entry is redefined; its bytes survive as far as the new
        // size holds them.
        const int oldSize = dataBlocks[index] ? getSize(index) : 0;
        const std::uint8_t* old = dataBlocks[index].get();
        std::vector<std::uint8_t> saved(old, old ? old + oldSize : nullptr);
        setRecord(definition);
        const int newSize = dataBlocks[index] ? getSize(index) : 0;
        const int keep = oldSize < newSize ? oldSize : newSize;
        if (keep > 0)
            setDataBytes(index, saved.data(), keep, 0);
    }
}

void COpcodesBasis::markAllChanged()
{
    // Flag by flag, each change counted as it happens: a rebuild on the audio
    // thread may run while the main thread sets values, and resetting the
    // count wholesale would lose the main thread's increments.
    for (int i = 0; i < count; ++i) {
        if (records[i].tracked)
            markChanged(i);
        else
            clearChanged(i);
    }
}

const ParameterRecord* COpcodesBasis::getRecord(int index) const
{
    return valid(index) ? &records[index] : nullptr;
}
