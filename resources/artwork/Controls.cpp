// The meter strip, the head-lamp strip and the off/on pictures of the switches and lamps.

#include "Artwork.h"

namespace artwork
{
namespace
{

const Colour amberLit (0xffffb545);
const Colour amberHot (0xfffff1c8);
const Colour amberDark (0xff3a2a16);
const Colour redLit (0xffff4a2e);
const Colour redDark (0xff3c1410);
const Colour inkDark (0xff1c1b19);
const Colour chromeLight (0xffe8eaec);
const Colour chromeDark (0xff4c4f54);

/** A gradient along the light: bright on the up-left side, dark down-right. */
ColourGradient lit (Rectangle<float> r, Colour bright, Colour dark)
{
    return ColourGradient (bright, r.getX() + r.getWidth() * 0.2f, r.getY(),
                           dark, r.getRight() - r.getWidth() * 0.2f, r.getBottom(), false);
}

/** `room`, when given, is the picture the shadow must stay inside: a shadow that would run
    off its lower or right edge is cast from a lower height instead, so it is never cut. */
void softShadow (Graphics& g, const Path& shape, float height, float alpha, Rectangle<float> room = {})
{
    if (! room.isEmpty())
    {
        const auto b = shape.getBounds();
        height = std::max (0.0f, std::min ({ height, (room.getBottom() - b.getBottom()) / (0.5f + shadowDy),
                                             (room.getRight() - b.getRight()) / (0.5f + shadowDx) }));
        if (height <= 0.0f)
            return;
    }
    // A few offset, growing copies make a soft shadow without a blur pass.
    for (int i = 6; i >= 1; --i)
    {
        const auto t = float (i) / 6.0f;
        g.setColour (juce::Colours::black.withAlpha (alpha * 0.22f * (1.1f - t)));
        Path p (shape);
        const auto grow = height * 0.5f * t;
        const auto b = p.getBounds();
        p.applyTransform (juce::AffineTransform::translation (-b.getCentreX(), -b.getCentreY())
                              .scaled ((b.getWidth() + 2 * grow) / b.getWidth(), (b.getHeight() + 2 * grow) / b.getHeight())
                              .translated (b.getCentreX() + shadowDx * height * t, b.getCentreY() + shadowDy * height * t));
        g.fillPath (p);
    }
}

/** A rounded metal bezel standing off the panel, lit from the upper left, with its shadow. */
void raisedBezel (Graphics& g, Rectangle<float> r, float corner, float height, float shadowAlpha, Colour bright, Colour dark)
{
    Path shape;
    shape.addRoundedRectangle (r, corner);
    softShadow (g, shape, height, shadowAlpha);
    g.setGradientFill (lit (r, bright, dark));
    g.fillPath (shape);
}

/** A round lamp lens in a chrome bezel; lit or dark. Its glow fades out inside `room` (the
    picture or frame), so no edge of it is ever cut off. */
void drawLamp (Graphics& g, Point<float> c, float radius, Colour litColour, Colour darkColour, bool on, Rectangle<float> room)
{
    const auto bezel = Rectangle<float> (radius * 2.7f, radius * 2.7f).withCentre (c);
    Path ring;
    ring.addEllipse (bezel);
    softShadow (g, ring, radius * 0.35f, 0.8f);
    if (on)
    {
        // Glow spilling onto the panel around the bezel, gone before the nearest edge.
        const auto reach = std::min ({ radius * 2.6f, c.x - room.getX(), room.getRight() - c.x,
                                       c.y - room.getY(), room.getBottom() - c.y });
        ColourGradient glow (litColour.withAlpha (0.5f), c.x, c.y, litColour.withAlpha (0.0f), c.x + reach, c.y, true);
        glow.addColour (0.62, litColour.withAlpha (0.22f));
        g.setGradientFill (glow);
        g.fillEllipse (Rectangle<float> (reach * 2.0f, reach * 2.0f).withCentre (c));
    }
    g.setGradientFill (lit (bezel, chromeLight, chromeDark));
    g.fillEllipse (bezel);
    const auto inner = bezel.reduced (radius * 0.16f);
    g.setGradientFill (lit (inner, chromeDark.darker (0.6f), chromeLight.withMultipliedBrightness (0.9f)));
    g.fillEllipse (inner);

    const auto lens = Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (c);
    if (on)
    {
        ColourGradient body (amberHot.interpolatedWith (litColour, 0.25f), c.x - radius * 0.15f, c.y - radius * 0.2f,
                             litColour.darker (0.35f), c.x + radius, c.y + radius, true);
        body.addColour (0.45, litColour);
        g.setGradientFill (body);
    }
    else
    {
        ColourGradient body (darkColour.brighter (0.5f), c.x - radius * 0.3f, c.y - radius * 0.3f,
                             darkColour.darker (0.6f), c.x + radius, c.y + radius, true);
        g.setGradientFill (body);
    }
    g.fillEllipse (lens);
    // Facets of the jewel: a faint ring.
    g.setColour (juce::Colours::white.withAlpha (on ? 0.25f : 0.08f));
    g.drawEllipse (lens.reduced (radius * 0.35f), radius * 0.06f);
    // The window reflection, top left (the same light as everywhere).
    ColourGradient spec (juce::Colours::white.withAlpha (on ? 0.75f : 0.55f), c.x - radius * 0.45f, c.y - radius * 0.5f,
                         juce::Colours::white.withAlpha (0.0f), c.x - radius * 0.05f, c.y - radius * 0.05f, true);
    g.setGradientFill (spec);
    g.fillEllipse (Rectangle<float> (radius * 1.1f, radius * 0.8f).withCentre ({ c.x - radius * 0.35f, c.y - radius * 0.42f }));
}

/** A chrome bat-handle toggle switch seen from the front, lever up (on) or down (off).
    `size` is the nut's diameter in pixels. */
void drawToggle (Graphics& g, Point<float> c, float size, bool on, Rectangle<float> room)
{
    const auto plate = Rectangle<float> (size * 1.55f, size * 1.55f).withCentre (c);
    Path platePath;
    platePath.addEllipse (plate);
    softShadow (g, platePath, size * 0.10f, 0.6f);
    // Knurled mounting ring.
    g.setGradientFill (lit (plate, Colour (0xffc9ccd0), Colour (0xff3a3c40)));
    g.fillEllipse (plate);
    for (int i = 0; i < 40; ++i)
    {
        const auto a = float (i) * 2.0f * pi / 40.0f;
        g.setColour (juce::Colours::black.withAlpha (0.25f));
        g.drawLine (c.x + std::cos (a) * size * 0.70f, c.y + std::sin (a) * size * 0.70f,
                    c.x + std::cos (a) * size * 0.775f, c.y + std::sin (a) * size * 0.775f, size * 0.02f);
    }
    // Hex nut.
    Path hex;
    for (int i = 0; i < 6; ++i)
    {
        const auto a = float (i) * pi / 3.0f + pi / 6.0f;
        const Point<float> p (c.x + std::cos (a) * size * 0.55f, c.y + std::sin (a) * size * 0.55f);
        i == 0 ? hex.startNewSubPath (p) : hex.lineTo (p);
    }
    hex.closeSubPath();
    g.setGradientFill (lit (plate, Colour (0xfff0f2f4), Colour (0xff55585e)));
    g.fillPath (hex);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.strokePath (hex, juce::PathStrokeType (size * 0.02f));
    // Bushing.
    const auto bush = Rectangle<float> (size * 0.56f, size * 0.56f).withCentre (c);
    g.setGradientFill (lit (bush, Colour (0xff6a6d72), Colour (0xffe0e3e6)));
    g.fillEllipse (bush);
    g.setColour (Colour (0xff141416));
    g.fillEllipse (bush.reduced (size * 0.08f));

    // The lever: a tapered chrome bat from the bushing towards the top (on) or bottom (off),
    // seen in perspective, with its round tip nearest the viewer.
    const auto dir = on ? -1.0f : 1.0f;
    const auto tip = Point<float> (c.x, c.y + dir * size * 0.84f);
    Path lever;
    lever.startNewSubPath (c.x - size * 0.13f, c.y);
    lever.lineTo (tip.x - size * 0.19f, tip.y);
    lever.lineTo (tip.x + size * 0.19f, tip.y);
    lever.lineTo (c.x + size * 0.13f, c.y);
    lever.closeSubPath();
    const auto ball = Rectangle<float> (size * 0.44f, size * 0.44f).withCentre (tip);
    lever.addEllipse (ball);
    softShadow (g, lever, size * 0.22f, 0.55f, room);
    ColourGradient chrome (Colour (0xff5d6066), c.x - size * 0.2f, 0, Colour (0xff3d4045), c.x + size * 0.2f, 0, false);
    chrome.addColour (0.28, Colour (0xfff7f8fa));
    chrome.addColour (0.55, Colour (0xff9da1a8));
    chrome.addColour (0.8, Colour (0xffd5d8dc));
    g.setGradientFill (chrome);
    g.fillPath (lever);
    ColourGradient ballShade (Colour (0xffffffff), tip.x - size * 0.08f, tip.y - size * 0.08f,
                              Colour (0xff50535a), tip.x + size * 0.2f, tip.y + size * 0.2f, true);
    g.setGradientFill (ballShade);
    g.fillEllipse (ball);
}

/** A square latching push button with a backlit cap that carries its legend. */
void drawPushButton (Graphics& g, Rectangle<float> area, juce::StringRef legend, bool on, const Fonts& fonts)
{
    const auto bezel = area.reduced (area.getWidth() * 0.06f);
    raisedBezel (g, bezel, bezel.getWidth() * 0.10f, area.getWidth() * 0.05f, 0.8f, Colour (0xff8d9096), Colour (0xff202124));
    const auto well = bezel.reduced (bezel.getWidth() * 0.06f);
    g.setColour (Colour (0xff0c0c0d));
    g.fillRoundedRectangle (well, well.getWidth() * 0.08f);

    // The cap sits a little lower when latched.
    auto cap = well.reduced (well.getWidth() * 0.07f).translated (0, on ? well.getHeight() * 0.015f : 0);
    if (on)
    {
        ColourGradient body (amberHot, cap.getCentreX() - cap.getWidth() * 0.1f, cap.getY() + cap.getHeight() * 0.3f,
                             amberLit.darker (0.25f), cap.getRight(), cap.getBottom(), true);
        body.addColour (0.5, amberLit);
        g.setGradientFill (body);
    }
    else
    {
        g.setGradientFill (lit (cap, Colour (0xff7a6850), Colour (0xff342b20)));
    }
    g.fillRoundedRectangle (cap, cap.getWidth() * 0.07f);
    // Frosted edge and a top-left sheen.
    g.setColour (juce::Colours::white.withAlpha (on ? 0.35f : 0.18f));
    g.drawRoundedRectangle (cap.reduced (1.5f), cap.getWidth() * 0.07f, cap.getWidth() * 0.012f);
    ColourGradient sheen (juce::Colours::white.withAlpha (on ? 0.35f : 0.22f), cap.getX(), cap.getY(),
                          juce::Colours::white.withAlpha (0.0f), cap.getCentreX(), cap.getCentreY(), false);
    g.setGradientFill (sheen);
    g.fillRoundedRectangle (cap, cap.getWidth() * 0.07f);

    const auto text = centredText (fonts.legend (cap.getHeight() * 0.27f), legend, cap.getCentre(), 0.05f);
    g.setColour (on ? Colour (0xff3b2208) : Colour (0xff1a1510).withAlpha (0.85f));
    g.fillPath (text);
}

/** A backlit legend window: smoked glass in a dark frame; the legend glows when on. */
void drawLegendLamp (Graphics& g, Rectangle<float> area, juce::StringRef legend, bool on, const Fonts& fonts)
{
    // The three lamps stand in one row: a taller picture draws its lamp at the height of the
    // others, centred, so that the row's frames and legends match.
    area = area.withSizeKeepingCentre (area.getWidth(), std::min (area.getHeight(), (float) panel::chorusLampOn.height));
    const auto frame = area.reduced (area.getHeight() * 0.07f);
    raisedBezel (g, frame, frame.getHeight() * 0.22f, area.getHeight() * 0.06f, 0.7f, Colour (0xff7d8086), Colour (0xff17181a));
    const auto glass = frame.reduced (frame.getHeight() * 0.12f);
    if (on)
    {
        ColourGradient body (Colour (0xff7a4a12), glass.getCentreX(), glass.getCentreY(),
                             Colour (0xff2a1806), glass.getX(), glass.getY(), true);
        g.setGradientFill (body);
    }
    else
    {
        g.setColour (Colour (0xff141312));
    }
    g.fillRoundedRectangle (glass, glass.getHeight() * 0.18f);

    const auto text = centredText (fonts.legend (glass.getHeight() * 0.62f), legend, glass.getCentre(), 0.16f);
    if (on)
    {
        for (int i = 4; i >= 1; --i)
        {
            g.setColour (amberLit.withAlpha (0.16f));
            g.strokePath (text, juce::PathStrokeType (float (i) * glass.getHeight() * 0.05f, juce::PathStrokeType::curved,
                                                      juce::PathStrokeType::rounded));
        }
        g.setColour (amberHot);
    }
    else
    {
        // Unlit, the legend still reads through the smoked glass, as on the real lamp.
        g.setColour (Colour (0xff9a8a72));
    }
    g.fillPath (text);
    // Glass sheen along the top.
    ColourGradient sheen (juce::Colours::white.withAlpha (0.16f), glass.getX(), glass.getY(),
                          juce::Colours::white.withAlpha (0.0f), glass.getX(), glass.getCentreY(), false);
    g.setGradientFill (sheen);
    g.fillRoundedRectangle (glass.withHeight (glass.getHeight() * 0.5f), glass.getHeight() * 0.18f);
}

/** The VU meter at a level in dB: cream face, printed scale, needle, glass. */
void drawMeter (Graphics& g, Rectangle<float> area, float db, const Fonts& fonts)
{
    // Bezel.
    g.setGradientFill (lit (area, Colour (0xffa2a5aa), Colour (0xff1a1b1d)));
    g.fillRoundedRectangle (area, 14.0f);
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.drawRoundedRectangle (area.reduced (1.0f), 13.0f, 1.5f);
    const auto face = area.reduced (15.0f);
    g.setColour (Colour (0xff0b0b0c));
    g.fillRoundedRectangle (face.expanded (3.0f), 9.0f);

    // Warm backlit cream face, brightest near the middle.
    ColourGradient cream (Colour (0xfff8eed2), face.getCentreX(), face.getY() + face.getHeight() * 0.55f,
                          Colour (0xffd6c398), face.getX(), face.getY(), true);
    g.setGradientFill (cream);
    g.fillRoundedRectangle (face, 7.0f);

    const Point<float> pivot (face.getCentreX(), face.getBottom() + 120.0f);
    const auto radius = 262.0f;
    auto at = [&] (float dbValue, float r)
    {
        const auto a = meterAngle (dbValue);
        return Point<float> (pivot.x + std::sin (a) * r, pivot.y - std::cos (a) * r);
    };
    auto print = [&] (const juce::String& text, float height, float tracking, Point<float> centre, Colour ink)
    {
        g.setColour (ink);
        g.fillPath (centredText (fonts.legend (height), text, centre, tracking));
    };
    const Colour red (0xffb8231a);

    g.saveState();
    g.reduceClipRegion (face.toNearestInt());
    // Red band over 0 to +2 dB, outside the arc.
    Path band;
    band.addCentredArc (pivot.x, pivot.y, radius + 7, radius + 7, 0, meterAngle (0.0f), meterAngle (2.0f), true);
    g.setColour (red);
    g.strokePath (band, juce::PathStrokeType (12.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    // The arc and its ticks (every dB, longer every 5 dB). Lines and figures are drawn heavy
    // enough to survive the window's smallest sizes, where the meter is shown at a fifth of
    // its size: a hairline there breaks into dots.
    Path arc;
    arc.addCentredArc (pivot.x, pivot.y, radius, radius, 0, meterAngle (-30.0f), meterAngle (2.0f), true);
    g.setColour (inkDark);
    g.strokePath (arc, juce::PathStrokeType (3.6f));
    for (int d = -30; d <= 2; ++d)
    {
        const auto major = d % 5 == 0 || d == 2;
        g.setColour (d > 0 ? red : inkDark);
        g.drawLine (juce::Line<float> (at ((float) d, radius - (major ? 10.0f : 5.0f)), at ((float) d, radius + (major ? 18.0f : 10.0f))),
                    major ? 4.4f : 3.0f);
    }
    const std::pair<int, const char*> numbers[] { { -30, "\xe2\x88\x92" "30" }, { -20, "\xe2\x88\x92" "20" }, { -10, "\xe2\x88\x92" "10" },
                                                  { -5, "\xe2\x88\x92" "5" }, { 0, "0" }, { 2, "+2" } };
    for (const auto& [d, label] : numbers)
        print (juce::String::fromUTF8 (label), 30.0f, 0.02f, at ((float) d, radius + 40.0f), d > 0 ? red : inkDark);
    // The unit sits in the lower left corner, where the needle never passes.
    print ("dB", 34.0f, 0.02f, { face.getX() + 44.0f, face.getBottom() - 34.0f }, inkDark);

    // Needle, with its shadow cast down-right onto the face.
    const auto tipPoint = at (db, radius + 22.0f);
    const auto basePoint = at (db, 100.0f);
    g.setColour (juce::Colours::black.withAlpha (0.18f));
    g.drawLine (juce::Line<float> (basePoint.translated (6, 8), tipPoint.translated (6, 8)), 4.0f);
    g.setColour (Colour (0xff141415));
    g.drawLine (juce::Line<float> (basePoint, tipPoint), 3.4f);
    g.restoreState();

    // Pivot shroud along the bottom.
    g.saveState();
    g.reduceClipRegion (face.toNearestInt());
    const auto shroud = Rectangle<float> (face.getCentreX() - 64, face.getBottom() - 30, 128, 44);
    g.setGradientFill (lit (shroud, Colour (0xff55575b), Colour (0xff121314)));
    g.fillRoundedRectangle (shroud, 12.0f);
    g.setColour (juce::Colours::white.withAlpha (0.25f));
    g.drawRoundedRectangle (shroud.reduced (1.0f), 11.0f, 1.2f);

    // Glass: an inner shadow along the top and left, and a soft diagonal reflection.
    g.setGradientFill (ColourGradient (juce::Colours::black.withAlpha (0.38f), face.getX(), face.getY(),
                                       juce::Colours::black.withAlpha (0.0f), face.getX(), face.getY() + 24, false));
    g.fillRect (face);
    g.setGradientFill (ColourGradient (juce::Colours::black.withAlpha (0.25f), face.getX(), face.getY(),
                                       juce::Colours::black.withAlpha (0.0f), face.getX() + 18, face.getY(), false));
    g.fillRect (face);
    Path reflection;
    reflection.startNewSubPath (face.getX(), face.getY());
    reflection.lineTo (face.getX() + face.getWidth() * 0.50f, face.getY());
    reflection.lineTo (face.getX() + face.getWidth() * 0.28f, face.getBottom());
    reflection.lineTo (face.getX(), face.getBottom());
    reflection.closeSubPath();
    g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (0.15f), face.getX(), face.getY(),
                                       juce::Colours::white.withAlpha (0.0f), face.getX() + face.getWidth() * 0.45f, face.getBottom(), false));
    g.fillPath (reflection);
    g.restoreState();
}

/** A strip drawn frame by frame: each frame gets its own clip and the origin at its top left. */
juce::Image drawFrames (const panel::Picture& p, const std::function<void (Graphics&, int, Rectangle<float>)>& drawFrame)
{
    juce::Image strip (juce::Image::ARGB, p.width, p.height, true);
    Graphics g (strip);
    for (int k = 0; k < p.frames; ++k)
    {
        g.saveState();
        g.reduceClipRegion (0, k * p.frameHeight(), p.width, p.frameHeight());
        g.addTransform (juce::AffineTransform::translation (0, float (k * p.frameHeight())));
        drawFrame (g, k, Rectangle<int> (p.width, p.frameHeight()).toFloat());
        g.restoreState();
    }
    return strip;
}
} // namespace

juce::Image drawMeterStrip (const Fonts& fonts)
{
    return drawFrames (panel::meterStrip, [&] (Graphics& g, int k, Rectangle<float> frame)
    {
        drawMeter (g, frame.reduced (2.0f), -30.0f + 3.2f * float (k), fonts);
    });
}

/** Where the head-lamp strip's lamps and switches sit inside one frame, in pixels: the
    switches line up with the three click areas of the layout. */
Rectangle<float> headSwitchArea (int index)
{
    const auto& strip = *panel::find ("chorusEchoButtonAnimation");
    const auto& sw = *panel::find (index == 0 ? "chorusPowerButton" : index == 1 ? "echoPowerButton" : "sosPowerButton");
    const auto sx = float (panel::headLampStrip.width) / float (strip.width);
    const auto sy = float (panel::headLampStrip.frameHeight()) / float (strip.height);
    return { float (sw.x - strip.x) * sx, float (sw.y - strip.y) * sy, float (sw.width) * sx, float (sw.height) * sy };
}

Point<float> headLampCentre (int index)
{
    const auto area = headSwitchArea (index);
    return { area.getCentreX(), 33.0f };
}

juce::Image drawHeadLampStrip (const Fonts&)
{
    return drawFrames (panel::headLampStrip, [] (Graphics& g, int k, Rectangle<float> frame)
    {
        for (int i = 0; i < 3; ++i)
        {
            const auto on = ((k >> (2 - i)) & 1) != 0;   // frame = 4 chorus + 2 echo + S-on-S
            drawLamp (g, headLampCentre (i), 19.0f, amberLit, amberDark, on, frame);
            drawToggle (g, headSwitchArea (i).getCentre(), 50.0f, on, frame);
        }
    });
}

juce::Image drawButtonPicture (const panel::Picture& p, bool on, const Fonts& fonts)
{
    juce::Image image (juce::Image::ARGB, p.width, p.height, true);
    Graphics g (image);
    const auto area = image.getBounds().toFloat();
    const auto name = p.name;
    if (name.starts_with ("power") && name.find ("Lamp") != std::string_view::npos)
        drawLamp (g, area.getCentre(), std::min (area.getWidth(), area.getHeight()) * 0.27f, redLit, redDark, on, area);
    else if (name.starts_with ("power"))
        drawToggle (g, area.getCentre(), area.getWidth() * 0.40f, on, area);
    else if (name.starts_with ("repeatMode"))
        drawToggle (g, area.getCentre(), area.getWidth() * 0.46f, on, area);
    else if (name.starts_with ("direct"))
        drawPushButton (g, area, "DIRECT", on, fonts);
    else if (name.starts_with ("sync"))
        drawPushButton (g, area, "SYNC", on, fonts);
    else if (name.starts_with ("chorusLamp"))
        drawLegendLamp (g, area, "CHORUS", on, fonts);
    else if (name.starts_with ("echoLamp"))
        drawLegendLamp (g, area, "ECHO", on, fonts);
    else if (name.starts_with ("sosLamp"))
        drawLegendLamp (g, area, "S-ON-S", on, fonts);
    return image;
}
} // namespace artwork
