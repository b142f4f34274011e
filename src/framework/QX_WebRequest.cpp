#include "framework/QX_WebRequest.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
bool startsWithScheme (const juce::String& address, const char* scheme)
{
    return address.startsWithIgnoreCase (juce::String (scheme) + "://");
}

/** The host of an absolute address: between "://" and the path, without user or port. */
juce::String hostOf (const juce::String& address)
{
    auto authority = address.fromFirstOccurrenceOf ("://", false, false)
                            .upToFirstOccurrenceOf ("/", false, false)
                            .upToFirstOccurrenceOf ("?", false, false)
                            .upToFirstOccurrenceOf ("#", false, false)
                            .fromLastOccurrenceOf ("@", false, false);

    if (authority.startsWithChar ('['))
        return authority.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false);

    return authority.upToFirstOccurrenceOf (":", false, false);
}

bool isHttpAddress (const juce::String& address)
{
    return (startsWithScheme (address, "http") || startsWithScheme (address, "https"))
        && hostOf (address).isNotEmpty();
}

/** Where a redirect's Location points, taken relative to the address that answered. */
juce::String resolveLocation (const juce::String& from, const juce::String& location)
{
    if (location.contains ("://"))
        return location;

    const auto scheme = from.upToFirstOccurrenceOf ("://", false, false);

    if (location.startsWith ("//"))
        return scheme + ":" + location;

    const auto afterScheme = from.fromFirstOccurrenceOf ("://", false, false);
    const auto authority = afterScheme.upToFirstOccurrenceOf ("/", false, false)
                                      .upToFirstOccurrenceOf ("?", false, false)
                                      .upToFirstOccurrenceOf ("#", false, false);
    const auto origin = scheme + "://" + authority;

    if (location.startsWithChar ('/'))
        return origin + location;

    // An address with no path stands for the host's root.
    auto path = afterScheme.substring (authority.length())
                           .upToFirstOccurrenceOf ("?", false, false)
                           .upToFirstOccurrenceOf ("#", false, false);

    if (path.isEmpty())
        path = "/";

    if (location.startsWithChar ('?'))
        return origin + path + location;

    return origin + path.upToLastOccurrenceOf ("/", true, false) + location;
}

bool isRedirectStatus (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

/**
    Why the framework's JSON parser, which recurses once per array or object, must not see
    the text (it would nest more than limit levels deep), or nullptr. Strings are skipped as
    the parser reads them: between double or single quotes, a backslash taking the next
    character with it (the hex digits of a "u" escape are never quotes or brackets). The
    parser also takes whatever follows a minus sign as the number's first digit, so a
    bracket or quote there would fool the count: such a text is no JSON, and it is refused
    as malformed.
*/
const char* jsonRefusal (const juce::String& text, int limit)
{
    int depth = 0;
    juce::juce_wchar quote = 0;  // the quote of the string being skipped, 0 outside strings
    bool escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (quote != 0)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[' || c == '{')
        {
            if (++depth > limit)
                return QX_WebRequest::jsonTooDeepText;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
        else if (c == '-')
        {
            const auto next = *(p + 1).findEndOfWhitespace();

            if (next < '0' || next > '9')
                return QX_WebRequest::jsonMalformedText;
        }
    }

    return nullptr;
}
} // namespace

//==============================================================================
/** One running perform(): the stream in flight, which cancel() and the watchdog end.
    stream->cancel() and the stream's error state are only touched under the mutex, but
    for the check that opens each JUCE read(), which a cancel has to be able to interrupt. */
struct QX_WebRequest::Exchange
{
    std::mutex mutex;
    std::condition_variable finishedCondition;
    juce::WebInputStream* stream = nullptr;
    bool cancelled = false;
    bool finished = false;

    void cancel()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        cancelled = true;

        if (stream != nullptr)
            stream->cancel();
    }

    bool attach (juce::WebInputStream& newStream)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stream = cancelled ? nullptr : &newStream;
        return stream != nullptr;
    }

    /** Whether the attached stream failed or was cancelled; detaches it. */
    bool detachAndCheckFailed (juce::WebInputStream& attached)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stream = nullptr;
        return cancelled || attached.isError();
    }

    void finish()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }
        finishedCondition.notify_all();
    }
};

