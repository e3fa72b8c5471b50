// The module's resources through the Win32 resource calls on the module's
// own instance. Found resources are remembered in a small fixed table, so
// that the record handed out stays valid as long as the module: the bytes
// of a loaded resource are the module's mapped image and never move.
#include "resources/ModuleResources.h"

#include "platform/Text.h"
#include "platform/win32/ModuleInstance.h"

#include <windows.h>

#include <array>
#include <mutex>

namespace resources {

namespace {

constexpr std::size_t kMaxTypeLength = 15;

struct Slot
{
    Resource record{};
    std::array<char, kMaxTypeLength + 1> type{};
};

std::mutex slotLock;
std::array<Slot, 32> slots;
std::size_t slotsUsed = 0;

} // namespace

const Resource* findResource(std::int32_t id, const char* type)
{
    if (!type || !*type || id <= 0 || id > 0xFFFF)
        return nullptr;
    std::array<wchar_t, kMaxTypeLength + 1> wideType{};
    for (std::size_t i = 0; type[i]; ++i) {
        const auto c = static_cast<unsigned char>(type[i]);
        // Our resource types are short ASCII names.
        if (i >= kMaxTypeLength || c >= 0x80)
            return nullptr;
        wideType[i] = static_cast<wchar_t>(c);
    }

    std::lock_guard<std::mutex> guard(slotLock);
    // Types compare without regard to case, as Windows compares them.
    for (std::size_t i = 0; i < slotsUsed; ++i)
        if (slots[i].record.id == id && platform::sameTextIgnoringCase(slots[i].type.data(), type))
            return &slots[i].record;

    auto* module = static_cast<HMODULE>(platform::win32::moduleInstance());
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), wideType.data());
    if (!info)
        return nullptr;
    HGLOBAL handle = LoadResource(module, info);
    const void* bytes = handle ? LockResource(handle) : nullptr;
    const DWORD size = SizeofResource(module, info);
    if (!bytes || size == 0 || slotsUsed == slots.size())
        return nullptr;
    Slot& slot = slots[slotsUsed++];
    for (std::size_t i = 0; type[i]; ++i)
        slot.type[i] = type[i];
    slot.record = Resource{id, slot.type.data(), static_cast<const unsigned char*>(bytes), size};
    return &slot.record;
}

const unsigned char* loadResource(const Resource* resource)
{
    return resource ? resource->data : nullptr;
}

std::size_t sizeofResource(const Resource* resource)
{
    return resource ? resource->size : 0;
}

} // namespace resources
