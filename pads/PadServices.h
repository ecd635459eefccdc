#pragma once

#include "pads/PadRenderSource.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace belvarion::pads
{

/** What the continuous pad needs from the folders above it, installed once by the application (the pads library
    sits below the application shell and the Nord readers, so it cannot call them itself). Every member may be
    empty: a missing folder lookup skips those candidates, a missing Nord hook makes Nord files count as absent.

    The functions are called on the message thread and on the "PadLoader" thread, so they must be safe there. */
struct PadServices
{
    /** The application's managed data folder (the host passes AppPaths::managedDataFolder). */
    std::function<juce::File()> managedDataFolder;

    /** A library folder by its names (the host passes AppPaths::findLibrary). */
    std::function<juce::File (const juce::StringArray& names)> findLibrary;

    /** The Nord data folder; saved pad paths inside it are stored relative to it. */
    std::function<juce::File()> nordFolder;

    /** The Nord file a saved pad names, held to the rules of saved paths (nord/library/NordPaths.h
        `resolveSavedNordFile`: inside the Nord folder or the library folders, a regular file, found again where it
        moved); an empty file, with the reason in the player's words, when it cannot be used now. */
    std::function<juce::File (const juce::String& saved, juce::String& reason)> resolveSavedNordFile;

    /** A Nord sample file of the pad content folder, decoded; null when it does not load or holds no sample. */
    std::function<std::shared_ptr<const PadRenderSource> (const juce::File&)> loadNordSampleFile;

    /** Reads a Nord sample file, bundle entry or program synth layer as a custom pad. On failure returns false and
        may write an English message into `error`. */
    std::function<bool (const juce::File& file, const juce::String& subPath, CustomNordPad& result, juce::String* error)> loadCustomNordPad;
};

} // namespace belvarion::pads
