/*
 * Checks the processor's 28 parameters against a table of expected id, name, step count, flags,
 * default and display texts, in the order a host sees them. Later tests cover the texts that
 * depend on processor state, not on the value passed in: echo mode follows the parameter's current
 * value, and motor speed shows motorSpeedDisplay in IPS, or in BPM once syncOn is set. Further
 * tests cover text-to-value parsing limited to each range, non-finite input being ignored,
 * setValue storing unclamped values while raising parametersChanged, and getIntValue rounding half
 * to even.
 */
#include <gtest/gtest.h>
#include <limits>

#include "engine/WavelornAudioProcessor.h"

namespace
{
// The largest int, the step count expected from every continuous parameter in the table.
constexpr int continuous = 0x7FFFFFFF;

// One row per parameter. The three texts are what getText returns at normalised 0, 0.5 and 1.
struct ParameterCase
{
    const char* id;
    const char* name;
    int steps;
    bool discrete;
    bool randomizable;
    // Normalised to 0..1. EMODE's 0.4 across six steps is 0.4 × 5 = 2, which is "Head 3".
    float defaultNormalised;
    // Not always a function of the position. EMODE reads "Head 3" at every position and TSPEED
    // reads "0.0 IPS", because both texts come from current state. TGC spans 0 to 200 %, and the
    // gains span -24 to +24 dB with 0 dB at the middle.
    const char* textAt0;
    const char* textAtHalf;
    const char* textAt1;
};

// Every parameter in host order, with the texts a host shows at three positions.
const ParameterCase parameterCases[] = {
    { "HQ",       "HQ",               2,          true,  false, 0.0f,  "Off",      "On",        "On" },
    { "POWER",    "Power",            2,          true,  false, 1.0f,  "Off",      "On",        "On" },
    { "DPOWER",   "Direct Signal",    2,          true,  true,  1.0f,  "Off",      "On",        "On" },
    { "DLEVEL",   "Direct Level",     continuous, false, true,  0.5f,  "0.0 %",    "50.0 %",    "100.0 %" },
    { "EPOWER",   "Echo Power",       2,          true,  true,  1.0f,  "Off",      "On",        "On" },
    { "EMODE",    "Echo Mode",        6,          true,  true,  0.4f,  "Head 3",   "Head 3",    "Head 3" },
    { "EREPMODE", "Echo Repeat Mode", 2,          true,  true,  0.0f,  "Off",      "On",        "On" },
    { "EINT",     "Echo Intensity",   continuous, false, true,  0.5f,  "0.0 %",    "50.0 %",    "100.0 %" },
    { "ERATE",    "Echo Repeat Rate", continuous, false, true,  0.5f,  "0.0 %",    "50.0 %",    "100.0 %" },
    { "EVOL",     "Echo Volume",      continuous, false, true,  0.5f,  "0.0 %",    "50.0 %",    "100.0 %" },
    { "SOSPOW",   "S on S",           2,          true,  true,  0.0f,  "Off",      "On",        "On" },
    { "CHPOWER",  "Chorus Power",     2,          true,  true,  0.0f,  "Off",      "On",        "On" },
    { "CHRATE",   "Chorus Intensity", continuous, false, true,  0.5f,  "0.0 %",    "50.0 %",    "100.0 %" },
    { "CHLVL",    "Chorus Level",     continuous, false, false, 0.5f,  "0.0 %",    "50.0 %",    "100.0 %" },
    { "REVAMT",   "Reverb Volume",    continuous, false, true,  0.0f,  "0.0 %",    "50.0 %",    "100.0 %" },
    { "REVLVL",   "Reverb Level",     continuous, false, false, 0.5f,  "0.0 %",    "50.0 %",    "100.0 %" },
    { "BASS",     "Bass",             continuous, false, true,  0.5f,  "0.0 %",    "50.0 %",    "100.0 %" },
    { "TREBLE",   "Treble",           continuous, false, true,  0.5f,  "0.0 %",    "50.0 %",    "100.0 %" },
    { "TSPEED",   "Motor Speed",      continuous, false, false, 1.0f,  "0.0 IPS",  "0.0 IPS",   "0.0 IPS" },
    { "STMODE",   "Stereo Mode",      2,          true,  false, 1.0f,  "Original", "Full",      "Full" },
    { "NOISE",    "Noise Level",      continuous, false, false, 0.05f, "0.0 %",    "50.0 %",    "100.0 %" },
    { "DUCK",     "Ducking",          continuous, false, false, 0.0f,  "0.0 %",    "50.0 %",    "100.0 %" },
    { "TGC",      "Fbk Trimmer",      continuous, false, false, 0.5f,  "0.0 %",    "100.0 %",   "200.0 %" },
    { "AGE",      "Age",              continuous, false, false, 0.5f,  "0.0 %",    "50.0 %",    "100.0 %" },
    { "SYNC",     "Sync",             2,          true,  true,  0.0f,  "Off",      "On",        "On" },
    { "IGAIN",    "Input Gain",       continuous, false, false, 0.5f,  "-24.0 dB", "0.0 dB",    "24.0 dB" },
    { "OGAIN",    "Output Gain",      continuous, false, false, 0.5f,  "-24.0 dB", "0.0 dB",    "24.0 dB" },
    { "MIX",      "Mix",              continuous, false, false, 1.0f,  "0.0 %",    "50.0 %",    "100.0 %" },
};

// Each test gets a fresh processor, so values and flags changed in one test never reach another.
class ParameterTable : public ::testing::Test
{
protected:
    WavelornAudioProcessor processor;
};
} // namespace

