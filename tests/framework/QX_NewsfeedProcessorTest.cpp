/*
 * Runs QX_NewsfeedProcessor against a loopback HTTP server and a store file in a temporary folder.
 * The tests check unread counts, the store file's exact text, request headers, failure handling
 * and how fast a feed is destroyed mid-exchange. The NewsfeedTest fixture owns the server's
 * answer, which tests swap with setAnswer between starts. start() runs one whole fetch by calling
 * the feed's timer pass by hand until newsReady is set. Static readNewsItems is checked directly
 * on parsed JSON, and a last test builds a whole WavelornAudioProcessor from a settings file that
 * turns the feed off.
 */
#include <limits>
#include <gtest/gtest.h>
#include <tuple>

#include "engine/WavelornAudioProcessor.h"
#include "framework/QX_NewsfeedProcessor.h"
#include "support/LoopbackHttpServer.h"

namespace
{
using verindal::QX_NewsfeedProcessor;
using verindal::QX_NewsfeedThread;
using wavelorn::test::LoopbackHttpServer;
using Reply = LoopbackHttpServer::Reply;

// The plug-in tag given to every feed; items tagged with it are stored with isForThisPlugin set to
// 1.
const juce::String tag = "wavelorn";

// One item for newsJson: its id and the single tag string written to "tags".
struct Entry { int id; const char* tags; };

// Builds the server's answer as a one-line JSON array, in the order given; toString's second
// argument asks for a single line. Each object gets a title and url made from its id.
juce::String newsJson (std::initializer_list<Entry> entries)
{
    juce::Array<juce::var> list;

    for (const auto& entry : entries)
    {
        // The juce::var made below holds the DynamicObject by reference count, so the raw new is
        // owned once it is wrapped.
        auto* object = new juce::DynamicObject();
        object->setProperty ("id", entry.id);
        object->setProperty ("title", "Item " + juce::String (entry.id));
        object->setProperty ("url", "https://news.verindal.invalid/" + juce::String (entry.id));
        object->setProperty ("tags", entry.tags);
        list.add (juce::var (object));
    }

    return juce::JSON::toString (juce::var (list), true);
}

/** The store file as the feed writes it: (id, read, for this plug-in) per entry. */
juce::String storeText (std::initializer_list<std::tuple<int, int, int>> entries)
{
    // Matches the writer byte for byte, CRLF endings and the blank line after the declaration
    // included, because tests compare whole file text with EXPECT_EQ. An empty list gives a
    // self-closing root, which the failure test expects from storeText({}).
    juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";

    if (entries.size() == 0)
        return text + "<NEWSFEED/>\r\n";

    text << "<NEWSFEED>\r\n";
    // Each tuple gives the newsID, newsRead and isForThisPlugin attributes in that order; for
    // example {3, 0, 1} writes newsID="3" newsRead="0" isForThisPlugin="1".
    for (const auto& [id, read, mine] : entries)
        text << "  <NEWS_ITEM newsID=\"" << id << "\" newsRead=\"" << read << "\" isForThisPlugin=\"" << mine << "\"/>\r\n";
    return text + "</NEWSFEED>\r\n";
}

/** A settings folder and a news server whose answer each test sets. */
class NewsfeedTest : public ::testing::Test
{
protected:
    // Used as a directory, not a file: SetUp creates it and TearDown removes it with everything
    // inside.
    juce::TemporaryFile folder;
    juce::File storeFile;
    // Read on the server's thread and written by the tests, so both sides take answerLock.
    juce::String answer;
    juce::CriticalSection answerLock;
    // Every request, whatever its target, gets the current answer as JSON. Tests that need another
    // status or pacing start servers of their own.
    LoopbackHttpServer server { [this] (const auto&)
    {
        const juce::ScopedLock lock (answerLock);
        return Reply::json (answer);
    }, 64 };

    void SetUp() override
    {
        ASSERT_TRUE (folder.getFile().createDirectory());
        // makeFeed points each feed at this path, and tests read it back to compare with
        // storeText.
        storeFile = folder.getFile().getChildFile ("newsfeed.xml");
    }

    void TearDown() override { folder.getFile().deleteRecursively(); }

