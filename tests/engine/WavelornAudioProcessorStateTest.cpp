/*
 * Tests how the processor writes and reads its saved state: the host block, preset XML elements
 * and files, the startup preset search, and the shared record of which preset sounds. Each
 * processor sits on a temporary settings folder and reads a clock the test moves by hand, so the
 * 200 ms rule after a host restore can be hit to the millisecond. Fixture helpers pack XML text
 * into a host block and unpack it, read or set every parameter through parameterPointers in index
 * order, and build a preset element at default values for a case to edit. Many tests feed broken,
 * mutated, deeply nested or unreadable input and check that values stay unchanged or within [0,
 * 1]. Others run host and window threads against one processor and require that name, file and
 * edit flag are never seen mixed.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "engine/WavelornAudioProcessor.h"

namespace
{
// Folder of expected outputs, resolved from the WAVELORN_TEST_FIXTURES path given at build time;
// the golden test compares against fresh-state.xml in it.
const juce::File fixtures = juce::File (WAVELORN_TEST_FIXTURES).getChildFile ("state");

// The clock of the 200 ms rule, moved by hand.
juce::uint32 now = 5000;
// Each Instance points its processor's millisecondClock here, so time moves only when a test adds
// to now; being a namespace global, it is reset in SetUp so tests do not inherit each other's
// time.
juce::uint32 testClock() { return now; }

/** A processor on a temporary settings base, with the hand-moved clock. */
struct Instance
{
    // The clock is installed in the body, after the member processor is fully built, so anything
    // the processor's own constructor does runs before this clock is in place.
    explicit Instance (const juce::File& base) : processor (base) { processor.millisecondClock = &testClock; }
    WavelornAudioProcessor processor;
};

class ProcessorState : public ::testing::Test
{
protected:
    // A fresh temporary path per fixture; SetUp creates it as the settings base and TearDown
    // deletes it with everything tests wrote below it.
    juce::File base = juce::File::createTempFile ("state-base");

    void SetUp() override
    {
        // ASSERT here stops the test before any processor is built on a base that does not exist.
        ASSERT_TRUE (base.createDirectory());
        // Restart the shared clock so restore stamps and the 200 ms comparisons start from the
        // same reading in each test.
        now = 5000;
    }

    void TearDown() override { base.deleteRecursively(); }

    /** An instance after its first preparation, as a host would have it. */
    std::unique_ptr<Instance> makePrepared()
    {
        auto instance = std::make_unique<Instance> (base);
        // The first preparation changes values, as the before-prepare test shows, so most tests
        // start from an already prepared instance.
        instance->processor.prepareToPlay (44100.0, 512);
        return instance;
    }

