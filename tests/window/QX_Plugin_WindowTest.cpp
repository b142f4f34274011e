/*
 * Tests of the plug-in window built over a WavelornAudioProcessor whose settings live in a fresh
 * temporary folder. They cover the order its children are stacked in, the logo menu's tree, the
 * look-and-feel colours, the logo recolouring and panel fill, the HQ switch's initial state and
 * the shared typefaces. Each test gets its window from the fixture's open(), so every check runs
 * against the same fixed window size.
 */
#include <gtest/gtest.h>

#include "controls/EmbeddedFonts.h"
#include "engine/WavelornAudioProcessor.h"
#include "window/QX_Plugin_Window.h"

namespace
{
using verindal::QX_Plugin_Window;

struct WindowFixture : ::testing::Test
{
    // The folder is created before the processor is built, so the processor is handed a directory
    // that already exists.
    WindowFixture()
    {
        folder.getFile().createDirectory();
        processor = std::make_unique<WavelornAudioProcessor> (folder.getFile());
    }

    // Each call builds a new window over the same processor, so several windows can stand for
    // several editors of one instance.
    std::unique_ptr<QX_Plugin_Window> open()
    {
        auto window = std::make_unique<QX_Plugin_Window> (*processor);
        // The width fixes the derived background scale: 2264 / 3840 = 0.58958… is the value
        // checked below.
        window->setBounds (0, 0, 2264, 802);
        return window;
    }