    void setAnswer (const juce::String& text)
    {
        const juce::ScopedLock lock (answerLock);
        answer = text;
    }

    // Builds a feed without starting it, so a test can still change thread->service before
    // startFetching; the destroy test changes its path this way.
    std::unique_ptr<QX_NewsfeedProcessor> makeFeed (const juce::String& address)
    {
        auto feed = std::make_unique<QX_NewsfeedProcessor>();
        feed->setNewsfeedFile (storeFile.getFullPathName());
        feed->setPluginTag (tag);
        // Address, path and credential, in that order. The request test shows the path "news" sent
        // as the target "/news".
        feed->thread->service = { address, "news", "user:pw" };
        return feed;
    }

    /** One start of an instance: the fetch, then the timer's pass once the thread is done. */
    std::unique_ptr<QX_NewsfeedProcessor> start (const juce::String& address)
    {
        auto feed = makeFeed (address);
        feed->startFetching();

        // The timer's pass is driven by hand: once right away, then every 10 ms until newsReady,
        // for at most 1500 polls (15 s). The last check asserts that a finished feed has also
        // stopped its timer.
        feed->timerCallback();
        for (int waited = 0; ! feed->newsReady && waited < 15000; waited += 10)
        {
            juce::Thread::sleep (10);
            feed->timerCallback();
        }

        EXPECT_TRUE (feed->newsReady);
        EXPECT_FALSE (feed->isTimerRunning());
        return feed;
    }

    std::unique_ptr<QX_NewsfeedProcessor> start() { return start (server.getAddress()); }

