// wavelorn_host: a command-line VST3 host for testing and rendering.
//
//   wavelorn_host describe <bundle>                 name, vendor, category, version, buses
//   wavelorn_host factory  <bundle>                 the factory's own registration data
//   wavelorn_host params   <bundle>                 every parameter with steps, default, texts
//   wavelorn_host layouts  <bundle>                 which bus layouts the plug-in accepts
//   wavelorn_host process  <bundle> --out <wav> [--in <wav> | --demo] [--rate <hz>]
//                          [--block <n>] [--varying-blocks] [--mono] [--tempo <bpm>]
//                          [--set <name|index>=<normalised>]... [--automate <seed>]
//                          [--state-in <file>] [--seconds <s>] [--bits 16|24|32]
//   wavelorn_host state    <bundle> get <file> [--set ...]   write the host state block
//   wavelorn_host state    <bundle> roundtrip [--set ...]    get, set in a new instance, compare
//   wavelorn_host snapshot <bundle> --out <png> [--width <w> | --resize-to <w>x<h>] [--wait-ms <n>]
//                          [--set <name|index>=<normalised>]... [--state <file>] [--reopen <n>]
//                          [--restore-while-open <file>]  a state the host restores once the editor
//                                                         has ticked, as an undo or a preset browser does
//                                                   open the editor's VST3 view in a top-level X11
//                                                   window, resize it as a window drag does, and
//                                                   write its pixels to a PNG
//   wavelorn_host reload   <bundle> <file> [<out>]  reopen a saved state as some DAWs do: activate
//                                                   off the message thread, set the state, process;
//                                                   compare (and write) the state read back
//   wavelorn_host strict-editor <bundle> [--close withdraw|destroy] [--cycles <n>] [--open-ms <n>]
//                          [--after-destroy-ms <n>]  open and close the editor's view as a GTK host
//                                                   does, ending with status 1 on any X error
//
// Results are printed as one JSON object. Relative paths are resolved against the
// working directory. Exit code 0 on success, 1 on a failure that is reported in the JSON.

#include <atomic>
#include <dlfcn.h>
#include <thread>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
// The VST3 SDK's headers are not written for our warning flags.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/ipluginbase.h>
#pragma GCC diagnostic pop

#include "DemoSignal.h"
#include "StrictEditorHost.h"
#include "WindowCapture.h"

using namespace juce;

namespace
{
struct CommandLine
{
    StringArray args;

    bool has (const String& flag) const { return args.contains (flag); }

    String value (const String& flag, const String& fallback = {}) const
    {
        const auto index = args.indexOf (flag);
        return index >= 0 && index + 1 < args.size() ? args[index + 1] : fallback;
    }

    StringArray values (const String& flag) const
    {
        StringArray result;
        for (int i = 0; i + 1 < args.size(); ++i)
            if (args[i] == flag)
                result.add (args[i + 1]);
        return result;
    }
};

File resolvePath (const String& path)
{
    return File::getCurrentWorkingDirectory().getChildFile (path);
}

int printJson (const var& result, bool ok = true)
{
    std::cout << JSON::toString (result, false).toStdString() << std::endl;
    return ok ? 0 : 1;
}

int fail (const String& message)
{
    DynamicObject::Ptr object (new DynamicObject());
    object->setProperty ("error", message);
    return printJson (var (object.get()), false);
}

String busText (const AudioChannelSet& set)
{
    return set.isDisabled() ? "disabled" : set.getDescription() + " (" + String (set.size()) + ")";
}

//==============================================================================
class HostedPlugin
{
public:
    explicit HostedPlugin (const File& bundle)
    {
        formatManager.addFormat (new VST3PluginFormat());
        OwnedArray<PluginDescription> found;
        formatManager.getFormat (0)->findAllTypesForFile (found, bundle.getFullPathName());

        if (found.isEmpty())
        {
            error = "no VST3 plug-in found in " + bundle.getFullPathName();
            return;
        }

        description = *found[0];
    }

