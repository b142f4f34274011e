// The product's SVG logo (solid black, so the window can recolour it) and the maker's
// small About logo.

#include "Artwork.h"

#include <cstdio>
#include <string>

namespace artwork
{
namespace
{
/** The wordmark: "Wavelorn" in PT Sans Bold with a tape-wave swash beneath, fitted into w x h. */
juce::Path productMark (const Fonts& fonts, float w, float h)
{
    // The word is built at a 200-point size with slight tracking; its absolute size does not
    // matter because the whole mark is rescaled to fit at the end.
    auto word = textPath (fonts.legend (200.0f), "Wavelorn", 0.01f);
    // The swash: a sine that fades in and out along the word, like a signal on tape.
    const auto b = word.getBounds();
    juce::Path wave;
    const int steps = 160;
    // The swash's centre line sits 34 units below the word's lower edge and swings up to 16 units
    // either side of it.
    const auto y0 = b.getBottom() + 34.0f, amplitude = 16.0f, thickness = 9.0f;
    std::vector<juce::Point<float>> top, bottom;
    for (int i = 0; i <= steps; ++i)
    {
        const auto t = float (i) / float (steps);
        // sin(pi t) is 0 at both ends and 1 in the middle, so the three cycles of the inner sine
        // fade in from the word's left edge and out at its right edge.
        const auto envelope = std::sin (pi * t);
        const auto x = b.getX() + b.getWidth() * t;
        const auto y = y0 + amplitude * envelope * std::sin (2.0f * pi * 3.0f * t);
        // The ribbon's full thickness runs from 9 × 0.25 = 2.25 at the ends to 9 at the middle.
        const auto half = thickness * (0.25f + 0.75f * envelope) * 0.5f;
        top.push_back ({ x, y - half });
        bottom.push_back ({ x, y + half });
    }
    // One closed ribbon is traced along the top edge from left to right, then back along the
    // bottom edge from right to left.
    wave.startNewSubPath (top.front());
    for (auto& p : top)
        wave.lineTo (p);
    for (auto it = bottom.rbegin(); it != bottom.rend(); ++it)
        wave.lineTo (*it);
    wave.closeSubPath();
    word.addPath (wave);
    // The transform keeps the mark's proportions and fits word plus swash inside an 8-unit margin.
    word.applyTransform (word.getTransformToScaleToFit (juce::Rectangle<float> (w, h).reduced (8.0f), true));
    return word;
}

std::string number (float v)
{
    char text[32];
    // Values are printed with two decimals, then trailing zeros and a bare point are dropped:
    // 12.50 becomes "12.5", 3.00 becomes "3", and -0.00 becomes "-0", which is then replaced by
    // "0".
    std::snprintf (text, sizeof (text), "%.2f", (double) v);
    std::string s (text);
    while (s.size() > 1 && s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string svgPathData (const juce::Path& path)
{
    std::string d;
    auto point = [&] (float x, float y) { d += number (x) + "," + number (y) + " "; };
    // Each path element maps to its SVG command letter followed by its points as "x,y " pairs, and
    // the final trailing space is trimmed.
    for (juce::Path::Iterator it (path); it.next();)
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: d += "M"; point (it.x1, it.y1); break;
            case juce::Path::Iterator::lineTo:          d += "L"; point (it.x1, it.y1); break;
            case juce::Path::Iterator::quadraticTo:     d += "Q"; point (it.x1, it.y1); point (it.x2, it.y2); break;
            case juce::Path::Iterator::cubicTo:         d += "C"; point (it.x1, it.y1); point (it.x2, it.y2); point (it.x3, it.y3); break;
            case juce::Path::Iterator::closePath:       d += "Z "; break;
        }
    }
    if (! d.empty() && d.back() == ' ')
        d.pop_back();
    return d;
}
} // namespace

juce::Path logoPath (const Fonts& fonts)
{
    return productMark (fonts, logoWidth, logoHeight);
}

std::string drawLogoSvg (const Fonts& fonts)
{
    const auto mark = logoPath (fonts);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"858\" height=\"250\" viewBox=\"0 0 858 250\">\n"
           "<path fill=\"#000000\" fill-rule=\"nonzero\" d=\"" + svgPathData (mark) + "\"/>\n"
           "</svg>\n";
}

juce::Image drawAboutLogo (const Fonts& fonts)
{
    const auto& p = verindal::panel::aboutLogo;
    // The image is cleared to transparent so the mark can sit on any background.
    juce::Image image (juce::Image::ARGB, p.width, p.height, true);
    juce::Graphics g (image);
    // The maker's mark: a ring with a "V" cut by a wave, then the name, letter-spaced.
    const juce::Rectangle<float> ring (3.0f, 3.0f, 26.0f, 26.0f);
    g.setColour (juce::Colour (0xffe1dfde));
    g.drawEllipse (ring, 2.4f);
    juce::Path v;
    v.startNewSubPath (9.5f, 9.0f);
    v.lineTo (16.0f, 23.0f);
    v.lineTo (22.5f, 9.0f);
    g.strokePath (v, juce::PathStrokeType (2.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
    auto name = textPath (fonts.legend (22.0f), "VERINDAL", 0.14f);
    // The name is fitted without distortion into a strip to the right of the ring, left-aligned
    // and centred vertically.
    name.applyTransform (name.getTransformToScaleToFit ({ 38.0f, 8.0f, 124.0f, 16.0f }, true, juce::Justification::centredLeft));
    g.fillPath (name);
    return image;
}
} // namespace artwork
