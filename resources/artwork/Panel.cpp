// The panel background: painted steel with a dark top bar, section frames, engraved legends
// and scale marks, the mountings of the switches, all placed from the layout table. Drawn in
// design units through one transform, so the numbers here are the layout's own.

#include "Artwork.h"

namespace artwork
{
namespace
{

constexpr float topBarBottom = 98.0f;
const Colour legendInk (0xffe9e3d2);
const Colour topBarColour (0xff1d1e20);

const panel::Item& item (std::string_view id)
{
    return *panel::find (id);
}

Rectangle<float> bounds (const panel::Item& i)
{
    return { float (i.x), float (i.y), float (i.width), float (i.height) };
}

/** The knob's axis in design units: the frame is stretched onto the item's bounds. */
Point<float> knobAxis (const panel::Item& i)
{
    const auto& g = i.off == &panel::echoModeKnobStrip ? echoModeKnob : largeKnob;
    return { float (i.x) + g.centreX * float (i.width) / float (i.off->width),
             float (i.y) + g.centreY * float (i.height) / float (i.off->frameHeight()) };
}

float knobRadius (const panel::Item& i)
{
    const auto& g = i.off == &panel::echoModeKnobStrip ? echoModeKnob : largeKnob;
    return g.radius * float (i.width) / float (i.off->width);
}

//==============================================================================
/** Painted steel, per pixel: a faint mottle, a fine grain and the light falling off away
    from the upper left; the top bar is darker, with a horizontal brushed grain. */
void paintBase (juce::Image& image)
{
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    const auto top = Rgba::of (topBarColour.getARGB());
    const auto paint = Rgba::of (0xff3b3933);
    const auto barRows = int (topBarBottom * pixelsPerUnit);
    parallelFor (image.getHeight(), [&] (int y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto fx = float (x), fy = float (y);
            float v;
            Rgba base;
            if (y < barRows)
            {
                base = top;
                v = (valueNoise (fx * 0.004f, fy * 0.9f, 21) - 0.5f) * 0.018f
                    + (hashUnit ((std::uint32_t) x, (std::uint32_t) y, 22) - 0.5f) * 0.008f;
            }
            else
            {
                base = paint;
                const auto mottle = (valueNoise (fx / 260.0f, fy / 260.0f, 31) - 0.5f) * 0.025f
                                    + (valueNoise (fx / 45.0f, fy / 45.0f, 32) - 0.5f) * 0.012f;
                const auto grain = (hashUnit ((std::uint32_t) x, (std::uint32_t) y, 33) - 0.5f) * 0.022f;
                const auto u = fx / float (image.getWidth()), w = fy / float (image.getHeight());
                const auto light = 0.035f * (1.0f - std::hypot (u, w * 0.6f));
                // The face darkens a little towards its ends and its lower edge.
                const auto vignette = -0.035f * (smoothstep (0.35f, 0.5f, std::abs (u - 0.5f)) + smoothstep (0.6f, 1.0f, w));
                v = mottle + grain + light + vignette;
            }
            pixels.setPixelColour (x, y, Rgba { base.r + v, base.g + v, base.b + v, 1 }.colour());
        }
    });
}

//==============================================================================
/** Centres a text path on (x, y) and fills it as an engraving filled with ink. */
void legend (Graphics& g, const Fonts& fonts, const juce::String& text, Point<float> centre, float height,
             float tracking = 0.08f, Colour ink = legendInk)
{
    drawEngraved (g, centredText (fonts.legend (height), text, centre, tracking), ink, 0.9f);
}

/** An engraved line: a dark groove with a bright lip on its lower right. */
void groove (Graphics& g, const Path& path, float width, Colour ink = legendInk.withAlpha (0.55f))
{
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.strokePath (path, juce::PathStrokeType (width + 0.8f), juce::AffineTransform::translation (-0.5f, -0.6f));
    g.setColour (ink);
    g.strokePath (path, juce::PathStrokeType (width));
}

/** A section frame: a rounded engraved outline whose top line breaks for the title. */
void sectionFrame (Graphics& g, const Fonts& fonts, Rectangle<float> r, juce::StringRef title)
{
    const auto titleHeight = 24.0f;
    auto text = textPath (fonts.legend (titleHeight), title, 0.22f);
    const auto tb = text.getBounds();
    const auto gap = tb.getWidth() + 28.0f;
    const auto corner = 14.0f;
    // The section's field is a shade darker than the face around it.
    g.setColour (juce::Colours::black.withAlpha (0.07f));
    g.fillRoundedRectangle (r, corner);
    Path frame;
    frame.startNewSubPath (r.getCentreX() + gap * 0.5f, r.getY());
    frame.lineTo (r.getRight() - corner, r.getY());
    frame.quadraticTo (r.getRight(), r.getY(), r.getRight(), r.getY() + corner);
    frame.lineTo (r.getRight(), r.getBottom() - corner);
    frame.quadraticTo (r.getRight(), r.getBottom(), r.getRight() - corner, r.getBottom());
    frame.lineTo (r.getX() + corner, r.getBottom());
    frame.quadraticTo (r.getX(), r.getBottom(), r.getX(), r.getBottom() - corner);
    frame.lineTo (r.getX(), r.getY() + corner);
    frame.quadraticTo (r.getX(), r.getY(), r.getX() + corner, r.getY());
    frame.lineTo (r.getCentreX() - gap * 0.5f, r.getY());
    groove (g, frame, 2.0f);
    text.applyTransform (juce::AffineTransform::translation (r.getCentreX() - tb.getCentreX(), r.getY() - tb.getCentreY()));
    drawEngraved (g, text, legendInk, 0.9f);
}

/** The 0..10 scale of a large knob: eleven ticks through 300 degrees with numbers, and fine
    ticks between them. */
void knobScale (Graphics& g, const Fonts& fonts, const panel::Item& knob)
{
    const auto c = knobAxis (knob);
    const auto r = knobRadius (knob);
    for (int i = 0; i <= 50; ++i)
    {
        const auto a = largeKnobAngle (float (i) / 50.0f);
        const auto major = i % 5 == 0;
        const auto inner = r + 4.0f, outer = r + (major ? 12.0f : 8.0f);
        Path tick;
        tick.startNewSubPath (c.x + std::sin (a) * inner, c.y - std::cos (a) * inner);
        tick.lineTo (c.x + std::sin (a) * outer, c.y - std::cos (a) * outer);
        groove (g, tick, major ? 2.4f : 1.2f, legendInk.withAlpha (major ? 0.9f : 0.6f));
        if (major)
        {
            const auto n = r + 24.5f;
            legend (g, fonts, juce::String (i / 5), { c.x + std::sin (a) * n, c.y - std::cos (a) * n }, 19.0f, 0.0f);
        }
    }
}

/** The six positions of the echo-mode switch, named in frame order. Each name sits just
    beyond its tick, with the corner of its box that faces the knob on the tick's line; near
    the top the names lean away from each other, so neighbours never crowd. */
void echoModeScale (Graphics& g, const Fonts& fonts, const panel::Item& knob)
{
    const auto c = knobAxis (knob);
    const auto r = knobRadius (knob);
    for (int i = 0; i < 6; ++i)
    {
        const auto a = echoModeAngle (i);
        const auto dx = std::sin (a), dy = -std::cos (a);
        Path tick;
        tick.startNewSubPath (c.x + dx * (r + 4.0f), c.y + dy * (r + 4.0f));
        tick.lineTo (c.x + dx * (r + 14.0f), c.y + dy * (r + 14.0f));
        groove (g, tick, 2.6f, legendInk.withAlpha (0.9f));
        const auto& name = panel::echoModeNames[(size_t) i];
        auto text = textPath (fonts.legend (22.0f), juce::String (name.data(), name.size()), 0.03f);
        const auto b = text.getBounds();
        // The box's centre lies half its size beyond the anchor, along the direction with
        // each component pushed towards a whole side (x twice as hard as y), so a name
        // above the knob swings sideways off its neighbour rather than upwards into it.
        const auto anchor = Point<float> (c.x + dx * (r + 22.0f), c.y + dy * (r + 22.0f));
        const auto ox = std::clamp (dx * 2.4f, -1.0f, 1.0f), oy = std::clamp (dy * 1.2f, -1.0f, 1.0f);
        const Point<float> centre (anchor.x + ox * b.getWidth() * 0.5f, anchor.y + oy * b.getHeight() * 0.5f);
        text.applyTransform (juce::AffineTransform::translation (centre.x - b.getCentreX(), centre.y - b.getCentreY()));
        drawEngraved (g, text, legendInk, 0.9f);
    }
}

/** A dark recess in the paint (for the meter and the switch plate). */
void recess (Graphics& g, Rectangle<float> r, float corner)
{
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (r, corner);
    // Lit lower-right lip, shadowed upper-left wall.
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    g.drawRoundedRectangle (r.translated (0.8f, 1.0f), corner, 1.2f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawRoundedRectangle (r, corner, 1.4f);
}

/** A countersunk cross-head screw. */
void screw (Graphics& g, Point<float> c, float radius)
{
    const auto r = Rectangle<float> (radius * 2, radius * 2).withCentre (c);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillEllipse (r.expanded (1.2f).translated (0.8f, 1.1f));
    g.setGradientFill (ColourGradient (Colour (0xffd8dadd), r.getX(), r.getY(), Colour (0xff55585d), r.getRight(), r.getBottom(), false));
    g.fillEllipse (r);
    g.setGradientFill (ColourGradient (Colour (0xff6c6f74), r.getX(), r.getY(), Colour (0xffc5c8cc), r.getRight(), r.getBottom(), false));
    g.fillEllipse (r.reduced (radius * 0.18f));
    g.setColour (Colour (0xff1e1f21));
    const auto s = radius * 0.55f;
    g.drawLine (c.x - s, c.y - s * 0.3f, c.x + s, c.y + s * 0.3f, radius * 0.22f);
    g.drawLine (c.x - s * 0.3f, c.y + s, c.x + s * 0.3f, c.y - s, radius * 0.22f);
}

/** Brushed aluminium: fine horizontal streaks of seeded brightness across a plate. */
void brushedPlate (Graphics& g, Rectangle<float> r, float corner, std::uint32_t seed)
{
    g.saveState();
    Path plate;
    plate.addRoundedRectangle (r, corner);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillPath (plate, juce::AffineTransform::translation (1.2f, 1.8f));
    g.reduceClipRegion (plate);
    g.setGradientFill (ColourGradient (Colour (0xffc9ccd0), r.getX(), r.getY(), Colour (0xff8e9196), r.getRight(), r.getBottom(), false));
    g.fillRect (r);
    const auto row = 1.0f / pixelsPerUnit;
    for (float y = r.getY(); y < r.getBottom(); y += row)
    {
        const auto v = hashUnit ((std::uint32_t) std::lround (y * 64.0f), 7, seed);
        const auto w = valueNoise (y * 0.7f, 0.5f, seed + 1);
        g.setColour ((v > 0.5f ? juce::Colours::white : juce::Colours::black).withAlpha (std::abs (v - 0.5f) * 0.16f + w * 0.03f));
        g.fillRect (r.getX(), y, r.getWidth(), row);
    }
    // Soft sheen band along the light.
    g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (0.0f), r.getX(), r.getY(),
                                       juce::Colours::white.withAlpha (0.0f), r.getRight(), r.getBottom(), false));
    ColourGradient sheen (juce::Colours::white.withAlpha (0.0f), r.getX(), r.getY(), juce::Colours::white.withAlpha (0.0f), r.getRight(), r.getY(), false);
    sheen.addColour (0.3, juce::Colours::white.withAlpha (0.22f));
    sheen.addColour (0.45, juce::Colours::white.withAlpha (0.0f));
    g.setGradientFill (sheen);
    g.fillRect (r);
    g.restoreState();
    // Bevelled edge.
    g.setColour (juce::Colours::white.withAlpha (0.55f));
    g.drawRoundedRectangle (r.reduced (0.6f), corner, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.drawRoundedRectangle (r.translated (0.5f, 0.7f).reduced (0.6f), corner, 0.8f);
}

/** A domed rivet. */
void rivet (Graphics& g, Point<float> c, float radius)
{
    const auto r = Rectangle<float> (radius * 2, radius * 2).withCentre (c);
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.fillEllipse (r.translated (0.6f, 0.9f));
    g.setGradientFill (ColourGradient (Colour (0xfff4f5f6), c.x - radius * 0.4f, c.y - radius * 0.4f,
                                       Colour (0xff5a5d62), c.x + radius, c.y + radius, true));
    g.fillEllipse (r);
}

/** The maker's plate: "Wavelorn" in the logo's lettering on brushed aluminium. */
void namePlate (Graphics& g, const Fonts& fonts, Rectangle<float> r)
{
    brushedPlate (g, r, 6.0f, 41);
    auto mark = logoPath (fonts);
    mark.applyTransform (mark.getTransformToScaleToFit (r.reduced (r.getWidth() * 0.12f, 0).withTrimmedTop (14).withHeight (r.getHeight() * 0.52f), true));
    // Stamped lettering: a bright lower-right lip, the black infill.
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.fillPath (mark, juce::AffineTransform::translation (0.7f, 0.9f));
    g.setColour (Colour (0xff1a1a1b));
    g.fillPath (mark);
    auto line = [&] (const juce::String& text, float y, float height, float tracking)
    {
        const auto path = centredText (fonts.legend (height), text, { r.getCentreX(), y }, tracking);
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        g.fillPath (path, juce::AffineTransform::translation (0.5f, 0.7f));
        g.setColour (Colour (0xff222223));
        g.fillPath (path);
    };
    line (juce::String::fromUTF8 ("TAPE ECHO  \xc2\xb7  CHORUS  \xc2\xb7  REVERB"), r.getBottom() - 39.0f, 16.0f, 0.12f);
    line ("VERINDAL", r.getBottom() - 16.0f, 14.0f, 0.42f);
    for (auto p : { r.getTopLeft().translated (10, 10), r.getTopRight().translated (-10, 10),
                    r.getBottomLeft().translated (10, -10), r.getBottomRight().translated (-10, -10) })
        rivet (g, p, 3.6f);
}

/** Ventilation louvres pressed into the steel. */
void louvres (Graphics& g, Rectangle<float> r, int count)
{
    const auto pitch = r.getHeight() / float (count);
    for (int i = 0; i < count; ++i)
    {
        const auto slot = Rectangle<float> (r.getX(), r.getY() + pitch * float (i), r.getWidth(), pitch * 0.42f);
        g.setColour (juce::Colours::white.withAlpha (0.09f));
        g.fillRoundedRectangle (slot.translated (0, slot.getHeight() * 0.55f).expanded (1.0f), slot.getHeight() * 0.5f);
        g.setGradientFill (ColourGradient (Colour (0xff050505), 0, slot.getY(), Colour (0xff222222), 0, slot.getBottom(), false));
        g.fillRoundedRectangle (slot, slot.getHeight() * 0.5f);
    }
}

/** The window onto the tape path: a loop of tape over the erase, record and three playback
    heads, round a guide roller and the capstan with its pinch roller, under smoked glass. */
void tapeWindow (Graphics& g, const Fonts& fonts, Rectangle<float> r)
{
    // Chrome bezel and the dark well behind the glass.
    Path bezel;
    bezel.addRoundedRectangle (r, 12.0f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillPath (bezel, juce::AffineTransform::translation (2.0f, 3.0f));
    g.setGradientFill (ColourGradient (Colour (0xffa4a7ab), r.getX(), r.getY(), Colour (0xff2f3134), r.getRight(), r.getBottom(), false));
    g.fillPath (bezel);
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.drawRoundedRectangle (r.reduced (0.8f), 12.0f, 1.0f);
    const auto well = r.reduced (7.0f);
    g.setGradientFill (ColourGradient (Colour (0xff2c2b29), well.getX(), well.getY(), Colour (0xff121212), well.getX(), well.getBottom(), false));
    g.fillRoundedRectangle (well, 7.0f);

    g.saveState();
    g.reduceClipRegion (well.toNearestInt());
    // The deck plate: slightly lighter anodised metal with a few screws.
    const auto deck = well.reduced (10.0f, 8.0f);
    g.setColour (Colour (0xff262624));
    g.fillRoundedRectangle (deck, 5.0f);

    const auto tapeY = deck.getY() + deck.getHeight() * 0.54f;
    const auto topY = deck.getY() + deck.getHeight() * 0.14f;
    const Point<float> guide (deck.getX() + 42.0f, (tapeY + topY) * 0.5f);
    const Point<float> capstan (deck.getRight() - 74.0f, (tapeY + topY) * 0.5f);
    const auto loopRadius = (tapeY - topY) * 0.5f;

    // Heads: erase, record, playback 1 to 3, on a common block that carries their names
    // below them, large enough to read on the smallest window. The playback heads, the ones
    // the head selector picks, are named in the bright ink; erase and record more quietly.
    const char* headNames[] { "E", "R", "1", "2", "3" };
    const float headX[] { 0.20f, 0.32f, 0.50f, 0.63f, 0.76f };
    const auto headW = 30.0f, headH = 24.0f;
    const auto block = Rectangle<float> (deck.getX() + deck.getWidth() * 0.14f, tapeY + 3,
                                         deck.getWidth() * 0.70f, deck.getBottom() - 5.0f - (tapeY + 3));
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (block.translated (1.5f, 2.0f), 4.0f);
    g.setColour (Colour (0xff171716));
    g.fillRoundedRectangle (block, 4.0f);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawRoundedRectangle (block.reduced (0.5f), 4.0f, 1.0f);
    for (int i = 0; i < 5; ++i)
    {
        const auto cx = deck.getX() + deck.getWidth() * headX[i];
        const auto head = Rectangle<float> (cx - headW * 0.5f, tapeY - 3.0f, headW, headH);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillRoundedRectangle (head.translated (2, 3), 3.0f);
        g.setGradientFill (ColourGradient (Colour (0xffe6e8ea), head.getX(), head.getY(), Colour (0xff5e6166), head.getRight(), head.getBottom(), false));
        g.fillRoundedRectangle (head, 3.0f);
        // The head's face with its gap, where it meets the tape.
        g.setColour (Colour (0xff2e3034));
        g.fillRect (head.getX() + 3, head.getY(), head.getWidth() - 6, 3.0f);
        g.setColour (Colour (0xff101010));
        g.fillRect (cx - 0.6f, head.getY(), 1.2f, 5.0f);
        const auto playback = i >= 2;
        const auto name = centredText (fonts.legend (playback ? 21.0f : 18.0f), headNames[i],
                                       { cx, (head.getBottom() + block.getBottom()) * 0.5f + 1.0f });
        drawEngraved (g, name, playback ? legendInk : legendInk.withAlpha (0.6f), 0.7f);
    }

    // The tape loop: along the heads, round the capstan, back over the top, round the guide.
    Path loop;
    loop.startNewSubPath (guide.x, tapeY);
    loop.lineTo (capstan.x, tapeY);
    loop.addCentredArc (capstan.x, capstan.y, loopRadius, loopRadius, 0, pi, 0, false);
    loop.lineTo (guide.x, topY);
    loop.addCentredArc (guide.x, guide.y, loopRadius, loopRadius, 0, 0, -pi, false);
    loop.closeSubPath();
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.strokePath (loop, juce::PathStrokeType (5.0f), juce::AffineTransform::translation (1.5f, 2.5f));
    g.setColour (Colour (0xff5b3a22));
    g.strokePath (loop, juce::PathStrokeType (4.0f));
    g.setColour (Colour (0xffa0714a).withAlpha (0.8f));
    g.strokePath (loop, juce::PathStrokeType (1.2f), juce::AffineTransform::translation (-0.6f, -0.8f));

    // Rollers: chrome guide and capstan, black rubber pinch roller below the capstan.
    auto roller = [&] (Point<float> c, float radius, Colour bright, Colour dark)
    {
        const auto rr = Rectangle<float> (radius * 2, radius * 2).withCentre (c);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillEllipse (rr.translated (2.5f, 3.5f));
        g.setGradientFill (ColourGradient (bright, c.x - radius * 0.5f, c.y - radius * 0.5f, dark, c.x + radius, c.y + radius, true));
        g.fillEllipse (rr);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillEllipse (Rectangle<float> (radius * 0.5f, radius * 0.5f).withCentre (c));
        g.setColour (bright.withAlpha (0.7f));
        g.fillEllipse (Rectangle<float> (radius * 0.22f, radius * 0.22f).withCentre (c.translated (-radius * 0.05f, -radius * 0.05f)));
    };
    // Felt pads on sprung arms press the tape against the record and playback heads.
    for (int i = 1; i < 5; ++i)
    {
        const auto cx = deck.getX() + deck.getWidth() * headX[i];
        const Point<float> pivotPoint (cx - 20.0f, tapeY - 24.0f);
        g.setColour (juce::Colours::black.withAlpha (0.4f));
        g.drawLine (pivotPoint.x + 1.5f, pivotPoint.y + 2.0f, cx + 1.5f, tapeY - 6.0f, 2.6f);
        g.setColour (Colour (0xffa9acb1));
        g.drawLine (pivotPoint.x, pivotPoint.y, cx, tapeY - 7.5f, 2.2f);
        g.setGradientFill (ColourGradient (Colour (0xffe8e9eb), pivotPoint.x - 2, pivotPoint.y - 2, Colour (0xff5a5d62), pivotPoint.x + 3, pivotPoint.y + 3, true));
        g.fillEllipse (Rectangle<float> (7.0f, 7.0f).withCentre (pivotPoint));
        const auto pad = Rectangle<float> (cx - 9.0f, tapeY - 9.5f, 18.0f, 6.5f);
        g.setColour (Colour (0xffc9b48c));
        g.fillRoundedRectangle (pad, 1.5f);
        g.setColour (Colour (0xff6e5d42));
        g.drawRoundedRectangle (pad, 1.5f, 0.8f);
    }

    roller (guide, loopRadius - 3.0f, Colour (0xffeef0f2), Colour (0xff4b4e53));
    roller (capstan, loopRadius - 3.0f, Colour (0xffeef0f2), Colour (0xff4b4e53));
    roller ({ capstan.x + loopRadius + 15.0f, capstan.y }, 15.0f, Colour (0xff55565a), Colour (0xff0c0c0d));
    roller ({ deck.getX() + deck.getWidth() * 0.42f, topY }, 9.0f, Colour (0xffeef0f2), Colour (0xff4b4e53));

    // A lamp inside the transport lights the tape path warmly from above.
    g.setGradientFill (ColourGradient (Colour (0xffffc070).withAlpha (0.14f), well.getCentreX(), well.getY(),
                                       Colour (0xffffc070).withAlpha (0.0f), well.getCentreX(), well.getBottom(), false));
    g.fillRect (well);
    // Smoked glass: a faint tint, an inner shadow at the top and two soft reflections.
    g.setColour (Colour (0xff2a2016).withAlpha (0.18f));
    g.fillRect (well);
    g.setGradientFill (ColourGradient (juce::Colours::black.withAlpha (0.55f), 0, well.getY(), juce::Colours::black.withAlpha (0.0f), 0, well.getY() + 16, false));
    g.fillRect (well);
    for (auto [start, width, alpha] : { std::tuple { 0.08f, 0.16f, 0.07f }, std::tuple { 0.30f, 0.05f, 0.05f } })
    {
        Path band;
        const auto x0 = well.getX() + well.getWidth() * start;
        band.startNewSubPath (x0, well.getY());
        band.lineTo (x0 + well.getWidth() * width, well.getY());
        band.lineTo (x0 + well.getWidth() * width - well.getHeight() * 0.9f, well.getBottom());
        band.lineTo (x0 - well.getHeight() * 0.9f, well.getBottom());
        band.closeSubPath();
        g.setColour (juce::Colours::white.withAlpha (alpha));
        g.fillPath (band);
    }
    g.restoreState();
}

/** "ON" above and "OFF" below a toggle whose lever swings vertically. */
void onOffMarks (Graphics& g, const Fonts& fonts, Point<float> centre, float offsetX, float spread)
{
    legend (g, fonts, "ON", { centre.x + offsetX, centre.y - spread }, 20.0f, 0.05f);
    legend (g, fonts, "OFF", { centre.x + offsetX, centre.y + spread }, 20.0f, 0.05f);
}
} // namespace

juce::Image drawBackground (const Fonts& fonts)
{
    juce::Image image (juce::Image::RGB, panel::backgroundWidth, panel::backgroundHeight, true);
    paintBase (image);
    Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (pixelsPerUnit));
    const auto width = float (panel::designWidth);
    const auto bottom = float (panel::backgroundBottom);