    bool create (double sampleRate, int blockSize)
    {
        if (error.isNotEmpty())
            return false;

        instance = formatManager.createPluginInstance (description, sampleRate, blockSize, error);
        return instance != nullptr;
    }

    AudioPluginFormatManager formatManager;
    PluginDescription description;
    std::unique_ptr<AudioPluginInstance> instance;
    String error;
};

/** A play head with a fixed tempo, playing from the start. */
class FixedTempoPlayHead : public AudioPlayHead
{
public:
    explicit FixedTempoPlayHead (double bpmToUse) : bpm (bpmToUse) {}

    Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (samplePosition);
        info.setIsPlaying (true);
        return info;
    }

    double bpm;
    int64 samplePosition = 0;
};

bool applyParameterSettings (AudioPluginInstance& plugin, const StringArray& settings, String& error)
{
    const auto& parameters = plugin.getParameters();

    for (const auto& setting : settings)
    {
        const auto key = setting.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = setting.fromFirstOccurrenceOf ("=", false, false).getFloatValue();
        AudioProcessorParameter* target = nullptr;

        // A VST3 host sees numeric parameter IDs: JUCE's wrapper derives them from the
        // plug-in's own text IDs by hashing, so a text ID is matched through the same hash.
        const auto hashedId = String (key.hashCode() & 0x7fffffff);

        if (key.containsOnly ("0123456789"))
            target = parameters[key.getIntValue()];
        else
            for (auto* parameter : parameters)
            {
                const auto* hosted = dynamic_cast<HostedAudioProcessorParameter*> (parameter);
                if (parameter->getName (256) == key
                    || (hosted != nullptr && (hosted->getParameterID() == key || hosted->getParameterID() == hashedId)))
                    target = parameter;
            }

        if (target == nullptr)
        {
            error = "unknown parameter " + key;
            return false;
        }

        target->setValueNotifyingHost (value);
    }

    return true;
}

/** Blocks of silence with the message loop running between them, as a host plays: what
    the plug-in announces off the message thread comes back as the blocks' output changes. */
void processSilentBlocks (AudioPluginInstance& plugin, int blockSize, int count, int messageLoopMs)
{
    AudioBuffer<float> silence (2, blockSize);
    MidiBuffer midi;

    for (int i = 0; i < count; ++i)
    {
        silence.clear();
        plugin.processBlock (silence, midi);
        MessageManager::getInstance()->runDispatchLoopUntil (messageLoopMs);
    }
}

/** The plug-in sends its values to the host once when it is first activated; those arrive
    through the next blocks. A DAW's automation starts after them, and so do our settings. */
void settleAfterActivation (AudioPluginInstance& plugin, int blockSize)
{
    processSilentBlocks (plugin, blockSize, 3, 10);
}

var parameterValues (AudioPluginInstance& plugin)
{
    Array<var> values;
    for (auto* parameter : plugin.getParameters())
        values.add (parameter->getValue());
    return values;
}

//==============================================================================
int describe (const File& bundle)
{
    HostedPlugin host (bundle);
    if (! host.create (44100.0, 512))
        return fail (host.error);

    auto& plugin = *host.instance;
    DynamicObject::Ptr object (new DynamicObject());
    object->setProperty ("name", host.description.name);
    object->setProperty ("pluginName", plugin.getName());
    object->setProperty ("vendor", host.description.manufacturerName);
    object->setProperty ("category", host.description.category);
    object->setProperty ("version", host.description.version);
    object->setProperty ("format", host.description.pluginFormatName);
    object->setProperty ("isInstrument", host.description.isInstrument);
    object->setProperty ("acceptsMidi", plugin.acceptsMidi());
    object->setProperty ("producesMidi", plugin.producesMidi());
    object->setProperty ("tailSeconds", plugin.getTailLengthSeconds());
    object->setProperty ("numPrograms", plugin.getNumPrograms());
    object->setProperty ("programName", plugin.getProgramName (0));
    object->setProperty ("hasEditor", plugin.hasEditor());
    object->setProperty ("latency", plugin.getLatencySamples());

    Array<var> inputs, outputs;
    for (int i = 0; i < plugin.getBusCount (true); ++i)
        inputs.add (plugin.getBus (true, i)->getName() + ": " + busText (plugin.getBus (true, i)->getCurrentLayout()));
    for (int i = 0; i < plugin.getBusCount (false); ++i)
        outputs.add (plugin.getBus (false, i)->getName() + ": " + busText (plugin.getBus (false, i)->getCurrentLayout()));
    object->setProperty ("inputBuses", inputs);
    object->setProperty ("outputBuses", outputs);
    return printJson (var (object.get()));
}

