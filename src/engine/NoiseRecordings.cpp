#include "engine/NoiseRecordings.h"

namespace wavelorn
{
// Placeholder until the recordings are generated and embedded.
std::unique_ptr<juce::InputStream> createNoiseRecordingStream (NoiseRecording)
{
    return nullptr;
}
} // namespace wavelorn