    juce::String storeFileText() const { return storeFile.loadFileAsString(); }
};

// Four instances in a row share one store file. The first writes it, markAllRead rewrites it with
// every entry read, and later instances count against it. Item 9, tagged "featured", is never
// stored, so only 3 of the 4 fetched items count.
TEST_F (NewsfeedTest, FourStartsCountWhatTheStoreFileHasNotMarkedRead)
{
    setAnswer (newsJson ({ { 3, "wavelorn" }, { 9, "featured" }, { 2, "news" }, { 1, "wavelorn" } }));

    auto first = start();
    EXPECT_EQ (first->unreadCount, 3);
    EXPECT_TRUE (first->hasUnread);
    EXPECT_EQ (storeFileText(), storeText ({ { 3, 0, 1 }, { 2, 0, 0 }, { 1, 0, 1 } }));

    first->markAllRead();  // the user has seen the menu
    EXPECT_EQ (first->unreadCount, 0);
    EXPECT_FALSE (first->hasUnread);
    EXPECT_EQ (storeFileText(), storeText ({ { 3, 1, 1 }, { 2, 1, 0 }, { 1, 1, 1 } }));
    first.reset();

    // A fresh instance reading the all-read store finds nothing unread.
    auto second = start();
    EXPECT_EQ (second->unreadCount, 0);
    EXPECT_FALSE (second->hasUnread);

    // Item 4 has no store entry, so it alone is unread (1). The file keeps the three read entries
    // unchanged until markAllRead runs again.
    setAnswer (newsJson ({ { 4, "news" }, { 3, "wavelorn" }, { 2, "news" }, { 1, "wavelorn" } }));
    auto third = start();
    EXPECT_EQ (third->unreadCount, 1);
    EXPECT_TRUE (third->hasUnread);
    EXPECT_EQ (storeFileText(), storeText ({ { 3, 1, 1 }, { 2, 1, 0 }, { 1, 1, 1 } }));  // kept until seen

    auto fourth = start();
    EXPECT_EQ (fourth->unreadCount, 1);
    // readStates follows the store file's three entries, not the four fetched items.
    EXPECT_EQ (fourth->readStates.size(), 3);
}

// Each case writes a store, fetches a list, and checks the count and that the fetch left the store
// file untouched. A stored entry with newsRead 0 still counts, so the first case gives 4: item 4
// with no entry plus 3, 2 and 1 stored unread. A stored id missing from the fetch, such as 3 in
// the last case, adds nothing.
TEST_F (NewsfeedTest, UnreadCountsEveryItemWithoutAStoredReadEntry)
{
    struct Case { const char* name; std::initializer_list<std::tuple<int, int, int>> stored; std::initializer_list<Entry> news; int unread; };
    const Case cases[] = {
        { "new item ahead of an unseen list", { { 3, 0, 1 }, { 2, 0, 0 }, { 1, 0, 1 } },
          { { 4, "news" }, { 3, "wavelorn" }, { 2, "news" }, { 1, "wavelorn" } }, 4 },
        { "one item replaced in a seen list", { { 1, 1, 0 }, { 2, 1, 0 }, { 3, 1, 0 } },
          { { 1, "news" }, { 2, "news" }, { 4, "news" } }, 1 },
        { "an item gone from a seen list", { { 1, 1, 0 }, { 2, 1, 0 }, { 3, 1, 0 } },
          { { 1, "news" }, { 3, "news" } }, 0 },
    };

    for (const auto& each : cases)
    {
        SCOPED_TRACE (each.name);
        ASSERT_TRUE (storeFile.replaceWithText (storeText (each.stored)));
        setAnswer (newsJson (each.news));

        EXPECT_EQ (start()->unreadCount, each.unread);
        EXPECT_EQ (storeFileText(), storeText (each.stored));
    }

    // Tag names are compared ignoring case.
    ASSERT_TRUE (storeFile.replaceWithText (storeText ({ { 1, 1, 0 } }).replace ("NEWSFEED", "NewsFeed")));
    setAnswer (newsJson ({ { 1, "news" } }));
    EXPECT_EQ (start()->unreadCount, 0);
}

// Ids counted up from INT_MIN give the longest decimal text per entry. The feed keeps at most
// maxNewsItems of the 1100, taken from the front of the list, so the first id stays INT_MIN. The
// next instance must see markAllRead's rewrite, so the long store has to load back in full.
TEST_F (NewsfeedTest, ALongListStaysReadableSoMarkingItReadClearsTheBadgeForGood)
{
    // Many items with the widest ids: a store file of them all would outgrow its reader.
    const auto widestIds = [] (int count)
    {
        juce::Array<QX_NewsItem> items;
        for (int i = 0; i < count; ++i)
            items.add ({ std::numeric_limits<int>::min() + i, "Item", {}, "news", false, false });
        return items;
    };

    juce::String json = "[";
    for (const auto& item : widestIds (1100))
        json << (json.length() > 1 ? "," : "") << "{\"id\":" << item.newsID << ",\"tags\":\"news\"}";
    setAnswer (json + "]");

    auto first = start();
    EXPECT_EQ (first->readStates.size(), first->newsItems.size());
    EXPECT_EQ (first->unreadCount, first->newsItems.size());

    first->markAllRead();  // the window tick's rewrite
    EXPECT_EQ (first->readStates.size(), first->newsItems.size());
    EXPECT_EQ (first->unreadCount, 0);
    EXPECT_FALSE (first->hasUnread);
    first.reset();

    auto second = start();
    EXPECT_EQ (second->unreadCount, 0);
    EXPECT_FALSE (second->hasUnread);

    // The newest items are the ones kept.
    ASSERT_EQ (second->newsItems.size(), QX_NewsfeedThread::maxNewsItems);
    EXPECT_EQ (second->newsItems.getFirst().newsID, std::numeric_limits<int>::min());

    // Whatever list the feed holds, what it writes reads back.
    second->newsItems = widestIds (1100);
    ASSERT_TRUE (second->writeNewsfeedFile (false));
    second->loadNewsfeedFile();
    EXPECT_EQ (second->readStates.size(), QX_NewsfeedThread::maxNewsItems);
}

// Each start sends exactly one GET. The Authorization value is compared as fixed text for the
// credential makeFeed sets.
TEST_F (NewsfeedTest, RequestCarriesTheServiceHeadersAndCredential)
{
    setAnswer ("[]");
    start();

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 1);
    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_EQ (requests[0].target, "/news");
    EXPECT_EQ (requests[0].headers["User-Agent"], "Wavelorn/1.0.2");
    EXPECT_EQ (requests[0].headers["Content-Type"], "application/json");
    EXPECT_EQ (requests[0].headers["Authorization"], "Basic dXNlcjpwdw==");
}

