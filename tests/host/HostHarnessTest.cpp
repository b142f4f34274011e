/*
 * Drives the host program as a child process against the built bundle, one subcommand per test,
 * and checks the JSON it prints. The checks cover the plug-in's description, factory classes,
 * parameters, bus layouts, rendered audio, state round trip and session reload. runHost builds
 * each command line and parses the reply. writeTestSignal and readWav make and read 32-bit float
 * WAV files, so rendered audio can be compared sample by sample with the input.
 */
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>
#include "host/Bundle.h"

// Runs the host harness on the built bundle and reads back its JSON answer, as a DAW would
// see the plug-in: through the VST3 factory, its parameters, its buses and its audio.
namespace
{
using wavelorn::test::bundle;

// Builds the command as program, subcommand, bundle path, then the remaining arguments, so
// arguments[0] must be the subcommand: { "process", "--out", f } becomes program process bundle
// --out f. When the process cannot start, it returns an empty var, so the test's checks on its
// fields fail.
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

    // Reading all output returns only once the host closes its stdout. The wait below mostly reaps
    // a process that has already finished, and its timeout bounds only that wait.
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (timeoutMs);
    // The reply is taken from the first '{' on, so log lines the host prints before its JSON are
    // skipped. Output with no '{' leaves nothing to parse and gives no fields.
    const auto json = output.fromFirstOccurrenceOf ("{", true, false);
    return juce::JSON::parse (json);
}

/** Writes a 32-bit float stereo WAV of a deterministic test signal. */
juce::AudioBuffer<float> writeTestSignal (const juce::File& file, double rate, int numSamples)
{
    juce::AudioBuffer<float> signal (2, numSamples);
    // A fixed seed gives the same noise on every run, so the reference signal is reproducible.
    juce::Random random (99);
    for (int i = 0; i < numSamples; ++i)
    {
        // Left is a sine at 0.031 rad per sample plus noise of at most ±0.025. Right is a plain
        // sine at 0.017 rad per sample, so the channels differ and a swap would show.
        signal.setSample (0, i, 0.5f * std::sin ((float) i * 0.031f) + 0.05f * (random.nextFloat() - 0.5f));
        signal.setSample (1, i, 0.4f * std::sin ((float) i * 0.017f));
    }

    // A JUCE file output stream appends to an existing file. Deleting the old file first keeps the
    // WAV header at the start.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // Writes 32 bits per sample, so what is read back matches the buffer, which the zero tolerance
    // of the dry-signal test relies on. The writer flushes when it is destroyed at the end of the
    // function.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 2, 32, {}, 0));
    writer->writeFromAudioSampleBuffer (signal, 0, numSamples);
    return signal;
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // Reads every channel over the whole length into a float buffer sized from the file.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

// Hex of each character code, padded to two digits and upper-cased: "ab" gives "6162".
juce::String hexOf (const juce::String& text)
{
    juce::String hex;
    for (auto c : text)
        hex << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
    return hex.toUpperCase();
}
} // namespace

