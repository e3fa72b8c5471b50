// What the stages share beside the kernel table (KernelTable.h): plain C++,
// inlined into each stage.
#pragma once

namespace kernels {

// True when every gain is exactly 1; the ends are looked at first, since a
// moving gain is the common case.
template <typename T> inline bool allOnes(const T* gains, int n)
{
    if (n <= 0 || gains[0] != T(1) || gains[n - 1] != T(1))
        return false;
    for (int i = 1; i < n - 1; ++i)
        if (gains[i] != T(1))
            return false;
    return true;
}

} // namespace kernels