struct QX_WebRequest::CancelState
{
    std::mutex mutex;
    bool cancelled = false;
    std::shared_ptr<Exchange> active;
};

//==============================================================================
QX_WebRequest::QX_WebRequest (const juce::URL& url)
    : baseUrl (url), cancelState (std::make_shared<CancelState>())
{
}

QX_WebRequest::QX_WebRequest (const QX_WebRequest& other)
    : lastResponse (other.lastResponse),
      baseUrl (other.baseUrl),
      headers (other.headers),
      verb (other.verb),
      endpoint (other.endpoint),
      jsonBody (other.jsonBody),
      timeLimitMs (other.timeLimitMs),
      cancelState (std::make_shared<CancelState>())
{
}

QX_WebRequest& QX_WebRequest::operator= (const QX_WebRequest& other)
{
    lastResponse = other.lastResponse;
    // Copied, then moved in: juce::URL's copy assignment copies an empty post-data block
    // with a null memcpy.
    baseUrl = juce::URL (other.baseUrl);
    headers = other.headers;
    verb = other.verb;
    endpoint = other.endpoint;
    jsonBody.getProperties() = juce::DynamicObject (other.jsonBody).getProperties();
    timeLimitMs = other.timeLimitMs;
    return *this;
}

QX_WebRequest::~QX_WebRequest() = default;

QX_WebRequest QX_WebRequest::withHeader (const juce::String& name, const juce::String& value) const
{
    auto copy = *this;
    copy.headers.set (name, value);
    return copy;
}

QX_WebRequest QX_WebRequest::withVerb (const juce::String& newVerb) const
{
    auto copy = *this;
    copy.verb = newVerb;
    return copy;
}

QX_WebRequest QX_WebRequest::withEndpoint (const juce::String& newEndpoint) const
{
    auto copy = *this;
    copy.endpoint = newEndpoint;
    return copy;
}

QX_WebRequest QX_WebRequest::withTimeLimit (int milliseconds) const
{
    auto copy = *this;
    copy.timeLimitMs = milliseconds;
    return copy;
}

juce::String QX_WebRequest::getAddress() const
{
    auto address = baseUrl.toString (true);

    if (! address.endsWithChar ('/'))
        address << "/";

    return address + (endpoint.startsWithChar ('/') ? endpoint.substring (1) : endpoint);
}

bool QX_WebRequest::isLoopbackAddress (const juce::String& address)
{
    const auto host = hostOf (address);
    return host == "127.0.0.1" || host == "::1" || host.equalsIgnoreCase ("localhost");
}

void QX_WebRequest::cancel()
{
    const std::lock_guard<std::mutex> lock (cancelState->mutex);
    cancelState->cancelled = true;

    if (cancelState->active != nullptr)
        cancelState->active->cancel();
}

QX_WebResponse QX_WebRequest::perform()
{
    auto exchange = std::make_shared<Exchange>();

    {
        const std::lock_guard<std::mutex> lock (cancelState->mutex);

        if (cancelState->cancelled)
        {
            lastResponse.result = juce::Result::fail (connectionFailedText);
            return lastResponse;
        }

        cancelState->active = exchange;
    }

    std::thread watchdog;

    if (timeLimitMs > 0)
        watchdog = std::thread ([exchange, limit = std::chrono::milliseconds (timeLimitMs)]
        {
            std::unique_lock<std::mutex> lock (exchange->mutex);

            if (! exchange->finishedCondition.wait_for (lock, limit, [&] { return exchange->finished; }))
            {
                exchange->cancelled = true;

                if (exchange->stream != nullptr)
                    exchange->stream->cancel();
            }
        });

    try
    {
        performExchange (*exchange);
    }
    catch (...)
    {
        lastResponse.result = juce::Result::fail (transferFailedText);
    }

    exchange->finish();

    if (watchdog.joinable())
        watchdog.join();

    {
        const std::lock_guard<std::mutex> lock (cancelState->mutex);
        cancelState->active.reset();
    }

    return lastResponse;
}

