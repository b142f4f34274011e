/*
 * Runs a one-thread HTTP server on a loopback port chosen by the system. The thread accepts
 * connections one at a time and reads each request head and body. It stores the request under a
 * mutex, asks the handler for a Reply, and writes that Reply according to its mode. The deadline
 * fixed at construction and maxConnections bound the accept loop, and pause() checks the same
 * deadline, so stalling and dripping replies end by then too. The destructor wakes and stops the
 * thread before closing the listener.
 */
#include "support/LoopbackHttpServer.h"

#include <string>


namespace wavelorn::test
{
LoopbackHttpServer::Reply LoopbackHttpServer::Reply::json (const juce::String& text, const juce::String& status)
{
    return Reply::text (status, "application/json", text);
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::text (const juce::String& status, const juce::String& contentType,
                                                          const juce::String& text)
{
    Reply reply;
    reply.status = status;
    reply.headerLines.add ("Content-Type: " + contentType);
    // The body holds the raw UTF-8 bytes, so the Content-Length that serve() adds counts bytes,
    // not characters.
    reply.body.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return reply;
}

LoopbackHttpServer::LoopbackHttpServer (Handler handlerToUse, int maxConnectionsToServe, int timeLimitMs)
    : juce::Thread ("Loopback HTTP server"),
      handler (std::move (handlerToUse)),
      maxConnections (maxConnectionsToServe),
      deadline (juce::Time::currentTimeMillis() + timeLimitMs)
{
    // Port 0 lets the system pick a free port and getBoundPort reports it. port stays 0 when
    // listening fails.
    if (listener.createListener (0, "127.0.0.1"))
        port = listener.getBoundPort();

    jassert (port > 0);
    startThread();
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    signalThreadShouldExit();
    // notify wakes the thread from the wait() inside pause() at once, rather than after its next
    // 10 ms step. stopThread then allows up to 5 s.
    notify();
    stopThread (5000);
    listener.close();
}

juce::String LoopbackHttpServer::getAddress() const
{
    return "http://127.0.0.1:" + juce::String (port);
}

juce::Array<LoopbackHttpServer::Request> LoopbackHttpServer::getRequests() const
{
    const std::lock_guard<std::mutex> lock (requestsMutex);
    return requests;
}

// The system picks a port that is free, and closing the socket at once leaves nothing listening on
// it.
int LoopbackHttpServer::findClosedPort()
{
    juce::StreamingSocket socket;
    socket.createListener (0, "127.0.0.1");
    const auto freePort = socket.getBoundPort();
    socket.close();
    return freePort;
}

bool LoopbackHttpServer::pause (int ms)
{
    // Never waits past the server's deadline. For example, with 300 ms left, pause(1000) returns
    // after about 300 ms with false.
    const auto end = juce::jmin (juce::Time::currentTimeMillis() + ms, deadline);

    while (! threadShouldExit() && juce::Time::currentTimeMillis() < end)
        wait (10);

    return ! threadShouldExit() && juce::Time::currentTimeMillis() < deadline;
}

void LoopbackHttpServer::run()
{
    for (int served = 0; served < maxConnections && ! threadShouldExit()
                         && juce::Time::currentTimeMillis() < deadline;)
    {
        // The 20 ms poll lets the loop notice an exit request or the deadline between waits.
        // served counts only connections actually accepted.
        if (listener.waitUntilReady (true, 20) != 1)
            continue;

        std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());

        if (connection != nullptr)
        {
            ++served;
            serve (*connection);
            connection->close();
        }
    }
}

// Collects bytes until the blank line that ends the head, and parses method, target and headers
// once. It then keeps reading until Content-Length more bytes follow. For example, a head ending
// at offset 100 with Content-Length 5 needs 109 bytes. With no Content-Length the body is empty.
// It gives up on exit, above 1 MiB, after 2 s without data, or when a read returns nothing.
bool LoopbackHttpServer::readRequest (juce::StreamingSocket& connection, Request& request)
{
    std::string received;
    char buffer[4096];
    int headEnd = -1;
    int contentLength = 0;

    for (;;)
    {
        if (headEnd < 0)
        {
            const auto found = received.find ("\r\n\r\n");

            if (found != std::string::npos)
            {
                headEnd = (int) found;
                const auto lines = juce::StringArray::fromLines (juce::String (received.substr (0, found)));
                request.method = lines[0].upToFirstOccurrenceOf (" ", false, false);
                // The target is whatever lies between the first and last spaces of the request
                // line, so "GET /x?y HTTP/1.1" gives "/x?y".
                request.target = lines[0].fromFirstOccurrenceOf (" ", false, false).upToLastOccurrenceOf (" ", false, false);

                for (int i = 1; i < lines.size(); ++i)
                    request.headers.set (lines[i].upToFirstOccurrenceOf (":", false, false).trim(),
                                         lines[i].fromFirstOccurrenceOf (":", false, false).trim());

                contentLength = request.headers["Content-Length"].getIntValue();
            }
        }

        // Bytes past the declared length are dropped from the body.
        if (headEnd >= 0 && (int) received.size() >= headEnd + 4 + contentLength)
        {
            request.body = juce::String (received.substr ((size_t) headEnd + 4, (size_t) contentLength));
            return true;
        }

        if (threadShouldExit() || received.size() > 1 << 20 || connection.waitUntilReady (true, 2000) != 1)
            return false;

        const auto bytes = connection.read (buffer, (int) sizeof (buffer), false);

        if (bytes <= 0)
            return false;

        received.append (buffer, (size_t) bytes);
    }
}

// Sends in pieces of at most 64 KiB and waits up to 2 s for the socket to take each one. A partial
// write just advances the offset.
bool LoopbackHttpServer::writeAll (juce::StreamingSocket& connection, const void* data, size_t size)
{
    for (size_t written = 0; written < size;)
    {
        if (threadShouldExit() || connection.waitUntilReady (false, 2000) != 1)
            return false;

        const auto sent = connection.write (static_cast<const char*> (data) + written, (int) juce::jmin<size_t> (size - written, 65536));

        if (sent <= 0)
            return false;

        written += (size_t) sent;
    }

    return true;
}

void LoopbackHttpServer::serve (juce::StreamingSocket& connection)
{
    Request request;

    if (! readRequest (connection, request))
        return;

    {
        const std::lock_guard<std::mutex> lock (requestsMutex);
        // The request is stored before the handler runs, so a test sees it even when the reply
        // closes at once or stalls.
        requests.add (request);
    }

    const auto reply = handler (request);

    if (reply.mode == Reply::Mode::closeAtOnce)
        return;

    if (reply.mode == Reply::Mode::stall)
    {
        // Silent until the client hangs up or the server ends.
        for (char byte; pause (20);)
            if (connection.waitUntilReady (true, 0) == 1 && connection.read (&byte, 1, false) <= 0)
                return;
        return;
    }

    juce::String head = "HTTP/1.1 " + reply.status + "\r\n";

    for (const auto& line : reply.headerLines)
        head << line << "\r\n";

    // Content-Length is added only for a complete answer. A drip reply gets none from here, since
    // its body never ends.
    if (reply.addContentLength && reply.mode == Reply::Mode::answer)
        head << "Content-Length: " << (int) reply.body.getSize() << "\r\n";

    head << "Connection: close\r\n\r\n";

    if (! writeAll (connection, head.toRawUTF8(), head.getNumBytesAsUTF8()))
        return;

    if (reply.mode == Reply::Mode::answer)
    {
        if (writeAll (connection, reply.body.getData(), reply.body.getSize()))
            pause (reply.lingerMs);
        return;
    }

    // Drip: a few bytes at a time, round the body again and again, until the server ends.
    for (size_t position = 0; pause (reply.dripIntervalMs);)
    {
        for (int i = 0; i < reply.dripBytes; ++i, ++position)
            if (! writeAll (connection, static_cast<const char*> (reply.body.getData()) + position % reply.body.getSize(), 1))
                return;
    }
}
} // namespace wavelorn::test
