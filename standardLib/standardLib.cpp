// The sample-processing templates are used for 32-bit float only; they are
// instantiated once here.
#include "standardLib/CBuffer.h"
#include "standardLib/CBuffer2D.h"
#include "standardLib/CBypass.h"
#include "standardLib/CDelay.h"
#include "standardLib/CLimitSamples.h"
#include "standardLib/CProcessSamplesBasis.h"

namespace standardLib {

template class CBuffer<float*>;
template class CBuffer2D<float>;
template class CProcessSamplesBasis<float>;
template class CLimitSamples<float>;
template class CDelay<float>;
template class CBypass<float>;

} // namespace standardLib