//==============================================================================
String hexOf (const char* bytes, int size)
{
    String text;
    for (int i = 0; i < size; ++i)
        text << String::toHexString ((int) (uint8) bytes[i]).paddedLeft ('0', 2).toUpperCase();
    return text;
}

int factory (const File& bundle)
{
    const auto library = bundle.getChildFile ("Contents/x86_64-linux/" + bundle.getFileNameWithoutExtension() + ".so");
    auto* handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return fail ("cannot open " + library.getFullPathName());

    using EntryFn = bool (*) (void*);
    using ExitFn = bool (*)();
    using FactoryFn = Steinberg::IPluginFactory* (*)();
    auto moduleEntry = (EntryFn) dlsym (handle, "ModuleEntry");
    auto moduleExit = (ExitFn) dlsym (handle, "ModuleExit");
    auto getFactory = (FactoryFn) dlsym (handle, "GetPluginFactory");

    DynamicObject::Ptr object (new DynamicObject());
    object->setProperty ("ModuleEntry", moduleEntry != nullptr);
    object->setProperty ("ModuleExit", moduleExit != nullptr);
    object->setProperty ("GetPluginFactory", getFactory != nullptr);

    if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr || ! moduleEntry (handle))
        return fail ("missing or failing entry points");

    {
        Steinberg::IPtr<Steinberg::IPluginFactory> pluginFactory (getFactory(), false);
        Steinberg::PFactoryInfo info;
        pluginFactory->getFactoryInfo (&info);
        object->setProperty ("vendor", String (info.vendor));
        object->setProperty ("url", String (info.url));
        object->setProperty ("email", String (info.email));
        object->setProperty ("flags", (int) info.flags);

        Steinberg::IPluginFactory2* factory2 = nullptr;
        pluginFactory->queryInterface (Steinberg::IPluginFactory2::iid, (void**) &factory2);

        Array<var> classes;
        for (Steinberg::int32 i = 0; i < pluginFactory->countClasses(); ++i)
        {
            DynamicObject::Ptr entry (new DynamicObject());

            if (factory2 != nullptr)
            {
                Steinberg::PClassInfo2 classInfo;
                factory2->getClassInfo2 (i, &classInfo);
                entry->setProperty ("cid", hexOf (classInfo.cid, 16));
                entry->setProperty ("cardinality", (int) classInfo.cardinality);
                entry->setProperty ("category", String (classInfo.category));
                entry->setProperty ("name", String (classInfo.name));
                entry->setProperty ("classFlags", (int) classInfo.classFlags);
                entry->setProperty ("subCategories", String (classInfo.subCategories));
                entry->setProperty ("vendor", String (classInfo.vendor));
                entry->setProperty ("version", String (classInfo.version));
                entry->setProperty ("sdkVersion", String (classInfo.sdkVersion));
            }

            classes.add (var (entry.get()));
        }

        if (factory2 != nullptr)
            factory2->release();

        object->setProperty ("classes", classes);
    }

    moduleExit();
    dlclose (handle);
    return printJson (var (object.get()));
}

