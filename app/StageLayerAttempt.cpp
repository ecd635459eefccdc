#include "app/StageLayerAttempt.h"

namespace belvarion::stage
{

LayerAttempt::LayerAttempt (int layer, std::vector<PatchSource> list) : target (layer), candidates (std::move (list)) {}

bool LayerAttempt::load (VedizurProcessor& engine, const PatchSource& source)
{
    switch (source.kind)
    {
        case PatchSource::Kind::nordPiano:
            return engine.loadNordIntoLayer (target, source.file, {}, true);

        case PatchSource::Kind::timbre:
            if (! juce::isPositiveAndBelow (source.entry, engine.entries.size()))
                return false;

            engine.loadTimbreIntoLayer (target, engine.entries.getReference (source.entry), true);
            return true;

        case PatchSource::Kind::soundFont:
            return engine.loadSoundFontIntoLayer (target, source.file, source.preset, true);

        case PatchSource::Kind::organ:
            return engine.loadSolmeaOrganIntoLayer (target, source.organFamily, nullptr, true);

        case PatchSource::Kind::none:
            break;
    }

    return false;
}

void LayerAttempt::failed (VedizurProcessor& engine, const PatchSource& source, bool loaded)
{
    (loaded ? silent : notLoaded).add (source.name);

    // The engine's word for the failure goes with the attempt's result, not in a notice of its own that the
    // result's would cover.
    for (auto& f : engine.takeUntoldLoadFailures (1u << target))
        engineFailures.push_back (std::move (f));

    juce::Logger::writeToLog ("STAGE: canal " + juce::String (target + 1) + ": " + source.name
                              + (loaded ? " carregou sem som" : " nao carregou"));
}

LayerAttempt::State LayerAttempt::step (VedizurProcessor& engine)
{
    if (current != State::trying)
        return current;

    const auto l = (size_t) target;

    if (waitingForLoad)
    {
        if (engine.loadGeneration[l].load() != generation)
            return current = State::nothing;

        const auto& source = candidates[(size_t) next - 1];

        if (! engine.layerLoadHandedBack (target, generation))
        {
            // A SoundFont or Nord file waiting its turn at the disk behind other loads (the other instruments of an
            // auto patch) is not slow yet: its time counts from its first read.
            if (engine.isSoundFontLoadWaitingItsTurn (target) || engine.isNordLoadWaitingItsTurn (target))
                loadAskedAt = juce::Time::getMillisecondCounter();

            if (juce::Time::getMillisecondCounter() - loadAskedAt < loadWaitMs)
                return current;

            // Too slow for the stage: the next candidate's load supersedes this one.
            waitingForLoad = false;
            notLoaded.add (source.name);
            juce::Logger::writeToLog ("STAGE: canal " + juce::String (target + 1) + ": " + source.name + " demorou demais");
        }
        else
        {
            waitingForLoad = false;

            // The files the timbre went without are told with the attempt's result, and only for the sound kept.
            auto without = engine.takeUntoldLeftOutFiles (1u << target);

            if (! engine.loadFailed[l].load() && engine.layerGivesSound (target))
            {
                leftOut = std::move (without);
                return current = State::sounds;
            }

            failed (engine, source, ! engine.loadFailed[l].load());
        }
    }

    while (next < (int) candidates.size())
    {
        const auto& source = candidates[(size_t) next++];

        if (! load (engine, source))
        {
            failed (engine, source, false);
            continue;
        }

        if (source.kind == PatchSource::Kind::timbre || source.kind == PatchSource::Kind::soundFont
            || source.kind == PatchSource::Kind::nordPiano)
        {
            generation = engine.loadGeneration[l].load();
            loadAskedAt = juce::Time::getMillisecondCounter();
            waitingForLoad = true;
            return current;
        }

        if (engine.layerGivesSound (target))
            return current = State::sounds;

        failed (engine, source, true);
    }

    return current = State::nothing;
}

} // namespace belvarion::stage