    static juce::MemoryBlock stateOf (WavelornAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    static juce::String xmlTextOf (const juce::MemoryBlock& block)
    {
        // The block is a 4-byte magic, a 4-byte length, the UTF-8 text and one zero byte; skipping
        // 8 and dropping 9 leaves the text alone. For a 100-byte text the block is 109 bytes and
        // this reads bytes 8 to 107.
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    }

    static juce::MemoryBlock wrap (const juce::String& xmlText)
    {
        juce::MemoryOutputStream out;
        // The same layout getStateInformation writes, so tests can hand-build host blocks from any
        // XML text.
        out.write ("VC2!", 4);
        // Byte count, not character count, so a name with multi-byte characters still gives a
        // length that matches the bytes that follow.
        out.writeInt ((int) xmlText.getNumBytesAsUTF8());
        out << xmlText;
        // Trailing zero byte, which the golden test expects as the block's last byte.
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    /** A preset element with every parameter at its default, edited by the caller. */
    static std::unique_ptr<juce::XmlElement> defaultElement (WavelornAudioProcessor& processor)
    {
        auto xml = std::make_unique<juce::XmlElement> (WavelornAudioProcessor::presetRootTag);
        // Written with true, the element has the preset-file form, without editor size, HQ, preset
        // file or edit flag, as the 200 ms test checks.
        processor.writePresetToXml (*xml, true);
        return xml;
    }

    static std::vector<float> valuesOf (const WavelornAudioProcessor& processor)
    {
        std::vector<float> values;
        // parameterPointers order fixes the vector's order, so two vectors compare value by value
        // for the same parameter.
        for (auto* parameter : processor.parameterPointers)
            values.push_back (parameter->getValue());
        return values;
    }

    static void setValues (WavelornAudioProcessor& processor, float seed)
    {
        // Each parameter gets the running seed plus 0.37, wrapped into [0, 1) by fmod. With seed
        // 0.1 the values run 0.47, 0.84, 0.21, 0.58, and so on, so different seeds give different,
        // non-default values.
        for (auto* parameter : processor.parameterPointers)
            parameter->setValueNotifyingHost (std::fmod (seed += 0.37f, 1.0f));
    }
};

/** The sound as a preset of that name with no file, written whole as every writer does. */
void nameLoadedPreset (WavelornAudioProcessor& processor, const juce::String& name)
{
    // Only the name is set; the rest keeps the record's defaults, and set replaces the record in
    // one call.
    LoadedPreset::Value preset;
    preset.name = name;
    processor.loadedPreset.set (preset);
}
} // namespace

TEST_F (ProcessorState, AFreshInstanceWritesTheGoldenState)
{
    auto instance = makePrepared();
    const auto block = stateOf (instance->processor);

    // Nine bytes are header and terminator, so anything larger holds at least one byte of text.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (block.getData(), "VC2!", 4), 0);
    // The length field is read as little-endian and must count exactly the bytes between header
    // and terminator.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4), block.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (block.getData())[block.getSize() - 1], 0);

    // Attribute order, value texts ("0.5", "1.0", "0.0"), editor size and HQ flag last.
    EXPECT_EQ (xmlTextOf (block), fixtures.getChildFile ("fresh-state.xml").loadFileAsString().trimEnd());
}

TEST_F (ProcessorState, ARoundTripRestoresEveryValueButLockedOnes)
{
    auto source = makePrepared();
    setValues (source->processor, 0.1f);
    nameLoadedPreset (source->processor, "Warm Room");
    source->processor.newCurrentWidth = 1600;
    source->processor.newCurrentHeight = 567;
    // HQ is switched on so that the restore's own HQ switch can be seen to travel with the state.
    source->processor.getParameterAt (WavelornAudioProcessor::hqIndex)->setValueNotifyingHost (1.0f);
    const auto expected = valuesOf (source->processor);
    const auto block = stateOf (source->processor);

    auto target = makePrepared();
    // The target locks echo intensity at a value the source never had, so the restore must leave
    // exactly 0.123 there.
    auto* locked = target->processor.getParameterAt (WavelornAudioProcessor::echoIntensityIndex);
    locked->setValueNotifyingHost (0.123f);
    locked->locked = true;
    target->processor.setStateInformation (block.getData(), (int) block.getSize());

    const auto restored = valuesOf (target->processor);
    for (size_t i = 0; i < restored.size(); ++i)
    {
        // The locked parameter keeps its own value; every other one must match within 1e-6, the
        // rounding of the value texts in the XML.
        if (i == (size_t) WavelornAudioProcessor::echoIntensityIndex)
            EXPECT_FLOAT_EQ (restored[i], 0.123f);
        else
            EXPECT_NEAR (restored[i], expected[i], 1.0e-6) << target->processor.parameterPointers[i]->paramID;
    }

    EXPECT_EQ (target->processor.presetName.get(), "Warm Room");
    EXPECT_EQ (target->processor.newCurrentWidth, 1600);
    EXPECT_EQ (target->processor.newCurrentHeight, 567);
    // The version parts recorded from the state match components 0 and 2 of the version text, as
    // in the version test at the end.
    EXPECT_EQ (target->processor.loadedMajorVersion, 1);
    EXPECT_EQ (target->processor.loadedRevisionVersion, 2);
}

TEST_F (ProcessorState, AttributesAreReadByExactNameAndOutsideValuesAreMadeSafe)
{
    auto instance = makePrepared();
    auto& processor = instance->processor;
    auto* mix = processor.getParameterAt (WavelornAudioProcessor::mixIndex);
    // Taken before the loop, so cases that fall back to the default compare against the
    // parameter's own default.
    const auto mixDefault = mix->getDefaultValue();

    // Values inside [0, 1] are taken as written; numbers below or above are clamped to 0 or 1;
    // missing, non-finite, overflowing or unparsable texts give the default. Leading blanks, a
    // leading point and a sign are still read as numbers.
    struct Case { const char* what; const char* mixText; float expected; };
    const Case cases[] = {
        { "plain value",          "0.25",  0.25f },
        { "missing attribute",    nullptr, mixDefault },
        { "below the range",      "-1",    0.0f },
        { "far above the range",  "1e30",  1.0f },
        { "not a number",         "nan",   mixDefault },
        { "infinite",             "inf",   mixDefault },
        { "overflowing",          "1e999", mixDefault },
        { "text",                 "loud",  mixDefault },
        { "empty",                "",      mixDefault },
        { "leading blanks",       "  0.5", 0.5f },
        { "leading point",        ".5",    0.5f },
        { "sign and point",       "+.25",  0.25f },
        { "below, with a point",  "-.5",   0.0f },
        { "a point alone",        ".",     mixDefault },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // 0.77 is no case's expected value, so a load that leaves the parameter untouched shows up
        // as a failure.
        mix->setValueNotifyingHost (0.77f);
        auto xml = defaultElement (processor);
        // The element from writePresetToXml already carries Mix, so it is removed before each case
        // sets its own text or none.
        xml->removeAttribute ("Mix");
        if (c.mixText != nullptr)
            xml->setAttribute ("Mix", c.mixText);
        xml->setAttribute ("mix", "0.0");  // another letter case is another attribute

        processor.loadPresetFromXml (*xml);
        EXPECT_FLOAT_EQ (mix->getValue(), c.expected);
    }

    // The root tag in any letter case is accepted; any other tag changes nothing.
    auto xml = defaultElement (processor);
    xml->setAttribute ("Mix", "0.3");
    // Upper-case spelling of the root tag; the load must still apply Mix.
    xml->setTagName ("WAVELORN_PRESET");
    processor.loadPresetFromXml (*xml);
    EXPECT_FLOAT_EQ (mix->getValue(), 0.3f);

    xml->setTagName ("Driftwood_Preset");
    // Mix is moved to 0.9 under a foreign tag, so a load that read it anyway would change the
    // value away from 0.3.
    xml->setAttribute ("Mix", "0.9");
    processor.loadPresetFromXml (*xml);
    EXPECT_FLOAT_EQ (mix->getValue(), 0.3f);
}

TEST_F (ProcessorState, BrokenHostBlocksAreIgnored)
{
    auto instance = makePrepared();
    auto& processor = instance->processor;
    setValues (processor, 0.2f);
    const auto before = valuesOf (processor);

    // A well-formed block from which each broken case is derived, so only one thing is wrong in
    // each.
    const auto good = wrap ("<Wavelorn_Preset presetName=\"x\" Mix=\"0.1\" Power=\"0.0\"/>");

    juce::MemoryBlock wrongMagic (good);
    // Only the first magic byte differs.
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    juce::MemoryBlock zeroLength (good);
    // Length field set to zero while the text is still present.
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    juce::MemoryBlock badUtf8 (good);
    // Offset 20 lies inside the XML text past the 8-byte header; 0xff never occurs in valid UTF-8.
    static_cast<unsigned char*> (badUtf8.getData())[20] = 0xff;

    struct Case { const char* what; juce::MemoryBlock block; };
    const Case cases[] = {
        { "empty",               {} },
        { "header only",         juce::MemoryBlock (good.getData(), 8) },
        { "truncated XML",       juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "wrong magic",         wrongMagic },
        { "zero length",         zeroLength },
        { "not UTF-8",           badUtf8 },
        { "broken XML",          wrap ("<Wavelorn_Preset Mix=\"0.1\" <<") },
        { "not XML",             wrap ("Mix=0.1") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Advancing by 1000 per case makes each expected stamp differ from the last, so the check
        // proves every call stamps the time, even a rejected one.
        now += 1000;
        processor.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_EQ (valuesOf (processor), before);
        EXPECT_EQ (processor.lastStateRestoreTime.load(), now) << "the time stamp is taken in every case";
    }

    // Null data with a nonzero size must be ignored too, rather than read.
    processor.setStateInformation (nullptr, 100);
    EXPECT_EQ (valuesOf (processor), before);
}

TEST_F (ProcessorState, EditorSizeAndHqComeOnlyFromAHostRestoreWithin200Ms)
{
    auto source = makePrepared();
    // Width and HQ set on the source must reach the target only through its restore.
    source->processor.newCurrentWidth = 1500;
    source->processor.getParameterAt (WavelornAudioProcessor::hqIndex)->setValueNotifyingHost (1.0f);
    const auto block = stateOf (source->processor);

    auto instance = makePrepared();
    auto& processor = instance->processor;
    auto* hq = processor.getParameterAt (WavelornAudioProcessor::hqIndex);

    // The restore applies its own size and HQ switch at once.
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (processor.newCurrentWidth, 1500);
    EXPECT_EQ (hq->getValue(), 1.0f);

    // A preset file written by the window carries neither.
    const auto presetFile = base.getChildFile ("Saved.vrp");
    {
        juce::XmlElement xml (WavelornAudioProcessor::presetRootTag);
        processor.writePresetToXml (xml, true);
        EXPECT_FALSE (xml.hasAttribute ("newCurrentWidth"));
        EXPECT_FALSE (xml.hasAttribute ("newCurrentHeight"));
        EXPECT_FALSE (xml.hasAttribute ("isHQ"));
        EXPECT_FALSE (xml.hasAttribute ("HQ"));
        // The preset file form carries no preset file or edit flag either, so a file never points
        // at itself.
        EXPECT_FALSE (xml.hasAttribute (WavelornAudioProcessor::presetFileAttribute));
        EXPECT_FALSE (xml.hasAttribute (WavelornAudioProcessor::presetModifiedAttribute));
        ASSERT_TRUE (xml.writeTo (presetFile));
    }

    // Loaded 200 ms or more after the restore: HQ and the size stay.
    now += 200;
    // 5200 minus the restore's 5000 is exactly 200, outside the window, so the file's missing HQ
    // and size change nothing.
    EXPECT_TRUE (processor.loadPresetFile (presetFile.getFullPathName()));
    EXPECT_EQ (hq->getValue(), 1.0f);
    EXPECT_EQ (processor.newCurrentWidth, 1500);

    // Within 199 ms of a restore: the preset has no "isHQ", so HQ goes off; no size, no change.
    processor.setStateInformation (block.getData(), (int) block.getSize());
    now += 199;
    processor.loadPresetFile (presetFile.getFullPathName());
    EXPECT_EQ (hq->getValue(), 0.0f);
    EXPECT_EQ (processor.newCurrentWidth, 1500);
}

TEST_F (ProcessorState, AStateAppliedBeforeTheFirstPrepareIsWhatTheHostHearsThen)
{
    struct Recorder : juce::AudioProcessorListener
    {
        // Keeps only the last value announced per parameter index, so a test can see which
        // parameters were announced and with what.
        std::map<int, float> lastValues;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { lastValues[index] = value; }
        // Required by the listener interface; changes other than parameter values are not of
        // interest here.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };

    auto source = makePrepared();
    source->processor.getParameterAt (WavelornAudioProcessor::mixIndex)->setValueNotifyingHost (0.4f);
    source->processor.getParameterAt (WavelornAudioProcessor::hqIndex)->setValueNotifyingHost (1.0f);
    const auto block = stateOf (source->processor);

    // Restored before the first preparation (as at project load).
    Instance early (base);
    auto& processor = early.processor;
    Recorder recorder;
    processor.addListener (&recorder);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    // The restore before any preparation marks the state as already applied.
    EXPECT_TRUE (processor.stateAppliedBeforePrepare);

    // The first preparation keeps those values and has nothing to announce: a host that
    // activates us before it applies its state would get the announcements after that
    // state, and take them for ours.
    recorder.lastValues.clear();
    processor.prepareToPlay (44100.0, 256);
    EXPECT_FLOAT_EQ (processor.getParameterAt (WavelornAudioProcessor::mixIndex)->getValue(), 0.4f);
    EXPECT_TRUE (recorder.lastValues.empty());

    // Until the next load, its state carries no editor size and no HQ switch.
    auto xml = juce::parseXML (xmlTextOf (stateOf (processor)));
    ASSERT_NE (xml, nullptr);
    EXPECT_FALSE (xml->hasAttribute ("newCurrentWidth"));
    EXPECT_FALSE (xml->hasAttribute ("isHQ"));

    // Any load after the first preparation clears the flag, even one of another product,
    // whose tag is looked at only afterwards.
    juce::XmlElement foreign ("Driftwood_Preset");
    processor.loadPresetFromXml (foreign);
    EXPECT_FALSE (processor.stateAppliedBeforePrepare);
    xml = juce::parseXML (xmlTextOf (stateOf (processor)));
    // With the flag cleared, the state carries the HQ switch again.
    EXPECT_TRUE (xml->hasAttribute ("isHQ"));
    processor.removeListener (&recorder);

    // Without a state before it, the first preparation returns changed values to their
    // defaults, and announces only those.
    Instance plain (base);
    EXPECT_FALSE (plain.processor.stateAppliedBeforePrepare);
    auto* mix = plain.processor.getParameterAt (WavelornAudioProcessor::mixIndex);
    // The listener is added only after this change, so the preparation's own announcement is the
    // only one recorded.
    mix->setValue (0.4f);
    recorder.lastValues.clear();
    plain.processor.addListener (&recorder);
    plain.processor.prepareToPlay (44100.0, 256);
    EXPECT_FLOAT_EQ (mix->getValue(), mix->getDefaultValue());
    // Only mix differed from its default, so exactly one announcement with the default value is
    // expected.
    EXPECT_EQ (recorder.lastValues, (std::map<int, float> { { WavelornAudioProcessor::mixIndex, mix->getDefaultValue() } }));

    // A preparation for another rate keeps every value and announces none.
    recorder.lastValues.clear();
    mix->setValueNotifyingHost (0.7f);
    // The second clear drops the announcement made by setValueNotifyingHost, so only what the new
    // preparation sends could remain.
    recorder.lastValues.clear();
    // Second preparation at 48 kHz and 512 samples: not a first preparation, so no reset.
    plain.processor.prepareToPlay (48000.0, 512);
    EXPECT_FLOAT_EQ (mix->getValue(), 0.7f);
    EXPECT_TRUE (recorder.lastValues.empty());
    plain.processor.removeListener (&recorder);

    // Before the first preparation, a load sets the flag before it looks at the tag.
    Instance fresh (base);
    fresh.processor.loadPresetFromXml (foreign);
    // The flag is set even though the foreign tag makes the load apply nothing else.
    EXPECT_TRUE (fresh.processor.stateAppliedBeforePrepare);
}

TEST_F (ProcessorState, RestoredSizesSaturateAndAnHqTextThatIsNoNumberSwitchesHqOff)
{
    auto instance = makePrepared();
    auto& processor = instance->processor;
    auto* hq = processor.getParameterAt (WavelornAudioProcessor::hqIndex);

    // Width texts parse leading digits after blanks, saturate at INT_MAX, and keep the previous
    // width when the result is zero or negative. An isHQ text that is no number, or a missing one,
    // switches HQ off; any other number switches it on.
    struct Case { const char* width; int expectedWidth; const char* isHQ; float expectedHq; };
    const Case cases[] = {
        { "1600",         1600,    "1.0",  1.0f },
        { " 1700px",      1700,    "0.0",  0.0f },
        { "99999999999",  INT_MAX, "abc",  0.0f },  // the framework's parse wraps to 1215752191
        { "-99999999999", 1000,    "nan",  0.0f },
        { "0",            1000,    "",     0.0f },
        { "wide",         1000,    "7",    1.0f },
        { nullptr,        1000,    nullptr, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width != nullptr ? c.width : "missing");
        // 1000 and 0.5 are reset before each case so that a kept width and an HQ value that was
        // actually written can be told apart.
        processor.newCurrentWidth = 1000;
        hq->setValue (0.5f);

        // The element starts from defaults; only width and isHQ vary per case.
        auto xml = defaultElement (processor);
        if (c.width != nullptr)
            xml->setAttribute ("newCurrentWidth", c.width);
        if (c.isHQ != nullptr)
            xml->setAttribute ("isHQ", c.isHQ);

        // Sent as a host block, since only a host restore applies size and HQ.
        const auto block = wrap (xml->toString());
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (processor.newCurrentWidth, c.expectedWidth);
        EXPECT_EQ (hq->getValue(), c.expectedHq);
    }
}

TEST_F (ProcessorState, ADeeplyNestedStateOrPresetIsIgnoredWithoutCrashing)
{
    auto instance = makePrepared();
    auto& processor = instance->processor;
    // Values differ from the nested text's Mix, so any partial application would show.
    setValues (processor, 0.4f);
    const auto before = valuesOf (processor);

    // 30,000 levels in a 200 KB block overflowed the stack in the framework's parser.
    const auto deep = "<Wavelorn_Preset Mix=\"0.1\">" + juce::String::repeatedString ("<a>", 30000)
                    + juce::String::repeatedString ("</a>", 30000) + "</Wavelorn_Preset>";
    const auto block = wrap (deep);
    // The 30,000-level block must be rejected as a whole: the values, Mix included, stay as they
    // were.
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (valuesOf (processor), before);

    const auto file = base.getChildFile ("deep.vrp");
    ASSERT_TRUE (file.replaceWithText (deep));
    // The same text as a preset file goes through the file path and must be rejected there too.
    processor.loadPresetFile (file.getFullPathName());
    EXPECT_EQ (valuesOf (processor), before);

    // A flat element inside the depth limit still loads.
    const auto flat = wrap ("<Wavelorn_Preset Mix=\"0.1\"><a><b/></a></Wavelorn_Preset>");
    processor.setStateInformation (flat.getData(), (int) flat.getSize());
    // Mix is applied, so the nesting inside a preset does not by itself stop a load.
    EXPECT_FLOAT_EQ (processor.getParameterAt (WavelornAudioProcessor::mixIndex)->getValue(), 0.1f);
}

TEST_F (ProcessorState, TheStartupPresetComesFromTheFirstSubFolderInNaturalOrder)
{
    // The presets folder under the settings base that the constructor searches for its startup
    // preset.
    const auto presets = base.getChildFile ("Verindal/Presets/Wavelorn");
    const auto writePreset = [] (const juce::File& file, const char* name, float mix)
    {
        // ASSERT inside a void lambda returns from the lambda only; the test keeps running after a
        // failed write.
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        juce::XmlElement xml (WavelornAudioProcessor::presetRootTag);
        xml.setAttribute ("presetName", name);
        xml.setAttribute ("Mix", mix);
        ASSERT_TRUE (xml.writeTo (file));
    };

    writePreset (presets.getChildFile ("0 lower/00 - init.vrp"), "lower", 0.1f);  // wrong letter case
    writePreset (presets.getChildFile ("B Factory/00 - INIT.vrp"), "factory", 0.2f);
    writePreset (presets.getChildFile ("a10/00 - INIT.vrp"), "ten", 0.9f);
    // a9 and a10 are here so a plain string sort, which puts a10 before a9, would choose the wrong
    // folder.
    writePreset (presets.getChildFile ("a9/00 - INIT.vrp"), "nine", 0.7f);

    // Natural and case-insensitive: "0 lower", "a9", "a10", "B Factory". A plain or a
    // case-sensitive sort would pick another folder.
    Instance instance (base);
    auto& processor = instance.processor;
    // The lower-case file in 0 lower is skipped, so the file name is matched exactly while the
    // folder order ignores case.
    EXPECT_EQ (processor.pluginSettings->defaultPresetFile, presets.getChildFile ("a9/00 - INIT.vrp"));
    EXPECT_EQ (processor.presetName.get(), "nine");
    // The startup preset counts as a state applied before preparation, so the first preparation
    // keeps its values.
    EXPECT_TRUE (processor.stateAppliedBeforePrepare);

    processor.prepareToPlay (48000.0, 128);
    // The startup preset's Mix of 0.7 survives the first preparation instead of returning to its
    // default.
    EXPECT_FLOAT_EQ (processor.getParameterAt (WavelornAudioProcessor::mixIndex)->getValue(), 0.7f);
}

TEST_F (ProcessorState, AFifoNamedLikeAPresetIsPassedOverWithoutBlocking)
{
    // A FIFO in the first sub-folder, a preset in the next one.
    const auto presets = base.getChildFile ("Verindal/Presets/Wavelorn");
    // A FIFO with the startup preset's exact name in the first folder; opening a FIFO to read
    // blocks until a writer opens it.
    const auto fifo = presets.getChildFile ("A/00 - INIT.vrp");
    ASSERT_TRUE (fifo.getParentDirectory().createDirectory());
    // mkfifo returns 0 on success; anything else means the test cannot set up its trap.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto preset = presets.getChildFile ("B/00 - INIT.vrp");
    ASSERT_TRUE (preset.getParentDirectory().createDirectory());
    juce::XmlElement xml (WavelornAudioProcessor::presetRootTag);
    xml.setAttribute ("Mix", 0.2);
    ASSERT_TRUE (xml.writeTo (preset));

    // The constructor runs on its own thread so the main thread can time out instead of hanging
    // with it.
    auto constructing = std::async (std::launch::async, [this]
    {
        Instance instance (base);
        // An explicit load of the FIFO path must also return without blocking.
        instance.processor.loadPresetFile (instance.processor.pluginSettings->presetsPath + "A/00 - INIT.vrp");
        return std::pair { instance.processor.pluginSettings->defaultPresetFile,
                           instance.processor.getParameterAt (WavelornAudioProcessor::mixIndex)->getValue() };
    });

    // Thirty seconds is far above what a passing run needs, so a timeout means a blocked open.
    if (constructing.wait_for (std::chrono::seconds (30)) != std::future_status::ready)
    {
        // Release the blocked reader by opening the other end, so the test can end.
        if (const auto writer = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); writer >= 0)
            ::close (writer);
        // FAIL returns from the test; the future's destructor still waits for the released thread.
        FAIL() << "a FIFO blocked the constructor";
    }

    const auto [found, mix] = constructing.get();
    // The search passes over the FIFO in A and settles on the preset in B, whose Mix of 0.2 is in
    // place.
    EXPECT_EQ (found, preset);
    EXPECT_FLOAT_EQ (mix, 0.2f);
}

TEST_F (ProcessorState, UnusablePresetFilesChangeNothing)
{
    auto instance = makePrepared();
    auto& processor = instance->processor;
    setValues (processor, 0.3f);
    // A known name, so each case can show a failed load left the name alone.
    nameLoadedPreset (processor, "Current");
    const auto before = valuesOf (processor);

    const auto write = [this] (const char* name, const juce::String& text)
    {
        const auto file = base.getChildFile (name);
        file.replaceWithText (text);
        return file.getFullPathName();
    };

    struct Case { const char* what; juce::String path; };
    // Missing, empty, non-XML, foreign-root, directory, relative and empty paths must all return
    // false.
    const Case cases[] = {
        { "missing",     base.getChildFile ("missing.vrp").getFullPathName() },
        { "empty",       base.getChildFile ("empty.vrp").getFullPathName() },
        { "not XML",     write ("text.vrp", "Mix = 0.1") },
        { "other root",  write ("other.vrp", "<Driftwood_Preset presetName=\"x\" Mix=\"0.1\"/>") },
        { "a folder",    base.getFullPathName() },
        { "relative",    "presets/some.vrp" },
        { "no path",     {} },
    };
    // Created after the case list, which only needed the path; the empty case must find a
    // zero-length file.
    base.getChildFile ("empty.vrp").create();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (processor.loadPresetFile (c.path));
        EXPECT_EQ (valuesOf (processor), before);
        // A failed load leaves the name alone as well as the values.
        EXPECT_EQ (processor.presetName.get(), "Current");
    }

    // A rejected file stays on disk.
    EXPECT_TRUE (base.getChildFile ("other.vrp").existsAsFile()) << "nothing is deleted";
}

TEST_F (ProcessorState, MutatedStatesAndPresetsNeverPutUnsafeValuesInPlace)
{
    auto source = makePrepared();
    // Seed 0.05 gives every parameter a non-default value to mutate.
    setValues (source->processor, 0.05f);
    const auto original = stateOf (source->processor);

    auto instance = makePrepared();
    auto& processor = instance->processor;
    const auto presetFile = base.getChildFile ("mutated.vrp");
    // A fixed seed makes the 400 rounds repeat exactly, so a failing round can be run again.
    juce::Random random (20261212);
    // Texts that are non-finite, out of range, empty, in another base or with a comma instead of a
    // point.
    const char* hostile[] = { "nan", "-1", "1e30", "inf", "-inf", "", "0x10", "9999999999", "1,5" };

    for (int round = 0; round < 400; ++round)
    {
        juce::MemoryBlock block (original);
        auto* bytes = static_cast<char*> (block.getData());
        const auto size = (int) block.getSize();

        // The round number cycles through four kinds of damage, each used 100 times.
        switch (round % 4)
        {
            case 0:  // flipped bytes anywhere, header included
                for (int i = 0; i < 1 + random.nextInt (8); ++i)
                    bytes[random.nextInt (size)] = (char) random.nextInt (256);
                break;

            case 1:  // cut short
                block.setSize ((size_t) random.nextInt (size));
                break;

            case 2:  // a hostile value in place of one attribute's text
            {
                auto text = xmlTextOf (original);
                // Finds the next `="` after a random position; indexOf gives -1 when there is
                // none, and then the text is wrapped unchanged.
                const auto quote = text.indexOf (random.nextInt (text.length()), "=\"");
                if (quote > 0)
                {
                    // Closing quote of the same attribute, so only that value's text is replaced.
                    const auto end = text.indexOfChar (quote + 2, '"');
                    text = text.substring (0, quote + 2) + hostile[random.nextInt ((int) std::size (hostile))] + text.substring (end);
                }
                block = wrap (text);
                break;
            }

            default:  // a lying length field
            {
                // A random 32-bit length over the real one, which may be far larger than the block
                // or negative as an int.
                const auto length = (juce::uint32) random.nextInt();
                std::memcpy (bytes + 4, &length, 4);
                break;
            }
        }

        // Each restore comes 1000 ms after the last; the file load that follows reads the same
        // clock, so it falls within 200 ms of this restore.
        now += 1000;
        processor.setStateInformation (block.getData(), (int) block.getSize());

        // The same bytes as a preset file, without the host header (the block may have
        // moved while it was mutated).
        if (block.getSize() > 8)
            presetFile.replaceWithData (static_cast<const char*> (block.getData()) + 8, block.getSize() - 8);
        // A block of 8 bytes or fewer writes nothing, so the file keeps the previous round's bytes
        // or does not exist yet.
        processor.loadPresetFile (presetFile.getFullPathName());

        for (auto* parameter : processor.parameterPointers)
        {
            const auto value = parameter->getValue();
            // ASSERT ends the test at the first round that puts a value outside [0, 1], naming the
            // parameter and the round.
            ASSERT_TRUE (value >= 0.0f && value <= 1.0f) << parameter->paramID << " = " << value << " in round " << round;
        }

        // Width and height must stay positive whatever the block held.
        ASSERT_GT (processor.newCurrentWidth, 0);
        ASSERT_GT (processor.newCurrentHeight, 0);
    }
}

// The window renames the preset and writes preset files while the host saves its state on
// another thread: the host's state keeps whole names and its editor size and HQ switch.
TEST_F (ProcessorState, AHostSavingWhileTheWindowRenamesReadsWholeNames)
{
    auto instance = makePrepared();
    auto& processor = instance->processor;
    // Names of very different lengths, so a reader that copied a name while it was replaced would
    // see a cut or mixed text.
    const juce::String names[] = { "Short", "A much longer preset name that needs its own storage" };
    std::atomic<bool> done { false };
    nameLoadedPreset (processor, names[0]);
    processor.newCurrentWidth = 900;

    // Writes the name and width alternately, and preset XML in between, until the main thread sets
    // done.
    std::thread window ([&]
    {
        for (int i = 0; ! done.load(); ++i)
        {
            nameLoadedPreset (processor, names[i % 2]);
            processor.newCurrentWidth = 900 + (i % 2) * 100;
            juce::XmlElement presetFile (WavelornAudioProcessor::presetRootTag);
            processor.writePresetToXml (presetFile, true);
        }
    });

    for (int i = 0; i < 300; ++i)
    {
        const auto xml = juce::parseXML (xmlTextOf (stateOf (processor)));
        ASSERT_NE (xml, nullptr);
        const auto name = xml->getStringAttribute ("presetName");
        EXPECT_TRUE (name == names[0] || name == names[1]) << name;
        // The width read must be one of the two the window wrote, never another value.
        EXPECT_TRUE (xml->getIntAttribute ("newCurrentWidth") == 900 || xml->getIntAttribute ("newCurrentWidth") == 1000);
        // The HQ switch is in every host state written here, however the window's writes
        // interleave.
        EXPECT_TRUE (xml->hasAttribute ("isHQ"));
    }

    done = true;
    // Joined before leaving the test so the thread never outlives the processor it uses.
    window.join();
}

// A reopened session names the preset file that sounded and whether it was changed since;
// a state of an older version names neither, and leaves the file to be found by the name.
TEST_F (ProcessorState, TheHostStateCarriesTheLoadedFileAndItsEdit)
{
    const auto file = base.getChildFile ("Presets/Rescue.vrp");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // The name inside the file differs from the file name, so the restored name must come from the
    // file's text.
    ASSERT_TRUE (file.replaceWithText ("<Wavelorn_Preset presetName=\"Inner Name\" Mix=\"0.25\"/>"));

    struct Case { const char* what; bool edited; bool olderState; };
    // An edited load, an unedited load, and an edited state with its file and edit attributes
    // removed.
    const Case cases[] = { { "as loaded", false, false }, { "edited", true, false }, { "an older version's state", true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto source = makePrepared();
        // The file is loaded through loadPresetFile, which records its name, full path and an
        // unedited flag.
        ASSERT_TRUE (source->processor.loadPresetFile (file.getFullPathName()));
        const auto loaded = source->processor.loadedPreset.get();
        EXPECT_EQ (loaded.name, "Inner Name");
        EXPECT_EQ (loaded.file, file.getFullPathName());
        EXPECT_FALSE (loaded.modified);

        if (c.edited)
            source->processor.loadedPreset.setModified (true);

        auto xml = juce::parseXML (xmlTextOf (stateOf (source->processor)));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute (WavelornAudioProcessor::presetFileAttribute), file.getFullPathName());
        // The edit flag is written as the text "1" or "0".
        EXPECT_EQ (xml->getStringAttribute (WavelornAudioProcessor::presetModifiedAttribute), c.edited ? "1" : "0");

        if (c.olderState)
        {
            xml->removeAttribute (WavelornAudioProcessor::presetFileAttribute);
            xml->removeAttribute (WavelornAudioProcessor::presetModifiedAttribute);
        }

        auto target = makePrepared();
        // Single-line text, as the state's own writer uses, wrapped into a host block.
        const auto block = wrap (xml->toString (juce::XmlElement::TextFormat().singleLine()));
        target->processor.setStateInformation (block.getData(), (int) block.getSize());

        const auto restored = target->processor.loadedPreset.get();
        EXPECT_EQ (restored.name, "Inner Name");
        EXPECT_EQ (restored.file, c.olderState ? juce::String() : file.getFullPathName());
        EXPECT_EQ (restored.modified, c.edited && ! c.olderState);
        // A state without a file attribute leaves the file empty and marks it unknown rather than
        // as loaded from nowhere.
        EXPECT_EQ (restored.fileUnknown, c.olderState);
        EXPECT_FLOAT_EQ (target->processor.getParameterAt (WavelornAudioProcessor::mixIndex)->getValue(), 0.25f);

        // Saved again before any window found its file, the older state stays one.
        const auto again = juce::parseXML (xmlTextOf (stateOf (target->processor)));
        ASSERT_NE (again, nullptr);
        // An older state's record saved again keeps the missing file attribute; the others write
        // it back.
        EXPECT_EQ (again->hasAttribute (WavelornAudioProcessor::presetFileAttribute), ! c.olderState);
    }
}

// A file holds the sound when loading it would set what sounds: each value within what its
// text rounds away, and a step more is another sound; HQ and locked parameters, which a load
// leaves alone, are no part of it. A file that cannot be read holds nothing at all.
TEST_F (ProcessorState, APresetFileHoldsTheSoundWithinItsTextsRoundingAndOnlyWhatALoadSets)
{
    using P = WavelornAudioProcessor;
    auto instance = makePrepared();
    auto& processor = instance->processor;
    const auto file = base.getChildFile ("Presets/C.vrp");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    auto* mix = processor.getParameterAt (P::mixIndex);
    // The attribute name of mix is its display name with spaces removed.
    const auto mixAttribute = mix->displayName.removeCharacters (" ");

    // Returns an edit that adds the offset to the written Mix, so only that one value's text
    // moves.
    const auto withMix = [&] (double offset) { return [&, offset] (juce::XmlElement& xml) { xml.setAttribute (mixAttribute, xml.getDoubleAttribute (mixAttribute) + offset); }; };
    const auto asWritten = [] (juce::XmlElement&) {};
    const auto soundAsIs = [] {};

    // holds is true or false for a readable preset, and nullopt when the file cannot be read as a
    // preset at all.
    struct Case { const char* what; std::function<void (juce::XmlElement&)> file; std::function<void()> sound; std::optional<bool> holds; };
    const Case cases[] = {
        { "as written", asWritten, soundAsIs, true },
        { "a value off by text rounding", withMix (4.0e-7), soundAsIs, true },
        { "a value 2e-5 of its range off", withMix (2.0e-5), soundAsIs, false },
        { "a value 2e-5 below", withMix (-2.0e-5), soundAsIs, false },
        { "HQ switched on", asWritten, [&] { processor.getParameterAt (P::hqIndex)->setValueNotifyingHost (1.0f); }, true },
        { "a locked value moved", asWritten, [&] { mix->locked = true; mix->setValueNotifyingHost (0.9f); }, true },
        { "an unlocked value moved", asWritten, [&] { mix->setValueNotifyingHost (0.9f); }, false },
        { "another root", [] (juce::XmlElement& xml) { xml.setTagName ("Other_Preset"); }, soundAsIs, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every lock from an earlier case is lifted before the sound is set again.
        for (auto* parameter : processor.parameterPointers)
            parameter->locked = false;
        setValues (processor, 0.1f);
        // HQ off and mix at 0.5 make the starting sound the same for every case.
        processor.getParameterAt (P::hqIndex)->setValueNotifyingHost (0.0f);
        mix->setValueNotifyingHost (0.5f);

        auto xml = defaultElement (processor);
        // The file is edited before it is written; the sound is changed only afterwards.
        c.file (*xml);
        ASSERT_TRUE (xml->writeTo (file));
        c.sound();

        // Compares what a load of the file would set against the values in place now.
        EXPECT_EQ (processor.presetFileHoldsSound (file.getFullPathName()), c.holds);
    }

    EXPECT_EQ (processor.presetFileHoldsSound (base.getChildFile ("Presets/Gone.vrp").getFullPathName()), std::nullopt);
    // A relative path is not resolved against any folder and counts as unreadable.
    EXPECT_EQ (processor.presetFileHoldsSound ("Presets/C.vrp"), std::nullopt) << "a relative path names nothing";
}

// A host may restore a state on its own thread while the window loads preset files: every
// reader sees one preset's name with that preset's file and edit flag, never a mix.
TEST_F (ProcessorState, NameFileAndEditOfThePresetChangeTogetherAcrossThreads)
{
    const auto fileA = base.getChildFile ("Presets/A.vrp");
    ASSERT_TRUE (fileA.getParentDirectory().createDirectory());
    ASSERT_TRUE (fileA.replaceWithText ("<Wavelorn_Preset presetName=\"A\" Mix=\"0.25\"/>"));

    auto instance = makePrepared();
    auto& processor = instance->processor;
    // State B names a file and an edit flag different from anything file A carries, so a mixed
    // record is easy to spot.
    const auto stateB = wrap ("<Wavelorn_Preset presetName=\"B\" Mix=\"0.75\" presetFile=\"/elsewhere/B.vrp\" presetModified=\"1\"/>");
    std::atomic<bool> done { false };
    // Counted so the reader keeps going until both writers have done enough work.
    std::atomic<int> restores { 0 }, loads { 0 };

    // Restores state B over and over on its own thread while the window thread loads file A.
    std::thread host ([&]
    {
        while (! done.load())
        {
            processor.setStateInformation (stateB.getData(), (int) stateB.getSize());
            ++restores;
        }
    });

    std::thread window ([&]
    {
        while (! done.load())
        {
            processor.loadPresetFile (fileA.getFullPathName());
            ++loads;
        }
    });

    const auto isWhole = [&] (const juce::String& name, const juce::String& file, bool modified)
    {
        // An empty record is also whole, since it is what the processor holds before either
        // writer's first write.
        return (name.isEmpty() && file.isEmpty() && ! modified)
            || (name == "A" && file == fileA.getFullPathName() && ! modified)
            || (name == "B" && file == "/elsewhere/B.vrp" && modified);
    };

    // What the reader saw is judged once both writers are joined: a failed check in the loop
    // would leave them running, and their destruction would end the whole program.
    struct Sighting { int count = 0; juce::String first; };
    Sighting tornRecords, tornStates;
    const auto note = [] (Sighting& sighting, const juce::String& name, const juce::String& file, bool modified)
    {
        // Counts every torn sighting but keeps only the first text for the failure message.
        if (sighting.count++ == 0)
            sighting.first = "\"" + name + "\" \"" + file + "\" " + (modified ? "edited" : "as loaded");
    };

    // Enough writes of each kind that a record written in parts shows between two of them.
    for (int reads = 1; loads.load() < 2000 || restores.load() < 2000; ++reads)
    {
        const auto preset = processor.loadedPreset.get();

        if (! isWhole (preset.name, preset.file, preset.modified))
            note (tornRecords, preset.name, preset.file, preset.modified);

        // One read in a hundred also writes the full state, so the state writer's copy of the
        // record is checked too.
        if (reads % 100 == 0)
        {
            const auto xml = juce::parseXML (xmlTextOf (stateOf (processor)));
            const auto name = xml != nullptr ? xml->getStringAttribute ("presetName") : juce::String ("(no state)");
            const auto file = xml != nullptr ? xml->getStringAttribute ("presetFile") : juce::String();
            const auto modified = xml != nullptr && xml->getStringAttribute ("presetModified") == "1";

            if (xml == nullptr || ! isWhole (name, file, modified))
                note (tornStates, name, file, modified);
        }
    }

    done = true;
    // Both writers are joined before any EXPECT below, so a failure cannot leave them running.
    host.join();
    window.join();

    EXPECT_EQ (tornRecords.count, 0) << "first: " << tornRecords.first;
    EXPECT_EQ (tornStates.count, 0) << "first: " << tornStates.first;
}

TEST (LoadedPresetRecord, AWriteFoundOnAnEarlierReadTakesOnlyWhileNothingChanged)
{
    LoadedPreset preset;
    // A read carries the generation at which it was taken, which setIfUnchanged later compares.
    auto read = preset.get();
    read.name = "Found";
    read.file = "/p/Found.vrp";
    read.fileUnknown = false;

    auto stale = read;
    // Any write after the read changes the generation, so the stale copy no longer applies.
    preset.setModified (true);
    EXPECT_FALSE (preset.setIfUnchanged (stale)) << "a write since the read wins";
    // The rejected write left nothing of itself; the edit flag is the one set after the read.
    EXPECT_TRUE (preset.get().name.isEmpty());
    EXPECT_TRUE (preset.get().modified);

    auto fresh = preset.get();
    fresh.name = "Found";
    fresh.file = "/p/Found.vrp";
    // Read after the last change, so the generation still matches and the write is taken.
    EXPECT_TRUE (preset.setIfUnchanged (fresh));
    EXPECT_EQ (preset.get().name, "Found");
    EXPECT_EQ (preset.get().file, "/p/Found.vrp");
    // The edit flag is true because fresh was read after setModified.
    EXPECT_TRUE (preset.get().modified);
    // setIfUnchanged updates fresh with the generation it wrote.
    EXPECT_EQ (fresh.generation, preset.getGeneration()) << "the writer knows the generation it wrote";

    preset.setModified (false);
    // setModified after the write changes the generation again, so the same copy is now stale.
    EXPECT_FALSE (preset.setIfUnchanged (fresh)) << "a later write counts as a change";
}

TEST (ProcessorVersion, ComponentsOfTheVersionText)
{
    // Components are taken from the version text by position; components 0 and 2 are the ones the
    // round-trip test expects in loadedMajorVersion and loadedRevisionVersion.
    EXPECT_EQ (WavelornAudioProcessor::getVersionNumber (0), 1);
    EXPECT_EQ (WavelornAudioProcessor::getVersionNumber (1), 0);
    EXPECT_EQ (WavelornAudioProcessor::getVersionNumber (2), 2);
    EXPECT_EQ (WavelornAudioProcessor::getVersionNumber (3), 0);
}