//==============================================================================
int params (const File& bundle)
{
    HostedPlugin host (bundle);
    if (! host.create (44100.0, 512))
        return fail (host.error);

    Array<var> list;
    for (auto* parameter : host.instance->getParameters())
    {
        DynamicObject::Ptr entry (new DynamicObject());
        entry->setProperty ("index", parameter->getParameterIndex());
        entry->setProperty ("name", parameter->getName (256));
        if (auto* hosted = dynamic_cast<HostedAudioProcessorParameter*> (parameter))
            entry->setProperty ("id", hosted->getParameterID());
        entry->setProperty ("label", parameter->getLabel());
        entry->setProperty ("steps", parameter->getNumSteps());
        entry->setProperty ("discrete", parameter->isDiscrete());
        entry->setProperty ("automatable", parameter->isAutomatable());
        entry->setProperty ("meta", parameter->isMetaParameter());
        entry->setProperty ("default", parameter->getDefaultValue());
        entry->setProperty ("value", parameter->getValue());

        DynamicObject::Ptr texts (new DynamicObject());
        for (auto v : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
            texts->setProperty (String (v, 2), parameter->getText (v, 256));
        entry->setProperty ("texts", var (texts.get()));
        list.add (var (entry.get()));
    }

    DynamicObject::Ptr object (new DynamicObject());
    object->setProperty ("parameters", list);
    return printJson (var (object.get()));
}

//==============================================================================
int layouts (const File& bundle)
{
    HostedPlugin host (bundle);
    if (! host.create (44100.0, 512))
        return fail (host.error);

    auto& plugin = *host.instance;
    const auto mono = AudioChannelSet::mono(), stereo = AudioChannelSet::stereo();
    struct Case { const char* name; AudioChannelSet in, out; };
    const Case cases[] = {
        { "mono>stereo", mono, stereo },
        { "stereo>stereo", stereo, stereo },
        { "mono>mono", mono, mono },
        { "stereo>mono", stereo, mono },
        { "lcr>stereo", AudioChannelSet::createLCR(), stereo },
        { "quad>stereo", AudioChannelSet::quadraphonic(), stereo },
    };

    DynamicObject::Ptr object (new DynamicObject());
    for (const auto& c : cases)
    {
        AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        object->setProperty (c.name, plugin.checkBusesLayoutSupported (layout) && plugin.setBusesLayout (layout));
    }

    return printJson (var (object.get()));
}

//==============================================================================
struct RenderStats
{
    int64 nonFinite = 0, denormals = 0;
    float peak = 0.0f;
    double sumSquares = 0.0;
    int64 samples = 0;

    void add (const AudioBuffer<float>& buffer, int numSamples)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < numSamples; ++i)
            {
                const auto s = buffer.getSample (ch, i);
                if (! std::isfinite (s))
                {
                    ++nonFinite;
                    continue;
                }
                if (s != 0.0f && std::fpclassify (s) == FP_SUBNORMAL)
                    ++denormals;
                peak = jmax (peak, std::abs (s));
                sumSquares += (double) s * s;
                ++samples;
            }
    }
};

