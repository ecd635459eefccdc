#pragma once

// Where the readings of a layer engine's page moved between two looks, in the engine's own words for the places.

#include "scenes/SceneTargets.h"

namespace belvarion::test::scenes
{

/** The places of the page's settings whose readings differ between `before` and `after` (read alike), each once. */
inline juce::StringArray movedPlaces (belvarion::scenes::SceneEngine& engine, const belvarion::scenes::SceneEngine::PageSettings& before,
                                      const belvarion::scenes::SceneEngine::PageSettings& after)
{
    juce::StringArray places;

    for (size_t i = 0; i < juce::jmin (before.values.size(), after.values.size()); ++i)
        if (after.values[i] != before.values[i])
            places.addIfNotAlreadyThere (engine.pageSettingPlace (false, (int) i));

    for (int i = 0; i < juce::jmin (before.texts.size(), after.texts.size()); ++i)
        if (after.texts[i] != before.texts[i])
            places.addIfNotAlreadyThere (engine.pageSettingPlace (true, i));

    return places;
}

} // namespace belvarion::test::scenes
