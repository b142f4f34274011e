#pragma once
#include <memory>
#include <juce_core/juce_core.h>

namespace wavelorn
{
/** The two embedded tape-noise recordings, each a stereo WAV in memory. */
enum class NoiseRecording { original, full };

/** A new stream on an embedded recording, or nullptr when the build has none. */
std::unique_ptr<juce::InputStream> createNoiseRecordingStream (NoiseRecording which);
} // namespace wavelorn
