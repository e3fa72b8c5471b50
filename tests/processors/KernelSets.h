// Tests that run the stages once with each kernel table: the plain one, and
// each instruction set this build and processor offer (others are skipped).
#pragma once

#include "processors/KernelTable.h"

#include <gtest/gtest.h>

namespace kernelSets {

inline const kernels::Isa kAll[] = {kernels::Isa::plain, kernels::Isa::sse2, kernels::Isa::avx2};

inline const char* name(kernels::Isa isa)
{
    switch (isa) {
    case kernels::Isa::plain:
        return "plain";
    case kernels::Isa::sse2:
        return "sse2";
    case kernels::Isa::avx2:
        return "avx2";
    }
    return "unknown";
}

inline std::string paramName(const ::testing::TestParamInfo<kernels::Isa>& info)
{
    return name(info.param);
}

// Selects the parameter's table for the test and the best one after it.
class EachSet : public ::testing::TestWithParam<kernels::Isa>
{
protected:
    void SetUp() override
    {
        if (!kernels::table(GetParam()))
            GTEST_SKIP() << "no " << name(GetParam()) << " kernels in this build or on this processor";
        kernels::use(GetParam());
    }
    void TearDown() override { kernels::use(kernels::best()); }
};

} // namespace kernelSets
