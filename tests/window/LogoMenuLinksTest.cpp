/*
 * Checks that each link entry of the window's logo menu opens its own address and no other,
 * through fake platform services that record link requests. Each table row pairs a menu id with
 * the name of its build setting and the address that setting supplies; the setting name serves
 * only as the trace label.
 */
#include <gtest/gtest.h>

#include "WebLinks.h"
#include "engine/WavelornAudioProcessor.h"
#include "support/FakePlatformServices.h"
#include "support/MessageLoop.h"
#include "window/QX_Plugin_Window.h"

namespace
{
using wavelorn::test::FakePlatformServices;

/** A logo-menu entry and the build setting whose address it must open. */
struct LogoLinkEntry
{
    int id;
    const char* setting;
    const char* address;
};

// The ids are the menu item ids the window's popup answers to.
const LogoLinkEntry logoLinkEntries[] = {
    { 1, "WAVELORN_LINK_WEBSITE", wavelorn::links::website },
    { 2, "WAVELORN_LINK_MANUAL", wavelorn::links::manual },
    { 100, "WAVELORN_LINK_YOUTUBE", wavelorn::links::youtube },
    { 101, "WAVELORN_LINK_FACEBOOK", wavelorn::links::facebook },
    { 102, "WAVELORN_LINK_DISCORD", wavelorn::links::discord },
    { 103, "WAVELORN_LINK_USER_AREA", wavelorn::links::user_area },
};
} // namespace

TEST (LogoMenuLinks, EachLinkEntryOpensItsOwnAddressAndNoOther)
{
    // Two settings with one address would hide a swap of their entries.
    juce::StringArray addresses;
    for (const auto& entry : logoLinkEntries)
        addresses.addIfNotAlreadyThere (entry.address);
    // Distinct addresses are a precondition: with duplicates, a swapped pair of entries would
    // still pass.
    ASSERT_EQ (addresses.size(), (int) std::size (logoLinkEntries)) << "the link settings must differ";

    juce::TemporaryFile base;
    ASSERT_TRUE (base.getFile().createDirectory());
    // The guard deletes the folder even when an ASSERT ends the test early.
    const juce::ScopeGuard removeBase { [&] { base.getFile().deleteRecursively(); } };
    FakePlatformServices desktop;
    WavelornAudioProcessor processor (base.getFile());
    verindal::QX_Plugin_Window window (processor);

    for (const auto& entry : logoLinkEntries)
    {
        SCOPED_TRACE (entry.setting);
        // Clearing before each entry lets the count of exactly one open prove that no second link
        // was opened.
        desktop.clear();

        // As a click on the entry in the open popup answers.
        verindal::QX_ComboBox::popupMenuFinishedCallback (entry.id, &window.logoMenu);
        // Runs the message loop so work posted by the callback happens before the calls are
        // counted.
        wavelorn::test::runMessageLoop (30);

        const auto links = desktop.callsOf (FakePlatformServices::Kind::openLink);
        ASSERT_EQ (links.size(), 1u);
        EXPECT_EQ (links[0].text, juce::String (entry.address));
    }
}