    // The top bar's lower edge: a shadow cast onto the face and a thin chrome trim.
    g.setGradientFill (ColourGradient (juce::Colours::black.withAlpha (0.55f), 0, topBarBottom,
                                       juce::Colours::black.withAlpha (0.0f), 0, topBarBottom + 14, false));
    g.fillRect (0.0f, topBarBottom, width, 14.0f);
    g.setGradientFill (ColourGradient (Colour (0xff9a9da2), 0, topBarBottom - 3, Colour (0xff3a3c40), 0, topBarBottom, false));
    g.fillRect (0.0f, topBarBottom - 3, width, 3.0f);
    // The face's lower edge rolls over into the window's fill.
    g.setGradientFill (ColourGradient (Colour (0x00000000), 0, bottom - 16, Colour (0xff171819), 0, bottom + 1, false));
    g.fillRect (0.0f, bottom - 16, width, 18.0f);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.fillRect (0.0f, bottom - 17, width, 1.0f);

    // The face's ends: narrow anodised rails standing a little proud of it. With the light
    // from the upper left, the left rail's inner edge is in shade and throws a shadow onto
    // the face, while the right rail's inner edge catches the light; each meets the face at
    // a thin dark seam.
    for (auto left : { true, false })
    {
        const auto rail = Rectangle<float> (left ? 0.0f : width - 18.0f, topBarBottom, 18.0f, bottom - topBarBottom - 1);
        g.setGradientFill (ColourGradient (Colour (0xff2a2a2b), rail.getX(), 0, Colour (0xff3e3f41), rail.getRight(), 0, false));
        g.fillRect (rail);
        const auto innerEdge = left ? rail.getRight() - 1.0f : rail.getX();
        g.setColour (left ? juce::Colours::black.withAlpha (0.35f) : juce::Colours::white.withAlpha (0.16f));
        g.fillRect (innerEdge, rail.getY(), 1.0f, rail.getHeight());
        g.setColour (juce::Colours::black.withAlpha (0.4f));
        g.fillRect (left ? rail.getRight() : rail.getX() - 1.0f, rail.getY(), 1.0f, rail.getHeight());
        if (left)
        {
            g.setGradientFill (ColourGradient (juce::Colours::black.withAlpha (0.3f), rail.getRight(), 0,
                                               juce::Colours::black.withAlpha (0.0f), rail.getRight() + 7.0f, 0, false));
            g.fillRect (rail.getRight(), rail.getY(), 7.0f, rail.getHeight());
        }
    }

