#include "controls/EmbeddedFonts.h"

#include "embedded/iconFont.h"
#include "embedded/sansBoldFont.h"
#include "embedded/sansRegularFont.h"

namespace
{
juce::Typeface::Ptr makeTypeface (const char* data, std::size_t size)
{
    return juce::Typeface::createSystemTypefaceFor (data, size);
}
} // namespace

// Function-local statics: the first caller makes the typeface, any concurrent caller waits for
// it, and every later call shares it until the module unloads.

juce::Typeface::Ptr getEmbeddedRegularTypeface()
{
    static const juce::Typeface::Ptr typeface = makeTypeface (wavelorn::resources::sansRegularFont,
                                                              wavelorn::resources::sansRegularFontSize());
    return typeface;
}

juce::Typeface::Ptr getEmbeddedBoldTypeface()
{
    static const juce::Typeface::Ptr typeface = makeTypeface (wavelorn::resources::sansBoldFont,
                                                              wavelorn::resources::sansBoldFontSize());
    return typeface;
}

namespace verindal
{
juce::Typeface::Ptr getIconTypeface()
{
    static const juce::Typeface::Ptr typeface = makeTypeface (wavelorn::resources::iconFont,
                                                              wavelorn::resources::iconFontSize());
    return typeface;
}
} // namespace verindal