int process (const File& bundle, const CommandLine& cl)
{
    const auto sampleRate = cl.value ("--rate", "48000").getDoubleValue();
    const auto blockSize = cl.value ("--block", "512").getIntValue();
    const auto mono = cl.has ("--mono");
    const auto outFile = cl.value ("--out");

    if (sampleRate <= 0 || blockSize <= 0 || outFile.isEmpty())
        return fail ("process needs --out, a positive --rate and --block");

    AudioBuffer<float> input;
    if (cl.has ("--in"))
    {
        AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<AudioFormatReader> reader (formats.createReaderFor (resolvePath (cl.value ("--in"))));
        if (reader == nullptr)
            return fail ("cannot read " + cl.value ("--in"));
        input.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&input, 0, (int) reader->lengthInSamples, 0, true, true);
    }
    else
    {
        input = makeDemoSignal (sampleRate, 2);
    }

    if (cl.has ("--seconds"))
        input.setSize (input.getNumChannels(), (int) (cl.value ("--seconds").getDoubleValue() * sampleRate), true, true);

    HostedPlugin host (bundle);
    if (! host.create (sampleRate, blockSize))
        return fail (host.error);

    auto& plugin = *host.instance;
    AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (mono ? AudioChannelSet::mono() : AudioChannelSet::stereo());
    layout.outputBuses.add (AudioChannelSet::stereo());
    if (! plugin.setBusesLayout (layout))
        return fail ("bus layout refused");

    if (cl.has ("--state-in"))
    {
        MemoryBlock state;
        if (! resolvePath (cl.value ("--state-in")).loadFileAsData (state))
            return fail ("cannot read state " + cl.value ("--state-in"));
        plugin.setStateInformation (state.getData(), (int) state.getSize());
    }

    FixedTempoPlayHead playHead (cl.value ("--tempo", "120").getDoubleValue());
    plugin.setPlayHead (&playHead);
    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);
    settleAfterActivation (plugin, blockSize);

    String error;
    if (! applyParameterSettings (plugin, cl.values ("--set"), error))
        return fail (error);

    const auto numInputChannels = mono ? 1 : 2;
    AudioBuffer<float> output (2, input.getNumSamples());
    AudioBuffer<float> block (2, blockSize);
    MidiBuffer midi;
    RenderStats stats;
    Random blockRandom (1234), automation (cl.value ("--automate", "0").getLargeIntValue());
    const auto automate = cl.has ("--automate");
    auto& parameters = plugin.getParameters();
    double longestBlockMs = 0.0;

    for (int position = 0; position < input.getNumSamples();)
    {
        auto n = jmin (blockSize, input.getNumSamples() - position);
        if (cl.has ("--varying-blocks"))
            n = jmin (n, 1 + blockRandom.nextInt (blockSize));

        if (automate && automation.nextInt (4) == 0)
        {
            auto* parameter = parameters[automation.nextInt (parameters.size())];
            if (parameter->getName (64) != "Bypass")
                parameter->setValueNotifyingHost (automation.nextFloat());
        }

        block.setSize (2, n, false, false, true);
        block.clear();
        for (int ch = 0; ch < numInputChannels; ++ch)
            block.copyFrom (ch, 0, input, jmin (ch, input.getNumChannels() - 1), position, n);

        const auto started = Time::getMillisecondCounterHiRes();
        plugin.processBlock (block, midi);
        longestBlockMs = jmax (longestBlockMs, Time::getMillisecondCounterHiRes() - started);

        stats.add (block, n);
        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, position, block, ch, 0, n);

        position += n;
        playHead.samplePosition += n;
    }

    const auto latency = plugin.getLatencySamples();
    plugin.releaseResources();

    const auto destination = resolvePath (outFile);
    destination.getParentDirectory().createDirectory();
    destination.deleteFile();
    std::unique_ptr<OutputStream> stream (destination.createOutputStream());
    WavAudioFormat wav;
    const auto bits = cl.value ("--bits", "24").getIntValue();
    std::unique_ptr<AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, bits, {}, 0));
    if (writer == nullptr)
        return fail ("cannot write " + destination.getFullPathName());
    stream.release();
    writer->writeFromAudioSampleBuffer (output, 0, output.getNumSamples());
    writer.reset();

    DynamicObject::Ptr object (new DynamicObject());
    object->setProperty ("out", destination.getFullPathName());
    object->setProperty ("samples", output.getNumSamples());
    object->setProperty ("sampleRate", sampleRate);
    object->setProperty ("latency", latency);
    object->setProperty ("peak", stats.peak);
    object->setProperty ("rms", stats.samples > 0 ? std::sqrt (stats.sumSquares / (double) stats.samples) : 0.0);
    object->setProperty ("nonFinite", stats.nonFinite);
    object->setProperty ("denormals", stats.denormals);
    object->setProperty ("longestBlockMs", longestBlockMs);
    object->setProperty ("parameters", parameterValues (plugin));
    return printJson (var (object.get()));
}

