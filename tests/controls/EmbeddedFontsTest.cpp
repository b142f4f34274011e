/*
 * Checks the three embedded typefaces. Four threads fetch each face at once and must all get the
 * object a later call returns. That face must carry the expected style and give a non-empty
 * outline for its sample glyph, and the regular and bold faces must be different objects.
 */
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "controls/EmbeddedFonts.h"

namespace
{
struct Face
{
    const char* name;
    juce::Typeface::Ptr (*get)();
    const char* style;
    juce::juce_wchar sample;
};

const std::array<Face, 3> faces {{
    { "regular", &getEmbeddedRegularTypeface, "Regular", 'W' },
    { "bold", &getEmbeddedBoldTypeface, "Bold", 'W' },
    { "icons", &verindal::getIconTypeface, "Regular", 0xf0d9 },  // caret left
}};

// Each face is made once, whoever asks first and from whichever thread, and holds the glyphs
// the panel draws with it.
TEST (EmbeddedFontsTest, EachFaceIsMadeOnceAndHoldsItsGlyphs)
{
    for (const auto& face : faces)
    {
        SCOPED_TRACE (face.name);
        std::array<juce::Typeface*, 4> seen {};
        std::array<std::thread, 4> threads;
        for (size_t i = 0; i < threads.size(); ++i)
            threads[i] = std::thread ([&, i] { seen[i] = face.get().get(); });
        for (auto& t : threads)
            t.join();

        const auto typeface = face.get();
        ASSERT_NE (typeface, nullptr);
        for (auto* s : seen)
            EXPECT_EQ (s, typeface.get());

        EXPECT_EQ (typeface->getStyle(), face.style);

        // A font built on the typeface must keep that very typeface, not a substitute.
        const juce::Font font = juce::Font (typeface).withPointHeight (24.0f);
        EXPECT_EQ (font.getTypefacePtr(), typeface);
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions (juce::String::charToString (face.sample), glyphs, offsets);
        // A single sample character must map to exactly one glyph, so glyphs[0] is the sample's
        // own glyph.
        ASSERT_EQ (glyphs.size(), 1);
        juce::Path glyph;
        typeface->getOutlineForGlyph (glyphs[0], glyph);
        EXPECT_FALSE (glyph.isEmpty());
    }

    EXPECT_NE (getEmbeddedRegularTypeface(), getEmbeddedBoldTypeface());
}
} // namespace
