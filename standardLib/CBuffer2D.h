// Owned channels of samples: count arrays of length samples each.
#pragma once

#include "standardLib/IBuffer.h"

#include <new>

namespace standardLib {

// Allocation happens only in the constructor and in resize. If any channel
// cannot be allocated, everything is freed again and the buffer is empty
// (isAllocated answers false), so a half-built buffer is never used.
template <typename T> class CBuffer2D : public IBuffer<T>
{
public:
    CBuffer2D() = default;
    CBuffer2D(int n, int len) { resize(n, len); }
    ~CBuffer2D() override { release(); }
    CBuffer2D(const CBuffer2D&) = delete;
    CBuffer2D& operator=(const CBuffer2D&) = delete;

    bool getData(int index, T*& out) const override
    {
        out = (m_channels && index >= 0 && index < m_count) ? m_channels[index] : nullptr;
        return out != nullptr;
    }
    bool getCount(int& out) const override
    {
        out = m_count;
        return true;
    }

    // Frees all channels and allocates n channels of len zeroed samples.
    // n or len of 0 or less leaves an empty buffer.
    void resize(int n, int len)
    {
        release();
        if (n <= 0 || len <= 0)
            return;
        T** channels = new (std::nothrow) T*[n]();
        if (!channels)
            return;
        for (int c = 0; c < n; ++c) {
            channels[c] = new (std::nothrow) T[len]();
            if (!channels[c]) {
                for (int k = 0; k < c; ++k)
                    delete[] channels[k];
                delete[] channels;
                // The allocation-failure test replaces new[] with malloc and
                // delete[] with free; the analyzer pairs its malloc with the
                // built-in delete[].
                return; // NOLINT(clang-analyzer-unix.Malloc)
            }
        }
        m_channels = channels;
        m_count = n;
        m_length = len;
    }

    // Sets every sample of every channel to value; nothing when empty.
    void fill(T value)
    {
        for (int c = 0; m_channels && c < m_count; ++c)
            for (int i = 0; i < m_length; ++i)
                m_channels[c][i] = value;
    }

    // Exchanges the contents, so that a replacement can be allocated whole
    // before the old buffer is given up.
    void swap(CBuffer2D& other) noexcept
    {
        T** channels = m_channels;
        const int count = m_count;
        const int length = m_length;
        m_channels = other.m_channels;
        m_count = other.m_count;
        m_length = other.m_length;
        other.m_channels = channels;
        other.m_count = count;
        other.m_length = length;
    }

    // The channel pointer array, usable directly as a processor's outputs.
    T** channels() const { return m_channels; }
    int count() const { return m_count; }
    int length() const { return m_length; }
    bool isAllocated() const { return m_channels != nullptr; }

private:
    void release()
    {
        if (m_channels) {
            for (int c = 0; c < m_count; ++c)
                delete[] m_channels[c];
            delete[] m_channels;
        }
        m_channels = nullptr;
        m_count = 0;
        m_length = 0;
    }

    T** m_channels = nullptr;
    int m_count = 0;  // channels
    int m_length = 0; // samples per channel
};

extern template class CBuffer2D<float>;

} // namespace standardLib
