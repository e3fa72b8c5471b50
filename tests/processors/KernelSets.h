// Tests that run the stages once with each kernel table: the plain one, and
// each instruction set this build and processor offer (others are skipped).
#pragma once

#include "processors/KernelTable.h"

#include <gtest/gtest.h>

#include <string>

namespace kernelSets {

inline std::string paramName(const ::testing::TestParamInfo<kernels::Isa>& info)
{
    return kernels::name(info.param);
}

// Selects the parameter's table for the test and the best one after it.
class EachSet : public ::testing::TestWithParam<kernels::Isa>
{
protected:
    void SetUp() override
    {
        if (!kernels::table(GetParam()))
            GTEST_SKIP() << "no " << kernels::name(GetParam()) << " kernels in this build or on this processor";
        kernels::use(GetParam());
    }
    void TearDown() override { kernels::use(kernels::best()); }
};

} // namespace kernelSets
