#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace belvarion::nord
{

enum class PianoVoicingMode : int32_t
{
    none = 0,
    soft = 1,
    mid = 2,
    bright = 3,
    dyno1 = 4,
    dyno2 = 5
};

/** One stored section of the voicing table, feedback terms with the opposite sign: b0, b1, c1 (= -a1), b2, c2. */
struct SharcSection
{
    double b0 = 1.0, b1 = 0.0, c1 = 0.0, b2 = 0.0, c2 = 0.0;
};

struct SharcPreset
{
    int32_t sectionCount = 0;
    std::array<SharcSection, 10> sections {};
};

constexpr int kSharcPresetCount = 25;

/** The 25 voicing presets, coefficients for the voice rate. */
const std::array<SharcPreset, kSharcPresetCount>& sharcBiquadPresets();

/** Stereo timbre equaliser of the Nord piano engine: a cascade of second-order sections from the voicing table,
    changed only through a raised-cosine crossfade between two banks once audio runs.
    Threads: every member runs on the thread that owns the piano engine (the creating thread before installation,
    the audio thread afterwards, where changes are applied at the start of a block). Nothing allocates. */
class PianoVoicingEq
{
public:
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    static constexpr int kMaxStages = 14;

    struct CascadeBank
    {
        int32_t stageCount = 0;
        std::array<Section, kMaxStages> stages {};
        std::array<double, kMaxStages * 2 * 2> state {};
    };

    PianoVoicingEq();

    void prepare (double rate);
    void reset();
    void setMode (PianoVoicingMode newMode, bool isElectric, bool isClavinet, int variant, int preset);
    void setSharcPresetIndex (int index);
    void triggerTargetRebuild();
    int getSharcPresetIndex() const { return resolveSharcPresetIndex(); }
    int resolveSharcPresetIndex() const;
    void rebuildBank (CascadeBank& bank) const;

    static Section warpSharcStage (double b0, double b1, double c1, double b2, double c2, double rate);
    static Section makeLowPass2 (double rate, double frequency, double q);
    static Section makeHighPass2 (double rate, double frequency, double q);
    static Section makeLowShelf (double rate, double frequency, double q, double gainDb);
    static Section makeHighShelf (double rate, double frequency, double q, double gainDb);
    static Section makePeaking (double rate, double frequency, double q, double gainDb);

    void processStereo (float* left, float* right, int frames);

    // Read-only views for the owner and the tests.
    double getSampleRate() const { return sampleRate; }
    int getFadeLength() const { return fadeLength; }
    bool isCrossfading() const { return crossfading; }
    bool isRebuildPending() const { return rebuildPending; }
    int getActiveBankIndex() const { return activeBank; }
    const CascadeBank& getBank (int index) const { return banks[(size_t) (index & 1)]; }
    int getStoredPresetIndex() const { return presetIndex; }

private:
    void applyChange();
    void updateFadeLength();
    static void clearState (CascadeBank& bank) { bank.state.fill (0.0); }

    double sampleRate = 48000.0;
    PianoVoicingMode mode = PianoVoicingMode::none;
    bool electric = false;
    bool clavinet = false;
    int32_t clavVariant = 0;
    int32_t clavPreset = 0;
    int32_t presetIndex = -1;
    std::array<CascadeBank, 2> banks {};
    int32_t activeBank = 0;
    bool running = false;
    bool crossfading = false;
    bool rebuildPending = false;
    int32_t fadePosition = 0;
    int32_t fadeLength = 240;
};

} // namespace belvarion::nord
