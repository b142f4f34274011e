#pragma once
#include <atomic>
#include <juce_core/juce_core.h>

#include "framework/QX_WebRequest.h"

/** One news entry as the news menu shows it. */
struct QX_NewsItem
{
    int newsID = 0;
    juce::String title;
    /** The entry's link with the tracking query; empty when the service's link is no web
        address (then choosing the entry opens nothing). */
    juce::String url;
    juce::String tags;
    bool newsRead = false;
    /** Tagged with this plug-in's tag (else it is general news). */
    bool isForThisPlugin = false;
};

/** One entry of the news store file. */
struct QX_NewsReadState
{
    int newsID = 0;
    bool newsRead = false;
    bool isForThisPlugin = false;
};

namespace verindal
{
/**
    The one background fetch of an instance's news list: a GET to the news service, the
    answer filtered to this plug-in's items and general news, then `done`.

    `done` is set once the attempt is over, whatever its outcome (no address, no network,
    a bad answer, even an exception), after `items` is complete; the message thread reads
    it with acquire before it touches `items`. The exchange is capped at 10 s and can be
    cancelled from another thread, so the owner never waits for a stalled server.
*/
class QX_NewsfeedThread : public juce::Thread
{
public:
    /** Where and how to ask: the build's values unless a test gives its own. */
    struct Service
    {
        juce::String address;     // empty: no request, an empty list
        juce::String path;
        juce::String credential;  // "user:password"; empty: no Authorization header

        /** The build's WAVELORN_NEWS_* values, or what a test put in place. */
        static Service fromBuild();
        /** Puts a service in place for threads made from now on (tests: a loopback
            server); nullptr brings back the build's. The caller keeps it alive. */
        static void putInPlace (const Service* service);
    };

    QX_NewsfeedThread();
    ~QX_NewsfeedThread() override;

    void run() override;

    /** Ends a request in flight and keeps a later one from starting. Safe from any thread. */
    void cancelRequest();

    /** The kept entries of a news answer (an array of objects), in the service's order,
        at most maxNewsItems of them: the first ones, which the service lists newest first. */
    static juce::Array<QX_NewsItem> readNewsItems (const juce::var& json, const juce::String& tag);

    /** The link with the tracking query: joined with "?" or, when the link has a query
        already, "&"; placed before any "#fragment". */
    static juce::String withTrackingSuffix (const juce::String& url, const juce::String& tag);

    static constexpr int exchangeTimeLimitMs = 10000;
    /** More than a news menu can show; bounded so that the store file, one entry per item,
        always stays within what its reader accepts. */
    static constexpr int maxNewsItems = 500;

    juce::Array<QX_NewsItem> items;
    juce::String pluginTag;
    std::atomic<bool> done { false };
    Service service = Service::fromBuild();

private:
    QX_WebRequest request { juce::URL() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QX_NewsfeedThread)
};
} // namespace verindal
