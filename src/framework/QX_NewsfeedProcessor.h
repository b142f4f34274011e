#pragma once
#include <memory>
#include <juce_events/juce_events.h>

#include "framework/QX_NewsfeedThread.h"

namespace verindal
{
/**
    The instance's news feed: one background fetch, then, on the message thread, the store
    file "newsfeed.xml" and the unread count.

    A 500 ms timer waits for the thread's `done`, copies its items, writes the store file
    with every entry unread when there is none yet, reloads it and counts as unread the
    news items whose id has no stored entry marked read. The window hands the result to
    its news bell and, once the user has seen the news menu, rewrites the file with every
    item read (markAllRead).

    `lock` guards the store file and `readStates`; it is taken on the message thread only
    and is recursive, because markAllRead reloads the file while holding it.

    Destroying the feed never waits for the network: the request is cancelled, and a
    thread that has not let go after a short while is left to end on its own (its
    exchange is capped) and is reclaimed later.
*/
class QX_NewsfeedProcessor : public juce::Timer
{
public:
    QX_NewsfeedProcessor();
    ~QX_NewsfeedProcessor() override;

    void setNewsfeedFile (const juce::String& fullPath) { newsfeedFile = fullPath; }
    void setPluginTag (const juce::String& tag) { pluginTag = tag; }

    /** Gives the thread the tag, starts it, and starts the 500 ms timer. */
    void startFetching();

    void timerCallback() override;

    /** Reloads `readStates` from the store file; an absent file leaves them as they are,
        a file that does not parse or has another root empties them. */
    void loadNewsfeedFile();

    /** Replaces the store file with the news items (never more than maxNewsItems), each
        read or unread; returns whether the file was written. */
    bool writeNewsfeedFile (bool markedRead);

    /** After the user has seen the news menu: when there are unread news, the store file
        is rewritten with every item read, reloaded and counted again. */
    void markAllRead();

    /** The news items whose id has no stored entry marked read. */
    int countUnread() const;

    static constexpr int timerIntervalMs = 500;
    /** How long the destructor waits for the thread before leaving it to end on its own. */
    static constexpr int stopWaitMs = 100;

    juce::CriticalSection lock;
    std::unique_ptr<QX_NewsfeedThread> thread;
    juce::Array<QX_NewsItem> newsItems;
    juce::Array<QX_NewsReadState> readStates;
    juce::String newsfeedFile;
    juce::String pluginTag;
    int unreadCount = 0;
    bool hasUnread = false;
    bool newsReady = false;
    bool enabled = true;

private:
    juce::File getStoreFile() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QX_NewsfeedProcessor)
};
} // namespace verindal
