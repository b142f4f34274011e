#pragma once
#include <juce_core/juce_core.h>

#include "engine/PresetFolder.h"

/**
    Where the preset bar's arrows lead, as list indices. A step starts from a preset known by
    its file and lands in lists rebuilt since, which may have gained or lost entries.
*/
namespace verindal
{
/** "prevButton": from beyond the list to the first entry, from the first (or before it) to
    the last; -1 with an empty list. */
int previousPresetIndex (int current, int count);

/** "nextButton": from the last entry (or beyond) to the first. */
int nextPresetIndex (int current, int count);

/** The entry one step from a preset known by its file, in lists rebuilt since it was found
    in the earlier ones. A file still listed steps from its new place; one gone since steps
    to the nearest entry beyond it whose file (as it was when listed) is still listed,
    wrapping round; without a file, the step counts from the selected index. Each earlier
    entry is looked up by the resolved form it was listed with: no entry is resolved again. */
int presetIndexAfterStep (const presetFolder::ListedFiles& earlier, const presetFolder::ListedFiles& now,
                          const juce::String& origin, int selectedIndex, bool forwards);
} // namespace verindal
