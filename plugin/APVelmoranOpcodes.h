// The Velmoran parameter table: 19 host parameters, then the four meter
// entries (19 compressor gain reduction in dB, 20 expander gain in dB,
// 21 gate state 0/1/2, 22 limiter flag 0/1). The product adds nothing to
// the shell's table.
#pragma once

#include "parameters/COpcodesBasis.h"

class APVelmoranOpcodes : public COpcodesBasis
{
public:
    using COpcodesBasis::COpcodesBasis;
};
