#pragma once
// Shared pieces of the artwork generator: the one light, colours, seeded noise, a
// supersampling per-pixel renderer and the PT Sans faces. Everything here is deterministic:
// no clocks, no thread-order dependence, the same bytes on every run.

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string_view>

#include "window/PanelLayout.h"

namespace artwork
{
namespace panel = verindal::panel;
using juce::Colour;
using juce::ColourGradient;
using juce::Graphics;
using juce::Path;
using juce::Point;
using juce::Rectangle;

inline constexpr float pi = std::numbers::pi_v<float>;

//==============================================================================
/** The one light of the whole panel: up and to the left of the viewer, fairly high. */
struct Vec3
{
    float x = 0, y = 0, z = 0;

    Vec3 operator+ (Vec3 o) const noexcept { return { x + o.x, y + o.y, z + o.z }; }
    Vec3 operator- (Vec3 o) const noexcept { return { x - o.x, y - o.y, z - o.z }; }
    Vec3 operator* (float s) const noexcept { return { x * s, y * s, z * s }; }
    float dot (Vec3 o) const noexcept { return x * o.x + y * o.y + z * o.z; }
    Vec3 normalised() const noexcept
    {
        const auto l = std::sqrt (dot (*this));
        return l > 0 ? *this * (1.0f / l) : *this;
    }
};

inline const Vec3 lightDirection = Vec3 { -0.42f, -0.62f, 0.66f }.normalised(); // y grows downwards
inline const Vec3 viewDirection { 0, 0, 1 };

/** Shadows fall away from the light: down and to the right, in pixels per unit of height. */
inline constexpr float shadowDx = 0.55f, shadowDy = 0.8f;

//==============================================================================
/** Linear RGB with alpha, not premultiplied; channels 0..1. */
struct Rgba
{
    float r = 0, g = 0, b = 0, a = 1;

    static Rgba of (juce::uint32 argb, float alpha = 1.0f) noexcept
    {
        return { float ((argb >> 16) & 255) / 255.0f, float ((argb >> 8) & 255) / 255.0f,
                 float (argb & 255) / 255.0f, alpha };
    }
    Rgba operator* (float s) const noexcept { return { r * s, g * s, b * s, a }; }
    Rgba withAlpha (float alpha) const noexcept { return { r, g, b, alpha }; }
    juce::Colour colour() const noexcept
    {
        auto c = [] (float v) { return (juce::uint8) std::clamp ((int) std::lround (v * 255.0f), 0, 255); };
        return juce::Colour (c (r), c (g), c (b), c (a));
    }
};

inline Rgba mix (Rgba a, Rgba b, float t) noexcept
{
    return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t };
}

/** b over a (both not premultiplied). */
inline Rgba over (Rgba below, Rgba above) noexcept
{
    const auto a = above.a + below.a * (1 - above.a);
    if (a <= 0)
        return { 0, 0, 0, 0 };
    auto ch = [&] (float x, float y) { return (y * above.a + x * below.a * (1 - above.a)) / a; };
    return { ch (below.r, above.r), ch (below.g, above.g), ch (below.b, above.b), a };
}

inline float smoothstep (float e0, float e1, float x) noexcept
{
    const auto t = std::clamp ((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

//==============================================================================
/** Seeded value noise: a hash of the lattice point, so no state and no order dependence. */
inline float hashUnit (std::uint32_t a, std::uint32_t b, std::uint32_t seed) noexcept
{
    std::uint64_t z = (std::uint64_t (a) << 32 | b) + 0x9e3779b97f4a7c15ull * (seed + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return float (z >> 40) / float (1 << 24);
}

/** Smooth value noise in 0..1 at (x, y), lattice spacing 1. */
inline float valueNoise (float x, float y, std::uint32_t seed) noexcept
{
    const auto fx = std::floor (x), fy = std::floor (y);
    const auto ix = (std::uint32_t) (std::int32_t) fx, iy = (std::uint32_t) (std::int32_t) fy;
    auto s = [] (float t) { return t * t * (3 - 2 * t); };
    const auto tx = s (x - fx), ty = s (y - fy);
    const auto a = hashUnit (ix, iy, seed), b = hashUnit (ix + 1, iy, seed);
    const auto c = hashUnit (ix, iy + 1, seed), d = hashUnit (ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

//==============================================================================
/** Fills rows [0, height) of an image by calling shade(x, y) at n x n points per pixel
    (pixel centres at +0.5) and averaging in premultiplied form. Rows are shared out over
    threads; each pixel depends only on its own samples, so the result does not depend on
    the order. The shader returns colour over transparency; `base` is composited below. */
void renderSupersampled (juce::Image& image, juce::Rectangle<int> area, int n,
                         const std::function<Rgba (float, float)>& shade);

/** Runs body(i) for i in [0, count) on a few threads. */
void parallelFor (int count, const std::function<void (int)>& body);

//==============================================================================
/** PT Sans, loaded from the files the build passes in. */
struct Fonts
{
    juce::Typeface::Ptr regular, bold;

    juce::Font legend (float height) const { return juce::Font (bold).withHeight (height); }
    juce::Font text (float height) const { return juce::Font (regular).withHeight (height); }
};

/** Letter-spaced text, drawn as a path so it renders identically at any transform. */
juce::Path textPath (const juce::Font& font, juce::StringRef text, float tracking = 0.0f);

/** Letter-spaced text as a path whose bounds are centred on a point. */
juce::Path centredText (const juce::Font& font, const juce::String& text, juce::Point<float> centre, float tracking = 0.0f);

/** Fills a shape as an engraving: dark upper-left lip, faint bright lower-right lip, ink. */
void drawEngraved (juce::Graphics& g, const juce::Path& shape, juce::Colour ink, float depth);

//==============================================================================
// The pictures. Each returns the full strip or picture at its listed size.
juce::Image drawBackground (const Fonts&);
juce::Image drawLargeKnobStrip();
juce::Image drawEchoModeKnobStrip();
juce::Image drawMeterStrip (const Fonts&);
juce::Image drawHeadLampStrip (const Fonts&);
juce::Image drawButtonPicture (const verindal::panel::Picture&, bool on, const Fonts&);
juce::Image drawAboutLogo (const Fonts&);
std::string drawLogoSvg (const Fonts&);

/** The logo's outline in its SVG document's units (logoWidth x logoHeight). */
juce::Path logoPath (const Fonts&);
inline constexpr float logoWidth = 858.0f, logoHeight = 250.0f;

/** The angle of a large knob at a value 0..1, clockwise from 12 o'clock, in radians. */
inline float largeKnobAngle (float value) noexcept { return (-150.0f + 300.0f * value) * pi / 180.0f; }

/** The six echo-mode positions, clockwise from 12 o'clock, in radians. */
inline float echoModeAngle (int position) noexcept { return (-125.0f + 50.0f * (float) position) * pi / 180.0f; }

/** The meter's needle angle for a level in dB (the scale is linear in dB from -30 to +2). */
inline float meterAngle (float db) noexcept { return (-42.0f + 84.0f * (db + 30.0f) / 32.0f) * pi / 180.0f; }

/** Where a knob's axis sits in its frame and how large its body is, in frame pixels: the
    panel's scale marks are drawn around the same axis. */
struct KnobGeometry
{
    float centreX, centreY, radius;
};
inline constexpr KnobGeometry largeKnob { 84.5f, 78.0f, 60.0f };
inline constexpr KnobGeometry echoModeKnob { 96.5f, 93.0f, 74.0f };

/** Design units to background pixels. */
inline constexpr float pixelsPerUnit = 1.0f / verindal::panel::panelScale;
} // namespace artwork
