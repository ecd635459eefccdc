/*
 * Computes the split or transpose that follows one button press, working on a copy and leaving it
 * to the caller to store the result. A moved split point pushes its neighbours along, so an
 * ordered split stays ordered.
 */
#include "ui/nordeditor/NordSplitEdit.h"

#include <juce_core/juce_core.h>

namespace belvarion::nord
{

NordSplitConfig pressSplitButton (const NordSplitConfig& current, SplitButton button, bool shift) noexcept
{
    auto s = current;

    switch (button)
    {
        case SplitButton::splitOn:
            // Switching splits on with no point chosen yet would split nothing: the middle point comes along.
            if (! (current.on || current.lowOn || current.midOn || current.highOn))
                s.midOn = true;
            s.on = ! current.on;
            break;

        case SplitButton::low:
            // Pressing a point turns the split on even when the press switches that point off.
            s.on = true;
            if (! shift) { s.lowOn = ! s.lowOn; break; }
            s.lowOn = true;
            s.lowPosition = (s.lowPosition + 1) % 11;
            // Mid is raised before high, which is compared with the new mid: 6, 6, 6 becomes 7, 7,
            // 7.
            s.midPosition = juce::jmax (s.midPosition, s.lowPosition);
            s.highPosition = juce::jmax (s.highPosition, s.midPosition);
            break;

        case SplitButton::mid:
            s.on = true;
            if (! shift) { s.midOn = ! s.midOn; break; }
            s.midOn = true;
            s.midPosition = (s.midPosition + 1) % 11;
            s.lowPosition = juce::jmin (s.lowPosition, s.midPosition);
            s.highPosition = juce::jmax (s.highPosition, s.midPosition);
            break;

        case SplitButton::high:
            s.on = true;
            if (! shift) { s.highOn = ! s.highOn; break; }
            s.highOn = true;
            s.highPosition = (s.highPosition + 1) % 11;
            // When high wraps from 10 to 0, it pulls mid and then low down to 0 as well.
            s.midPosition = juce::jmin (s.midPosition, s.highPosition);
            s.lowPosition = juce::jmin (s.lowPosition, s.midPosition);
            break;

        case SplitButton::crossfade:
        {
            // The middle width leads and the other two take its next value, going 0, 1, 2 and back
            // to 0.
            const int w = ((juce::jlimit (0, 2, (int) s.midWidth)) + 1) % 3;
            s.lowWidth = s.midWidth = s.highWidth = w;
            break;
        }
    }

    return s;
}

int steppedTranspose (bool transposeOn, int semitones, int step) noexcept
{
    if (! transposeOn)
        return step < 0 ? -1 : 1;

    // Stepping up from −1 gives 0, which means off; the next step up then starts at 1.
    return juce::jlimit (-6, 6, semitones + (step < 0 ? -1 : 1));
}

} // namespace belvarion::nord