TEST_F (ParameterTable, EveryParameterMatchesItsDefinition)
{
    const auto& parameters = processor.getParameters();
    // Checked before the loop, so indexing parameters by table row cannot run past the end.
    ASSERT_EQ (parameters.size(), (int) std::size (parameterCases));

    for (size_t index = 0; index < std::size (parameterCases); ++index)
    {
        const auto& expected = parameterCases[index];
        SCOPED_TRACE (expected.id);
        // A parameter of any other class casts to null. The ASSERT then ends the test rather than
        // dereferencing it.
        auto* parameter = dynamic_cast<QX_NewFloatParameter*> (parameters[(int) index]);
        ASSERT_NE (parameter, nullptr);
        // getParameterAt must return the same object as the host's list, so the index constants
        // used by later tests reach the right parameter.
        EXPECT_EQ (parameter, processor.getParameterAt ((int) index));

        EXPECT_EQ (parameter->paramID, expected.id);
        // The expected names are longer than 4 characters, so the length argument must not shorten
        // the name.
        EXPECT_EQ (parameter->getName (4), expected.name);
        EXPECT_EQ (parameter->getLabel(), "");
        EXPECT_EQ (parameter->getNumSteps(), expected.steps);
        EXPECT_EQ (parameter->isDiscrete(), expected.discrete);
        // False even for the two-step Off/On parameters.
        EXPECT_FALSE (parameter->isBoolean());
        // SYNC is the only parameter expected to report itself as a meta parameter.
        EXPECT_EQ (parameter->isMetaParameter(), juce::String (expected.id) == "SYNC");
        EXPECT_EQ (parameter->randomizable.load(), expected.randomizable);
        EXPECT_FALSE (parameter->locked.load());
        EXPECT_FLOAT_EQ (parameter->getDefaultValue(), expected.defaultNormalised);
        EXPECT_FLOAT_EQ (parameter->getValue(), expected.defaultNormalised);

        // As with getName, the length argument of 2 must not cut the text.
        EXPECT_EQ (parameter->getText (0.0f, 2), expected.textAt0);
        EXPECT_EQ (parameter->getText (0.5f, 2), expected.textAtHalf);
        EXPECT_EQ (parameter->getText (1.0f, 2), expected.textAt1);
    }
}

TEST_F (ParameterTable, EchoModeTextFollowsTheCurrentValue)
{
    auto* echoMode = processor.getParameterAt (WavelornAudioProcessor::echoModeIndex);
    const char* names[] = { "Head 1", "Head 2", "Head 3", "Heads 1+2", "Heads 2+3", "All" };

    for (int mode = 0; mode < 6; ++mode)
    {
        // mode / 5 spreads the six modes over 0, 0.2, … 1, so getIntValue gives back mode itself.
        echoMode->setValue ((float) mode / 5.0f);
        // The 0.0 passed in is ignored; the text names the mode currently set.
        EXPECT_EQ (echoMode->getText (0.0f, 0), names[mode]);
        EXPECT_EQ (echoMode->getIntValue(), mode);
    }

    // The range limits the real value, so an out-of-range value still names a head mode.
    echoMode->setValue (1.5f);
    // 1.5 × 5 = 7.5, limited to 5, which is the last name, "All".
    EXPECT_EQ (echoMode->getText (0.0f, 0), "All");
}