    // Sections.
    sectionFrame (g, fonts, { 138, 120, 530, 584 }, "INPUT");
    sectionFrame (g, fonts, { 684, 120, 736, 584 }, "CHORUS / ECHO");
    // Short enough to leave the power lamp below it room to breathe.
    sectionFrame (g, fonts, { 1470, 300, 610, 179 }, "REVERB / TONE");
    sectionFrame (g, fonts, { 1470, 518, 420, 186 }, "REPEAT");

    // The meter sits in a recess; the direct and sync buttons in wells.
    recess (g, bounds (item ("meterAnimation")).expanded (6.0f), 12.0f);

    // Knob scales and legends.
    for (const auto& k : panel::items)
        if (k.kind == panel::Kind::knob && k.off == &panel::largeKnobStrip)
            knobScale (g, fonts, k);
    echoModeScale (g, fonts, item ("echoModeSlider"));

    auto legendBelow = [&] (const panel::Item& k) { return knobAxis (k).y + knobRadius (k) + 46.0f; };
    auto under = [&] (std::string_view id, juce::StringRef text)
    {
        const auto& k = item (id);
        legend (g, fonts, text, { knobAxis (k).x, legendBelow (k) }, 25.0f, 0.06f);
    };
    under ("inputLevelSlider", "DIRECT LEVEL");
    under ("chorusIntensitySlider", "INTENSITY");
    under ("echoLevelSlider", "ECHO VOLUME");
    under ("echoIntensitySlider", "INTENSITY");
    under ("echoRateSlider", "REPEAT RATE");
    under ("reverbSlider", "REVERB");
    under ("toneBassSlider", "BASS");
    under ("toneTrebleSlider", "TREBLE");
    // The head selector's name shares the line of its neighbours' names.
    legend (g, fonts, "HEAD SELECT", { knobAxis (item ("echoModeSlider")).x, legendBelow (item ("echoLevelSlider")) }, 25.0f, 0.06f);

