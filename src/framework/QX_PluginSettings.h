#pragma once
#include <juce_core/juce_core.h>

/**
    The plug-in's persistent configuration outside the host project: the maker's folder
    layout (settings, presets, samples, impulse responses, MIDI maps), three options, the
    saved editor size and a list of named numeric custom settings, stored in one XML file
    per product, "Wavelorn.vrs", in the maker's settings folder.

    Each instance reads the file once at start; later changes by other instances are not
    seen, and the last writer wins. Used on the constructing thread and the message thread
    only, so there is no lock.

    The folders live under the shared documents folder on macOS. On Linux that folder is
    "/opt", which users cannot write, so the user's documents folder (which follows the XDG
    documents setting) takes its place. A base folder given to the constructor replaces
    both, so tests never touch a real home.
*/
class QX_PluginSettings
{
public:
    /** A named number kept in the file's "CUSTOM_SETTINGS" child. */
    struct CustomSetting
    {
        juce::String name;
        double value = 0.0;
        int index = 0;
    };

    /** Uses the platform's documents folder as the base, or the given folder if any. */
    explicit QX_PluginSettings (const juce::File& baseFolderOverride = {});
    ~QX_PluginSettings();

    /** Builds the folder layout, creates the settings and MIDI-map folders, and reads the
        settings file or writes a default one. Files it cannot use are left alone; only a
        file in the old format is deleted and replaced.
    */
    void load();

    /** Writes every stored member to the settings file; returns whether it was written
        (start-up ignores a failure, the settings window reports it). */
    bool saveToFile();

    /** Stores the editor size and writes it into the settings file as it is now, changing
        nothing else there (another instance may have written the file since this one read
        it); without a usable file, writes every member. Returns whether it was written. */
    bool saveSizeToFile (int width, int height);

    /** The settings file: defaultSettingsPath + settingsFileName (empty before load). */
    juce::File getSettingsFile() const;

    static constexpr const char* rootTag = "VRDPLG_1665491765_Plugin_Settings";
    static constexpr const char* oldRootTag = "1665491765_Plugin_Settings";
    static constexpr const char* customSettingsTag = "CUSTOM_SETTINGS";
    static constexpr const char* makerFolder = "Verindal";
    static constexpr const char* productName = "Wavelorn";
    static constexpr int currentSettingsVersion = 3;

    juce::StringArray presetNameList;

    // Folder paths, each absolute and ending in "/".
    juce::String baseFolder;
    juce::String defaultSettingsPath;
    juce::String defaultPresetsPath;
    juce::String defaultSamplesPath;
    juce::String defaultIrFilesPath;
    juce::String defaultMidiMapsPath;
    juce::String settingsPath;
    juce::String presetsPath;
    juce::String samplesPath;
    juce::String irFilesPath;
    juce::String midiMapsPath;

    int settingsVersion = 0;
    int savedWidth = 960;
    int savedHeight = 540;
    const juce::String settingsFileName { juce::String (productName) + ".vrs" };
    juce::File defaultPresetFile;
    bool newsfeedDisabled = false;
    bool guiSizeSaved = false;
    bool usingLegacyParameters = false;
    juce::Array<CustomSetting> customSettings;

private:
    enum class FileOutcome { readOrKept, oldFormatDeleted };

    void buildFolderLayout();
    FileOutcome readSettingsFile (const juce::File& file);
    void readRootAttributes (const juce::XmlElement& root);
    void readCustomSettings (const juce::XmlElement& child);

    const juce::File baseFolderOverride;

    JUCE_LEAK_DETECTOR (QX_PluginSettings)
};
