/*
 * A non-finite value is replaced by the minimum without a notice, so this override does not run
 * again for it.
 */
#include "FiniteSlider.h"

#include <cmath>

namespace ParameterTreeItems
{
void FiniteSlider::valueChanged()
{
    if (! std::isfinite (getValue()))
        setValue (getMinimum(), juce::dontSendNotification);
}
} // namespace ParameterTreeItems
