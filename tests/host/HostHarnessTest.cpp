#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

// Runs the host harness on the built bundle and reads back its JSON answer, as a DAW would
// see the plug-in: through the VST3 factory, its parameters, its buses and its audio.
namespace
{
juce::File bundle()
{
    // The binary sits at <bundle>/Contents/<arch>/Wavelorn.so.
    return juce::File (WAVELORN_BUNDLE_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::var runHost (const juce::StringArray& arguments, int timeoutMs = 120000)
{
    juce::StringArray command { WAVELORN_HOST_PROGRAM };
    command.add (arguments[0]);
    command.add (bundle().getFullPathName());
    for (int i = 1; i < arguments.size(); ++i)
        command.add (arguments[i]);

    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};

    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (timeoutMs);
    const auto json = output.fromFirstOccurrenceOf ("{", true, false);
    return juce::JSON::parse (json);
}

juce::String hexOf (const juce::String& text)
{
    juce::String hex;
    for (auto c : text)
        hex << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
    return hex.toUpperCase();
}
} // namespace

TEST (HostHarness, DescribesThePlugInAsAHostSeesIt)
{
    const auto info = runHost ({ "describe" });

    EXPECT_EQ (info["name"].toString(), "Wavelorn");
    EXPECT_EQ (info["vendor"].toString(), "Verindal");
    EXPECT_EQ (info["category"].toString(), "Fx|Delay");
    EXPECT_EQ (info["version"].toString(), "1.0.2");
    EXPECT_FALSE ((bool) info["isInstrument"]);
    EXPECT_FALSE ((bool) info["acceptsMidi"]);
    EXPECT_FALSE ((bool) info["producesMidi"]);
    EXPECT_EQ ((double) info["tailSeconds"], 0.0);
    EXPECT_TRUE ((bool) info["hasEditor"]);
    EXPECT_EQ (info["inputBuses"][0].toString(), "Input: Stereo (2)");
    EXPECT_EQ (info["outputBuses"][0].toString(), "Output: Stereo (2)");
}

TEST (HostHarness, FactoryRegistersTheIdentity)
{
    const auto factory = runHost ({ "factory" });

    EXPECT_TRUE ((bool) factory["GetPluginFactory"]);
    EXPECT_TRUE ((bool) factory["ModuleEntry"]);
    EXPECT_TRUE ((bool) factory["ModuleExit"]);
    EXPECT_EQ (factory["vendor"].toString(), "Verindal");
    EXPECT_EQ ((int) factory["flags"], 16); // Unicode
    EXPECT_TRUE (factory["url"].toString().endsWith (".invalid"));
    EXPECT_TRUE (factory["email"].toString().endsWith (".invalid"));

    const auto* classes = factory["classes"].getArray();
    ASSERT_NE (classes, nullptr);
    ASSERT_GE (classes->size(), 2);

    // The identifiers of a VST3 that can replace the VST2 plug-in with the same code:
    // "VST"/"VSE", the plug-in code, then the first nine bytes of the lower-cased name.
    const auto nameBytes = hexOf ("wavelorn") + "00";
    const struct { const char* category; juce::String cid; } expected[] = {
        { "Audio Module Class", hexOf ("VST") + "63456335" + nameBytes },
        { "Component Controller Class", hexOf ("VSE") + "63456335" + nameBytes },
    };

    for (int i = 0; i < 2; ++i)
    {
        const auto& entry = classes->getReference (i);
        SCOPED_TRACE (expected[i].category);
        EXPECT_EQ (entry["category"].toString(), expected[i].category);
        EXPECT_EQ (entry["cid"].toString(), expected[i].cid);
        EXPECT_EQ (entry["name"].toString(), "Wavelorn");
        EXPECT_EQ (entry["subCategories"].toString(), "Fx|Delay");
        EXPECT_EQ (entry["vendor"].toString(), "Verindal");
        EXPECT_EQ (entry["version"].toString(), "1.0.2");
        EXPECT_EQ ((int) entry["cardinality"], 0x7FFFFFFF);
        EXPECT_EQ ((int) entry["classFlags"], 0);
        EXPECT_TRUE (entry["sdkVersion"].toString().startsWith ("VST 3."));
    }
}

TEST (HostHarness, ShowsTheParametersWithTheirTextsAndJucesBypass)
{
    const auto result = runHost ({ "params" });
    const auto* parameters = result["parameters"].getArray();
    ASSERT_NE (parameters, nullptr);
    ASSERT_EQ (parameters->size(), 29);

    const char* names[] = { "HQ", "Power", "Direct Signal", "Direct Level", "Echo Power", "Echo Mode",
                            "Echo Repeat Mode", "Echo Intensity", "Echo Repeat Rate", "Echo Volume", "S on S",
                            "Chorus Power", "Chorus Intensity", "Chorus Level", "Reverb Volume", "Reverb Level",
                            "Bass", "Treble", "Motor Speed", "Stereo Mode", "Noise Level", "Ducking",
                            "Fbk Trimmer", "Age", "Sync", "Input Gain", "Output Gain", "Mix", "Bypass" };

    for (int i = 0; i < 29; ++i)
        EXPECT_EQ (parameters->getReference (i)["name"].toString(), names[i]) << i;

    struct TextCase { int index; const char* at; const char* text; int steps; };
    const TextCase cases[] = {
        { 0, "0.50", "On", 2 },              { 3, "0.50", "50.0 %", 0x7FFFFFFF },
        { 5, "0.00", "Head 3", 6 },          { 19, "0.25", "Original", 2 },
        { 19, "0.75", "Full", 2 },           { 22, "1.00", "200.0 %", 0x7FFFFFFF },
        { 25, "0.00", "-24.0 dB", 0x7FFFFFFF }, { 27, "0.50", "50.0 %", 0x7FFFFFFF },
    };

    for (const auto& c : cases)
    {
        const auto& parameter = parameters->getReference (c.index);
        EXPECT_EQ (parameter["texts"][c.at].toString(), c.text) << c.index;
        EXPECT_EQ ((int) parameter["steps"], c.steps) << c.index;
    }

    EXPECT_FLOAT_EQ ((float) (double) parameters->getReference (5)["default"], 0.4f);
    EXPECT_FLOAT_EQ ((float) (double) parameters->getReference (20)["default"], 0.05f);
}

TEST (HostHarness, AcceptsMonoOrStereoInToStereoOutOnly)
{
    const auto layouts = runHost ({ "layouts" });

    EXPECT_TRUE ((bool) layouts["mono>stereo"]);
    EXPECT_TRUE ((bool) layouts["stereo>stereo"]);
    EXPECT_FALSE ((bool) layouts["mono>mono"]);
    EXPECT_FALSE ((bool) layouts["stereo>mono"]);
    EXPECT_FALSE ((bool) layouts["lcr>stereo"]);
    EXPECT_FALSE ((bool) layouts["quad>stereo"]);
}

TEST (HostHarness, ProcessesStereoAndMonoInputWithoutNonFiniteOutput)
{
    const juce::TemporaryFile output (".wav");

    for (const auto* layout : { "stereo", "mono" })
    {
        SCOPED_TRACE (layout);
        juce::StringArray arguments { "process", "--out", output.getFile().getFullPathName(),
                                      "--rate", "44100", "--block", "256", "--varying-blocks", "--seconds", "3" };
        if (juce::String (layout) == "mono")
            arguments.add ("--mono");

        const auto result = runHost (arguments);
        EXPECT_EQ ((int) result["samples"], 3 * 44100);
        EXPECT_EQ ((int) result["nonFinite"], 0);
        EXPECT_GT ((double) result["peak"], 0.01);
        EXPECT_LE ((double) result["peak"], 4.0);
        EXPECT_TRUE (output.getFile().existsAsFile());
    }
}
