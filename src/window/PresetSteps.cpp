/*
 * Turns the preset bar's arrows into list indices: two wrapping one-place steps, and a step from a
 * remembered file across lists rebuilt since.
 */
#include "window/PresetSteps.h"

namespace verindal
{
// With count 5: 3 gives 2; 0, -2 or 5 give 4; 7 gives 0.
int previousPresetIndex (int current, int count)
{
    if (current > count)
        return 0;

    return current <= 0 ? count - 1 : current - 1;
}

// With count 5: 2 gives 3; -1, 4 or 9 give 0; -3 gives 4.
int nextPresetIndex (int current, int count)
{
    if (current + 1 < count)
        return current < -1 ? count - 1 : current + 1;

    return 0;
}

int presetIndexAfterStep (const presetFolder::ListedFiles& earlier, const presetFolder::ListedFiles& now,
                          const juce::String& origin, int selectedIndex, bool forwards)
{
    const auto count = now.size();
    const auto step = [count, forwards] (int from)
    {
        return forwards ? nextPresetIndex (from, count) : previousPresetIndex (from, count);
    };

    if (origin.isEmpty())
        return step (selectedIndex);

    if (const auto index = now.indexOf (origin); index >= 0)
        return step (index);

    // A gone folder leaves a run of gone entries, each looked up among all the listed ones.
    const presetFolder::HashedFiles listed (now);
    const auto direction = forwards ? 1 : -1;

    // Lands on the surviving entry itself, not one past it; past the list's end, the fallback
    // below wraps.
    for (auto i = earlier.indexOf (origin) + direction; juce::isPositiveAndBelow (i, earlier.size()); i += direction)
        if (const auto index = listed.indexOf (earlier.path (i), earlier.resolved (i)); index >= 0)
            return index;

    return forwards ? 0 : count - 1;
}
} // namespace verindal
