/*
 * Fetches the news list on a background thread and turns the JSON reply into news items. run sends
 * a GET to the service, which is the one put in place with putInPlace or else the build's
 * configuration. On a 200 reply with a JSON array it keeps the parsed items, then sets done for
 * the processor's timer to read. readNewsItems keeps at most maxNewsItems entries, each tagged
 * either for this plug-in or as general news. It keeps an entry's link only when the link, with
 * the tracking suffix added, passes PlatformServices::isWebLink.
 */
#include "framework/QX_NewsfeedThread.h"
#include "framework/TextNumbers.h"

#include "NewsServiceConfig.h"
#include "framework/PlatformServices.h"

namespace verindal
{
namespace
{
std::atomic<const QX_NewsfeedThread::Service*> serviceInPlace { nullptr };
}

void QX_NewsfeedThread::Service::putInPlace (const Service* service)
{
    serviceInPlace.store (service, std::memory_order_release);
}

// Returns a copy of the service put in place, so that object is read only during this call;
// without one, it builds the service from the build's settings.
QX_NewsfeedThread::Service QX_NewsfeedThread::Service::fromBuild()
{
    if (const auto* service = serviceInPlace.load (std::memory_order_acquire))
        return *service;

    return { juce::String::fromUTF8 (wavelorn::newsservice::address),
             juce::String::fromUTF8 (wavelorn::newsservice::path),
             juce::String::fromUTF8 (wavelorn::newsservice::credential) };
}

QX_NewsfeedThread::QX_NewsfeedThread() : juce::Thread ("Newsfeed Thread") {}

QX_NewsfeedThread::~QX_NewsfeedThread()
{
    // Cancelling first makes a request blocked in perform return; stopThread then waits at most
    // the exchange limit plus four seconds.
    cancelRequest();
    stopThread (exchangeTimeLimitMs + 4000);
}

void QX_NewsfeedThread::cancelRequest()
{
    request.cancel();
}

void QX_NewsfeedThread::run()
{
    // Once done is set the loop ends, so each run makes at most one request; wait(500) lets notify
    // or an exit request end the pause early.
    while (! threadShouldExit() && ! done.load (std::memory_order_relaxed))
    {
        // Whatever happens here, done must be set, or the timer would poll for ever.
        try
        {
            if (service.address.isNotEmpty())
            {
                auto prepared = QX_WebRequest (juce::URL (service.address))
                                    .withHeader ("Content-Type", "application/json")
                                    .withHeader ("User-Agent", juce::String (JucePlugin_Name) + "/" + JucePlugin_VersionString);

                // The credential goes Base64-encoded into a Basic authorization header; an empty
                // credential sends no such header.
                if (service.credential.isNotEmpty())
                    prepared = prepared.withHeader ("Authorization", "Basic " + juce::Base64::toBase64 (service.credential));

                // Assigned, not replaced: cancelRequest() keeps reaching this request.
                request = prepared.withVerb ("GET").withEndpoint (service.path).withTimeLimit (exchangeTimeLimitMs);
                const auto response = request.perform();

                // Any other outcome leaves items as they were.
                if (response.result.wasOk() && response.statusCode == 200 && response.json.isArray())
                    items = readNewsItems (response.json, pluginTag);
            }
        }
        catch (...)
        {
            items.clear();
        }

        // The release pairs with the processor's acquire load of done, so the items written above
        // are visible once done is seen.
        done.store (true, std::memory_order_release);
        wait (500);
    }
}

juce::Array<QX_NewsItem> QX_NewsfeedThread::readNewsItems (const juce::var& json, const juce::String& tag)
{
    juce::Array<QX_NewsItem> kept;

    if (const auto* elements = json.getArray())
    {
        for (const auto& element : *elements)
        {
            // The cap counts kept items only, so skipped elements do not use it up.
            if (kept.size() == maxNewsItems)
                break;

            QX_NewsItem item;
            item.newsID = readInt (element["id"]);
            item.title = element["title"].toString();
            item.tags = element["tags"].toString();
            item.isForThisPlugin = item.tags == tag;
            item.newsRead = false;

            // Only elements whose tags equal the plug-in's tag exactly, or equal "news", are kept.
            if (! item.isForThisPlugin && item.tags != "news")
                continue;

            // The service's links are opened in the browser: only web addresses are kept.
            const auto link = withTrackingSuffix (element["url"].toString(), tag);
            // The check runs on the link with the suffix, so a tag holding characters isWebLink
            // refuses drops the link while the item stays.
            item.url = PlatformServices::isWebLink (link) ? link : juce::String();
            kept.add (item);
        }
    }

    return kept;
}

juce::String QX_NewsfeedThread::withTrackingSuffix (const juce::String& url, const juce::String& tag)
{
    const auto fragmentStart = url.indexOfChar ('#');
    const auto beforeFragment = fragmentStart < 0 ? url : url.substring (0, fragmentStart);
    const auto fragment = fragmentStart < 0 ? juce::String() : url.substring (fragmentStart);

    // Joins with '&' when a '?' comes before the fragment, and puts the fragment back last:
    // "/a?b=1#top" with tag "t" becomes
    // "/a?b=1&utm_source=t&utm_medium=newsfeed&utm_campaign=plugin_newsfeed#top".
    return beforeFragment + (beforeFragment.containsChar ('?') ? "&" : "?")
         + "utm_source=" + tag + "&utm_medium=newsfeed&utm_campaign=plugin_newsfeed" + fragment;
}
} // namespace verindal
