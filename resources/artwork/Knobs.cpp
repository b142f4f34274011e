// The two knob strips, shaded per pixel: the body's light is computed in panel space, so the
// highlights stay put while the pointer, the knurl and the pointer bar turn with the value.

#include "Artwork.h"

namespace artwork
{
namespace
{

Rgba shadeSurface (Vec3 normal, Rgba base, float ambient, float diffuse, float specular, float shininess)
{
    const auto n = normal.normalised();
    const auto lambert = std::max (0.0f, n.dot (lightDirection));
    const auto halfway = (lightDirection + viewDirection).normalised();
    const auto spec = std::pow (std::max (0.0f, n.dot (halfway)), shininess) * specular;
    const auto k = ambient + diffuse * lambert;
    return { base.r * k + spec, base.g * k + spec, base.b * k + spec, 1.0f };
}

/** A normal tilted by `slope` radians outward along the direction (dx, dy). */
Vec3 tilted (float dx, float dy, float slope)
{
    return { dx * std::sin (slope), dy * std::sin (slope), std::cos (slope) };
}

/** Distance from p to the segment a-b. */
float segmentDistance (float px, float py, float ax, float ay, float bx, float by)
{
    const auto vx = bx - ax, vy = by - ay;
    const auto t = std::clamp (((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
    return std::hypot (px - ax - t * vx, py - ay - t * vy);
}

/** The soft shadow and contact darkening a round body of radius r casts on the panel. */
Rgba castShadow (float dx, float dy, float radius, float height)
{
    const auto sx = dx - shadowDx * height, sy = dy - shadowDy * height;
    const auto d = std::hypot (sx, sy) - radius;
    const auto soft = 1.0f - smoothstep (-height * 0.6f, height * 1.4f, d);
    const auto contact = 1.0f - smoothstep (0.0f, 3.5f, std::hypot (dx, dy) - radius);
    return { 0, 0, 0, std::clamp (0.55f * soft + 0.35f * contact, 0.0f, 0.85f) };
}

const Rgba blackPlastic = Rgba::of (0xff1b1b1d);
const Rgba aluminium = Rgba::of (0xffb9bcc0);
const Rgba pointerWhite = Rgba::of (0xfff1ecdf);

/** The spun-aluminium cap: concentric grain (fixed under rotation) and the bow-tie
    reflection along the light's azimuth. */
Rgba spunMetal (float r, float phi, float radius, float slope)
{
    const auto lightAzimuth = std::atan2 (lightDirection.y, lightDirection.x);
    const auto along = std::abs (std::cos (phi - lightAzimuth));
    const auto towardLight = 0.5f + 0.5f * std::cos (phi - lightAzimuth);
    const auto grain = (valueNoise (r * 2.3f, 0.5f, 11) - 0.5f) * 0.07f + (valueNoise (r * 9.0f, 3.5f, 12) - 0.5f) * 0.04f;
    const auto nrm = tilted (std::cos (phi), std::sin (phi), slope);
    auto c = shadeSurface (nrm, aluminium, 0.50f, 0.42f, 0.18f, 30.0f);
    const auto streak = std::pow (along, 26.0f) * (0.18f + 0.22f * towardLight) + std::pow (along, 3.0f) * 0.10f * towardLight;
    const auto v = grain + streak - 0.06f * (r / radius);
    return { c.r + v, c.g + v, c.b + v * 1.02f, 1.0f };
}

/** A round knob of outer radius R seen from above, turned by `angle` (clockwise from
    12 o'clock): black knurled skirt with a white index, spun aluminium cap with a dark
    engraved pointer. (x, y) relative to the centre, in pixels. */
Rgba roundKnob (float x, float y, float R, float angle, bool barPointer)
{
    const auto r = std::hypot (x, y);
    if (r > R)
        return castShadow (x, y, R, R * 0.16f);

    const auto phi = std::atan2 (y, x);
    const auto cx = std::cos (phi), cy = std::sin (phi);
    const auto u = r / R;
    // Pointer direction in screen space (y down).
    const auto px = std::sin (angle), py = -std::cos (angle);
    const auto relative = phi - std::atan2 (py, px); // angle from the pointer

    Rgba c;
    if (u > 0.90f)
    {
        // Rounded outer rim of the skirt, sloping away towards the panel.
        const auto t = (u - 0.90f) / 0.10f;
        c = shadeSurface (tilted (cx, cy, 0.45f + 0.95f * t * t), blackPlastic, 0.55f, 0.9f, 0.55f, 22.0f);
    }
    else if (u > 0.68f)
    {
        // The skirt's top, a shallow cone, with fine radial knurl that turns with the knob.
        const auto knurl = std::sin (relative * 60.0f);
        const auto tangential = knurl * 0.22f * smoothstep (0.70f, 0.74f, u) * (1 - smoothstep (0.86f, 0.90f, u));
        auto n = tilted (cx, cy, 0.30f);
        n = n + Vec3 { -cy * tangential, cx * tangential, 0 };
        c = shadeSurface (n, blackPlastic, 0.55f, 0.85f, 0.45f, 18.0f);
    }
    else if (u > 0.62f)
    {
        // The step up to the cap: a steep bright-or-dark wall depending on the side.
        c = shadeSurface (tilted (cx, cy, 1.0f), blackPlastic, 0.5f, 0.9f, 0.6f, 14.0f);
    }
    else if (u > 0.58f)
    {
        // The cap's chamfer.
        c = spunMetal (r, phi, R, 0.75f);
    }
    else
    {
        c = spunMetal (r, phi, R, 0.05f + 0.10f * u);
    }

    // The white index on the skirt and the engraved line on the cap, both turning.
    const auto along = x * px + y * py;
    const auto across = std::abs (-x * py + y * px);
    if (! barPointer)
    {
        const auto onSkirt = along > 0.70f * R && along < 0.93f * R;
        const auto indexWidth = 0.045f * R;
        if (onSkirt && across < indexWidth)
            c = mix (c, shadeSurface (tilted (cx, cy, 0.30f), pointerWhite, 0.72f, 0.35f, 0.3f, 20.0f),
                     1 - smoothstep (indexWidth - 0.8f, indexWidth, across));
        const auto groove = segmentDistance (x, y, px * 0.12f * R, py * 0.12f * R, px * 0.52f * R, py * 0.52f * R);
        const auto grooveWidth = 0.032f * R;
        if (groove < grooveWidth)
        {
            const auto t = 1 - smoothstep (grooveWidth - 0.8f, grooveWidth, groove);
            c = mix (c, Rgba::of (0xff222326), t * 0.92f);
        }
    }
    return c;
}

/** The echo-mode knob: a round body with a tapered, rounded black pointer bar across its
    cap (a rotary switch's knob), with a white inlay along its ridge. */
Rgba barKnob (float x, float y, float R, float angle)
{
    const auto px = std::sin (angle), py = -std::cos (angle);
    const auto tail = -0.50f * R, tip = 0.90f * R;
    // The bar is a tapered round rod: the distance to its axis against its radius there.
    auto rod = [&] (float qx, float qy, float& d, float& w, float& ax, float& ay)
    {
        const auto along = qx * px + qy * py;
        const auto s = std::clamp (along, tail, tip);
        w = R * (0.26f - 0.13f * (s - tail) / (tip - tail));
        ax = qx - px * s;
        ay = qy - py * s;
        d = std::hypot (ax, ay);
    };
    float d, w, ax, ay;
    rod (x, y, d, w, ax, ay);

    const auto base = roundKnob (x, y, R * 0.86f, angle, true);
    const auto edge = 1 - smoothstep (w - 0.7f, w + 0.3f, d);
    // The bar's own shadow on the cap and skirt, cast down and to the right.
    float sd, sw, sax, say;
    rod (x - shadowDx * 9, y - shadowDy * 9, sd, sw, sax, say);
    const auto shadow = 0.6f * (1 - smoothstep (sw - 5.0f, sw + 5.0f, sd));
    const auto inBody = std::hypot (x, y) <= R * 0.86f;
    const auto under = inBody ? mix (base, Rgba { 0, 0, 0, 1 }, shadow) : over (base, Rgba { 0, 0, 0, shadow * 0.7f });
    if (edge <= 0)
        return under;

    const auto t = std::min (d / std::max (w, 1e-3f), 1.0f) * 0.92f;
    const auto dx = d > 1e-4f ? ax / d : 0.0f, dy = d > 1e-4f ? ay / d : 0.0f;
    const Vec3 n { dx * t, dy * t, std::sqrt (1 - t * t) };
    auto c = shadeSurface (n, blackPlastic, 0.5f, 0.95f, 0.85f, 34.0f);
    // The inlay along the ridge, from near the tail to near the tip.
    const auto along = x * px + y * py;
    const auto across = std::abs (-x * py + y * px);
    const auto inlay = 0.035f * R;
    if (along > -0.32f * R && along < 0.80f * R)
        c = mix (c, shadeSurface (n, pointerWhite, 0.75f, 0.3f, 0.4f, 30.0f), 1 - smoothstep (inlay - 0.7f, inlay + 0.3f, across));
    return mix (under, c, edge);
}

/** A strip whose frame k shows the knob at angleOf (k), shaded about the knob's axis. */
juce::Image knobStrip (const panel::Picture& p, const KnobGeometry& knob, const std::function<float (int)>& angleOf,
                       const std::function<Rgba (float, float, float, float)>& shade)
{
    juce::Image strip (juce::Image::ARGB, p.width, p.height, true);
    const auto h = p.frameHeight();
    for (int k = 0; k < p.frames; ++k)
    {
        const auto angle = angleOf (k);
        renderSupersampled (strip, { 0, k * h, p.width, h }, 4, [&] (float x, float y)
        {
            return shade (x - knob.centreX, y - knob.centreY, knob.radius, angle);
        });
    }
    return strip;
}
} // namespace

juce::Image drawLargeKnobStrip()
{
    const auto& p = panel::largeKnobStrip;
    return knobStrip (p, largeKnob, [&] (int k) { return largeKnobAngle (panel::frameValue (k, p.frames)); },
                      [] (float x, float y, float r, float a) { return roundKnob (x, y, r, a, false); });
}

juce::Image drawEchoModeKnobStrip()
{
    return knobStrip (panel::echoModeKnobStrip, echoModeKnob, echoModeAngle, barKnob);
}
} // namespace artwork
