/*
 * Tests QX_PluginSettings::load and saveToFile against fixture files placed in a fresh base
 * folder. It checks the paths derived under the base, and which files are read, rewritten,
 * replaced with defaults, or left byte for byte as they were. It also covers hostile files: binary
 * data, deep nesting, a FIFO and an unreadable file. The SettingsFolder fixture places bytes where
 * load() looks, reads them back, and compares unwrapped text against a golden default file whose
 * @BASE@ placeholder takes this test's folder.
 */
#include <gtest/gtest.h>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/QX_PluginSettings.h"

namespace
{
// Fixture files live in a settings folder under the directory the build passes as
// WAVELORN_TEST_FIXTURES.
const juce::File fixtures = juce::File (WAVELORN_TEST_FIXTURES).getChildFile ("settings");

/** A fresh base folder per test, removed afterwards. */
class SettingsFolder : public ::testing::Test
{
protected:
    // Only a unique temporary path at first: SetUp makes it a directory and TearDown deletes it
    // recursively.
    juce::File base = juce::File::createTempFile ("settings-base");

    void SetUp() override { ASSERT_TRUE (base.createDirectory()); }
    void TearDown() override { base.deleteRecursively(); }

    juce::File settingsFile() const { return base.getChildFile ("Verindal/Settings/Wavelorn.vrs"); }

    /** Puts bytes where load() looks for the settings file. */
    void placeSettingsFile (const juce::MemoryBlock& bytes) const
    {
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        // Not replaceWithData: it deletes the file when given no bytes.
        settingsFile().deleteFile();
        ASSERT_TRUE (settingsFile().create());
        ASSERT_TRUE (settingsFile().appendData (bytes.getData(), bytes.getSize()));
    }

    void placeFixture (const char* name) const
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (fixtures.getChildFile (name).loadFileAsData (bytes)) << name;
        placeSettingsFile (bytes);
    }

    /** The settings file's bytes (a string, so that empty files compare cleanly). */
    std::string settingsBytes() const
    {
        juce::MemoryBlock bytes;
        settingsFile().loadFileAsData (bytes);
        return bytes.isEmpty() ? std::string() : std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }

    /** Where the writer wraps its lines depends on the path lengths; compare the text with
        each line break and its indent taken as one blank. */
    static juce::String unwrapped (const juce::String& text)
    {
        // Example: '<A\r\n    b="1"/>' becomes '<A b="1"/>'. The first piece takes no leading
        // blank, so an empty text stays empty.
        juce::String result;
        for (const auto& line : juce::StringArray::fromLines (text))
            result << (result.isEmpty() ? "" : " ") << line.trimStart();
        return result;
    }

    /** The default file with this test's base folder in its paths. */
    juce::String defaultFileText() const
    {
        // @BASE@ in the golden file stands for the base folder's full path, so the expected text
        // matches wherever the test runs.
        return unwrapped (fixtures.getChildFile ("default.vrs.golden").loadFileAsString()
                              .replace ("@BASE@", base.getFullPathName()));
    }

    juce::String settingsText() const { return unwrapped (settingsFile().loadFileAsString()); }
};
} // namespace

