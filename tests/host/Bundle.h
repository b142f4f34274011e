#pragma once
#include <juce_core/juce_core.h>

namespace wavelorn::test
{
/** The bundle under test: its binary sits at <bundle>/Contents/<arch>/Wavelorn.so. */
inline juce::File bundle()
{
    return juce::File (WAVELORN_BUNDLE_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}
} // namespace wavelorn::test
