/*
 * Adapts the MIDI side's panel target to the panel model's own target type and back, so that
 * decoding and naming stay in the model's code.
 */
#include "midi/NordPanelModelMap.h"

#include "model/PanelMap.h"

namespace BelvarionMidiMapping
{
namespace
{

class PanelModelNordMap final : public NordPanelMap
{
public:
    bool decodeActionArg (int arg, NordPanelTarget& target) const override
    {
        // Seeded from the caller's target because the decoder leaves its output untouched for an
        // argument outside its range; the copies back then return the caller's code and mode.
        belvarion::nord::panelmap::Target decoded { target.code, (belvarion::nord::faithful::Id) target.controlId, target.mode };
        const bool accepted = belvarion::nord::panelmap::decodeActionArg (arg, decoded);
        target.code = decoded.code;
        // The signed id is held at 0 or above before the cast, since a negative one would become a
        // huge unsigned number.
        target.controlId = (unsigned) juce::jmax (0, (int) decoded.id);
        target.mode = decoded.mode;
        return accepted;
    }

    juce::String displayName (const NordPanelTarget& target) const override
    {
        return belvarion::nord::panelmap::displayName ({ target.code, (belvarion::nord::faithful::Id) target.controlId, target.mode });
    }
};

} // namespace

const NordPanelMap& nordPanelModelMap()
{
    static const PanelModelNordMap map;
    return map;
}

} // namespace BelvarionMidiMapping
