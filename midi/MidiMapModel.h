#pragma once

// The vocabulary of the MIDI side: the key of one physical control, the parameter a learned control drives, the
// application actions a note or controller button triggers, and the memory of one controller button.

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>

namespace BelvarionMidiMapping
{

/** One control of one MIDI source. Ordering and equality ignore `sourceName`, so two keys that differ only in the
    device's display name are the same key in every map, set and ledger. */
struct ControllerKey
{
    juce::String source;      // normalised source id ("midi:..." or "belvarion:...")
    int channel = 0;          // 1 to 16
    int number = -1;          // controller or note number, 0 to 127
    bool isNote = false;      // a note used like a controller
    juce::String sourceName;  // display name of the device, may be empty

    bool isValid() const noexcept
    {
        return source.isNotEmpty() && channel >= 1 && channel <= 16 && (unsigned) number <= 127u;
    }

    bool sameKey (const ControllerKey& other) const noexcept
    {
        return source == other.source && channel == other.channel && number == other.number && isNote == other.isNote;
    }

    /** All five fields equal, the display name included. */
    bool exactlyEqual (const ControllerKey& other) const noexcept
    {
        return sameKey (other) && sourceName == other.sourceName;
    }

    /** Back to the empty key without allocating (source and name empty, channel 0, number -1). */
    void clear() noexcept
    {
        source = juce::String();
        sourceName = juce::String();
        channel = 0;
        number = -1;
        isNote = false;
    }
};

bool operator< (const ControllerKey& a, const ControllerKey& b) noexcept;

/** Slot codes of a stored target. */
enum TargetSlot : int
{
    targetSlotMaster = -1,
    targetSlotNone = -2,
    targetSlotContinuousPad = -3,
    targetSlotPadSynth = -4
};

/** The parameter that a learned control drives. The empty target is slot -2, param -1, insert -1. */
struct PersistedCCTarget
{
    int slot = targetSlotNone;   // 0..3 a graph slot, -1 master, -3 continuous pad, -4 pad synth, -2 none
    int param = -1;              // parameter index at learn time (informative only)
    int insert = -1;             // -1 the slot's own processor, 0..57 an insert position of its layer engine
    juce::String name;           // parameter name shown to the user
    juce::String id;             // stable parameter id
    juce::String pluginId;       // processor identity
};

bool persistedTargetsExactlyEqual (const PersistedCCTarget& a, const PersistedCCTarget& b) noexcept;

/** An application action. Kind 0 with argument -1 means none. */
struct NoteAction
{
    int kind = 0;
    int arg = -1;

    bool operator== (const NoteAction& o) const noexcept { return kind == o.kind && arg == o.arg; }
    bool operator!= (const NoteAction& o) const noexcept { return ! operator== (o); }

    /** One 64-bit value: kind in the low half, argument in the high half. */
    uint64_t pack() const noexcept { return (uint64_t) (uint32_t) kind | ((uint64_t) (uint32_t) arg << 32); }
    static NoteAction unpack (uint64_t v) noexcept { return { (int) (uint32_t) v, (int) (uint32_t) (v >> 32) }; }