    // Declared before the processor, so it is built first and destroyed last, after the processor
    // that uses it.
    juce::TemporaryFile folder;
    std::unique_ptr<WavelornAudioProcessor> processor;
};

/** The window's children bottom to top, by name ("logo" for the logo drawable). */
juce::StringArray childOrder (QX_Plugin_Window& window)
{
    juce::StringArray names;
    for (auto* child : window.getChildren())
        names.add (child == window.logoDrawable.get() ? juce::String ("logo") : child->getName());
    return names;
}

TEST_F (WindowFixture, ChildrenAreBuiltInTheirZOrder)
{
    auto window = open();

    const juce::StringArray expected {
        "Plugin BG", "logo", "logoMenu", "presetMenu",
        "prevButton", "nextButton", "saveButton", "delButton", "randButton", "resetButton", "hqButton",
        "pluginVersion",
    };
    // The panel's own controls follow (their order is the panel controls' test).
    auto order = childOrder (*window);
    // Only the first expected.size() children are compared; if there are fewer children, the
    // shorter list fails the comparison.
    order.removeRange (expected.size(), order.size());
    EXPECT_EQ (order, expected);

    EXPECT_EQ (window->pluginVersion.getText(), "v1.0.2");
    EXPECT_EQ (window->prevButton->getButtonText(), juce::String::charToString (0xf0d9));
    EXPECT_EQ (window->hqButton->getButtonText(), "HQ");
    EXPECT_TRUE (window->saveButton->getClickingTogglesState());
    EXPECT_EQ (window->randButton->helpText, "Randomize");
    EXPECT_EQ (window->randButton->helpParent, window.get());

    // Entry i is processor parameter i.
    ASSERT_EQ (window->parameters.size(), processor->getParameters().size());
    // The cast lets each entry be compared as the base parameter pointer the processor returns.
    for (int i = 0; i < window->parameters.size(); ++i)
        EXPECT_EQ ((juce::AudioProcessorParameter*) window->parameters[i], processor->getParameters()[i]);

    // The background is scaled to span the design width and lies behind everything.
    EXPECT_EQ (window->pluginBackground.getBounds(), juce::Rectangle<int> (0, 0, 3840, 1226));
    // 2264 / 3840, the window width over the background's design width.
    EXPECT_FLOAT_EQ (window->pluginBackground.scale, 0.5895833373069763f);
    EXPECT_TRUE (window->backgroundImage.isValid());
}

/** A menu's entries in order: "id text" items, "--" separators and "name [entries]" sub-menus. */
juce::String describeMenuTree (const juce::PopupMenu& menu)
{
    juce::StringArray entries;
    // The iterator does not descend into sub-menus on its own, so nested menus are described by
    // the recursive call.
    for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
    {
        const auto& entry = item.getItem();
        // The disabled mark follows the item's text, and for a sub-menu it comes before its
        // bracketed entries.
        const auto off = entry.isEnabled ? juce::String() : juce::String (" (disabled)");
        if (entry.isSeparator)
            entries.add ("--");
        else if (entry.subMenu != nullptr)
            entries.add (entry.text + off + " [" + describeMenuTree (*entry.subMenu) + "]");
        else
            entries.add (juce::String (entry.itemID) + " " + entry.text + off);
    }
    // Separators show as "--" between entries, e.g. "2 Open Online Manual | -- | Verindal Online
    // [...]".
    return entries.joinIntoString (" | ");
}

TEST_F (WindowFixture, TheLogoMenuHoldsItsItemsAndSeparatorsInOrder)
{
    auto window = open();
    EXPECT_EQ (describeMenuTree (*window->logoMenu.getRootMenu()),
               juce::String ("1 Visit Verindal Website | 2 Open Online Manual | -- | "
                             "Verindal Online [100 Verindal YouTube | 101 Facebook Page | 102 Join our Discord | 103 Verindal User Area] | -- | "
                             "4 About | -- | 5 Settings | -- | Size [203 Small | 204 Default | 205 Big]"));
    // Zero means no logo menu item is selected after construction.
    EXPECT_EQ (window->logoMenu.getSelectedId(), 0);
}

TEST_F (WindowFixture, LookAndFeelCarriesThePanelColours)
{
    auto window = open();
    auto& laf = window->getLookAndFeel();
    // The window installs its own look-and-feel on itself, so the colours below are read from that
    // object.
    EXPECT_EQ (&laf, window->windowLookAndFeel.get());

    const std::pair<int, juce::uint32> colours[] {
        { juce::PopupMenu::highlightedBackgroundColourId, 0xffe1dfde },
        { juce::PopupMenu::highlightedTextColourId, 0xf2242424 },
        { juce::PopupMenu::backgroundColourId, 0xf2242424 },
        { juce::PopupMenu::textColourId, 0xffe1dfde },
        { juce::PopupMenu::headerTextColourId, 0xffe1dfde },
        { juce::BubbleComponent::backgroundColourId, 0xf2242424 },
        { juce::BubbleComponent::outlineColourId, 0xf2e1dfde },
        { juce::TooltipWindow::textColourId, 0xf2e1dfde },
        { juce::Slider::textBoxBackgroundColourId, 0xf2242424 },
        { juce::Slider::textBoxOutlineColourId, 0xf2e1dfde },
        { juce::Slider::textBoxHighlightColourId, 0xf2e1dfde },
        { juce::Slider::textBoxTextColourId, 0xf2e1dfde },
        { juce::TextEditor::textColourId, 0xf2e1dfde },
        // Kept from the look-and-feel's own table.
        { juce::TextEditor::highlightColourId, 0xffdedddd },
        { juce::CaretComponent::caretColourId, 0xffdedddd },
    };
    for (const auto& [id, argb] : colours)
        EXPECT_EQ (laf.findColour (id).getARGB(), argb) << std::hex << id;

    EXPECT_EQ (window->hqButton->laf.findColour (juce::TextButton::textColourOffId).getARGB(), 0x80e1dfdeu);
    EXPECT_EQ (window->saveButton->laf.findColour (juce::BubbleComponent::backgroundColourId).getARGB(), 0xd9242424u);
}

// The logo is drawn in black and shown in the panel's light colour.
TEST_F (WindowFixture, LogoIsRecolouredAndThePanelPaintsItsFill)
{
    auto window = open();
    ASSERT_NE (window->logoDrawable, nullptr);

    // replaceColour reports whether it found the colour: no black is left, and the light colour is
    // present.
    EXPECT_FALSE (window->logoDrawable->replaceColour (juce::Colours::black, juce::Colours::red));
    EXPECT_TRUE (window->logoDrawable->replaceColour (guiLightColour, guiLightColour));

    // The image starts fully transparent, so the pixel read afterwards can only be the window's
    // own fill.
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (image);
    window->paint (g);
    EXPECT_EQ (image.getPixelAt (50, 50).getARGB(), 0xff171819u);
}

TEST_F (WindowFixture, HqButtonShowsTheParameterStrictlyAboveHalf)
{
    auto* hq = processor->getParameterAt (WavelornAudioProcessor::hqIndex);
    // 0.5 shows off: the button is on only for values strictly above one half.
    for (const auto& [value, on] : { std::pair { 1.0f, true }, { 0.5f, false }, { 0.0f, false } })
    {
        hq->setValue (value);
        // A new window is opened for each value, so what is checked is the state taken at
        // construction.
        EXPECT_EQ (open()->hqButton->getToggleState(), on) << value;
    }
}

// Two windows (two instances) share the typefaces, and the preset bar's fonts are on them.
TEST_F (WindowFixture, FontsComeFromTheSharedTypefaces)
{
    auto first = open();
    // Two windows over one processor stand for two plug-in instances sharing the typefaces.
    auto second = open();

    EXPECT_EQ (first->hqButton->laf.font.getTypefacePtr(), getEmbeddedBoldTypeface());
    EXPECT_EQ (second->hqButton->laf.font.getTypefacePtr(), getEmbeddedBoldTypeface());
    EXPECT_EQ (first->prevButton->laf.font.getTypefacePtr(), verindal::getIconTypeface());
    EXPECT_EQ (second->prevButton->laf.font.getTypefacePtr(), first->prevButton->laf.font.getTypefacePtr());
    EXPECT_EQ (first->pluginVersion.getFont().getTypefacePtr(), getEmbeddedRegularTypeface());

    // What the look-and-feel paints with.
    auto& laf = *first->windowLookAndFeel;
    EXPECT_EQ (laf.getLabelFont (first->pluginVersion).getTypefacePtr(), getEmbeddedRegularTypeface());
    EXPECT_FLOAT_EQ (laf.getLabelFont (first->pluginVersion).getHeightInPoints(), 18.0f);
    // A label with no name falls back to the bold 24-point font, unlike the version label's
    // regular 18-point one.
    juce::Label unnamed;
    EXPECT_EQ (laf.getLabelFont (unnamed).getTypefacePtr(), getEmbeddedBoldTypeface());
    EXPECT_FLOAT_EQ (laf.getLabelFont (unnamed).getHeightInPoints(), 24.0f);
}
} // namespace
