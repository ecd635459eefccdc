/*
 * Gives controller and note keys their map order, decides which controller numbers and action
 * arguments are acceptable, and turns an action into its display text. The one piece of shared
 * state is the installed panel map pointer. Decoding and naming of panel actions both read it, and
 * each treats a null pointer as its own case. Everything else depends on its arguments alone.
 */
#include "midi/MidiMapModel.h"

namespace BelvarionMidiMapping
{

bool operator< (const ControllerKey& a, const ControllerKey& b) noexcept
{
    if (const auto c = a.source.compare (b.source); c != 0)
        return c < 0;

    if (a.channel != b.channel)
        return a.channel < b.channel;

    if (a.number != b.number)
        return a.number < b.number;

    // Controllers sort before notes when all else is equal, so controller 64 and note 64 on one
    // channel are two separate keys. Two equal flags give false, as a strict ordering needs.
    return ! a.isNote && b.isNote;
}

bool persistedTargetsExactlyEqual (const PersistedCCTarget& a, const PersistedCCTarget& b) noexcept
{
    return a.slot == b.slot && a.param == b.param && a.insert == b.insert && a.name == b.name && a.id == b.id
        && a.pluginId == b.pluginId;
}

bool isMappableController (int cc) noexcept
{
    if (cc < 1 || cc > 119)
        return false;

    switch (cc)
    {
        case 32: case 38: case 64: case 66: case 67:
            return false;
        default:
            return ! (cc >= 96 && cc <= 101);
    }
}

bool isMappableAction (int cc) noexcept
{
    if (cc < 1 || cc > 119)
        return false;

    if (cc == 6 || cc == 32 || cc == 38)
        return false;

    return ! (cc >= 96 && cc <= 101);
}

bool isValidMixerButtonArg (int arg) noexcept
{
    // The top range is 2 master effects plus 14 channels of 4 effects: 200 + 2 + 56 = 258, so 257
    // is the last argument.
    return (arg >= 0 && arg <= 13) || arg == 100 || arg == 101 || (arg >= 200 && arg <= 257);
}

const juce::String& padToneName (int tone)
{
    static const std::array<juce::String, 12> names { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names[(size_t) juce::jlimit (0, 11, tone)];
}

//==============================================================================
namespace
{
    // The release store pairs with the acquire loads, so a thread that sees the pointer also sees
    // the map built before it was installed.
    std::atomic<const NordPanelMap*> installedPanelMap { nullptr };
}

void installNordPanelMap (const NordPanelMap* map) noexcept
{
    installedPanelMap.store (map, std::memory_order_release);
}

bool decodeNordPanelActionArg (int arg, NordPanelTarget& target)
{
    // An installed map has the final word: when it refuses an argument, the stored form below is
    // not tried.
    if (const auto* map = installedPanelMap.load (std::memory_order_acquire))
        return map->decodeActionArg (arg, target);

    if (arg < 1 || arg > 3999 || arg % 1000 == 0)
        return false;

    target.code = arg % 1000;
    // For example, 2005 gives code 5 and mode 3. The range check keeps the mode within 1 to 4, so
    // this path never yields 0, the continuous mode.
    target.mode = (uint8_t) (1 + arg / 1000);
    target.controlId = 0;
    return true;
}

bool isValidNordPanelActionArg (int arg)
{
    NordPanelTarget target;
    return decodeNordPanelActionArg (arg, target);
}

juce::String nomeDaAcaoDeNota (NoteAction action)
{
    switch (action.kind)
    {
        case actionPadTone:         return "Pad " + padToneName (action.arg);
        case actionPadStop:         return "Pad Parar";
        case actionScene:           return "Cena " + juce::String (action.arg + 1);
        case actionPanic:           return "Panic";
        case actionNextScene:       return juce::String::fromUTF8 ("Próxima cena");
        case actionPreviousScene:   return "Cena anterior";
        case actionPadSynthProgram: return "Programa do Pad " + juce::String (action.arg + 1);
        case actionTapTempo:        return "Tap tempo";
        case actionGlobalSustain:   return "Sustain";
        case actionPadSynthOff:     return "Pad Synth";

        case actionNordPanel:
        {
            NordPanelTarget target;
            const auto* map = installedPanelMap.load (std::memory_order_acquire);

            if (map != nullptr && map->decodeActionArg (action.arg, target))
                return "Nord " + map->displayName (target);

            return "Nord";
        }

        case actionMixer:
        {
            const auto a = action.arg;

            if (a == 100)
                return "Auto EQ do master";

            if (a == 101)
                return "Peso do master";

            if (a == 200 || a == 201)
                return "Liga/desliga  Master FX " + juce::String (a - 199);

            // Four effects per channel, counted from 202: 207 gives 5 % 4 + 1 = effect 2 and 5 / 4
            // + 1 = channel 2.
            if (a >= 202)
                return "Liga/desliga  Efeito " + juce::String ((a - 202) % 4 + 1) + "  Canal " + juce::String ((a - 202) / 4 + 1);

            return "Soltar notas  Canal " + juce::String (a + 1);
        }

        default:
            return juce::String::fromUTF8 ("Ação");
    }
}

} // namespace BelvarionMidiMapping
