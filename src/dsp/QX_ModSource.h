#pragma once

#include <juce_core/juce_core.h>

namespace verindal
{

/** Abstract modulation source: something that moves one step per sample and has a
    current value. The base does nothing and reads 0, so an owner can hold any source
    without checking what kind it is.
*/
class QX_ModSource
{
public:
    virtual ~QX_ModSource() = default;

    /** Moves one sample on. */
    virtual void advance() {}

    /** Moves one sample on at rateFactor times the normal speed. */
    virtual void advanceWithRate (float /*rateFactor*/) {}

    virtual float getValue() { return 0.0f; }

    juce::String name;
};

} // namespace verindal