// Each case starts without a store file. It must end with no items, no unread, and the empty store
// written, so a failed fetch still leaves a readable file. The nesting cases send 200,000 or
// 500,000 opening brackets, the second after a single-quoted string holding a double quote. The
// too-large answer repeats a 23-character object 60,000 times, about 1.38 million characters, and
// still closes as a valid array.
TEST_F (NewsfeedTest, FailuresGiveAnEmptyStoreAndNoUnread)
{
    struct Case { const char* name; juce::String address; juce::String answer; };
    const Case cases[] = {
        { "no address configured", {}, "[]" },
        { "nothing listening", "http://127.0.0.1:" + juce::String (LoopbackHttpServer::findClosedPort()), "[]" },
        { "not an array", server.getAddress(), "{\"id\": 1, \"tags\": \"news\"}" },
        { "not JSON", server.getAddress(), "<html>maintenance</html>" },
        { "nested too deep", server.getAddress(), juce::String::repeatedString ("[", 200000) },
        { "nested behind a single-quoted string", server.getAddress(), "['\"'," + juce::String::repeatedString ("[", 500000) },
        { "too large", server.getAddress(), "[" + juce::String::repeatedString ("{\"id\":1,\"tags\":\"news\"},", 60000) + "0]" },
    };

    for (const auto& each : cases)
    {
        SCOPED_TRACE (each.name);
        storeFile.deleteFile();
        setAnswer (each.answer);

        auto feed = start (each.address);
        EXPECT_TRUE (feed->newsItems.isEmpty());
        EXPECT_EQ (feed->unreadCount, 0);
        EXPECT_FALSE (feed->hasUnread);
        EXPECT_EQ (storeFileText(), storeText ({}));
    }

    // A status other than 200 is no news either.
    LoopbackHttpServer notFound ([] (auto&) { return Reply::json (newsJson ({ { 1, "news" } }), "500 Internal Server Error"); });
    storeFile.deleteFile();
    EXPECT_EQ (start (notFound.getAddress())->unreadCount, 0);
    EXPECT_EQ (storeFileText(), storeText ({}));
}

// Each path gets a server that takes the request and then either never sends its reply or sends it
// slowly. Destroying the feed during that exchange must return in under 200 ms.
TEST_F (NewsfeedTest, DestroyingTheFeedDoesNotWaitForAStalledOrDrippingServer)
{
    LoopbackHttpServer slow ([] (const auto& request)
    {
        Reply reply = Reply::json ("[0,0,0,0,0,0,0,0]");
        // service.path is sent with a leading slash, so the path "stall" arrives as the target
        // "/stall"; any other target drips.
        reply.mode = request.target == "/stall" ? Reply::Mode::stall : Reply::Mode::drip;
        return reply;
    });

    for (const auto* path : { "stall", "drip" })
    {
        SCOPED_TRACE (path);
        const auto requestsBefore = slow.getRequests().size();
        auto feed = makeFeed (slow.getAddress());
        feed->thread->service.path = path;
        feed->startFetching();

        // Waits up to 5 s for this run's request, counting from the requests already seen, so the
        // reset below happens mid-exchange rather than before the connection.
        for (int waited = 0; slow.getRequests().size() == requestsBefore && waited < 5000; waited += 5)
            juce::Thread::sleep (5);
        ASSERT_EQ (slow.getRequests().size(), requestsBefore + 1);
        juce::Thread::sleep (100);  // well inside the exchange

        const auto before = juce::Time::getMillisecondCounterHiRes();
        feed.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 200.0);
    }
}

// Ids outside int range clamp to the nearest limit, and 41.9 truncates to 41. 99999999999 exceeds
// INT_MAX (2147483647), so it clamps to INT_MAX.
TEST (NewsfeedThread, IdsOutOfRangeSaturate)
{
    const auto json = juce::JSON::parse (R"json([
        { "id": 1e300, "title": "Huge", "tags": "news" },
        { "id": -1e300, "title": "Tiny", "tags": "news" },
        { "id": 99999999999, "title": "Wide", "tags": "news" },
        { "id": 41.9, "title": "Fraction", "tags": "news" }
    ])json");

    const auto items = QX_NewsfeedThread::readNewsItems (json, tag);

    ASSERT_EQ (items.size(), 4);
    EXPECT_EQ (items[0].newsID, std::numeric_limits<int>::max());
    EXPECT_EQ (items[1].newsID, std::numeric_limits<int>::min());
    EXPECT_EQ (items[2].newsID, std::numeric_limits<int>::max());
    EXPECT_EQ (items[3].newsID, 41);
}