//==============================================================================
int state (const File& bundle, const CommandLine& cl)
{
    const auto action = cl.args[2];

    HostedPlugin host (bundle);
    if (! host.create (48000.0, 512))
        return fail (host.error);

    auto& plugin = *host.instance;
    plugin.prepareToPlay (48000.0, 512);
    settleAfterActivation (plugin, 512);

    String error;
    if (! applyParameterSettings (plugin, cl.values ("--set"), error))
        return fail (error);

    // Let the parameter changes reach the plug-in's processor as a host would: in blocks,
    // with the message loop running between them.
    processSilentBlocks (plugin, 512, 4, 20);

    MemoryBlock saved;
    plugin.getStateInformation (saved);

    DynamicObject::Ptr object (new DynamicObject());
    object->setProperty ("size", (int) saved.getSize());
    object->setProperty ("values", parameterValues (plugin));

    if (action == "get")
    {
        const auto file = resolvePath (cl.args[3]);
        if (! file.replaceWithData (saved.getData(), saved.getSize()))
            return fail ("cannot write " + file.getFullPathName());
        object->setProperty ("file", file.getFullPathName());
        return printJson (var (object.get()));
    }

    if (action != "roundtrip")
        return fail ("state needs get <file> or roundtrip");

    HostedPlugin second (bundle);
    if (! second.create (48000.0, 512))
        return fail (second.error);

    second.instance->prepareToPlay (48000.0, 512);
    settleAfterActivation (*second.instance, 512);
    second.instance->setStateInformation (saved.getData(), (int) saved.getSize());
    settleAfterActivation (*second.instance, 512);
    object->setProperty ("restoredValues", parameterValues (*second.instance));

    MemoryBlock savedAgain;
    second.instance->getStateInformation (savedAgain);
    object->setProperty ("identicalStateAfterRestore", savedAgain == saved);
    return printJson (var (object.get()));
}

//==============================================================================
/** A session reopened as Ardour does it: the new instance is activated on another thread
    than the message thread, and only then gets its saved state. Whatever the plug-in
    announces while it is activated there reaches the host as output parameter changes of
    the next block, which the host applies after that state.
*/
int reload (const File& bundle, const CommandLine& cl)
{
    MemoryBlock saved;
    if (! resolvePath (cl.args[2]).loadFileAsData (saved))
        return fail ("cannot read state " + cl.args[2]);

    HostedPlugin host (bundle);
    if (! host.create (48000.0, 512))
        return fail (host.error);

    auto& plugin = *host.instance;

    // The hosting side takes the message manager's lock while it activates, so the message
    // loop runs meanwhile.
    std::atomic<bool> activated { false };
    std::thread activation ([&]
    {
        plugin.prepareToPlay (48000.0, 512);
        activated = true;
    });

    while (! activated)
        MessageManager::getInstance()->runDispatchLoopUntil (5);

    activation.join();
    plugin.setStateInformation (saved.getData(), (int) saved.getSize());

    // The output parameter changes of each block go back to the plug-in's controller as the
    // host's own values.
    processSilentBlocks (plugin, 512, 4, 20);

    MemoryBlock savedAgain;
    plugin.getStateInformation (savedAgain);

    DynamicObject::Ptr object (new DynamicObject());
    object->setProperty ("values", parameterValues (plugin));
    object->setProperty ("identicalState", savedAgain == saved);

    if (cl.args.size() > 3)
        resolvePath (cl.args[3]).replaceWithData (savedAgain.getData(), savedAgain.getSize());
    return printJson (var (object.get()));
}

//==============================================================================
int threadCount()
{
    return File ("/proc/self/task").getNumberOfChildFiles (File::findDirectories);
}

/** Opens the editor through the plug-in's VST3 view, as a DAW's plug-in window does: the
    view is attached to a top-level X11 window, and a resize asks the view's constraint
    first (checkSizeConstraint), then tells it the size (onSize). */
