#pragma once
#include <juce_core/juce_core.h>

namespace verindal
{
/**
    The instance's news feed: one background fetch, then the unread count.

    Placeholder: it has the start-up interface the processor calls and fetches nothing yet.
*/
class QX_NewsfeedProcessor
{
public:
    QX_NewsfeedProcessor() = default;

    void setNewsfeedFile (const juce::String& fullPath) { newsfeedFile = fullPath; }
    void setPluginTag (const juce::String& tag) { pluginTag = tag; }
    void startFetching() {}

    juce::String newsfeedFile;
    juce::String pluginTag;
    bool enabled = true;
    int unreadCount = 0;
};
} // namespace verindal
