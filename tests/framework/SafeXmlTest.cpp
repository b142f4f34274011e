#include <gtest/gtest.h>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/SafeXml.h"

namespace
{
using namespace verindal;

/** depth elements, each inside the one before. */
juce::String nested (int depth)
{
    return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
}

/** A temporary folder per test, removed afterwards. */
class SafeXmlFiles : public ::testing::Test
{
protected:
    juce::File folder = juce::File::createTempFile ("safexml");

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File write (const char* name, const juce::String& text) const
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (text, false, false, "\n"));
        return file;
    }
};

TEST (SafeXml, ParsesWhatTheFrameworkWritesBackToTheSameElement)
{
    // Every character the writer escapes: markup, quotes, control characters, non-ASCII,
    // line ends in attributes, and text and CDATA content.
    juce::XmlElement root ("VRDPLG_Root");
    root.setAttribute ("presetName", juce::String::fromUTF8 ("a&b <c> \"d\" 'e'\tf\r\ng \xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb8"));
    root.setAttribute ("value", 0.5);
    auto* child = root.createNewChildElement ("CUSTOM_SETTINGS");
    child->setAttribute ("x", 2.0);
    child->createNewChildElement ("item")->addTextElement ("text & <more>");
    root.createNewChildElement ("empty");

    const auto written = root.toString();
    const auto parsed = safexml::parse (written);
    ASSERT_NE (parsed, nullptr) << written;
    EXPECT_TRUE (parsed->isEquivalentTo (&root, false));

    // Comments, processing instructions and CDATA where XML allows them.
    const auto other = safexml::parse ("<?xml version=\"1.0\"?>\n<!-- c --><r a='1' b = \"&#x41;&#66;&AMP;\"><?pi x?>"
                                       "<![CDATA[<not><an><element>]]><!-- <a><a> --><c/></r>\n<!-- after -->");
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (other->getStringAttribute ("b"), "AB&");
    EXPECT_EQ (other->getNumChildElements(), 2);
}

TEST (SafeXml, RefusesTextsTooDeepTooLargeOrBeyondPlainXml)
{
    // Depth: the limit itself passes, one level more does not, and a stack-breaking text is
    // refused without parsing (the framework's parser overflows the stack on it).
    EXPECT_NE (safexml::parse (nested (32)), nullptr);
    EXPECT_EQ (safexml::parse (nested (33)), nullptr);
    EXPECT_NE (safexml::parse (nested (3), 3), nullptr);
    EXPECT_EQ (safexml::parse (nested (4), 3), nullptr);
    EXPECT_EQ (safexml::parse (nested (200000)), nullptr);
    EXPECT_EQ (safexml::parse ("<r>" + nested (33).replace ("<a>", "<a/><a x='1'>") + "</r>"), nullptr);

    // Size, in UTF-8 bytes.
    const auto text = juce::String::fromUTF8 ("<r x=\"\xc3\xa9\"/>");
    const auto bytes = text.getNumBytesAsUTF8();
    EXPECT_NE (safexml::parse (text, 32, bytes), nullptr);
    EXPECT_EQ (safexml::parse (text, 32, bytes - 1), nullptr);

    // Forms the parser would nest through without the nesting showing in the text, and
    // malformed texts the parser would read on from.
    const char* const refused[] = {
        "",
        "   ",
        "plain text",
        "<!DOCTYPE r [<!ENTITY e \"<a><a><a>\">]><r>&e;</r>",
        "<r>&</a>;<a>&</a>;<a></a></a></r>",
        "<r>&unknown;</r>",
        "<r a=\"&#1\"/>",
        "<r a=\"&#0;\"/>",
        "<r a=\"&#x110000;\"/>",
        "<r a=\"&#1234567890123;\"/>",
        "<r <!-- /> --> >" "<r <!-- /> --> >" "</r></r>",
        "<r a=\"<\"/>",
        "<r a=1/>",
        "<r a/>",
        "< r/>",
        "<r>",
        "<r><a></r>",
        "<r><!-- unterminated </r>",
        "<r><![CDATA[ unterminated </r>",
        "<r><?pi unterminated </r>",
        "<r><!ELEMENT a ANY></r>",
        "<r>< a/></r>",
    };

    for (const auto* document : refused)
        EXPECT_EQ (safexml::parse (juce::String::fromUTF8 (document)), nullptr) << document;
}

TEST_F (SafeXmlFiles, ReadsOnlyRegularFilesWithinTheSizeLimit)
{
    const auto preset = write ("preset.vrp", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Wavelorn_Preset Mix=\"0.5\"/>\r\n");
    EXPECT_TRUE (safexml::isRegularFile (preset));
    const auto xml = safexml::readFile (preset);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("Mix"), "0.5");

    // A byte-order mark is not part of the text.
    const auto withMark = folder.getChildFile ("mark.vrp");
    ASSERT_TRUE (withMark.replaceWithData ("\xef\xbb\xbf<r/>", 7));
    EXPECT_NE (safexml::readFile (withMark), nullptr);

    // Size: a cap of its own, and the default one (4 MiB) with a comment filling the file.
    const auto size = preset.getSize();
    EXPECT_NE (safexml::readFile (preset, 32, size), nullptr);
    EXPECT_EQ (safexml::readFile (preset, 32, size - 1), nullptr);

    const auto big = write ("big.vrp", "<r/><!--" + juce::String::repeatedString ("x", 4 * 1024 * 1024) + "-->");
    ASSERT_GT (big.getSize(), 4 * 1024 * 1024);
    EXPECT_EQ (safexml::readFile (big), nullptr);

    // Deep nesting in a file, bytes that are not UTF-8, an empty file.
    EXPECT_EQ (safexml::readFile (write ("deep.vrs", nested (100000))), nullptr);
    const auto latin1 = folder.getChildFile ("latin1.vrp");
    ASSERT_TRUE (latin1.replaceWithData ("<r a=\"\xe9\"/>", 10));
    EXPECT_EQ (safexml::readFile (latin1), nullptr);
    const auto empty = folder.getChildFile ("empty.vrp");
    ASSERT_TRUE (empty.create());
    EXPECT_EQ (safexml::readFile (empty), nullptr);

    // Not regular files: missing, a folder, a device.
    EXPECT_FALSE (safexml::isRegularFile (folder.getChildFile ("missing.vrp")));
    EXPECT_EQ (safexml::readFile (folder.getChildFile ("missing.vrp")), nullptr);
    EXPECT_FALSE (safexml::isRegularFile (folder));
    EXPECT_EQ (safexml::readFile (folder), nullptr);
    EXPECT_FALSE (safexml::isRegularFile (juce::File ("/dev/null")));
    EXPECT_EQ (safexml::readFile (juce::File ("/dev/zero")), nullptr);
    EXPECT_FALSE (safexml::isRegularFile (juce::File()));
}

TEST_F (SafeXmlFiles, AFifoIsRefusedWithoutBlocking)
{
    const auto fifo = folder.getChildFile ("00 - INIT.vrp");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (fifo.existsAsFile());  // what made it dangerous
    EXPECT_FALSE (safexml::isRegularFile (fifo));

    auto reading = std::async (std::launch::async, [fifo] { return safexml::readFile (fifo) == nullptr; });

    if (reading.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
    {
        // Release the blocked reader by opening the other end, so the test can end.
        const auto writer = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close (writer);
        FAIL() << "reading a FIFO blocked";
    }

    EXPECT_TRUE (reading.get());
}
} // namespace