TEST_F (ParameterTable, MotorSpeedTextShowsTheEngineSpeedAndUnit)
{
    auto* motorSpeed = processor.getParameterAt (WavelornAudioProcessor::motorSpeedIndex);

    // Set directly on the processor. The 0.3 passed to getText plays no part in the text.
    processor.motorSpeedDisplay = 15.0f;
    EXPECT_EQ (motorSpeed->getText (0.3f, 0), "15.0 IPS");

    // With sync on, the same display field is read as a tempo and the unit becomes BPM.
    processor.syncOn = true;
    processor.motorSpeedDisplay = 132.5f;
    EXPECT_EQ (motorSpeed->getText (0.3f, 0), "132.5 BPM");
}

TEST_F (ParameterTable, ValueForTextIsLimitedToTheRange)
{
    struct Case { int index; const char* text; float expected; };
    // Worked values: "150" is above 100 % and gives 1. "25 %" parses past its unit. "-30" dB is
    // below -24 and gives 0. "12" dB gives (12 + 24) / 48 = 0.75. Trimmer "50" gives 50 / 200 =
    // 0.25. Text that cannot be parsed gives 0.
    const Case cases[] = {
        { WavelornAudioProcessor::directLevelIndex, "150", 1.0f },
        { WavelornAudioProcessor::directLevelIndex, "25 %", 0.25f },
        { WavelornAudioProcessor::outputGainIndex, "-30", 0.0f },
        { WavelornAudioProcessor::outputGainIndex, "12", 0.75f },
        { WavelornAudioProcessor::trimmerIndex, "50", 0.25f },
        { WavelornAudioProcessor::mixIndex, "junk", 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (processor.getParameterAt (c.index)->getValueForText (c.text), c.expected) << c.text;
}

TEST_F (ParameterTable, TextOrValuesThatAreNotFiniteChangeNothing)
{
    // A host's text-to-value request and the knobs' typed entry go through getValueForText;
    // host automation and state loads through setValue.
    const char* texts[] = { "nan", "NaN", "-nan", "inf", "-Infinity", "1e999", "-1e999" };
    // Both signs of NaN and both infinities, the inputs a host's automation or a state load could
    // pass to setValue.
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };

    for (auto* parameter : processor.parameterPointers)
    {
        SCOPED_TRACE (parameter->paramID);
        // 0.3 is not a default or a limit, so finding it unchanged shows the non-finite input was
        // ignored.
        parameter->setValue (0.3f);

        // Non-finite text must give back the current value, not a number converted from it.
        for (const auto* text : texts)
            EXPECT_EQ (parameter->getValueForText (text), 0.3f) << text;

        // Cleared here so the check below sees only whether the non-finite setValue calls raised
        // the flag.
        processor.parametersChanged = false;

        for (const auto value : values)
            parameter->setValue (value);

        // Exact equality, because the stored value must be left untouched, not recomputed.
        EXPECT_EQ (parameter->getValue(), 0.3f);
        EXPECT_FALSE (processor.parametersChanged.load());
    }
}

TEST_F (ParameterTable, SetValueStoresUnclampedAndRaisesTheChangeFlag)
{
    auto* mix = processor.getParameterAt (WavelornAudioProcessor::mixIndex);
    processor.parametersChanged = false;

    // Outside 0..1 on purpose: the raw value is kept as given.
    mix->setValue (1.5f);

    EXPECT_EQ (mix->getValue(), 1.5f);
    EXPECT_TRUE (processor.parametersChanged.load());
    EXPECT_FLOAT_EQ (mix->getRealValue(), 100.0f); // the range limits the real value
    // Mix's real range is 0 to 100, so 0.25 maps to 25.
    EXPECT_FLOAT_EQ (mix->convertToReal (0.25f), 25.0f);
}

TEST_F (ParameterTable, IntValueRoundsHalfToEven)
{
    auto* echoMode = processor.getParameterAt (WavelornAudioProcessor::echoModeIndex);

    // 0.5 × 5 = 2.5, which rounds to the even 2; 0.7 × 5 = 3.5 rounds to the even 4.
    echoMode->setValue (0.5f); // 2.5
    EXPECT_EQ (echoMode->getIntValue(), 2);
    echoMode->setValue (0.7f); // 3.5
    EXPECT_EQ (echoMode->getIntValue(), 4);
}
