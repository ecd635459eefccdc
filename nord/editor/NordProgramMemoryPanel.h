#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace belvarion::nord
{

/** The program-memory panel of the Nord editor: banks A to H over the whole editor while it is open. */
class NordProgramMemoryPanel : public juce::Component
{
public:
    NordProgramMemoryPanel() = default;
};

} // namespace belvarion::nord