// The describe reply must show an effect that neither takes nor makes MIDI, with no tail, with an
// editor, and with one stereo bus each way.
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

    // The host reports whether the module provides each of the three entry points, and all three
    // must be present.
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
    // Each expected class ID is three ASCII letters in hex, then the plug-in code bytes, then the
    // name bytes padded with a zero byte to nine. The controller's ID differs from the processor's
    // only in its prefix.
    const struct { const char* category; juce::String cid; } expected[] = {
        { "Audio Module Class", hexOf ("VST") + "63456335" + nameBytes },
        { "Component Controller Class", hexOf ("VSE") + "63456335" + nameBytes },
    };

    // Only the first two classes are compared; the size check above allows more.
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
    // Bypass comes last, so the plug-in's own parameters are the first 28.
    ASSERT_EQ (parameters->size(), 29);

    const char* names[] = { "HQ", "Power", "Direct Signal", "Direct Level", "Echo Power", "Echo Mode",
                            "Echo Repeat Mode", "Echo Intensity", "Echo Repeat Rate", "Echo Volume", "S on S",
                            "Chorus Power", "Chorus Intensity", "Chorus Level", "Reverb Volume", "Reverb Level",
                            "Bass", "Treble", "Motor Speed", "Stereo Mode", "Noise Level", "Ducking",
                            "Fbk Trimmer", "Age", "Sync", "Input Gain", "Output Gain", "Mix", "Bypass" };

    for (int i = 0; i < 29; ++i)
        EXPECT_EQ (parameters->getReference (i)["name"].toString(), names[i]) << i;

    struct TextCase { int index; const char* at; const char* text; int steps; };
    // Each case reads the text the host got for a parameter at a normalized value, keyed by that
    // value with two decimals, together with its step count. Switches report their number of
    // choices (HQ 2, Echo Mode 6), and continuous controls report 0x7FFFFFFF.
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

    // Defaults are normalized: Echo Mode starts at 0.4 and Noise Level at 0.05.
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
        // Renders 3 s at 44100 Hz in varying blocks up to 256, so 3 × 44100 = 132300 samples are
        // expected.
        juce::StringArray arguments { "process", "--out", output.getFile().getFullPathName(),
                                      "--rate", "44100", "--block", "256", "--varying-blocks", "--seconds", "3" };
        if (juce::String (layout) == "mono")
            arguments.add ("--mono");

        const auto result = runHost (arguments);
        EXPECT_EQ ((int) result["samples"], 3 * 44100);
        EXPECT_EQ ((int) result["nonFinite"], 0);
        // The peak is bounded from both sides: above 0.01 shows that audio came through, and at
        // most 4.0 keeps the level bounded.
        EXPECT_GT ((double) result["peak"], 0.01);
        EXPECT_LE ((double) result["peak"], 4.0);
        EXPECT_TRUE (output.getFile().existsAsFile());
    }
}

TEST (HostHarness, StateRoundTripsThroughTheVst3Envelope)
{
    // --set takes parameter IDs with normalized values. EINT lands at index 7 (Echo Intensity) and
    // TGC at index 22 (Fbk Trimmer), as the saved values below confirm.
    const auto result = runHost ({ "state", "roundtrip", "--set", "EINT=0.7", "--set", "TGC=0.25",
                                   "--set", "STMODE=0", "--set", "EMODE=0.6" });
    const auto* saved = result["values"].getArray();
    const auto* restored = result["restoredValues"].getArray();
    ASSERT_NE (saved, nullptr);
    ASSERT_NE (restored, nullptr);
    ASSERT_EQ (saved->size(), 29);
    ASSERT_EQ (restored->size(), 29);

    EXPECT_NEAR ((double) saved->getReference (7), 0.7, 1.0e-6);
    EXPECT_NEAR ((double) saved->getReference (22), 0.25, 1.0e-6);

    for (int i = 0; i < 28; ++i)
        EXPECT_NEAR ((double) restored->getReference (i), (double) saved->getReference (i), 1.0e-6) << i;

    EXPECT_TRUE ((bool) result["identicalStateAfterRestore"]);
}

TEST (HostHarness, PowerOffAndMixZeroGiveTheDrySignal)
{
    const juce::TemporaryFile input (".wav"), output (".wav");
    // One second of signal at 48 kHz is written as the input file and kept for the comparison.
    const auto signal = writeTestSignal (input.getFile(), 48000.0, 48000);

    // Power off is the input itself; Mix 0 is the input through the equal-power law, equal
    // to it within float rounding.
    for (const auto& [setting, tolerance] : { std::pair { "POWER=0", 0.0f }, std::pair { "MIX=0", 1.0e-6f } })
    {
        SCOPED_TRACE (setting);
        // --bits 32 writes the output as float too, so Power off can be compared with zero
        // tolerance.
        const auto result = runHost ({ "process", "--in", input.getFile().getFullPathName(),
                                       "--out", output.getFile().getFullPathName(), "--bits", "32",
                                       "--rate", "48000", "--block", "480", "--set", setting });
        ASSERT_EQ ((int) result["nonFinite"], 0);

        // The comparison starts at sample 4800, which is ten blocks of 480, past the fades.
        const auto rendered = readWav (output.getFile());
        ASSERT_EQ (rendered.getNumSamples(), signal.getNumSamples());

        // Mix and Power fade from their first values over a few blocks; from then on the
        // output is the input itself.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 4800; i < signal.getNumSamples(); ++i)
                ASSERT_NEAR (rendered.getSample (channel, i), signal.getSample (channel, i), tolerance) << channel << " " << i;
    }
}

