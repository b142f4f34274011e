#pragma once

// The one rule that ties a film strip's pictures to a control's value: the artwork draws
// frame k as the control looks at proportion k / (frames - 1), and the controls show frame
// truncate((frames - 1) x proportion), both in single precision, so every drawn position is
// shown at exactly its value. No JUCE here: the artwork generator is a build-host program.
namespace verindal
{
/** The frame shown at a proportion of the range (0..1); 0 for an empty strip. */
constexpr int filmStripFrameFor (float proportion, int numFrames) noexcept
{
    if (numFrames <= 1)
        return 0;

    const auto frame = (int) ((float) (numFrames - 1) * proportion);
    return frame < 0 ? 0 : (frame > numFrames - 1 ? numFrames - 1 : frame);
}

/** The proportion of the range at which the artwork draws a frame. */
constexpr float filmStripProportionFor (int frame, int numFrames) noexcept
{
    return numFrames <= 1 ? 0.0f : (float) frame / (float) (numFrames - 1);
}

/** Height of one frame of a strip (integer division; rows left over are never shown). */
constexpr int filmStripFrameHeight (int stripHeight, int numFrames) noexcept
{
    return numFrames > 0 ? stripHeight / numFrames : 0;
}
} // namespace verindal
