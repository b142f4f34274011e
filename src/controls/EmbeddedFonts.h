#pragma once
#include <juce_graphics/juce_graphics.h>

// The plug-in's three typefaces, made once per process from font data embedded at build
// time. Every font the editor uses comes from these: a lookup by family name would find the
// system's copy here and another face on a user's machine.

/** "My Font Regular" (sans, regular). Safe from any thread. */
juce::Typeface::Ptr getEmbeddedRegularTypeface();

/** "My Font Bold" (sans, bold). Safe from any thread. */
juce::Typeface::Ptr getEmbeddedBoldTypeface();

namespace verindal
{
/** The icon font (FontAwesome 4.7.0). Safe from any thread. */
juce::Typeface::Ptr getIconTypeface();
} // namespace verindal
