#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace verindal
{

/** One bucket-brigade delay chip: its stage count, delay range, dynamic range,
    distortion and the bandwidth its anti-alias filter is built for.
*/
struct QX_BBDChip
{
    juce::String name;
    int stages = 0;
    float minDelayMs = 0.0f;
    float maxDelayMs = 0.0f;
    float dynamicRangeDb = 0.0f;
    float distortionPercent = 0.0f;
    float bandwidthHz = 0.0f;
};

inline constexpr int numBBDChipModels = 14;

/** The chip models the BBD line can take its character from, built at program start. */
extern const std::array<QX_BBDChip, numBBDChipModels> bbdChipModels;

/** The row with this exact name, or nullptr. */
const QX_BBDChip* findBBDChip (const juce::String& name) noexcept;

} // namespace verindal
