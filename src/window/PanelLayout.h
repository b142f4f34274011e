#pragma once
// The panel's geometry in design units of the fixed 2264 x 802 window, and the pictures
// that sit on it. The window's layout and the artwork generator both read this table, so
// the panel's engraving and the controls placed over it cannot drift apart. No JUCE here:
// the generator is a build-host program.

#include <array>
#include <string_view>

namespace verindal::panel
{
inline constexpr int designWidth = 2264;
inline constexpr int designHeight = 802;

/** 2264 / 3840 in single precision: background pixels to design units. */
inline constexpr float panelScale = 0.5895833373069763f;

/** The background picture; painted at panelScale it covers design rows 0 to about 723.
    The row of colour knobs below that lies on the window's own fill. */
inline constexpr int backgroundWidth = 3840;
inline constexpr int backgroundHeight = 1226;
inline constexpr int backgroundBottom = 723;

/** An embedded picture: frames are stacked vertically. */
struct Picture
{
    std::string_view name;  // resource name, wavelorn::resources::<name>
    int width = 0, height = 0, frames = 1;

    constexpr int frameHeight() const noexcept;
};

/** Height of one frame of a strip (integer division: rows left over are never shown); 0
    for a strip without frames. */
constexpr int stripFrameHeight (int stripHeight, int frames) noexcept
{
    return frames > 0 ? stripHeight / frames : 0;
}

constexpr int Picture::frameHeight() const noexcept { return stripFrameHeight (height, frames); }

/** The one rule tying a strip's pictures to a control's value. The controls show frame
    (int) ((n - 1) x proportion) in single precision, proportion being the value's place in
    the control's range (0..1); frame 0 for a strip of one frame or none. */
constexpr int frameFor (float proportion, int frames) noexcept
{
    if (frames <= 1)
        return 0;

    const auto frame = (int) (float (frames - 1) * proportion);
    return frame < 0 ? 0 : (frame > frames - 1 ? frames - 1 : frame);
}

/** The value (0..1 of the control's range) that frame k of an n-frame strip shows: the
    artwork draws frame k at this value, and frameFor gives k back for it. */
constexpr float frameValue (int frame, int frames) noexcept
{
    return frames > 1 ? float (frame) / float (frames - 1) : 0.0f;
}

inline constexpr Picture background       { "panelBackground",  3840,  1226,   1 };
inline constexpr Picture meterStrip       { "meterStrip",        538,  2794,  11 };
inline constexpr Picture headLampStrip    { "headLampStrip",     595,  1488,   8 };
inline constexpr Picture largeKnobStrip   { "largeKnobStrip",    169, 20736, 128 };
inline constexpr Picture echoModeKnobStrip{ "echoModeKnobStrip", 193,  1164,   6 };
inline constexpr Picture powerOff         { "powerOff",          208,   200 };
inline constexpr Picture powerOn          { "powerOn",           208,   200 };
inline constexpr Picture directOff        { "directOff",         227,   234 };
inline constexpr Picture directOn         { "directOn",          227,   234 };
inline constexpr Picture syncOff          { "syncOff",           227,   241 };
inline constexpr Picture syncOn           { "syncOn",            227,   241 };
inline constexpr Picture repeatModeOff    { "repeatModeOff",     115,   134 };
inline constexpr Picture repeatModeOn     { "repeatModeOn",      115,   134 };
inline constexpr Picture chorusLampOff    { "chorusLampOff",     326,    78 };
inline constexpr Picture chorusLampOn     { "chorusLampOn",      326,    78 };
inline constexpr Picture echoLampOff      { "echoLampOff",       254,    78 };
inline constexpr Picture echoLampOn       { "echoLampOn",        254,    78 };
inline constexpr Picture sosLampOff       { "sosLampOff",        288,    82 };
inline constexpr Picture sosLampOn        { "sosLampOn",         288,    82 };
inline constexpr Picture powerLampOff     { "powerLampOff",       69,    58 };
inline constexpr Picture powerLampOn      { "powerLampOn",        69,    58 };
inline constexpr Picture aboutLogo        { "aboutLogo",         165,    32 };

/** The SVG logo (text, solid black): about 858 x 250 units, fitted at 0.24 into the logo box. */
inline constexpr std::string_view logoSvgName = "logoSvg";

enum class Kind
{
    display,      // film-strip display (meter, lamps)
    knob,         // film-strip knob
    imageButton,  // switch or lamp with off/on pictures
    clickArea,    // switch painted on the background, clicked through an invisible button
    area          // a region of the top bar the panel keeps clear (logo, presets, version, bell)
};

/** One child of the window at a fixed place. Strip controls are sized from their frame
    size times panelScale, truncated; the width and height here are that result. */
struct Item
{
    std::string_view id;           // the component's name
    Kind kind;
    int x, y, width, height;
    std::string_view parameterId;  // empty for areas
    const Picture* off = nullptr;  // the strip, or the "off" picture
    const Picture* on = nullptr;   // the "on" picture of an image button
};

inline constexpr std::array<Item, 28> items {{
    // The two film-strip displays.
    { "meterAnimation",            Kind::display,      158, 134, 317, 149, "",        &meterStrip },
    { "chorusEchoButtonAnimation", Kind::display,      799, 521, 350, 109, "",        &headLampStrip },
    // The nine large knobs, in creation order.
    { "inputLevelSlider",          Kind::knob,         522, 554,  99,  95, "DLEVEL",  &largeKnobStrip },
    { "chorusIntensitySlider",     Kind::knob,         759, 333,  99,  95, "CHRATE",  &largeKnobStrip },
    { "echoModeSlider",            Kind::knob,        1028, 328, 113, 114, "EMODE",   &echoModeKnobStrip },
    { "echoLevelSlider",           Kind::knob,        1296, 333,  99,  95, "EVOL",    &largeKnobStrip },
    { "echoIntensitySlider",       Kind::knob,        1534, 554,  99,  95, "EINT",    &largeKnobStrip },
    { "echoRateSlider",            Kind::knob,        1745, 554,  99,  95, "ERATE",   &largeKnobStrip },
    { "reverbSlider",              Kind::knob,        1534, 333,  99,  95, "REVAMT",  &largeKnobStrip },
    { "toneBassSlider",            Kind::knob,        1745, 333,  99,  95, "BASS",    &largeKnobStrip },
    { "toneTrebleSlider",          Kind::knob,        1930, 333,  99,  95, "TREBLE",  &largeKnobStrip },
    // The eleven image buttons, in creation order (lamps share their switch's parameter).
    { "powerButton",               Kind::imageButton, 1942, 524, 122, 117, "POWER",   &powerOff,      &powerOn },
    { "directButton",              Kind::imageButton,  512, 148, 133, 137, "DPOWER",  &directOff,     &directOn },
    { "syncButton",                Kind::imageButton,  512, 301, 133, 142, "SYNC",    &syncOff,       &syncOn },
    { "chorusPowerButton",         Kind::clickArea,    851, 565,  77,  50, "CHPOWER" },
    { "echoPowerButton",           Kind::clickArea,    937, 565,  77,  50, "EPOWER" },
    { "sosPowerButton",            Kind::clickArea,   1024, 565,  77,  50, "SOSPOW" },
    { "repeatModeButton",          Kind::imageButton, 1313, 563,  67,  79, "EREPMODE", &repeatModeOff, &repeatModeOn },
    { "chLedButton",               Kind::imageButton,  701, 194, 192,  45, "CHPOWER", &chorusLampOff, &chorusLampOn },
    { "echoLedButton",             Kind::imageButton,  978, 194, 149,  45, "EPOWER",  &echoLampOff,   &echoLampOn },
    { "sosLedButton",              Kind::imageButton, 1225, 192, 169,  48, "SOSPOW",  &sosLampOff,    &sosLampOn },
    { "powerLedButton",            Kind::imageButton, 1988, 485,  40,  34, "POWER",   &powerLampOff,  &powerLampOn },
    // Regions of the top bar that the window fills with its own children.
    { "logoMenu",                  Kind::area,          24,  24, 206,  60, "" },
    { "presetBar",                 Kind::area,         691,  14, 828,  56, "" },   // HQ .. delete
    { "newsBell",                  Kind::area,        1499,   4,  80,  80, "" },
    { "pluginVersion",             Kind::area,        1740,  16, 500,  54, "" },
    // The bottom row (colour knobs, captions, FULL STEREO) below the picture.
    { "bottomRow",                 Kind::area,           0, 723, 2264, 79, "" },
    { "designArea",                Kind::area,           0,   0, 2264, 802, "" },
}};

/** The row of an id, or nullptr. */
constexpr const Item* find (std::string_view id) noexcept
{
    for (const auto& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}

/** The echo-mode knob's six positions, in frame order (the head selections). */
inline constexpr std::array<std::string_view, 6> echoModeNames {
    "Head 1", "Head 2", "Head 3", "Heads 1+2", "Heads 2+3", "All"
};
} // namespace verindal::panel