TEST (HostHarness, LongRandomAutomationStaysFiniteAndFreeOfDenormals)
{
    const juce::TemporaryFile output (".wav");

    for (const auto* rate : { "44100", "96000" })
    {
        SCOPED_TRACE (rate);
        // Seed 42 fixes the host's random automation, so both rates replay the same 9 s run in
        // blocks that vary up to 512.
        const auto result = runHost ({ "process", "--out", output.getFile().getFullPathName(), "--rate", rate,
                                       "--block", "512", "--varying-blocks", "--automate", "42", "--seconds", "9" });
        EXPECT_GT ((int) result["samples"], 0);
        EXPECT_EQ ((int) result["nonFinite"], 0);
        EXPECT_EQ ((int) result["denormals"], 0);
    }
}

TEST (HostHarness, ASessionReopenedAfterAnActivationOffTheMessageThreadKeepsItsSettings)
{
    // Saved from a fresh instance with settings far from the defaults.
    const juce::TemporaryFile stateFile (".state");
    const auto saved = runHost ({ "state", "get", stateFile.getFile().getFullPathName(), "--set", "POWER=0",
                                  "--set", "MIX=0.3", "--set", "EINT=0.8", "--set", "CHPOWER=1" });
    const auto* savedValues = saved["values"].getArray();
    ASSERT_NE (savedValues, nullptr);
    // Power (index 1) is saved at 0, while the preset below sets it to 1, so a reload that applied
    // the preset would fail here.
    ASSERT_EQ ((double) savedValues->getReference (1), 0.0);

    // Reopened without and with a start-up preset whose values differ from the state's (the
    // test program runs with HOME in a temporary folder, which the host inherits).
    const auto preset = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                            .getChildFile ("Verindal/Presets/Wavelorn/Factory/00 - INIT.vrp");

    for (const bool withPreset : { false, true })
    {
        SCOPED_TRACE (withPreset ? "with a start-up preset" : "without a start-up preset");

        // The first pass has no preset file. The second writes one into the documents folder the
        // host inherits, with Power, Mix and Echo Intensity differing from the state.
        if (withPreset)
        {
            ASSERT_TRUE (preset.getParentDirectory().createDirectory());
            juce::XmlElement xml ("Wavelorn_Preset");
            xml.setAttribute ("presetName", "INIT");
            xml.setAttribute ("Power", 1.0);
            xml.setAttribute ("Mix", 0.9);
            xml.setAttribute ("EchoIntensity", 0.1);
            ASSERT_TRUE (xml.writeTo (preset));
        }

        // Each pass starts a fresh host that reopens the saved state file.
        const auto reloaded = runHost ({ "reload", stateFile.getFile().getFullPathName() });
        const auto* values = reloaded["values"].getArray();
        ASSERT_NE (values, nullptr);

        // What the host holds after the first blocks is the state, and so is what the
        // plug-in gives back.
        for (int i = 0; i < 28; ++i)
            EXPECT_NEAR ((double) values->getReference (i), (double) savedValues->getReference (i), 1.0e-6) << i;

        EXPECT_TRUE ((bool) reloaded["identicalState"]);
    }

    // Removes the Factory folder holding the preset, so later tests start without a start-up
    // preset.
    preset.getParentDirectory().deleteRecursively();
}
