#pragma once
#include <juce_core/juce_core.h>

/**
    The plug-in's persistent configuration outside the host project: folder layout,
    options, saved editor size and custom settings, stored in one XML file per product.

    Placeholder: holds the members the processor reads at start-up; load() does nothing yet.
*/
class QX_PluginSettings
{
public:
    QX_PluginSettings() = default;

    void load() {}

    juce::StringArray presetNameList;
    juce::String settingsPath;
    juce::String presetsPath;
    juce::File defaultPresetFile;
    bool presetModified = false;
    int savedWidth = 960;
    int savedHeight = 540;
    bool guiSizeSaved = false;
};
