// Draws every picture of the panel: the background, the knob, meter and lamp strips, the
// switch and lamp pairs, the SVG logo and the About logo, at the sizes the layout table
// lists, and (on request) contact sheets of the whole panel as a user sees it.
//
//   wavelorn_artwork_generator <output-folder> <PT Sans Regular .ttf> <PT Sans Bold .ttf> [--contact-sheets]
//
// Everything is drawn by JUCE's software renderer from seeded code, so no display is needed
// and every run writes the same bytes.

#include "Artwork.h"

#include <iostream>
#include <map>
#include <thread>
#include <vector>

namespace artwork
{
void parallelFor (int count, const std::function<void (int)>& body)
{
    const auto threads = std::clamp ((int) std::thread::hardware_concurrency(), 1, 6);
    std::atomic<int> next { 0 };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back ([&]
        {
            for (int i = next++; i < count; i = next++)
                body (i);
        });
    for (auto& thread : pool)
        thread.join();
}

void renderSupersampled (juce::Image& image, juce::Rectangle<int> area, int n,
                         const std::function<Rgba (float, float)>& shade)
{
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const auto inv = 1.0f / float (n * n);
    parallelFor (area.getHeight(), [&] (int row)
    {
        const auto y = area.getY() + row;
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx)
                {
                    const auto c = shade ((float) (x - area.getX()) + (float (sx) + 0.5f) / float (n),
                                          (float) row + (float (sy) + 0.5f) / float (n));
                    r += c.r * c.a; g += c.g * c.a; b += c.b * c.a; a += c.a;
                }
            const auto alpha = a * inv;
            const auto px = alpha > 0 ? Rgba { r / a, g / a, b / a, alpha } : Rgba { 0, 0, 0, 0 };
            pixels.setPixelColour (x, y, px.colour());
        }
    });
}

juce::Path textPath (const juce::Font& font, juce::StringRef text, float tracking)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0, 0);
    // Spread the letters by the tracking (in units of the font height).
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        glyphs.getGlyph (i).moveBy ((float) i * tracking * font.getHeight(), 0);
    juce::Path path;
    glyphs.createPath (path);
    return path;
}

juce::Path centredText (const juce::Font& font, const juce::String& text, juce::Point<float> centre, float tracking)
{
    auto path = textPath (font, text, tracking);
    const auto b = path.getBounds();
    path.applyTransform (juce::AffineTransform::translation (centre.x - b.getCentreX(), centre.y - b.getCentreY()));
    return path;
}

void drawEngraved (juce::Graphics& g, const juce::Path& shape, juce::Colour ink, float depth)
{
    // A filled engraving: a dark lip where the light cannot reach (up-left inner edge) and a
    // faint bright lip on the far side, then the ink.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillPath (shape, juce::AffineTransform::translation (-depth * 0.6f, -depth * 0.8f));
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    g.fillPath (shape, juce::AffineTransform::translation (depth * 0.6f, depth * 0.8f));
    g.setColour (ink);
    g.fillPath (shape);
}
} // namespace artwork