QX_WebResponse QX_WebRequest::performExchange (Exchange& exchange)
{
    auto& response = lastResponse;
    auto address = getAddress();
    auto command = verb;
    const auto originalHost = hostOf (address);

    juce::MemoryBlock postData;

    if (jsonBody.getProperties().size() > 0)
    {
        juce::MemoryOutputStream json;
        jsonBody.writeAsJSON (json, 0, false, 20);
        postData.append (json.getData(), json.getDataSize());
    }

    for (int hop = 0;; ++hop)
    {
        if (! isHttpAddress (address))
        {
            response.result = juce::Result::fail (connectionFailedText);
            return response;
        }

        // The credential travels only where nobody on the way can read it, and only to
        // the host it was meant for.
        const bool mayCarryCredential = (startsWithScheme (address, "https") || isLoopbackAddress (address))
                                     && hostOf (address).equalsIgnoreCase (originalHost);
        juce::String headerBlock;

        for (int i = 0; i < headers.size(); ++i)
            if (mayCarryCredential || ! headers.getAllKeys()[i].equalsIgnoreCase ("Authorization"))
                headerBlock << headers.getAllKeys()[i] << ": " << headers.getAllValues()[i] << "\n";

        // Parsed as a whole: in post-data mode JUCE would move a query into the body.
        auto url = juce::URL::createWithoutParsing (address);

        if (! postData.isEmpty())
            url = url.withPOSTData (postData);

        juce::WebInputStream stream (url, true);
        stream.withExtraHeaders (headerBlock)
              .withConnectionTimeout (connectionTimeoutMs)
              .withNumRedirectsToFollow (0);

        if (command.isNotEmpty())
            stream.withCustomRequestCommand (command);

        if (! exchange.attach (stream))
        {
            response.result = juce::Result::fail (connectionFailedText);
            return response;
        }

        const bool connected = stream.connect (nullptr);
        // Detached before the status and headers are read: JUCE's getters check the
        // stream's error state without its lock, so no cancel may run beside them.
        const bool connectionFailed = exchange.detachAndCheckFailed (stream) || ! connected;
        response.statusCode = juce::jmax (0, stream.getStatusCode());
        response.headers.clear();
        response.headers.addArray (stream.getResponseHeaders());

        if (connectionFailed)
        {
            response.result = juce::Result::fail (connectionFailedText);
            return response;
        }

        const auto location = response.headers["Location"].trim();

        if (isRedirectStatus (response.statusCode) && location.isNotEmpty())
        {
            if (hop == maxRedirects)
            {
                response.result = juce::Result::fail (connectionFailedText);
                return response;
            }

            const auto target = resolveLocation (address, location);

            if (isHttpAddress (target) && (startsWithScheme (target, "https") || isLoopbackAddress (target)))
            {
                address = target;

                if (response.statusCode == 303)
                {
                    command = "GET";
                    postData.reset();
                }

                continue;
            }
            // Anywhere else the redirect is not followed: its own answer stands.
        }

        if (! exchange.attach (stream))
        {
            response.result = juce::Result::fail (transferFailedText);
            return response;
        }

        // Read in pieces: the server's length claim never sizes a buffer.
        juce::MemoryBlock data;
        bool tooLarge = false;
        char chunk[16384];

        for (;;)
        {
            const auto bytesRead = stream.read (chunk, (int) sizeof (chunk));

            if (bytesRead <= 0)
                break;

            if (data.getSize() + (size_t) bytesRead > maxBodyBytes)
            {
                tooLarge = true;
                break;
            }

            data.append (chunk, (size_t) bytesRead);
        }

        const bool failed = exchange.detachAndCheckFailed (stream);

        if (tooLarge || failed)
        {
            response.statusCode = juce::jmax (0, stream.getStatusCode());
            response.result = juce::Result::fail (tooLarge ? bodyTooLargeText : transferFailedText);
            return response;
        }

        response.result = juce::Result::ok();
        response.body = juce::String::createStringFromData (data.getData(), (int) data.getSize());
        break;
    }

    if (const auto* refusal = jsonRefusal (response.body, maxJsonDepth))
    {
        response.result = juce::Result::fail (refusal);
        return response;
    }

    juce::var parsed;
    const auto parseResult = juce::JSON::parse (response.body, parsed);

    if (parseResult.failed())
        response.result = parseResult;
    else
        response.json = parsed;

    return response;
}
