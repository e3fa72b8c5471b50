/*
 * Reduces scale factors to the entries of kScales and settles which source decides; a source that
 * yields 0 passes the choice on to the next.
 */
#include "editor/EditorScale.h"

#include <algorithm>

#include "platform/DecimalText.h"
#include "toolkit/CScaleTransform.h"

namespace editorScale {

double supported(double factor)
{
    if (!(factor >= CScaleTransform::kMinFactor && factor <= CScaleTransform::kMaxFactor))
        return 0.0;
    // Relies on kScales ascending: the last entry not above the factor wins, so 1.75 gives 1.5.
    double chosen = kScales[0];
    for (double s : kScales)
        if (s <= factor)
            chosen = s;
    return chosen;
}

double choose(double host, const char* variable, double desktop)
{
    if (host > 0.0)
        return host;
    if (variable) {
        float factor = 0.0f;
        if (platform::readDecimal(variable, factor)) {
            if (const double s = supported(factor); s > 0.0)
                return s;
        }
    }
    if (const double s = supported(std::min(desktop, CScaleTransform::kMaxFactor)); s > 0.0)
        return s;
    return 1.0;
}

} // namespace editorScale
