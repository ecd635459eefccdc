/*
 * Puts one organ processor behind the engine's two organ interfaces. Settings go in as plain
 * numbers and are turned into the organ's own types on the way; results and refusals come back
 * from the organ unchanged. The adapter keeps no copy of what was prepared: rate, block size,
 * quality and seed are read back from the organ's own spec, so they cannot drift from it. The
 * catalogue rules that need the organ's parameter names are settled here too.
 */
#include "engine/content/SolmeaOrganLayerSource.h"

#include <limits>

namespace belvarion::engine
{

namespace
{
    using solmeaorgan::SolmeaOrganFamily;

    /** Family numbers arrive from saved state and callers; anything outside 0..3 is passed on as an invalid family
        (the organ refuses it) rather than folded onto a valid one. */
    SolmeaOrganFamily familyFrom (int family) noexcept
    {
        // Both -1 and 4 become 0xFF. Preparing, selecting a family and setting a trim all convert
        // through here, so they treat a bad number alike.
        return static_cast<SolmeaOrganFamily> (family >= 0 && family <= 3 ? family : 0xFF);
    }
}

// The organ is created here and stays for the adapter's whole life, which is why the methods use
// the pointer without a null check.
SolmeaOrganLayerSource::SolmeaOrganLayerSource()
    : organ (std::make_unique<solmeaorgan::SolmeaOrganLayerProcessor>())
{
}

SolmeaOrganLayerSource::~SolmeaOrganLayerSource() = default;

bool SolmeaOrganLayerSource::prepare (const OrganPrepareSpec& s)
{
    // Checked before the casts below: a block size of -1 would turn into a huge unsigned number,
    // and a quality outside 0..2 into an enum value without a name. A refusal here leaves the
    // organ untouched.
    if (s.maximumBlock < 1 || s.quality < 0 || s.quality > 2)
        return false;

    solmeaorgan::SolmeaOrganLayerPrepareSpec spec;
    spec.sampleRate = s.sampleRate;
    spec.maximumBlock = (std::uint64_t) s.maximumBlock;
    spec.seed = s.seed;
    spec.quality = (solmeaorgan::SolmeaOrganLayerQuality) s.quality;
    spec.family = familyFrom (s.family);
    spec.transistorEngineTrim = s.transistorTrim;
    spec.pipeEngineTrim = s.pipeTrim;
    spec.pipeTuningA = s.pipeTuningA;
    spec.pipeStereoWidth = s.pipeStereoWidth;
    return organ->prepare (spec);
}

void SolmeaOrganLayerSource::reset()
{
    organ->reset();
}

void SolmeaOrganLayerSource::setProcessingSuspended (bool suspended)
{
    organ->setProcessingSuspended (suspended);
}

double SolmeaOrganLayerSource::preparedSampleRate() const
{
    return organ->prepareSpec().sampleRate;
}

int SolmeaOrganLayerSource::preparedMaximumBlock() const
{
    const auto block = organ->prepareSpec().maximumBlock;
    // The organ counts blocks in 64 bits and can also be prepared directly through `processor()`,
    // so a size beyond int is capped rather than cut to a wrong number.
    return (int) std::min<std::uint64_t> (block, (std::uint64_t) std::numeric_limits<int>::max());
}

void SolmeaOrganLayerSource::getStateInformation (juce::MemoryBlock& destination)
{
    organ->getStateInformation (destination);
}

bool SolmeaOrganLayerSource::setStateInformation (const void* data, size_t size)
{
    return organ->setStateInformation (data, size);
}

bool SolmeaOrganLayerSource::selectFamilyWhileSuspended (int family)
{
    return organ->selectFamilyWhileSuspended (familyFrom (family));
}

void SolmeaOrganLayerSource::setFamilyOutputTrim (int family, float trim)
{
    organ->setFamilyOutputTrim (familyFrom (family), trim);
}

int SolmeaOrganLayerSource::activeFamily() const
{
    return solmeaorgan::familyIndex (organ->activeFamily());
}

bool SolmeaOrganLayerSource::isPrepared() const noexcept
{
    return organ->diagnostics().prepared;
}

void SolmeaOrganLayerSource::setParameterPlain (int id, float value) noexcept
{
    organ->setParameterPlain (id, value);
}

void SolmeaOrganLayerSource::setChannelPerformanceEnvelopeSeconds (float attack, float release) noexcept
{
    organ->setChannelPerformanceEnvelopeSeconds (attack, release);
}

bool SolmeaOrganLayerSource::processBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                                           juce::AudioBuffer<float>* aux) noexcept
{
    return organ->processBlock (buffer, midi, aux);
}

bool SolmeaOrganLayerSource::changeQuality (int quality, juce::String& error)
{
    return organ->changeQuality (quality, error);
}

int SolmeaOrganLayerSource::preparedQuality() const
{
    // Undoes the cast made in `prepare`, so the numbers 0..2 come back as they went in.
    return (int) organ->prepareSpec().quality;
}

uint64_t SolmeaOrganLayerSource::preparedSeed() const
{
    return organ->prepareSpec().seed;
}

void SolmeaOrganLayerSource::releaseNewerState()
{
    organ->releaseNewerState();
}

bool SolmeaOrganLayerSource::restoreDefaultSettings()
{
    return organ->restoreDefaultSettings();
}

bool SolmeaOrganLayerSource::holdsNewerState() const
{
    return organ->holdsNewerState();
}

float SolmeaOrganLayerSource::parameterPlain (int id) const noexcept
{
    return organ->parameters().getPlain (id);
}

// The interface header does not include the organ, so it states the count itself. When the
// catalogue grows or shrinks, the build stops here until that constant follows.
static_assert (OrganLayerControls::numParameters == solmeaorgan::organParameterCount, "one row per catalogue parameter");

bool OrganLayerControls::isSoundSetting (int id) noexcept
{
    namespace P = solmeaorgan::OrganParam;
    // Works by exclusion: ids outside 0..65 are refused first, then the five named ones. A
    // parameter added to the catalogue therefore counts as a sound setting unless it is listed
    // here.
    return juce::isPositiveAndBelow (id, numParameters) && id != P::family && id != P::quality && id != P::expression
           && id != P::performanceAttack && id != P::performanceRelease;
}

bool SolmeaOrganLayerSource::isProcessingSuspended() const noexcept
{
    return organ->isProcessingSuspended();
}

// Each call makes a separate organ. The caller holds it as an `OrganLayerSource` and reaches the
// `OrganLayerControls` side by a cross-cast.
std::unique_ptr<OrganLayerSource> makeSolmeaOrganLayerSource()
{
    return std::make_unique<SolmeaOrganLayerSource>();
}

} // namespace belvarion::engine
