#pragma once
#include <memory>
#include <juce_core/juce_core.h>

/** The outcome of one QX_WebRequest::perform. */
struct QX_WebResponse
{
    /** Ok, or failed with a text saying why (no connection, a broken transfer, no JSON). */
    juce::Result result = juce::Result::ok();
    /** The response headers; keys compare ignoring case. */
    juce::StringPairArray headers { true };
    /** The body parsed as JSON: an object or an array, void when empty or unparsable. */
    juce::var json;
    /** The whole body as text. */
    juce::String body;
    /** The HTTP status; 0 when no answer came. */
    int statusCode = 0;
};

/**
    A JSON-over-HTTP request to one of the maker's web services, on JUCE's URL streams.

    A value: each builder returns a modified copy, so a prepared request serves as the
    template for several calls. perform() runs the exchange synchronously on the calling
    thread; callers use a background thread.

    The answer is untrusted: the body is read in chunks and refused above maxBodyBytes
    (a server's Content-Length is never used to size a buffer), and JSON nested deeper
    than maxJsonDepth, or so malformed that its nesting cannot be counted, is refused
    before the recursive parser sees it. A header named
    "Authorization" goes only over https or to a loopback address, and redirects are
    followed (at most maxRedirects) only to https or loopback addresses.

    The exchange can be cancelled from another thread with cancel(), and a watchdog
    cancels it when it takes longer than its time limit, so a stalled or dripping server
    can hold the calling thread only for a bounded time.
*/
class QX_WebRequest
{
public:
    explicit QX_WebRequest (const juce::URL& baseUrl);

    QX_WebRequest (const QX_WebRequest&);
    QX_WebRequest& operator= (const QX_WebRequest&);
    ~QX_WebRequest();

    /** A copy with the header set, replacing a value of that name (ignoring case). */
    [[nodiscard]] QX_WebRequest withHeader (const juce::String& name, const juce::String& value) const;
    /** A copy with the HTTP command; an empty one sends POST. */
    [[nodiscard]] QX_WebRequest withVerb (const juce::String& newVerb) const;
    /** A copy with the path appended to the base address. */
    [[nodiscard]] QX_WebRequest withEndpoint (const juce::String& newEndpoint) const;
    /** A copy whose whole exchange is cancelled after this many milliseconds (0: none). */
    [[nodiscard]] QX_WebRequest withTimeLimit (int milliseconds) const;

    /** Sends the request, waits for the whole answer, stores it in lastResponse and
        returns a copy. No exception leaves it. */
    QX_WebResponse perform();

    /** Ends a perform() running on another thread as soon as the stream lets go, and
        makes every later perform() on this object fail at once. Safe from any thread. */
    void cancel();

    /** The address perform() sends to: the base, one "/", then the endpoint without one
        leading "/". */
    juce::String getAddress() const;

    /** True for an address whose host is 127.0.0.1, ::1 or localhost. */
    static bool isLoopbackAddress (const juce::String& address);

    static constexpr int connectionTimeoutMs = 5000;
    static constexpr int maxRedirects = 5;
    static constexpr size_t maxBodyBytes = 1 << 20;
    static constexpr int maxJsonDepth = 32;

    static constexpr const char* connectionFailedText = "HTTP request failed, check your internet connection";
    static constexpr const char* transferFailedText = "HTTP request failed, the answer did not arrive whole";
    static constexpr const char* bodyTooLargeText = "HTTP request failed, the answer is too large";
    static constexpr const char* jsonTooDeepText = "JSON nesting is too deep";
    static constexpr const char* jsonMalformedText = "JSON is malformed";

    QX_WebResponse lastResponse;
    juce::URL baseUrl;
    juce::StringPairArray headers { true };
    juce::String verb;
    juce::String endpoint;
    juce::DynamicObject jsonBody;

private:
    struct Exchange;
    struct CancelState;

    QX_WebResponse performExchange (Exchange&);

    int timeLimitMs = 0;
    // Not copied: a copy is a new request that nobody has cancelled.
    std::shared_ptr<CancelState> cancelState;

    JUCE_LEAK_DETECTOR (QX_WebRequest)
};