    static NoteAction none() noexcept { return {}; }
};

/** Action kinds. */
enum ActionKind : int
{
    actionNone = 0,
    actionPadTone = 1,
    actionPadStop = 2,
    actionScene = 3,
    actionPanic = 4,
    actionNextScene = 5,
    actionPreviousScene = 6,
    actionPadSynthProgram = 7,
    actionTapTempo = 8,
    actionGlobalSustain = 9,
    actionPadSynthOff = 10,
    actionNordPanel = 11,
    actionMixer = 12
};

/** Button modes: 0 toggles on each press, 1 follows the level. */
using ModoDeBotaoCC = int;
constexpr ModoDeBotaoCC modoAlternar = 0;
constexpr ModoDeBotaoCC modoSeguirNivel = 1;

/** Result of feeding one value to a button: 0 nothing, 1 press (toggle), 2 went on, 3 went off (follow level). */
using DecisaoDeBotaoCC = int;
constexpr DecisaoDeBotaoCC decisaoNada = 0;
constexpr DecisaoDeBotaoCC decisaoAperto = 1;
constexpr DecisaoDeBotaoCC decisaoLigou = 2;
constexpr DecisaoDeBotaoCC decisaoDesligou = 3;

/** The memory of one controller button. */
struct EstadoDeBotaoCC
{
    int minSeen = -1;
    int maxSeen = -1;
    int lastHigh = -1;
    bool initialised = false;
    bool hasFired = false;
    uint32_t lastFireMs = 0;
    bool primePending = false;
    uint32_t primeMs = 0;
    std::array<int, 8> distinctValues {};
    int distinctCount = 0;

    /** The state of an action freshly loaded from file: its first value within 2.5 s only initialises it. */
    static EstadoDeBotaoCC afterRestore (uint32_t nowMs) noexcept
    {
        EstadoDeBotaoCC s;
        s.primePending = true;
        s.primeMs = nowMs;
        return s;
    }
};

/** A controller bound to an action. */
struct AcaoDeCC
{
    NoteAction action;
    ModoDeBotaoCC mode = modoAlternar;
    EstadoDeBotaoCC state;
    bool underObservation = false;
};

/** The soft-pickup record of one control. */
struct CCPickup
{
    float lastValue = 0.0f;
    bool hasLast = false;
    bool pickedUp = false;
};

/** The message-thread copy of one published controller route. */
struct ControllerRouteDescriptor
{
    ControllerKey key;
    PersistedCCTarget target;
    uint64_t routeId = 0;
    bool active = false;
};

/** The three maps, ordered by key (source, channel, number, note flag). */
using ControllerTargetMap = std::map<ControllerKey, PersistedCCTarget>;
using NoteActionMap = std::map<ControllerKey, NoteAction>;
using ControllerActionMap = std::map<ControllerKey, AcaoDeCC>;

/** A controller that may drive a parameter: 1 to 119 except 32, 38, 64, 66, 67 and 96 to 101. */
bool isMappableController (int cc) noexcept;

/** A controller that may become an action button: 1 to 119 except 6, 32, 38 and 96 to 101. */
bool isMappableAction (int cc) noexcept;

/** Kind 12 arguments that may be armed: 0 to 13, 100, 101 and 200 to 257. */
bool isValidMixerButtonArg (int arg) noexcept;

/** The tone names of the pad, C to B. */
const juce::String& padToneName (int tone);

//==============================================================================
/** A decoded front-panel action of the Nord panel map. */
struct NordPanelTarget
{
    int code = 0;
    unsigned controlId = 0;
    uint8_t mode = 0;   // 0 continuous, 1 press, 2 SHIFT, 3 step -, 4 step +
};

/** The Nord panel map as the MIDI side needs it. The panel model installs one at start-up; until then a stored
    panel action is kept when its argument has the stored form (1 to 3999, not a multiple of 1000), so that
    mappings saved with a panel map are never dropped by a build that lacks it. */
class NordPanelMap
{
public:
    virtual ~NordPanelMap() = default;
    virtual bool decodeActionArg (int arg, NordPanelTarget& target) const = 0;
    virtual juce::String displayName (const NordPanelTarget& target) const = 0;
};

/** Message thread, at start-up. The map must outlive every later use; null removes it. */
void installNordPanelMap (const NordPanelMap* map) noexcept;

/** Any thread. Decodes through the installed map, or by the stored form when none is installed. */
bool decodeNordPanelActionArg (int arg, NordPanelTarget& target);

bool isValidNordPanelActionArg (int arg);

/** Message thread. The display name of an action. */
juce::String nomeDaAcaoDeNota (NoteAction action);

} // namespace BelvarionMidiMapping
