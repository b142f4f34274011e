#pragma once
#include <functional>
#include <mutex>
#include <juce_core/juce_core.h>

namespace wavelorn::test
{
/**
    A small HTTP/1.1 server on 127.0.0.1 for network tests: each connection gets one scripted
    answer and is closed. It can answer any status, headers and body, lie about the length,
    stall, drip the body slowly, or close without a word.

    Bounded: it serves at most maxConnections connections and never lives past its time
    limit, and a stalled or dripping answer ends when the server is destroyed.
*/
class LoopbackHttpServer : private juce::Thread
{
public:
    struct Request
    {
        juce::String method, target;
        juce::StringPairArray headers { true };
        juce::String body;
    };

    struct Reply
    {
        enum class Mode
        {
            answer,        // head and body, then close
            closeAtOnce,   // close without answering
            stall,         // read the request, then say nothing until the server ends
            drip,          // the head, then the body a few bytes at a time without end
        };

        Mode mode = Mode::answer;
        juce::String status = "200 OK";
        juce::StringArray headerLines;     // "Name: value"
        juce::MemoryBlock body;
        bool addContentLength = true;      // else headerLines says what it says
        int dripBytes = 1, dripIntervalMs = 100;
        int lingerMs = 0;                  // wait before closing after an answer

        static Reply json (const juce::String& text, const juce::String& status = "200 OK");
        static Reply text (const juce::String& status, const juce::String& contentType, const juce::String& text);
    };

    using Handler = std::function<Reply (const Request&)>;

    explicit LoopbackHttpServer (Handler handler, int maxConnections = 16, int timeLimitMs = 60000);
    ~LoopbackHttpServer() override;

    /** "http://127.0.0.1:<port>" */
    juce::String getAddress() const;

    /** The requests received so far. */
    juce::Array<Request> getRequests() const;

    /** A loopback port on which nothing listens. */
    static int findClosedPort();

private:
    void run() override;
    void serve (juce::StreamingSocket& connection);
    bool readRequest (juce::StreamingSocket& connection, Request& request);
    bool writeAll (juce::StreamingSocket& connection, const void* data, size_t size);
    /** Waits up to ms or until the server ends; false when it ends. */
    bool pause (int ms);

    Handler handler;
    const int maxConnections;
    const juce::int64 deadline;
    juce::StreamingSocket listener;
    int port = 0;
    mutable std::mutex requestsMutex;
    juce::Array<Request> requests;
};
} // namespace wavelorn::test
