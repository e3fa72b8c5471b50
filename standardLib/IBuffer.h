// Access to a set of arrays by index, shared by the pointer and sample buffers.
#pragma once

namespace standardLib {

// Element is what one array holds: a buffer of channel pointers hands out
// float** (its one pointer array), a buffer of channels hands out float*.
template <typename Element> class IBuffer
{
public:
    virtual ~IBuffer() = default;
    // Stores the address of array index in out and answers true; stores null
    // and answers false for an index that does not exist.
    virtual bool getData(int index, Element*& out) const = 0;
    // Stores the number of arrays in out and answers true.
    virtual bool getCount(int& out) const = 0;
};

} // namespace standardLib
