#pragma once

#include <vector>

#include <juce_core/juce_core.h>

namespace verindal
{
/** One prepared mono impulse response, shared between the preparation thread that made it
    and the convolution path whose convolver was built from it. */
class FloatBuffer : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FloatBuffer>;

    FloatBuffer() = default;
    explicit FloatBuffer (size_t numSamples) : samples (numSamples, 0.0f) {}

    std::vector<float> samples;
};
} // namespace verindal
