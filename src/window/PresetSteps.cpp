#include "window/PresetSteps.h"

#include "engine/PresetFolder.h"

namespace verindal
{
int previousPresetIndex (int current, int count)
{
    if (current > count)
        return 0;

    return current <= 0 ? count - 1 : current - 1;
}

int nextPresetIndex (int current, int count)
{
    if (current + 1 < count)
        return current < -1 ? count - 1 : current + 1;

    return 0;
}

int presetIndexAfterStep (const juce::StringArray& earlierPaths, const juce::StringArray& paths,
                          const juce::String& origin, int selectedIndex, bool forwards)
{
    const auto count = paths.size();
    const auto step = [count, forwards] (int from)
    {
        return forwards ? nextPresetIndex (from, count) : previousPresetIndex (from, count);
    };

    if (origin.isEmpty())
        return step (selectedIndex);

    if (const auto index = presetFolder::indexOfFile (paths, origin); index >= 0)
        return step (index);

    const auto direction = forwards ? 1 : -1;

    for (auto i = presetFolder::indexOfFile (earlierPaths, origin) + direction; juce::isPositiveAndBelow (i, earlierPaths.size()); i += direction)
        if (const auto index = presetFolder::indexOfFile (paths, earlierPaths[i]); index >= 0)
            return index;

    return forwards ? 0 : count - 1;
}
} // namespace verindal