// A first load into an empty base writes the defaults file and creates only the Settings and
// MIDI/Wavelorn folders. The presets, samples and IR paths are set, but their folders are not
// created.
TEST_F (SettingsFolder, AFirstStartWritesTheDefaultFileAndOnlyTheSettingsAndMidiFolders)
{
    QX_PluginSettings settings (base);
    settings.load();

    const auto maker = base.getFullPathName() + "/Verindal";
    EXPECT_EQ (settings.baseFolder, base.getFullPathName());
    EXPECT_EQ (settings.settingsPath, maker + "/Settings/");
    EXPECT_EQ (settings.presetsPath, maker + "/Presets/Wavelorn/");
    EXPECT_EQ (settings.samplesPath, maker + "/Samples/Wavelorn/");
    EXPECT_EQ (settings.irFilesPath, maker + "/IRs/Wavelorn/");
    EXPECT_EQ (settings.midiMapsPath, maker + "/MIDI/Wavelorn/");

    EXPECT_TRUE (base.getChildFile ("Verindal/Settings").isDirectory());
    EXPECT_TRUE (base.getChildFile ("Verindal/MIDI/Wavelorn").isDirectory());
    EXPECT_FALSE (base.getChildFile ("Verindal/Presets").exists());
    EXPECT_FALSE (base.getChildFile ("Verindal/Samples").exists());
    EXPECT_FALSE (base.getChildFile ("Verindal/IRs").exists());

    // Declaration, attribute order, "0"/"1" options and no child, in CRLF lines.
    EXPECT_EQ (settingsText(), defaultFileText());
    const auto raw = settingsFile().loadFileAsString();
    EXPECT_TRUE (raw.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // Removing every CRLF pair leaves no lone line feed, so a single LF ending anywhere fails the
    // test.
    EXPECT_EQ (raw.replace ("\r\n", "").indexOfChar ('\n'), -1) << "every line ends in CRLF";
}

// Each fixture is placed in a cleared base, loaded, and checked both in memory and on disk. Rows
// with a presetsPath take their values from the file; the lower-case root, for example, reads an
// empty path and width -12, yet its bytes stay untouched. Rows with nullptr keep every default:
// width 960 and all three options off.
TEST_F (SettingsFolder, FilesAreReadReplacedOrLeftAloneByTheirRootNameAndVersion)
{
    enum class Disk { untouched, rewritten, replacedByDefaults };

    struct Case
    {
        const char* fixture;
        Disk disk;
        const char* presetsPath;  // nullptr: the default
        int savedWidth;
        bool optionsOn;
    };

    const Case cases[] = {
        { "version-2-custom-paths.vrs", Disk::rewritten,          "/custom/presets/", 1400, true },
        { "no-version.vrs",             Disk::rewritten,          "/custom/presets/", 960,  false },
        // A newer format is read but never rewritten down to this one; its size saturates.
        { "newer-version.vrs",          Disk::untouched,          "/newer/presets/",  INT_MAX, false },
        { "old-format.vrs",             Disk::replacedByDefaults, nullptr,            960,  false },
        { "lower-case-root.vrs",        Disk::untouched,          "",                 -12,  false },
        { "plugin-name-case.vrs",       Disk::untouched,          nullptr,            960,  false },
        { "other-product.vrs",          Disk::untouched,          nullptr,            960,  false },
        { "foreign-root.vrs",           Disk::untouched,          nullptr,            960,  false },
        { "truncated.vrs",              Disk::untouched,          nullptr,            960,  false },
        { "empty.vrs",                  Disk::untouched,          nullptr,            960,  false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fixture);
        // Clears the previous case's files, so each fixture loads into an otherwise empty base.
        base.deleteRecursively();
        placeFixture (c.fixture);
        const auto before = settingsBytes();

        QX_PluginSettings settings (base);
        settings.load();

        // A null expected path means the default presets path that the settings object itself
        // reports.
        EXPECT_EQ (settings.presetsPath, c.presetsPath != nullptr ? juce::String (c.presetsPath) : settings.defaultPresetsPath);
        EXPECT_EQ (settings.savedWidth, c.savedWidth);
        EXPECT_EQ (settings.newsfeedDisabled, c.optionsOn);
        EXPECT_EQ (settings.usingLegacyParameters, c.optionsOn);
        EXPECT_EQ (settings.guiSizeSaved, c.optionsOn);

        switch (c.disk)
        {
            case Disk::untouched:
                EXPECT_EQ (settingsBytes(), before);
                break;

            case Disk::replacedByDefaults:
                EXPECT_EQ (settingsText(), defaultFileText());
                break;

            case Disk::rewritten:
            {
                // Compared by attribute after parsing, so only the upgrade to version 3 and the
                // carried values matter, not the layout.
                const auto rewritten = juce::parseXML (settingsFile());
                ASSERT_NE (rewritten, nullptr);
                EXPECT_EQ (rewritten->getStringAttribute ("settingsVersion"), "3");
                EXPECT_EQ (rewritten->getStringAttribute ("presetsPath"), c.presetsPath);
                EXPECT_EQ (rewritten->getIntAttribute ("savedWidth"), c.savedWidth);
                break;
            }
        }
    }
}

// Version 2 paths survive the upgrade. savedHeight " 700px" gives 700, as atoi would: the leading
// blank is skipped and reading stops at the first non-digit.
TEST_F (SettingsFolder, AnOldVersionKeepsItsValuesAndAnyIntegerTextReadsLikeAtoi)
{
    placeFixture ("version-2-custom-paths.vrs");

    QX_PluginSettings settings (base);
    settings.load();

    EXPECT_EQ (settings.samplesPath, "/custom/samples/");
    EXPECT_EQ (settings.settingsPath, "/custom/settings/");
    EXPECT_EQ (settings.irFilesPath, "/custom/irs/");
    EXPECT_EQ (settings.midiMapsPath, "/custom/midi/");
    EXPECT_EQ (settings.savedHeight, 700);  // " 700px"

    // The file stays where load() looks for it, whatever "settingsPath" says.
    EXPECT_TRUE (settingsFile().existsAsFile());
    EXPECT_FALSE (juce::File ("/custom").exists());
}

TEST_F (SettingsFolder, ABinaryFileOrAFolderInItsPlaceIsLeftAlone)
{
    // 4096 bytes from a fixed seed (1234), so every run places the same binary file. load must
    // keep the defaults and not rewrite it.
    juce::MemoryBlock binary (4096);
    juce::Random random (1234);
    for (size_t i = 0; i < binary.getSize(); ++i)
        binary[i] = (char) random.nextInt (256);

    placeSettingsFile (binary);

    QX_PluginSettings settings (base);
    settings.load();

    EXPECT_EQ (settings.savedWidth, 960);
    EXPECT_EQ (settingsBytes(), std::string (static_cast<const char*> (binary.getData()), binary.getSize()));

    // A folder cannot be read as a file, whoever runs the test.
    ASSERT_TRUE (settingsFile().deleteFile());
    ASSERT_TRUE (settingsFile().createDirectory());
    // The same settings object loads again. A directory at the file's path gives default paths and
    // stays a directory.
    settings.load();
    EXPECT_EQ (settings.presetsPath, settings.defaultPresetsPath);
    EXPECT_TRUE (settingsFile().isDirectory());
}

TEST_F (SettingsFolder, AFileTooDeepOrAFifoInItsPlaceIsLeftAloneWithoutBlocking)
{
    // 100,000 levels under the right root: the parser alone would overflow the stack, in
    // every new instance until the file is removed.
    juce::String deep ("<VRDPLG_1665491765_Plugin_Settings pluginName=\"Wavelorn\" savedWidth=\"1400\">");
    deep << juce::String::repeatedString ("<a>", 100000) << juce::String::repeatedString ("</a>", 100000)
         << "</VRDPLG_1665491765_Plugin_Settings>";
    placeSettingsFile (juce::MemoryBlock (deep.toRawUTF8(), deep.getNumBytesAsUTF8()));
    const auto before = settingsBytes();

    QX_PluginSettings settings (base);
    settings.load();
    EXPECT_EQ (settings.savedWidth, 960);
    EXPECT_EQ (settingsBytes(), before);

    // A FIFO would block the host's constructor for good.
    ASSERT_TRUE (settingsFile().deleteFile());
    ASSERT_EQ (::mkfifo (settingsFile().getFullPathName().toRawUTF8(), 0600), 0);

    // Load runs on its own thread, so a blocking open shows up as a timeout instead of hanging the
    // test run.
    auto loading = std::async (std::launch::async, [this]
    {
        QX_PluginSettings fifoSettings (base);
        fifoSettings.load();
        return fifoSettings.savedWidth;
    });

    // On timeout, opening the FIFO for writing and closing it again gives the blocked reader
    // end-of-file, so the task can finish. Without this, the std::async future's destructor would
    // wait on it forever.
    if (loading.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
    {
        if (const auto writer = ::open (settingsFile().getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); writer >= 0)
            ::close (writer);
        FAIL() << "loading blocked on a FIFO";
    }

    EXPECT_EQ (loading.get(), 960);
    struct stat info {};
    ASSERT_EQ (::stat (settingsFile().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode)) << "left in place";
}

TEST_F (SettingsFolder, AnUnreadableFileIsLeftAlone)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root from reading";

    placeFixture ("version-2-custom-paths.vrs");
    const auto before = settingsBytes();
    // Mode 0 makes the file unreadable to this user, so load must fall back to defaults without
    // rewriting it.
    ASSERT_EQ (::chmod (settingsFile().getFullPathName().toRawUTF8(), 0), 0);

    QX_PluginSettings settings (base);
    settings.load();
    EXPECT_EQ (settings.presetsPath, settings.defaultPresetsPath);

    ::chmod (settingsFile().getFullPathName().toRawUTF8(), 0644);
    // Read back only after the mode is restored to 0644, because settingsBytes needs to open the
    // file.
    EXPECT_EQ (settingsBytes(), before);
}

// The three custom settings keep the file's order with indexes 0, 1 and 2. They are written back
// as one CUSTOM_SETTINGS element, where a value of 0 is written as "0.0".
TEST_F (SettingsFolder, CustomSettingsAreReadInOrderAndWrittenBack)
{
    placeFixture ("custom-settings.vrs");

    QX_PluginSettings settings (base);
    settings.load();

    ASSERT_EQ (settings.customSettings.size(), 3);
    const std::tuple<const char*, double, int> expected[] = { { "a", 1.5, 0 }, { "b", 0.0, 1 }, { "c", 0.0, 2 } };

    for (int i = 0; i < 3; ++i)
    {
        const auto& [name, value, index] = expected[i];
        EXPECT_EQ (settings.customSettings[i].name, name);
        EXPECT_EQ (settings.customSettings[i].value, value);
        EXPECT_EQ (settings.customSettings[i].index, index);
    }

    settings.saveToFile();
    const auto written = settingsFile().loadFileAsString();
    EXPECT_TRUE (written.contains ("<CUSTOM_SETTINGS a=\"1.5\" b=\"0.0\" c=\"0.0\"/>")) << written;

    // A child without attributes empties the list, and the next save writes no child.
    placeFixture ("empty-custom-settings.vrs");
    // Loading again on the same object replaces the three earlier entries, so the list ends empty.
    settings.load();
    EXPECT_TRUE (settings.customSettings.isEmpty());
    settings.saveToFile();
    EXPECT_FALSE (settingsFile().loadFileAsString().containsIgnoreCase ("CUSTOM_SETTINGS"));
}

// The default constructor takes the user's documents folder as its base. Asserting that it lies
// inside HOME keeps the test from writing outside the temporary home.
TEST (PluginSettings, OnLinuxTheBaseIsTheUsersDocumentsFolder)
{
    // The test program runs with HOME in a temporary folder.
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    ASSERT_TRUE (documents.isAChildOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)));

    QX_PluginSettings settings;
    settings.load();

    EXPECT_EQ (settings.baseFolder, documents.getFullPathName());
    EXPECT_TRUE (documents.getChildFile ("Verindal/Settings/Wavelorn.vrs").existsAsFile());
}
