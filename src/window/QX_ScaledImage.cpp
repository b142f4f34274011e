#include "window/QX_ScaledImage.h"

namespace verindal
{
QX_ScaledImage::QX_ScaledImage() = default;

QX_ScaledImage::~QX_ScaledImage()
{
    image = {};
}

void QX_ScaledImage::paint (juce::Graphics& g)
{
    if (! image.isValid() || g.getClipBounds().isEmpty() || scale <= 0.0f)
        return;

    const auto devicePixelsPerUnit = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto deviceScale = scale * devicePixelsPerUnit;

    // Close to one to one, or a size we cannot hold: draw the picture itself.
    if (std::abs (deviceScale - 1.0f) < 0.001f || deviceScale > 2.0f)
    {
        g.drawImageTransformed (image, juce::AffineTransform::scale (scale));
        return;
    }

    if (deviceCopy.isNull() || deviceCopyScale != deviceScale || deviceCopySource != image)
    {
        const auto width = juce::jmax (1, juce::roundToInt ((float) image.getWidth() * deviceScale));
        const auto height = juce::jmax (1, juce::roundToInt ((float) image.getHeight() * deviceScale));

        // Halve first while the picture is more than twice the target, so each step averages
        // whole pixels and the small sizes do not alias; the last step is a plain resample.
        auto source = image;
        while (source.getWidth() >= 2 * width && source.getHeight() >= 2 * height)
            source = source.rescaled (source.getWidth() / 2, source.getHeight() / 2, juce::Graphics::highResamplingQuality);

        deviceCopy = source.rescaled (width, height, juce::Graphics::highResamplingQuality);
        deviceCopySource = image;
        deviceCopyScale = deviceScale;
    }

    // The copy's pixels map one to one onto the device's.
    g.drawImageTransformed (deviceCopy, juce::AffineTransform::scale (1.0f / devicePixelsPerUnit));
}
} // namespace verindal
