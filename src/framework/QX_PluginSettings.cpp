#include "framework/QX_PluginSettings.h"

#include <cmath>

#include "framework/SafeXml.h"
#include "framework/TextNumbers.h"

namespace
{
/** A decimal number as the framework reads one; no number, or a value that is not
    finite ("nan", "inf", "1e999"), gives 0 so it never comes back as an unreadable text.
*/
double readNumber (const juce::String& text)
{
    auto pointer = text.getCharPointer();
    const auto value = juce::CharacterFunctions::readDoubleValue (pointer);
    return std::isfinite (value) ? value : 0.0;
}

juce::File documentsFolder()
{
   #if JUCE_LINUX || JUCE_BSD
    // The shared documents folder is "/opt" here, which users cannot write.
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
   #else
    return juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory);
   #endif
}
} // namespace

QX_PluginSettings::QX_PluginSettings (const juce::File& override)
    : baseFolderOverride (override)
{
}

QX_PluginSettings::~QX_PluginSettings() = default;

juce::File QX_PluginSettings::getSettingsFile() const
{
    if (defaultSettingsPath.isEmpty())
        return {};

    return juce::File (defaultSettingsPath + settingsFileName);
}

void QX_PluginSettings::buildFolderLayout()
{
    baseFolder = (baseFolderOverride != juce::File() ? baseFolderOverride : documentsFolder()).getFullPathName();

    const auto maker = baseFolder + "/" + makerFolder;
    const auto product = juce::String (productName) + "/";
    defaultSettingsPath = maker + "/Settings/";
    defaultPresetsPath = maker + "/Presets/" + product;
    defaultSamplesPath = maker + "/Samples/" + product;
    defaultIrFilesPath = maker + "/IRs/" + product;
    defaultMidiMapsPath = maker + "/MIDI/" + product;

    settingsPath = defaultSettingsPath;
    presetsPath = defaultPresetsPath;
    samplesPath = defaultSamplesPath;
    irFilesPath = defaultIrFilesPath;
    midiMapsPath = defaultMidiMapsPath;
    settingsVersion = currentSettingsVersion;
}

void QX_PluginSettings::load()
{
    // At most twice: a deleted old-format file is replaced by a second pass, which then
    // finds no file and writes the defaults.
    for (int pass = 0; pass < 2; ++pass)
    {
        buildFolderLayout();

        // Failures are ignored: the in-memory values stay valid without the folders.
        juce::File (settingsPath).createDirectory();
        juce::File (midiMapsPath).createDirectory();

        const auto file = getSettingsFile();

        if (! file.exists())
        {
            saveToFile();
            return;
        }

        if (readSettingsFile (file) == FileOutcome::oldFormatDeleted)
            continue;

        if (settingsVersion < currentSettingsVersion)
            saveToFile();

        return;
    }
}

QX_PluginSettings::FileOutcome QX_PluginSettings::readSettingsFile (const juce::File& file)
{
    // A file that does not parse is left exactly as it is; so is one that is no regular
    // file (a FIFO would block), too large or too deeply nested.
    const auto root = verindal::safexml::readFile (file);

    if (root == nullptr)
        return FileOutcome::readOrKept;

    const auto& tag = root->getTagName();

    if (tag.equalsIgnoreCase (rootTag))
    {
        // Another product's file is left unread and untouched.
        if (root->getStringAttribute ("pluginName") != productName)
            return FileOutcome::readOrKept;

        readRootAttributes (*root);

        for (auto* child : root->getChildIterator())
        {
            if (child->getTagName().equalsIgnoreCase (customSettingsTag))
            {
                readCustomSettings (*child);
                break;
            }
        }

        return FileOutcome::readOrKept;
    }

    if (tag.equalsIgnoreCase (oldRootTag) && file.deleteFile())
        return FileOutcome::oldFormatDeleted;

    return FileOutcome::readOrKept;
}

void QX_PluginSettings::readRootAttributes (const juce::XmlElement& root)
{
    const auto intAttribute = [&root] (const char* name, int missing)
    {
        return root.hasAttribute (name) ? verindal::readLeadingInt (root.getStringAttribute (name)) : missing;
    };

    settingsVersion = intAttribute ("settingsVersion", 0);
    presetsPath = root.getStringAttribute ("presetsPath", defaultPresetsPath);
    samplesPath = root.getStringAttribute ("samplesPath", defaultSamplesPath);
    settingsPath = root.getStringAttribute ("settingsPath", defaultSettingsPath);
    irFilesPath = root.getStringAttribute ("irFilesPath", defaultIrFilesPath);
    midiMapsPath = root.getStringAttribute ("midiMapsPath", defaultMidiMapsPath);
    newsfeedDisabled = root.getBoolAttribute ("newsfeedDisabled", false);
    usingLegacyParameters = root.getBoolAttribute ("usingLegacyParameters", false);
    guiSizeSaved = root.getBoolAttribute ("guiSizeSaved", false);
    savedWidth = intAttribute ("savedWidth", 960);
    savedHeight = intAttribute ("savedHeight", 540);
}

void QX_PluginSettings::readCustomSettings (const juce::XmlElement& child)
{
    customSettings.clear();

    for (int i = 0; i < child.getNumAttributes(); ++i)
        customSettings.add ({ child.getAttributeName (i), readNumber (child.getAttributeValue (i)), i });
}

bool QX_PluginSettings::saveSizeToFile (int width, int height)
{
    savedWidth = width;
    savedHeight = height;

    const auto file = getSettingsFile();
    if (file == juce::File())
        return false;

    auto xml = verindal::safexml::readFile (file);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (rootTag))
        return saveToFile();

    xml->setAttribute ("savedWidth", savedWidth);
    xml->setAttribute ("savedHeight", savedHeight);
    // writeTo goes through a temporary file, so a failed write leaves the old file whole.
    return xml->writeTo (file, {});
}

bool QX_PluginSettings::saveToFile()
{
    const auto file = getSettingsFile();

    if (file == juce::File())
        return false;

    juce::XmlElement root (rootTag);
    root.setAttribute ("pluginName", productName);
    root.setAttribute ("settingsVersion", currentSettingsVersion);
    root.setAttribute ("presetsPath", presetsPath);
    root.setAttribute ("samplesPath", samplesPath);
    root.setAttribute ("settingsPath", settingsPath);
    root.setAttribute ("irFilesPath", irFilesPath);
    root.setAttribute ("midiMapsPath", midiMapsPath);
    root.setAttribute ("newsfeedDisabled", newsfeedDisabled ? 1 : 0);
    root.setAttribute ("usingLegacyParameters", usingLegacyParameters ? 1 : 0);
    root.setAttribute ("guiSizeSaved", guiSizeSaved ? 1 : 0);
    root.setAttribute ("savedWidth", savedWidth);
    root.setAttribute ("savedHeight", savedHeight);

    if (! customSettings.isEmpty())
    {
        auto* child = root.createNewChildElement (customSettingsTag);

        for (const auto& setting : customSettings)
            child->setAttribute (setting.name, setting.value);
    }

    // Written through a temporary file, so a failed write never leaves half a file.
    return root.writeTo (file, {});
}