int snapshot (const File& bundle, const CommandLine& cl)
{
    const auto outFile = cl.value ("--out");
    if (outFile.isEmpty())
        return fail ("snapshot needs --out FILE.png");

    WindowCapture capture;
    if (! capture.isOpen())
        return fail ("cannot open the X display " + SystemStats::getEnvironmentVariable ("DISPLAY", {}));

    Rectangle<int> requested;
    if (cl.has ("--width"))
    {
        const auto width = cl.value ("--width").getIntValue();
        requested = { width, roundToInt (width / 2.823129) };
    }
    if (cl.has ("--resize-to"))
    {
        const auto size = cl.value ("--resize-to");
        requested = { size.upToFirstOccurrenceOf ("x", false, true).getIntValue(),
                      size.fromFirstOccurrenceOf ("x", false, true).getIntValue() };
    }
    if ((cl.has ("--width") || cl.has ("--resize-to")) && (requested.getWidth() <= 0 || requested.getHeight() <= 0))
        return fail ("--width W or --resize-to WxH needs positive sizes");

    const auto waitMs = cl.value ("--wait-ms", "500").getIntValue();
    const auto reopen = cl.value ("--reopen", "0").getIntValue();

    HostedPlugin host (bundle);
    if (! host.create (48000.0, 512))
        return fail (host.error);

    auto& plugin = *host.instance;
    if (cl.has ("--state"))
    {
        MemoryBlock state;
        if (! resolvePath (cl.value ("--state")).loadFileAsData (state))
            return fail ("cannot read state " + cl.value ("--state"));
        plugin.setStateInformation (state.getData(), (int) state.getSize());
    }

    plugin.prepareToPlay (48000.0, 512);
    settleAfterActivation (plugin, 512);

    String error;
    if (! applyParameterSettings (plugin, cl.values ("--set"), error))
        return fail (error);
    settleAfterActivation (plugin, 512);

    DynamicObject::Ptr object (new DynamicObject());

    // Opening and closing the editor again and again must leave nothing behind.
    if (reopen > 0)
    {
        // The plug-in's own threads (impulse responses, convolvers, news) start and end
        // after activation; let them settle so only the editor's count is compared.
        MessageManager::getInstance()->runDispatchLoopUntil (1500);

        const auto openAndClose = [&plugin]
        {
            std::unique_ptr<AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
            if (editor == nullptr)
                return false;
            editor->addToDesktop (0);
            editor->setVisible (true);
            MessageManager::getInstance()->runDispatchLoopUntil (60);
            editor.reset();
            MessageManager::getInstance()->runDispatchLoopUntil (20);
            return true;
        };

        if (! openAndClose())
            return fail ("the plug-in's editor view cannot open");
        const auto threadsAfterFirst = threadCount();
        for (int i = 1; i < reopen; ++i)
            openAndClose();
        object->setProperty ("threadsAfterFirstClose", threadsAfterFirst);
        object->setProperty ("threadsAfterLastClose", threadCount());
    }

    std::unique_ptr<AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor == nullptr)
        return fail ("the plug-in's editor view cannot open");

    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    auto* peer = editor->getPeer();
    if (peer == nullptr)
        return fail ("no top-level window for the editor view");
    editor->setVisible (true);
    MessageManager::getInstance()->runDispatchLoopUntil (50);

    if (cl.has ("--restore-while-open"))
    {
        MemoryBlock later;
        if (! resolvePath (cl.value ("--restore-while-open")).loadFileAsData (later))
            return fail ("cannot read state " + cl.value ("--restore-while-open"));

        // Well past the editor's first ticks, which bring it in line with the state it opened on.
        MessageManager::getInstance()->runDispatchLoopUntil (300);
        plugin.setStateInformation (later.getData(), (int) later.getSize());
    }

    object->setProperty ("openedWidth", editor->getWidth());
    object->setProperty ("openedHeight", editor->getHeight());

    if (! requested.isEmpty())
    {
        // Through the view's own constraint, as a host's window drag does.
        editor->setSize (requested.getWidth(), requested.getHeight());
        object->setProperty ("requestedWidth", requested.getWidth());
        object->setProperty ("requestedHeight", requested.getHeight());
    }

    for (auto end = Time::getMillisecondCounter() + (uint32) jmax (0, waitMs); Time::getMillisecondCounter() < end;)
        MessageManager::getInstance()->runDispatchLoopUntil (10);

    const auto width = editor->getWidth(), height = editor->getHeight();
    if (! capture.screenBounds().contains (Rectangle<int> (width, height)))
        return fail ("the screen (" + capture.screenBounds().toString() + ") is smaller than the editor ("
                     + String (width) + " x " + String (height) + "): use a larger display");

    const auto image = capture.capture ((unsigned long) (pointer_sized_uint) peer->getNativeHandle(), width, height);
    editor.reset();

    if (! image.isValid())
        return fail ("cannot read the editor window's pixels");

    const auto file = resolvePath (outFile);
    file.deleteFile();
    {
        FileOutputStream stream (file);
        if (! stream.openedOk() || ! PNGImageFormat().writeImageToStream (image, stream))
            return fail ("cannot write " + file.getFullPathName());
    }

    object->setProperty ("width", width);
    object->setProperty ("height", height);
    object->setProperty ("png", file.getFullPathName());
    return printJson (var (object.get()));
}

