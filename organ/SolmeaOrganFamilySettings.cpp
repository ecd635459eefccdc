// The two channels through which the organ layer is configured from any thread, and how they reach the engines on
// the audio thread: the catalogue parameters (through the store's revision) and the pending family configuration
// of the transistor, pipe and hybrid families (through configurationRevision).

#include "organ/SolmeaOrganLayerProcessor.h"
#include "organ/OrganMath.h"

#include <algorithm>
#include <cmath>

namespace solmeaorgan
{

namespace
{
    using math::clampUnit;
    using math::clampFinite;

    // Order of the auto-mix floats kept in autoMixValues.
    enum AutoMixField
    {
        // setHybridAutoMixParameters and atomicAutoMixParameters both index autoMixValues by these
        // names, so the order here can change without the two drifting apart. The enabled flag and
        // the sidechain mask live in atomics of their own.
        amount, reaction, recovery, maximumAttenuation, pianoConflict, padConflict, stringsConflict,
        masterProtection, lowMidZone, midZone, soloRoomLift
    };
}

// Runs from the constructor and again from restoreDefaultSettings, so it must write a full set of
// values rather than rely on what a member held before. The engines are not touched here: they
// pick the defaults up when applyPendingConfiguration next sees the raised revision.
void SolmeaOrganLayerProcessor::initialiseAtomicDefaults() noexcept
{
    for (auto& t : familyOutputTrims)
        t.store (1.0f);

    // The tab levels below are the defaults of profile 0, so the profile stored here and the
    // argument of defaultTabLevels have to change together.
    transistorProfile.store (0);
    const auto tabs = TransistorOrganEngine::defaultTabLevels (0);

    for (int t = 0; t < transistorTabCount; ++t)
        transistorTabLevels[t].store (tabs[static_cast<std::size_t> (t)]);

    transistorVibratoEnabled.store (0);
    transistorVibratoDepth.store (0.55f);
    transistorDrive.store (0.18f);
    transistorStereoWidth.store (0.22f);

    for (int m = 0; m < pipeManualCount; ++m)
    {
        for (int r = 0; r < pipeRankCount; ++r)
            pipeRankLevels[m][r].store (PipeOrganEngine::defaultRankLevel (static_cast<PipeOrganManual> (m), static_cast<PipeOrganRank> (r)));

        for (int k = 0; k < pipeManualCount; ++k)
            pipeCouplers[m][k].store (0);

        pipeSwell[m].store (defaultPipeSwell[m]);
        pipeTremulantEnabled[m].store (0);
        pipeTremulantDepth[m].store (0.42f);
        pipeTremulantRate[m].store (defaultPipeTremulantRates[m]);
    }

    pipeCrescendo.store (0.0f);
    pipeTemperament.store (1);
    // Going through the setter gives the defaults the same clamping as user values. It already
    // raises configRevision, but the control values are cleared after it, so the increment at the
    // end is still needed to announce them.
    setHybridAutoMixParameters (AutoMixParameters {});

    for (auto& c : autoMixControls)
        c.store (0.0f);

    configRevision.fetch_add (1);
}

//==============================================================================
void SolmeaOrganLayerProcessor::setParameterPlain (OrganParameterId id, float plain) noexcept
{
    store.setPlain (id, plain);
}

void SolmeaOrganLayerProcessor::setParameterNormalised (OrganParameterId id, float normalised) noexcept
{
    store.setNormalised (id, normalised);
}

void SolmeaOrganLayerProcessor::setChannelPerformanceEnvelopeSeconds (float attackSeconds, float releaseSeconds) noexcept
{
    float attack = 0.0f;

    if (std::isfinite (attackSeconds))
    {
        const auto a = std::clamp (attackSeconds, 0.001f, 2.0f);
        // The small tolerance catches 0.003 when it arrives with float rounding from another
        // calculation; an exact comparison could turn the neutral value into a real 3 ms override.
        attack = std::abs (a - 0.003f) <= 1.0e-6f ? 0.0f : a * 1000.0f;
    }

    float release = 0.0f;

    if (std::isfinite (releaseSeconds))
    {
        const auto r = std::clamp (releaseSeconds, 0.05f, 12.0f);
        release = std::abs (r - 0.55f) <= 1.0e-6f ? 0.0f : r * 1000.0f;
    }

    store.setPlain (OrganParam::performanceAttack, attack);
    store.setPlain (OrganParam::performanceRelease, release);
}

// Needs no revision: applyControllerGain reads the trim anew for each sub-block and ramps towards
// it. A non-finite trim is stored as 0, which mutes the family, and 3.0 is stored as 2.0. An
// unknown family is ignored, since it would index past the array.
void SolmeaOrganLayerProcessor::setFamilyOutputTrim (SolmeaOrganFamily f, float trim) noexcept
{
    if (validFamily (f))
        familyOutputTrims[familyIndex (f)].store (std::isfinite (trim) ? std::clamp (trim, 0.0f, 2.0f) : 0.0f);
}

float SolmeaOrganLayerProcessor::familyOutputTrim (SolmeaOrganFamily f) const noexcept
{
    if (! validFamily (f))
        return 1.0f;

    return clampFinite (familyOutputTrims[familyIndex (f)].load(), 1.0f, 0.0f, 2.0f);
}

// The setters below share this order: refuse a bad index, store the value, then raise
// configRevision. If the revision went up first, the audio thread could record it as applied while
// still reading the old value, and the change would wait for some later edit.
void SolmeaOrganLayerProcessor::setTransistorProfile (TransistorOrganProfile profile) noexcept
{
    if (profile > 2)
        return;

    transistorProfile.store (profile);
    configRevision.fetch_add (1);
}

void SolmeaOrganLayerProcessor::setTransistorTabLevel (TransistorOrganTab tab, float level) noexcept
{
    if (tab >= transistorTabCount)
        return;

    transistorTabLevels[tab].store (clampUnit (level));
    configRevision.fetch_add (1);
}

// The two stores are not one atomic step, so a block may catch the new flag with the old depth.
// The increment after both makes the next applyPendingConfiguration read the pair again.
void SolmeaOrganLayerProcessor::setTransistorVibrato (bool enabled, float depth) noexcept
{
    transistorVibratoEnabled.store (enabled ? 1 : 0);
    transistorVibratoDepth.store (clampUnit (depth));
    configRevision.fetch_add (1);
}

void SolmeaOrganLayerProcessor::setTransistorDrive (float drive) noexcept
{
    transistorDrive.store (clampUnit (drive));
    configRevision.fetch_add (1);
}

void SolmeaOrganLayerProcessor::setTransistorStereoWidth (float width) noexcept
{
    transistorStereoWidth.store (clampUnit (width));
    configRevision.fetch_add (1);
}

void SolmeaOrganLayerProcessor::setPipeRankLevel (PipeOrganManual manual, PipeOrganRank rank, float level) noexcept
{
    if (manual >= pipeManualCount || rank >= pipeRankCount)
        return;

    pipeRankLevels[manual][rank].store (clampUnit (level));
    configRevision.fetch_add (1);
}

// A manual cannot be coupled to itself, so the diagonal of the matrix keeps the 0 given by
// initialiseAtomicDefaults, and applyPipeConfiguration skips it. The direction matters: from 0 to
// 1 and from 1 to 0 are separate switches.
void SolmeaOrganLayerProcessor::setPipeCoupler (PipeOrganManual from, PipeOrganManual to, bool enabled) noexcept
{
    if (from == to || from >= pipeManualCount || to >= pipeManualCount)
        return;

    pipeCouplers[from][to].store (enabled ? 1 : 0);
    configRevision.fetch_add (1);
}

void SolmeaOrganLayerProcessor::setPipeSwell (PipeOrganManual manual, float swell) noexcept
{
    if (manual >= pipeManualCount)
        return;

    pipeSwell[manual].store (clampUnit (swell));
    configRevision.fetch_add (1);
}

void SolmeaOrganLayerProcessor::setPipeCrescendo (float crescendo) noexcept
{
    pipeCrescendo.store (clampUnit (crescendo));
    configRevision.fetch_add (1);
}

// Flag, depth and rate are announced by a single revision. Each manual has its own default rate,
// which is handed to the clamp along with the limits of 0.1 and 12 Hz.
void SolmeaOrganLayerProcessor::setPipeTremulant (PipeOrganManual manual, bool enabled, float depth, float rateHz) noexcept
{
    if (manual >= pipeManualCount)
        return;

    pipeTremulantEnabled[manual].store (enabled ? 1 : 0);
    pipeTremulantDepth[manual].store (clampUnit (depth));
    pipeTremulantRate[manual].store (clampFinite (rateHz, defaultPipeTremulantRates[manual], 0.1f, 12.0f));
    configRevision.fetch_add (1);
}

void SolmeaOrganLayerProcessor::setPipeTemperament (PipeOrganTemperament temperament) noexcept
{
    if (temperament > 3)
        return;

    pipeTemperament.store (temperament);
    configRevision.fetch_add (1);
}

// The ranges have to be enforced here because atomicAutoMixParameters copies the floats back
// without clamping them. The revision rises once, after the last field, so that a complete set is
// applied even if a block read some fields halfway through.
void SolmeaOrganLayerProcessor::setHybridAutoMixParameters (const AutoMixParameters& p) noexcept
{
    autoMixEnabled.store (p.enabled ? 1 : 0);
    autoMixValues[amount].store (clampFinite (p.amount, 0.0f, 0.0f, 1.0f));
    autoMixValues[reaction].store (clampFinite (p.reaction, 720.0f, 250.0f, 5000.0f));
    autoMixValues[recovery].store (clampFinite (p.recovery, 1900.0f, 800.0f, 10000.0f));
    autoMixValues[maximumAttenuation].store (clampFinite (p.maximumAttenuation, 3.0f, 0.0f, 6.0f));
    autoMixValues[pianoConflict].store (clampFinite (p.pianoConflict, 0.0f, 0.0f, 1.0f));
    autoMixValues[padConflict].store (clampFinite (p.padConflict, 0.0f, 0.0f, 1.0f));
    autoMixValues[stringsConflict].store (clampFinite (p.stringsConflict, 0.0f, 0.0f, 1.0f));
    autoMixValues[masterProtection].store (clampFinite (p.masterProtection, 0.0f, 0.0f, 1.0f));
    autoMixValues[lowMidZone].store (clampFinite (p.lowMidZone, 0.0f, 0.0f, 1.0f));
    autoMixValues[midZone].store (clampFinite (p.midZone, 0.0f, 0.0f, 1.0f));
    autoMixValues[soloRoomLift].store (clampFinite (p.soloRoomLift, 0.45f, 0.0f, 1.0f));
    // Keeps the four lowest bits: a mask of 0x1F is stored as 0x0F.
    autoMixSidechainMask.store (p.sidechainMask & 0x0Fu);
    configRevision.fetch_add (1);
}

// The positions 0 to 3 must match those in atomicAutoMixControls. Every frame raises the shared
// configRevision, so a steady stream of frames makes the active family re-apply its whole
// configuration, in each block that follows one, and not just these four values.
void SolmeaOrganLayerProcessor::setHybridAutoMixControlFrame (const AutoMixControlFrame& f) noexcept
{
    autoMixControls[0].store (clampUnit (f.pianoEnvelope));
    autoMixControls[1].store (clampUnit (f.padEnvelope));
    autoMixControls[2].store (clampUnit (f.stringsEnvelope));
    autoMixControls[3].store (clampUnit (f.masterProximity));
    configRevision.fetch_add (1);
}

AutoMixParameters SolmeaOrganLayerProcessor::atomicAutoMixParameters() const noexcept
{
    AutoMixParameters p;
    p.enabled = autoMixEnabled.load() != 0;
    p.amount = autoMixValues[amount].load();
    p.reaction = autoMixValues[reaction].load();
    p.recovery = autoMixValues[recovery].load();
    p.maximumAttenuation = autoMixValues[maximumAttenuation].load();
    p.pianoConflict = autoMixValues[pianoConflict].load();
    p.padConflict = autoMixValues[padConflict].load();
    p.stringsConflict = autoMixValues[stringsConflict].load();
    p.masterProtection = autoMixValues[masterProtection].load();
    p.lowMidZone = autoMixValues[lowMidZone].load();
    p.midZone = autoMixValues[midZone].load();
    p.soloRoomLift = autoMixValues[soloRoomLift].load();
    p.sidechainMask = autoMixSidechainMask.load();
    return p;
}

AutoMixControlFrame SolmeaOrganLayerProcessor::atomicAutoMixControls() const noexcept
{
    AutoMixControlFrame f;
    f.pianoEnvelope = clampUnit (autoMixControls[0].load());
    f.padEnvelope = clampUnit (autoMixControls[1].load());
    f.stringsEnvelope = clampUnit (autoMixControls[2].load());
    f.masterProximity = clampUnit (autoMixControls[3].load());
    return f;
}

//==============================================================================
void SolmeaOrganLayerProcessor::applyPendingConfiguration (SolmeaOrganFamily f) noexcept
{
    // processBlock calls this for the active family at the start of a block, prepareEngines for
    // all four, and selectFamilyWhileSuspended for the family being chosen. The applied revisions
    // are kept per family, so a family that was idle while settings changed still sees a
    // difference and catches up when it is selected.
    if (! validFamily (f))
        return;

    const auto index = familyIndex (f);
    // The revision is read before the values. If it reads 7 and a parameter then changes, the
    // snapshot may already hold the new value but is recorded as 7; the next call finds 8 and
    // applies it again. Reading in the other order could record 8 for old values and lose the
    // change.
    const auto revision = store.revision();

    if (revision != appliedParameterRevision[index])
    {
        applyOrganParameters (f, store.snapshot());
        appliedParameterRevision[index] = revision;
    }

    const auto configuration = configRevision.load();

    if (configuration != appliedConfigurationRevision[index])
    {
        switch (f)
        {
            // The hybrid needs the parameter snapshot here as well, because its configuration
            // mixes catalogue parameters with the auto-mix atomics.
            case SolmeaOrganFamily::worshipHybrid: applyHybridConfiguration (store.snapshot()); break;
            case SolmeaOrganFamily::pipe:          applyPipeConfiguration(); break;
            case SolmeaOrganFamily::transistor:    applyTransistorConfiguration(); break;
            // The tonewheel has nothing in this channel; its revision is still recorded below so
            // that the comparison settles.
            case SolmeaOrganFamily::tonewheel:     break;
        }

        appliedConfigurationRevision[index] = configuration;
    }
}

// The tonewheel and the hybrid's inner tonewheel own parameter stores and get the whole catalogue.
// The transistor and pipe engines take just the performance attack and release from it, and get
// the rest through the pending configuration.
void SolmeaOrganLayerProcessor::applyOrganParameters (SolmeaOrganFamily f, const OrganParameterSnapshot& s) noexcept
{
    const auto copyInto = [&s, this] (OrganParameterStore& target, float familyValue)
    {
        for (int id = 0; id < organParameterCount; ++id)
            target.setPlain (id, s[id]);

        // Must follow the loop, which has just copied the layer's own family and quality. The
        // inner tonewheel of the hybrid has to see family 3, and quality comes from the prepared
        // spec, so an edited quality parameter is not passed on here.
        target.setPlain (OrganParam::family, familyValue);
        target.setPlain (OrganParam::quality, static_cast<float> (spec.quality));
    };

    switch (f)
    {
        case SolmeaOrganFamily::tonewheel:
            copyInto (tonewheel.parameters(), 0.0f);
            break;

        case SolmeaOrganFamily::worshipHybrid:
            copyInto (hybrid.tonewheel().parameters(), 3.0f);
            applyHybridConfiguration (s);
            break;

        case SolmeaOrganFamily::transistor:
            transistor.setPerformanceEnvelopeMilliseconds (s[OrganParam::performanceAttack], s[OrganParam::performanceRelease]);
            break;

        case SolmeaOrganFamily::pipe:
            pipe.setPerformanceEnvelopeMilliseconds (s[OrganParam::performanceAttack], s[OrganParam::performanceRelease]);
            break;
    }
}

void SolmeaOrganLayerProcessor::applyTransistorConfiguration() noexcept
{
    transistor.setProfile (static_cast<TransistorOrganProfile> (std::min<std::uint32_t> (transistorProfile.load(), 2)), false);

    // The tabs follow the profile so that the stored user levels are what remains in the engine,
    // whatever setProfile does to them.
    for (int t = 0; t < transistorTabCount; ++t)
        transistor.setTabLevel (static_cast<TransistorOrganTab> (t), clampUnit (transistorTabLevels[t].load()));

    transistor.setVibratoEnabled (transistorVibratoEnabled.load() != 0);
    transistor.setVibratoDepth (clampUnit (transistorVibratoDepth.load()));
    transistor.setDrive (clampUnit (transistorDrive.load()));
    transistor.setStereoWidth (clampUnit (transistorStereoWidth.load()));
    // This trim belongs to the prepare spec and is separate from the family output trim, which
    // applyControllerGain multiplies in after rendering.
    transistor.setOutputTrim (spec.transistorEngineTrim);
}

void SolmeaOrganLayerProcessor::applyPipeConfiguration() noexcept
{
    for (int m = 0; m < pipeManualCount; ++m)
    {
        const auto manual = static_cast<PipeOrganManual> (m);

        for (int r = 0; r < pipeRankCount; ++r)
            pipe.setRankLevel (manual, static_cast<PipeOrganRank> (r), clampUnit (pipeRankLevels[m][r].load()));

        pipe.setSwell (manual, clampUnit (pipeSwell[m].load()));
        pipe.setTremulant (manual, pipeTremulantEnabled[m].load() != 0, clampUnit (pipeTremulantDepth[m].load()),
                           clampFinite (pipeTremulantRate[m].load(), defaultPipeTremulantRates[m], 0.1f, 12.0f));

        for (int k = 0; k < pipeManualCount; ++k)
            if (k != m)
                pipe.setCoupler (manual, static_cast<PipeOrganManual> (k), pipeCouplers[m][k].load() != 0);
    }

    pipe.setCrescendo (clampUnit (pipeCrescendo.load()));
    pipe.setTemperament (static_cast<PipeOrganTemperament> (std::min<std::uint32_t> (pipeTemperament.load(), 3)));
}

// Reached from both channels: a changed parameter comes through applyOrganParameters, a changed
// auto-mix value or control frame through the configuration revision.
void SolmeaOrganLayerProcessor::applyHybridConfiguration (const OrganParameterSnapshot& s) noexcept
{
    hybrid.setWorshipIntensity (s[OrganParam::worshipIntensity]);
    auto& layers = hybrid.worshipLayer();
    layers.setExternalDucking (s[OrganParam::worshipDucking]);

    // A performance time above 0 replaces the worship time for all layers; 0 leaves the worship
    // parameter in charge. With a performance attack of 10 and a worship attack of 800, the layers
    // get 10 ms; with 0 they get 800 ms.
    const auto attack = s[OrganParam::performanceAttack] > 0.0f ? s[OrganParam::performanceAttack] : s[OrganParam::worshipAttack];
    const auto release = s[OrganParam::performanceRelease] > 0.0f ? s[OrganParam::performanceRelease] : s[OrganParam::worshipRelease];
    static constexpr OrganParameterId levelRows[4] = { OrganParam::worshipPad, OrganParam::worshipAir, OrganParam::worshipStrings,
                                                       OrganParam::worshipShimmer };

    for (int layer = 0; layer < worshipLayerCount; ++layer)
    {
        // Reads the layer's current parameters and edits them, so fields not set here keep their
        // values. A layer with index 4 or higher has no level parameter in levelRows and keeps its
        // level too.
        auto p = layers.layerParameters (static_cast<WorshipLayer> (layer));

        if (layer < 4)
            p.level = s[levelRows[layer]];

        p.width = s[OrganParam::worshipWidth];
        p.attackMs = attack;
        p.releaseMs = release;
        p.send = s[OrganParam::reverbAmount];
        layers.setLayerParameters (static_cast<WorshipLayer> (layer), p);
    }

    hybrid.setAutoMixParameters (atomicAutoMixParameters());
    hybrid.setAutoMixControlFrame (atomicAutoMixControls());
}

} // namespace solmeaorgan