    // The head switches: a plate under the lamp strip, each switch named below it.
    {
        const auto strip = bounds (item ("chorusEchoButtonAnimation"));
        recess (g, strip.reduced (8.0f, 2.0f), 10.0f);
        const char* names[] { "CHORUS", "ECHO", "S-ON-S" };
        const char* ids[] { "chorusPowerButton", "echoPowerButton", "sosPowerButton" };
        for (int i = 0; i < 3; ++i)
        {
            const auto area = bounds (item (ids[i]));
            legend (g, fonts, names[i], { area.getCentreX(), strip.getBottom() + 23.0f }, 23.0f, 0.03f);
        }
        onOffMarks (g, fonts, bounds (item ("chorusPowerButton")).getCentre(), -58.0f, 22.0f);
    }

    // Repeat mode and power toggles, named on the line of the lower knobs' names.
    const auto lowerLine = legendBelow (item ("echoIntensitySlider"));
    {
        const auto r = bounds (item ("repeatModeButton"));
        onOffMarks (g, fonts, r.getCentre(), 50.0f, 22.0f);
        legend (g, fonts, "REPEAT MODE", { r.getCentreX(), lowerLine }, 25.0f, 0.06f);
    }
    {
        const auto r = bounds (item ("powerButton"));
        onOffMarks (g, fonts, r.getCentre(), 72.0f, 32.0f);
        legend (g, fonts, "POWER", { r.getCentreX(), lowerLine }, 25.0f, 0.06f);
    }

    namePlate (g, fonts, { 176, 330, 296, 150 });
    louvres (g, { 196, 528, 256, 150 }, 7);
    tapeWindow (g, fonts, { 1470, 128, 610, 150 });

    // Screws at the corners of the face.
    for (auto p : { Point<float> (40, 130), Point<float> (2224, 130), Point<float> (40, 690), Point<float> (2224, 690) })
        screw (g, p, 9.0f);
    return image;
}
} // namespace artwork