int strictEditor (const File& bundle, const CommandLine& cl)
{
    StrictEditorOptions options;
    const auto close = cl.value ("--close", "withdraw");
    if (close != "withdraw" && close != "destroy")
        return fail ("--close takes withdraw or destroy");

    options.close = close == "withdraw" ? StrictEditorOptions::Close::withdraw : StrictEditorOptions::Close::destroy;
    options.cycles = cl.value ("--cycles", String (options.cycles)).getIntValue();
    options.openMs = cl.value ("--open-ms", String (options.openMs)).getIntValue();
    options.afterDestroyMs = cl.value ("--after-destroy-ms", String (options.afterDestroyMs)).getIntValue();
    if (options.cycles < 1 || options.openMs < 0 || options.afterDestroyMs < 0)
        return fail ("--cycles needs at least 1, --open-ms and --after-destroy-ms no negative times");

    return runStrictEditorHost (bundle, options);
}

int run (const CommandLine& cl)
{
    if (cl.args.size() < 2)
    {
        std::cerr << "usage: wavelorn_host describe|factory|params|layouts|process|state|reload|snapshot|strict-editor <bundle> [options]" << std::endl;
        return 2;
    }

    const auto command = cl.args[0];
    const auto bundle = resolvePath (cl.args[1]);

    if (! bundle.exists())
        return fail ("no such bundle: " + bundle.getFullPathName());

    // Before JUCE or Xlib is asked: with DISPLAY unset or empty JUCE opens ":0", whatever
    // server runs there.
    if ((command == "snapshot" || command == "strict-editor") && SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return fail ("no display: " + command + " opens the editor on an X server; set DISPLAY (for example to an Xvfb)");

    if (command == "describe") return describe (bundle);
    if (command == "factory")  return factory (bundle);
    if (command == "params")   return params (bundle);
    if (command == "layouts")  return layouts (bundle);
    if (command == "process")  return process (bundle, cl);
    if (command == "state")    return state (bundle, cl);
    if (command == "reload")   return reload (bundle, cl);
    if (command == "snapshot") return snapshot (bundle, cl);
    if (command == "strict-editor") return strictEditor (bundle, cl);

    return fail ("unknown command " + command);
}
} // namespace

int main (int argc, char** argv)
{
    CommandLine cl;
    for (int i = 1; i < argc; ++i)
        cl.args.add (String::fromUTF8 (argv[i]));

    // The strict host talks to the X server only through its own connection and the
    // plug-in's: the harness's own JUCE GUI is not started for it.
    if (cl.args[0] == "strict-editor")
        return run (cl);

    // Under a bare X server (no window manager) JUCE would otherwise try to talk to an
    // application object that a console host does not have.
    JUCEApplicationBase::createInstance = [] () -> JUCEApplicationBase* { return nullptr; };
    ScopedJuceInitialiser_GUI juceInitialiser;
    return run (cl);
}