namespace
{
using namespace artwork;

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

juce::Typeface::Ptr loadTypeface (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

/** The frame of each strip, and the state of each switch, shown on the contact sheets:
    the knobs at their defaults, a mix of switches on and off. */
int contactFrame (const panel::Item& item)
{
    if (item.id == "meterAnimation")            return 8;
    if (item.id == "chorusEchoButtonAnimation") return 6;   // chorus and echo on, S-on-S off
    if (item.id == "echoModeSlider")            return 2;
    if (item.id == "reverbSlider")              return 20;
    return (int) (float (item.off->frames - 1) * 0.5f);
}

bool contactOn (const panel::Item& item)
{
    return item.id != "syncButton" && item.id != "repeatModeButton" && item.id != "sosLedButton";
}

juce::Image composePanel (float scale, const std::map<std::string_view, juce::Image>& pictures,
                          const Fonts& fonts)
{
    juce::Image sheet (juce::Image::RGB, juce::roundToInt (panel::designWidth * scale),
                       juce::roundToInt (panel::designHeight * scale), true);
    juce::Graphics g (sheet);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.fillAll (juce::Colour (0xff171819));
    {
        // The background as the window's background component shows it: halved while more
        // than twice the size wanted, then resampled once, and drawn pixel for pixel.
        auto source = pictures.at (panel::background.name);
        const auto width = juce::roundToInt ((float) source.getWidth() * panel::panelScale * scale);
        const auto height = juce::roundToInt ((float) source.getHeight() * panel::panelScale * scale);
        while (source.getWidth() >= 2 * width && source.getHeight() >= 2 * height)
            source = source.rescaled (source.getWidth() / 2, source.getHeight() / 2, juce::Graphics::highResamplingQuality);
        g.drawImageAt (source.rescaled (width, height, juce::Graphics::highResamplingQuality), 0, 0);
    }
    g.addTransform (juce::AffineTransform::scale (scale));

    for (const auto& item : panel::items)
    {
        if (item.off == nullptr)
            continue;
        const auto area = juce::Rectangle<int> (item.x, item.y, item.width, item.height).toFloat();
        if (item.kind == panel::Kind::imageButton)
        {
            const auto& image = pictures.at ((contactOn (item) ? item.on : item.off)->name);
            g.drawImage (image, area, juce::RectanglePlacement::centred);
            continue;
        }
        const auto& strip = pictures.at (item.off->name);
        const auto frameHeight = item.off->frameHeight();
        g.drawImage (strip.getClippedImage ({ 0, contactFrame (item) * frameHeight, strip.getWidth(), frameHeight }),
                     area, juce::RectanglePlacement::stretchToFit);
    }

    // The window's own children on the top bar, roughly as it draws them.
    {
        // The SVG document's 858 x 250 units fitted into the logo box, as the window does.
        const auto box = juce::Rectangle<float> (24.0f, 24.0f, 0.24f * logoWidth, 0.24f * logoHeight);
        g.setColour (juce::Colour (0xffe1dfde));
        g.fillPath (logoPath (fonts), juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                          .getTransformToFit ({ 0, 0, logoWidth, logoHeight }, box));
    }
    g.setColour (juce::Colour (0xffe1dfde));
    g.setFont (fonts.text (28.0f));
    g.drawText ("Default", juce::Rectangle<int> (907, 16, 450, 54), juce::Justification::centred);
    g.setFont (fonts.text (20.0f).withPointHeight (20.0f));
    g.drawText ("v1.0.2", juce::Rectangle<int> (1740, 16, 500, 54), juce::Justification::centredRight);
    return sheet;
}

juce::Image labelledOverlay (juce::Image sheet, float scale, const Fonts& fonts)
{
    juce::Graphics g (sheet);
    for (const auto& item : panel::items)
    {
        if (item.id == "designArea")
            continue;
        const auto r = juce::Rectangle<int> (item.x, item.y, item.width, item.height).toFloat() * scale;
        g.setColour (juce::Colour (item.kind == panel::Kind::area ? 0xff40c0ff : 0xffff4060));
        g.drawRect (r, 1.5f);
        // The id on a dark tab, readable over any part of the panel.
        const auto font = fonts.text (15.0f);
        const juce::String id (item.id.data(), item.id.size());
        const auto tab = juce::Rectangle<float> (r.getX(), r.getY(), font.getStringWidthFloat (id) + 8, 17);
        g.setColour (juce::Colours::black.withAlpha (0.75f));
        g.fillRect (tab);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (id, tab.translated (4, 0), juce::Justification::centredLeft, false);
    }
    return sheet;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::cerr << "usage: " << argv[0] << " <output-folder> <regular.ttf> <bold.ttf> [--contact-sheets]\n";
        return 2;
    }
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto contactSheets = argc > 4 && std::string_view (argv[4]) == "--contact-sheets";
    const Fonts fonts { loadTypeface (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2])),
                        loadTypeface (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3])) };
    if (fonts.regular == nullptr || fonts.bold == nullptr)
    {
        std::cerr << "cannot load the PT Sans faces " << argv[2] << ", " << argv[3] << "\n";
        return 1;
    }
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    std::map<std::string_view, juce::Image> pictures;
    pictures[panel::background.name] = drawBackground (fonts);
    pictures[panel::largeKnobStrip.name] = drawLargeKnobStrip();
    pictures[panel::echoModeKnobStrip.name] = drawEchoModeKnobStrip();
    pictures[panel::meterStrip.name] = drawMeterStrip (fonts);
    pictures[panel::headLampStrip.name] = drawHeadLampStrip (fonts);
    for (const auto& item : panel::items)
        if (item.kind == panel::Kind::imageButton)
        {
            pictures[item.off->name] = drawButtonPicture (*item.off, false, fonts);
            pictures[item.on->name] = drawButtonPicture (*item.on, true, fonts);
        }
    pictures[panel::aboutLogo.name] = drawAboutLogo (fonts);
    const auto svg = drawLogoSvg (fonts);

    bool ok = true;
    for (const auto& [name, image] : pictures)
        ok = writePng (image, folder.getChildFile (juce::String (name.data(), name.size()) + ".png")) && ok;

    // The SVG text with its terminating zero byte, as the window expects it.
    {
        auto file = folder.getChildFile (juce::String (panel::logoSvgName.data(), panel::logoSvgName.size()) + ".svg");
        file.deleteFile();
        juce::FileOutputStream out (file);
        ok = out.openedOk() && out.write (svg.data(), svg.size() + 1) && ok;
    }

    if (contactSheets)
    {
        // The editor's "Small" and "Default" sizes, then "Big" with a labelled copy.
        ok = writePng (composePanel (830.0f / panel::designWidth, pictures, fonts),
                       folder.getChildFile ("contactSheet830.png")) && ok;
        ok = writePng (composePanel (1245.0f / panel::designWidth, pictures, fonts),
                       folder.getChildFile ("contactSheet1245.png")) && ok;
        const auto big = composePanel (2490.0f / panel::designWidth, pictures, fonts);
        ok = writePng (big, folder.getChildFile ("contactSheet2490.png")) && ok;
        ok = writePng (labelledOverlay (big.createCopy(), 2490.0f / panel::designWidth, fonts),
                       folder.getChildFile ("contactSheetLabelled.png")) && ok;
    }

    if (! ok)
        std::cerr << "cannot write the artwork into " << folder.getFullPathName() << "\n";
    return ok ? 0 : 1;
}