// Items tagged with the plug-in tag or "news" are kept in input order. "featured", other tags, and
// entries that are not objects are dropped, and an object with no id is kept with id 0. Kept https
// links get the tracking query, joined with "&" after an existing query and placed before the
// fragment. The javascript:, file: and "$(" links become empty, but their items stay.
TEST (NewsfeedThread, KeepsThisPluginsItemsAndNewsWithSafeTrackedLinks)
{
    const auto json = juce::JSON::parse (R"json([
        { "id": 7, "title": "For us", "url": "https://verindal.invalid/a", "tags": "wavelorn" },
        { "id": 6, "title": "General", "url": "https://verindal.invalid/b?ref=x#top", "tags": "news" },
        { "id": 5, "title": "Featured", "url": "https://verindal.invalid/c", "tags": "featured" },
        { "id": 4, "title": "Other", "url": "https://verindal.invalid/d", "tags": "otherplugin" },
        { "id": 3, "title": "Script", "url": "javascript:alert(1)", "tags": "news" },
        { "id": 2, "title": "File", "url": "file:///etc/passwd", "tags": "wavelorn" },
        { "id": 1, "title": "Shell", "url": "https://verindal.invalid/$(reboot)", "tags": "news" },
        "not an object",
        { "title": "No id", "tags": "news" }
    ])json");

    const auto items = QX_NewsfeedThread::readNewsItems (json, tag);

    struct Expected { int id; const char* title; const char* url; bool mine; };
    const Expected expected[] = {
        { 7, "For us", "https://verindal.invalid/a?utm_source=wavelorn&utm_medium=newsfeed&utm_campaign=plugin_newsfeed", true },
        { 6, "General", "https://verindal.invalid/b?ref=x&utm_source=wavelorn&utm_medium=newsfeed&utm_campaign=plugin_newsfeed#top", false },
        { 3, "Script", "", false },
        { 2, "File", "", true },
        { 1, "Shell", "", false },
        { 0, "No id", "", false },
    };

    ASSERT_EQ (items.size(), (int) std::size (expected));

    for (int i = 0; i < items.size(); ++i)
    {
        SCOPED_TRACE (expected[i].title);
        EXPECT_EQ (items[i].newsID, expected[i].id);
        EXPECT_EQ (items[i].title, expected[i].title);
        EXPECT_EQ (items[i].url, expected[i].url);
        EXPECT_EQ (items[i].isForThisPlugin, expected[i].mine);
        EXPECT_FALSE (items[i].newsRead);
    }
}

// The settings file sets newsfeedDisabled, so building the processor must leave the feed disabled,
// with no thread or timer running. The check for newsfeed.xml comes after the block, so neither
// building nor destroying the processor may create the store.
TEST (NewsfeedProcessor, DisableNewsfeedSendsNoRequestAndDisablesTheFeed)
{
    juce::TemporaryFile base;
    const auto settingsFolder = base.getFile().getChildFile ("Verindal/Settings");
    ASSERT_TRUE (settingsFolder.createDirectory());
    ASSERT_TRUE (settingsFolder.getChildFile ("Wavelorn.vrs").replaceWithText (
        "<VRDPLG_1665491765_Plugin_Settings pluginName=\"Wavelorn\" settingsVersion=\"3\" newsfeedDisabled=\"1\"/>"));

    {
        WavelornAudioProcessor processor (base.getFile());
        EXPECT_FALSE (processor.newsfeedProcessor.enabled);
        EXPECT_FALSE (processor.newsfeedProcessor.thread->isThreadRunning());
        EXPECT_FALSE (processor.newsfeedProcessor.isTimerRunning());
    }

    EXPECT_FALSE (settingsFolder.getChildFile ("newsfeed.xml").exists());
    base.getFile().deleteRecursively();
}
} // namespace
