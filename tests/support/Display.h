#pragma once

namespace wavelorn::test
{
/** First call of a test that puts windows, menus or dialogs on the screen, or has the host
    harness open the editor. Without an X display JUCE has no screen and such tests crash,
    so the program stops here with one line saying what the test needs, and fails. An unset
    or empty DISPLAY counts as none, whatever server runs on ":0". Listing
    the tests, and the tests that draw only into images, need no display. */
void requireDisplay();
} // namespace wavelorn::test
