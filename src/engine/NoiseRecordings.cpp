#include "engine/NoiseRecordings.h"
#include "embedded/fullNoiseRecording.h"
#include "embedded/originalNoiseRecording.h"

namespace wavelorn
{
std::unique_ptr<juce::InputStream> createNoiseRecordingStream (NoiseRecording which)
{
    // The data stays in the binary's read-only section; the stream only reads it.
    if (which == NoiseRecording::full)
        return std::make_unique<juce::MemoryInputStream> (resources::fullNoiseRecording,
                                                          resources::fullNoiseRecordingSize(), false);

    return std::make_unique<juce::MemoryInputStream> (resources::originalNoiseRecording,
                                                      resources::originalNoiseRecordingSize(), false);
}
} // namespace wavelorn
