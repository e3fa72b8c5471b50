// One owned array of entries, in practice an array of channel pointers.
#pragma once

#include "standardLib/IBuffer.h"

#include <new>

namespace standardLib {

// Allocation happens only in the constructor and in resize; a failed
// allocation leaves the array null with a count of 0 (see isAllocated).
template <typename T> class CBuffer : public IBuffer<T>
{
public:
    CBuffer() = default;
    explicit CBuffer(int n) { resize(n); }
    ~CBuffer() override { release(); }
    CBuffer(const CBuffer&) = delete;
    CBuffer& operator=(const CBuffer&) = delete;

    bool getData(int index, T*& out) const override
    {
        out = index == 0 ? m_data : nullptr;
        return out != nullptr;
    }
    bool getCount(int& out) const override
    {
        out = 1;
        return true;
    }

    // Frees the array and allocates n entries, all value-initialised (null
    // for pointers). n of 0 or less leaves no array.
    void resize(int n)
    {
        release();
        if (n <= 0)
            return;
        m_data = new (std::nothrow) T[n]();
        if (m_data)
            m_count = n;
    }

    // Sets every entry to value; nothing when there is no array.
    void fill(T value)
    {
        for (int i = 0; m_data && i < m_count; ++i)
            m_data[i] = value;
    }

    T* data() const { return m_data; }
    int count() const { return m_count; }
    bool isAllocated() const { return m_data != nullptr; }

private:
    void release()
    {
        delete[] m_data;
        m_data = nullptr;
        // The allocation-failure test replaces new[] with malloc and delete[]
        // with free; the analyzer pairs its malloc with the built-in delete[].
        m_count = 0; // NOLINT(clang-analyzer-unix.Malloc)
    }

    T* m_data = nullptr;
    int m_count = 0; // entries of m_data
};

extern template class CBuffer<float*>;

} // namespace standardLib
