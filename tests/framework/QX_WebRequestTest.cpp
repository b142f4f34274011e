/*
 * Tests QX_WebRequest against a loopback HTTP server, checking the status, failure text, body and
 * parsed JSON of each response. A table of server answers runs through one loop, with a fresh
 * server for each row. Further tests check what reaches the server (verb, headers, body, joined
 * address), which redirects are followed and where relative locations lead, and how a time limit
 * and cancel end an exchange. Each server records the requests it received, and the tests read
 * them with getRequests once perform has returned.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

#include "framework/QX_WebRequest.h"
#include "support/LoopbackHttpServer.h"

namespace
{
using wavelorn::test::LoopbackHttpServer;
using Reply = LoopbackHttpServer::Reply;

// The shape the parsed JSON must have. With none, the only check is that a failed row leaves the
// JSON void.
enum class Json { none, emptyArray, object };

// One row of the exchange table: the server's answer and what the response must then hold.
struct ExchangeCase
{
    const char* name;
    // Called for each incoming request to build the reply sent back.
    std::function<Reply (const LoopbackHttpServer::Request&)> answer;
    // Expected both in the returned response and in the request's lastResponse.
    int status;
    // Only the end of the text is compared, since the full failure message may carry more before
    // it.
    const char* error;       // nullptr: result ok; else the failure text ends with this
    const char* body;        // nullptr: not checked
    Json json;
};

// Declares 100 bytes but sends only the 7 bytes of "[1,2,3]". The row expects status 200,
// transferFailedText and an empty body.
Reply truncated()
{
    Reply reply = Reply::json ("[1,2,3]");
    // Turned off so that the only Content-Length sent is the false one added below.
    reply.addContentLength = false;
    reply.headerLines.add ("Content-Length: 100");
    reply.lingerMs = 300;  // the client reads what came before it learns the rest never will
    return reply;
}

// Claims 999999999999 bytes for a 2-byte body. The row expects a transfer failure, not a wait or a
// success.
Reply lyingLength()
{
    Reply reply = Reply::json ("[]");
    reply.addContentLength = false;
    reply.headerLines.add ("Content-Length: 999999999999");
    reply.lingerMs = 300;
    return reply;
}

// An empty text reply that carries a status line and a Location header.
Reply redirect (const juce::String& status, const juce::String& location)
{
    Reply reply = Reply::text (status, "text/plain", {});
    reply.headerLines.add ("Location: " + location);
    return reply;
}

// Routes by target. /start redirects to the relative /second?page=2, which redirects to an
// absolute localhost address. /loop grows by one "x" per hop, so no hop repeats an address. /away
// points to an outside host over http.
Reply byTarget (const LoopbackHttpServer::Request& request)
{
    if (request.target == "/start")
        return redirect ("302 Found", "/second?page=2");
    if (request.target == "/second?page=2")
        return redirect ("301 Moved Permanently", "http://localhost:" + request.headers["Host"].fromLastOccurrenceOf (":", false, false) + "/third");
    if (request.target == "/third")
        return Reply::json ("[{\"id\": 1}]");
    if (request.target.startsWith ("/loop"))
        return redirect ("307 Temporary Redirect", request.target + "x");
    if (request.target == "/away")
        return redirect ("302 Found", "http://example.invalid/news");
    return Reply::text ("404 Not Found", "text/plain", {});
}

// Size and depth are pinned by rows. "[" plus 600000 "0," plus "0]" is 1200003 bytes, over 1 MiB
// (1048576). 32 nested arrays still parse, while 100000 fail as too deep. Rows with escaped quotes
// and minus signs check that nesting hidden after them is still found or refused as malformed.
const ExchangeCase exchangeCases[] = {
    { "empty array", [] (auto&) { return Reply::json ("[]"); }, 200, nullptr, "[]", Json::emptyArray },
    { "object", [] (auto&) { return Reply::json ("  {\"a\": 1}"); }, 200, nullptr, nullptr, Json::object },
    { "plain text", [] (auto&) { return Reply::text ("200 OK", "text/plain", "hello"); }, 200, "Expected '{' or '['", "hello", Json::none },
    { "not found page", [] (auto&) { return Reply::text ("404 Not Found", "text/html", "<html>gone</html>"); }, 404, "Expected '{' or '['", "<html>gone</html>", Json::none },
    { "no content", [] (auto&) { return Reply::text ("204 No Content", "text/plain", {}); }, 204, nullptr, "", Json::none },
    { "closed without answer", [] (auto&) { Reply r; r.mode = Reply::Mode::closeAtOnce; return r; }, 0, QX_WebRequest::connectionFailedText, "", Json::none },
    { "body cut short", [] (auto&) { return truncated(); }, 200, QX_WebRequest::transferFailedText, "", Json::none },
    { "length claim beyond memory", [] (auto&) { return lyingLength(); }, 200, QX_WebRequest::transferFailedText, "", Json::none },
    { "body beyond 1 MiB", [] (auto&) { return Reply::json ("[" + juce::String::repeatedString ("0,", 600000) + "0]"); }, 200, QX_WebRequest::bodyTooLargeText, "", Json::none },
    { "nesting beyond the limit", [] (auto&) { return Reply::json (juce::String::repeatedString ("[", 100000)); }, 200, QX_WebRequest::jsonTooDeepText, nullptr, Json::none },
    { "nesting at the limit", [] (auto&) { return Reply::json (juce::String::repeatedString ("[", 32) + juce::String::repeatedString ("]", 32)); }, 200, nullptr, nullptr, Json::none },
    // The parser reads single-quoted strings too: a double quote inside one must not hide what follows.
    { "nesting behind a quote in a single-quoted string", [] (auto&) { return Reply::json ("['\"'," + juce::String::repeatedString ("[", 500000)); }, 200, QX_WebRequest::jsonTooDeepText, nullptr, Json::none },
    { "nesting behind a quote in a double-quoted string", [] (auto&) { return Reply::json ("[\"'\"," + juce::String::repeatedString ("[", 500000)); }, 200, QX_WebRequest::jsonTooDeepText, nullptr, Json::none },
    // The parser takes anything after a minus sign as a digit.
    { "nesting behind a minus and a quote", [] (auto&) { return Reply::json ("[-\"," + juce::String::repeatedString ("[", 500000)); }, 200, QX_WebRequest::jsonMalformedText, nullptr, Json::none },
    { "nesting behind minus-bracket pairs", [] (auto&) { return Reply::json ("[" + juce::String::repeatedString ("- ],[", 200000)); }, 200, QX_WebRequest::jsonMalformedText, nullptr, Json::none },
    { "brackets and escaped quotes inside strings of both kinds", [] (auto&)
      { return Reply::json ("[\"" + juce::String::repeatedString ("[\\\"{", 40) + "\", '" + juce::String::repeatedString ("{\\'[\"", 40) + "', -1, - 2, 1e-5, {\"a\": -0.5}]"); },
      200, nullptr, nullptr, Json::none },
};

// Each row gets its own server, so its recorded requests never mix with another row's.
TEST (QX_WebRequest, AnswersOfEveryKindEndAsTheirTableSays)
{
    for (const auto& testCase : exchangeCases)
    {
        SCOPED_TRACE (testCase.name);
        LoopbackHttpServer server (testCase.answer);

        auto request = QX_WebRequest (juce::URL (server.getAddress())).withVerb ("GET").withEndpoint ("news");
        const auto response = request.perform();

        EXPECT_EQ (response.statusCode, testCase.status);
        // perform also stores its response on the request, and both copies must agree.
        EXPECT_EQ (request.lastResponse.statusCode, testCase.status);

        if (testCase.error == nullptr)
        {
            EXPECT_TRUE (response.result.wasOk()) << response.result.getErrorMessage();
        }
        else
        {
            EXPECT_TRUE (response.result.getErrorMessage().endsWith (testCase.error)) << response.result.getErrorMessage();
        }

        // A null body leaves it unchecked. An empty string demands that nothing was kept, as on
        // failures.
        if (testCase.body != nullptr)
        {
            EXPECT_EQ (response.body, testCase.body);
        }

        switch (testCase.json)
        {
            case Json::none:
                // Rows that succeed without a JSON check, such as 204 or depth 32, leave the JSON
                // unchecked.
                if (testCase.error != nullptr)
                {
                    EXPECT_TRUE (response.json.isVoid());
                }
                break;
            case Json::emptyArray:
                // ASSERT returns from the test, so size() is never read off a value that is not an
                // array.
                ASSERT_TRUE (response.json.isArray());
                EXPECT_EQ (response.json.size(), 0);
                break;
            case Json::object:
                EXPECT_TRUE (response.json.isObject());
                EXPECT_EQ ((int) response.json["a"], 1);
                break;
        }
    }
}

TEST (QX_WebRequest, NoServerGivesTheConnectionFailure)
{
    // findClosedPort gives a port nothing listens on, so the connection itself fails.
    QX_WebRequest request (juce::URL ("http://127.0.0.1:" + juce::String (LoopbackHttpServer::findClosedPort())));
    const auto response = request.withVerb ("GET").perform();

    EXPECT_EQ (response.statusCode, 0);
    // Compared whole, which also pins the exact wording of the connection failure.
    EXPECT_EQ (response.result.getErrorMessage(), "HTTP request failed, check your internet connection");
    EXPECT_TRUE (response.body.isEmpty());
    EXPECT_TRUE (response.json.isVoid());
}

// One server serves every address case, and its requests come back in the order they were sent.
TEST (QX_WebRequest, SendsItsVerbHeadersAndBodyToTheJoinedAddress)
{
    LoopbackHttpServer server ([] (auto&) { return Reply::json ("{}"); });

    struct AddressCase { const char* base; const char* endpoint; const char* target; };
    // The base and endpoint are joined with a single slash between them. "//news" after an empty
    // base keeps both its slashes.
    const AddressCase cases[] = {
        { "", "news", "/news" },
        { "/", "news", "/news" },
        { "", "/news", "/news" },
        { "/api", "/v1/news", "/api/v1/news" },
        { "/api/", "v1/news", "/api/v1/news" },
        { "", "//news", "//news" },
    };

    for (const auto& each : cases)
    {
        auto request = QX_WebRequest (juce::URL (server.getAddress() + each.base)).withEndpoint (each.endpoint);
        // A JSON body and no verb: every case must arrive as POST carrying {"answer": 42}.
        request.jsonBody.setProperty ("answer", 42);
        request.perform();
    }

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), (int) std::size (cases));

    for (int i = 0; i < requests.size(); ++i)
    {
        SCOPED_TRACE (cases[i].target);
        EXPECT_EQ (requests[i].target, cases[i].target);
        EXPECT_EQ (requests[i].method, "POST");  // no verb: post-data mode sends POST
        EXPECT_EQ (juce::JSON::parse (requests[i].body)["answer"], juce::var (42));
    }

    // withHeader returns a changed copy. The later "x-first" must reach the server as X-First with
    // value 2, while the template keeps 1.
    const auto templateRequest = QX_WebRequest (juce::URL (server.getAddress()))
                                     .withHeader ("X-First", "1")
                                     .withHeader ("Authorization", "Basic abc");
    auto request = templateRequest.withHeader ("x-first", "2").withVerb ("GET");
    request.perform();

    EXPECT_EQ (templateRequest.headers["X-First"], "1");  // the builders copy
    const auto last = server.getRequests().getLast();
    EXPECT_EQ (last.method, "GET");
    EXPECT_EQ (last.headers["X-First"], "2");
    EXPECT_EQ (last.headers["Authorization"], "Basic abc");  // loopback may carry it
    // GET without a jsonBody sends no body.
    EXPECT_TRUE (last.body.isEmpty());
}

TEST (QX_WebRequest, RedirectsAreFollowedOnlyToHttpsOrLoopbackAndAtMostFiveTimes)
{
    LoopbackHttpServer server (byTarget, 32);
    const auto base = QX_WebRequest (juce::URL (server.getAddress())).withVerb ("GET").withHeader ("Authorization", "Basic abc");

    auto followed = base.withEndpoint ("start");
    // /start, then /second?page=2, then /third: three requests, ending in the JSON array.
    const auto response = followed.perform();
    EXPECT_EQ (response.statusCode, 200);
    EXPECT_TRUE (response.json.isArray());

    auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 3);
    EXPECT_EQ (requests[1].target, "/second?page=2");  // the query stays in the address
    EXPECT_EQ (requests[1].headers["Authorization"], "Basic abc");
    EXPECT_EQ (requests[2].target, "/third");
    EXPECT_TRUE (requests[2].headers["Authorization"].isEmpty());  // another host: no credential

    auto away = base.withEndpoint ("away");
    const auto notFollowed = away.perform();
    // An http redirect to an outside host is not followed. The 302 itself is returned, and the
    // server count goes from 3 to 4.
    EXPECT_EQ (notFollowed.statusCode, 302);
    EXPECT_EQ (server.getRequests().size(), 4);

    auto loop = base.withEndpoint ("loop");
    const auto tooMany = loop.perform();
    // /loop through /loopxxxxx are requested, which is the first request and five followed
    // redirects. The sixth redirect is refused with the connection failure, bringing the total to
    // 10.
    EXPECT_EQ (tooMany.result.getErrorMessage(), QX_WebRequest::connectionFailedText);
    EXPECT_EQ (server.getRequests().size(), 4 + 6);  // the first and five redirects
}

TEST (QX_WebRequest, ARedirectLeadsWhereItsLocationPointsFromTheAddressThatAnswered)
{
    // "{port}" stands for the server's port; host and target are what the last request reached.
    // A row with a "via" is first sent there (an absolute Location), and the address that
    // answers with its relative location is that one.
    struct LocationCase { const char* endpoint; const char* location; const char* host; const char* target; const char* via = nullptr; };
    // A relative location replaces the last path segment of the answering address. For example,
    // "next.json" from /api/v1/news gives /api/v1/next.json, and a "/" inside the query does not
    // count as a folder.
    const LocationCase cases[] = {
        { "api/v1/news", "http://localhost:{port}/feed/next.json", "localhost", "/feed/next.json" },
        { "api/v1/news", "//localhost:{port}/feed/next.json", "localhost", "/feed/next.json" },  // keeps the scheme
        { "api/v1/news", "/next.json", "127.0.0.1", "/next.json" },                              // from the host's root
        { "api/v1/news", "next.json", "127.0.0.1", "/api/v1/next.json" },                        // beside the news
        { "api/v1/news", "v2/next.json?page=2", "127.0.0.1", "/api/v1/v2/next.json?page=2" },
        { "api/v1/", "next.json", "127.0.0.1", "/api/v1/next.json" },
        { "api/v1/news?from=a/b", "next.json", "127.0.0.1", "/api/v1/next.json" },               // a "/" in the query is no folder
        { "news", "next.json", "127.0.0.1", "/next.json" },
        { "api/v1/news", "?page=2", "127.0.0.1", "/api/v1/news?page=2" },                       // the same path, another query
        // From an address with no path, as from its root.
        { "news", "next.json", "localhost", "/next.json", "http://localhost:{port}" },
        { "news", "feed/next.json", "localhost", "/feed/next.json", "//localhost:{port}" },
        { "news", "next.json", "localhost", "/next.json", "http://localhost:{port}?from=a/b" },
        { "news", "?page=2", "localhost", "/?page=2", "http://localhost:{port}" },
    };

    for (const auto& each : cases)
    {
        SCOPED_TRACE (each.location + juce::String (" from ") + (each.via != nullptr ? each.via : each.endpoint));
        juce::StringArray locations;
        if (each.via != nullptr)
            locations.add (each.via);
        locations.add (each.location);

        // Atomic because the handler runs on the server's thread.
        std::atomic<int> answered { 0 };  // the server's thread counts, the test reads after the exchange
        LoopbackHttpServer server ([&] (const LoopbackHttpServer::Request& request)
        {
            // Hops below locations.size() answer with a redirect, and the next hop gets JSON. A
            // row with a via therefore makes three requests.
            const auto hop = answered++;

            if (hop >= locations.size())
                return Reply::json ("[]");

            // {port} is filled from Host, so absolute locations reach the port the client actually
            // used.
            const auto port = request.headers["Host"].fromLastOccurrenceOf (":", false, false);
            return redirect ("302 Found", locations[hop].replace ("{port}", port));
        });

        auto request = QX_WebRequest (juce::URL (server.getAddress())).withVerb ("GET").withEndpoint (each.endpoint);
        const auto response = request.perform();
        EXPECT_EQ (response.statusCode, 200);

        const auto requests = server.getRequests();
        EXPECT_EQ (requests.size(), locations.size() + 1);
        EXPECT_EQ (requests[0].target, "/" + juce::String (each.endpoint));
        EXPECT_EQ (requests.getLast().target, juce::String (each.target));
        // Only the host part is compared; the port after the last colon is dropped.
        EXPECT_EQ (requests.getLast().headers["Host"].upToLastOccurrenceOf (":", false, false), juce::String (each.host));
    }
}

TEST (QX_WebRequest, TimeLimitAndCancelEndAStalledOrDrippingExchange)
{
    LoopbackHttpServer server ([] (const auto& request)
    {
        Reply reply = Reply::json ("[0,0,0,0,0,0,0,0,0,0]");
        // /drip uses the drip mode; every other target stalls.
        reply.mode = request.target == "/drip" ? Reply::Mode::drip : Reply::Mode::stall;
        reply.dripBytes = 50;  // fast enough for curl's low-speed limit, never done
        return reply;
    });

    // A 300 ms limit, with up to 2500 ms allowed before the test counts it as unenforced.
    auto dripping = QX_WebRequest (juce::URL (server.getAddress())).withVerb ("GET").withEndpoint ("drip").withTimeLimit (300);
    auto start = juce::Time::getMillisecondCounter();
    const auto cut = dripping.perform();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2500u);
    EXPECT_TRUE (cut.result.failed());

    auto stalled = QX_WebRequest (juce::URL (server.getAddress())).withVerb ("GET").withEndpoint ("stall");
    QX_WebResponse cancelled;
    // perform blocks on its own thread, while the test thread cancels it after 200 ms so the
    // exchange is already under way.
    std::thread caller ([&] { cancelled = stalled.perform(); });
    juce::Thread::sleep (200);
    start = juce::Time::getMillisecondCounter();
    stalled.cancel();
    caller.join();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2500u);
    // A cancelled exchange reports no status.
    EXPECT_EQ (cancelled.statusCode, 0);
    EXPECT_TRUE (cancelled.result.failed());

    // A second perform on the cancelled request fails at once with the connection failure.
    EXPECT_EQ (stalled.perform().result.getErrorMessage(), QX_WebRequest::connectionFailedText);  // stays cancelled
}
} // namespace
