#include "framework/QX_NewsfeedProcessor.h"
#include "framework/TextNumbers.h"

#include <mutex>
#include <vector>

#include "framework/SafeXml.h"

namespace verindal
{
namespace
{
constexpr const char* storeRootTag = "NEWSFEED";
constexpr const char* storeItemTag = "NEWS_ITEM";
constexpr juce::int64 maxStoreFileBytes = 64 * 1024;

// The reader must take back whatever the two writers (first start, mark all read) write:
// at most maxNewsItems entries of one line each, at most 70 bytes with the widest id
// ("  <NEWS_ITEM newsID="-2147483648" newsRead="0" isForThisPlugin="0"/>" and "\r\n"),
// plus the declaration and the root's two lines.
constexpr juce::int64 maxStoreEntryBytes = 70, maxStoreFrameBytes = 256;
static_assert (QX_NewsfeedThread::maxNewsItems * maxStoreEntryBytes + maxStoreFrameBytes <= maxStoreFileBytes);

/**
    Threads whose request did not let go while their feed was destroyed (curl notices a
    cancel only when its wait for the socket ends). Each is cancelled and capped, so it ends
    within seconds; finished ones are deleted whenever another arrives, and the rest are
    waited for when the library unloads, so no thread runs code that is gone.
*/
class EndingThreads
{
public:
    static EndingThreads& get()
    {
        static EndingThreads instance;
        return instance;
    }

    void adopt (std::unique_ptr<QX_NewsfeedThread> thread)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        std::erase_if (threads, [] (const auto& each) { return ! each->isThreadRunning(); });
        threads.push_back (std::move (thread));
    }

    ~EndingThreads()
    {
        for (auto& thread : threads)
            thread->stopThread (QX_NewsfeedThread::exchangeTimeLimitMs + 4000);
    }

private:
    std::mutex mutex;
    std::vector<std::unique_ptr<QX_NewsfeedThread>> threads;
};
} // namespace

QX_NewsfeedProcessor::QX_NewsfeedProcessor() : thread (std::make_unique<QX_NewsfeedThread>()) {}

QX_NewsfeedProcessor::~QX_NewsfeedProcessor()
{
    stopTimer();

    thread->signalThreadShouldExit();
    thread->cancelRequest();
    thread->notify();

    if (! thread->waitForThreadToExit (stopWaitMs))
        EndingThreads::get().adopt (std::move (thread));
}

void QX_NewsfeedProcessor::startFetching()
{
    thread->pluginTag = pluginTag;
    thread->startThread();
    startTimer (timerIntervalMs);
}

juce::File QX_NewsfeedProcessor::getStoreFile() const
{
    return juce::File::isAbsolutePath (newsfeedFile) ? juce::File (newsfeedFile) : juce::File();
}

void QX_NewsfeedProcessor::timerCallback()
{
    if (! thread->done.load (std::memory_order_acquire))
        return;

    newsItems = thread->items;

    if (! safexml::isRegularFile (getStoreFile()))
    {
        const juce::ScopedLock scopedLock (lock);
        writeNewsfeedFile (false);
    }

    loadNewsfeedFile();

    // When the file could not be written the count stays as it was.
    if (safexml::isRegularFile (getStoreFile()))
    {
        unreadCount = countUnread();
        hasUnread = unreadCount > 0;
    }

    newsReady = true;
    stopTimer();
}

int QX_NewsfeedProcessor::countUnread() const
{
    const juce::ScopedLock scopedLock (lock);
    int count = 0;

    for (const auto& item : newsItems)
    {
        const bool read = std::any_of (readStates.begin(), readStates.end(), [&] (const auto& state)
                                       { return state.newsID == item.newsID && state.newsRead; });
        count += read ? 0 : 1;
    }

    return count;
}

void QX_NewsfeedProcessor::loadNewsfeedFile()
{
    const juce::ScopedLock scopedLock (lock);
    const auto file = getStoreFile();

    if (! safexml::isRegularFile (file))
        return;

    readStates.clear();

    const auto root = safexml::readFile (file, 32, maxStoreFileBytes);

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (storeRootTag))
        return;

    for (const auto* child : root->getChildIterator())
        if (child->getTagName().equalsIgnoreCase (storeItemTag))
            readStates.add ({ readLeadingInt (child->getStringAttribute ("newsID")),
                              child->getBoolAttribute ("newsRead"),
                              child->getBoolAttribute ("isForThisPlugin") });
}

bool QX_NewsfeedProcessor::writeNewsfeedFile (bool markedRead)
{
    const juce::ScopedLock scopedLock (lock);
    const auto file = getStoreFile();

    if (file == juce::File())
        return false;

    juce::XmlElement root (storeRootTag);

    // Never more entries than the reader takes back; the list is kept to that already.
    const auto count = juce::jmin (newsItems.size(), QX_NewsfeedThread::maxNewsItems);

    for (int i = 0; i < count; ++i)
    {
        const auto& item = newsItems.getReference (i);
        auto* child = root.createNewChildElement (storeItemTag);
        child->setAttribute ("newsID", item.newsID);
        child->setAttribute ("newsRead", markedRead ? 1 : 0);
        child->setAttribute ("isForThisPlugin", item.isForThisPlugin ? 1 : 0);
    }

    // Through a temporary file, so a failed write never leaves half a file.
    return root.writeTo (file, {});
}

void QX_NewsfeedProcessor::markAllRead()
{
    if (! hasUnread)
        return;

    const juce::ScopedLock scopedLock (lock);
    writeNewsfeedFile (true);
    hasUnread = false;
    loadNewsfeedFile();

    if (safexml::isRegularFile (getStoreFile()))
    {
        unreadCount = countUnread();
        hasUnread = unreadCount > 0;
    }
}
} // namespace verindal
