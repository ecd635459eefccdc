// The continuous pad's saved state ("PAD" with its "TOM" children) and its custom Nord pad source.

#include "pads/PadProcessor.h"
#include "pads/PadStateXml.h"
#include "files/RegularFiles.h"

#include <cmath>
#include <utility>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
// Custom Nord pads. Reading the Nord file happens before the source lock is taken; the lock only swaps members.

bool PadProcessor::loadNordPadFile (const juce::File& file, juce::String* error, const juce::String& subPath)
{
    if (! file.exists())
    {
        if (error != nullptr)
            *error = "File not found: " + file.getFullPathName();

        return false;
    }

    // Whatever names it (a file dialog, a saved state, a session), only a regular file reaches the Nord reader: a
    // FIFO in its place would keep the calling thread waiting for a writer that never comes.
    if (belvarion::files::kindOf (file) != belvarion::files::FileKind::regular)
    {
        if (error != nullptr)
            *error = "Not a regular file: " + file.getFullPathName();

        return false;
    }

    const auto services = getServices();

    if (services.loadCustomNordPad == nullptr)
    {
        if (error != nullptr && error->isEmpty())
            *error = "Nord pad reader not available";

        return false;
    }

    belvarion::pads::CustomNordPad pad;

    try
    {
        if (! services.loadCustomNordPad (file, subPath.trim(), pad, error))
            return false;
    }
    catch (...)
    {
        if (error != nullptr && error->isEmpty())
            *error = "Nord pad could not be read";

        return false;
    }

    if (pad.bank == nullptr && pad.synth == nullptr)
        return false;

    installCustomNordPad (file, pad);
    return true;
}

void PadProcessor::installCustomNordPad (const juce::File& file, const belvarion::pads::CustomNordPad& pad)
{
    {
        const juce::ScopedLock lock (sourceLock);
        customBank = pad.bank;
        synthPad = pad.synth;
        synthPadActive = pad.synth != nullptr;
        customName = pad.name.isNotEmpty() || pad.bank == nullptr ? pad.name : pad.bank->getDisplayName();
        customPath = file.getFullPathName();
        customSubpath = pad.subPath;
        keptNordPadPath.clear();
        keptNordPadSubpath.clear();
        sourceGeneration.fetch_add (1);
    }

    invalidateCacheForSourceSwap();
}

void PadProcessor::forgetCustomSourceLocked()
{
    customBank.reset();
    synthPad.reset();
    synthPadActive = false;
    customName.clear();
    customPath.clear();
    customSubpath.clear();
}

void PadProcessor::clearNordPadFile()
{
    {
        const juce::ScopedLock lock (sourceLock);
        forgetCustomSourceLocked();
        keptNordPadPath.clear();
        keptNordPadSubpath.clear();
        sourceGeneration.fetch_add (1);
    }

    invalidateCacheForSourceSwap();
}

void PadProcessor::dropCustomNordPadKeepingPath (const juce::String& storedPath, const juce::String& storedSubpath)
{
    bool wasInstalled;

    {
        const juce::ScopedLock lock (sourceLock);
        wasInstalled = customBank != nullptr || synthPadActive;
        forgetCustomSourceLocked();
        keptNordPadPath = storedPath;
        keptNordPadSubpath = storedSubpath;

        if (wasInstalled)
            sourceGeneration.fetch_add (1);
    }

    if (wasInstalled)
        invalidateCacheForSourceSwap();
}

juce::String PadProcessor::getCustomNordPadPath() const
{
    const juce::ScopedLock lock (sourceLock);
    return customPath;
}

juce::String PadProcessor::getCustomNordPadSubpath() const
{
    const juce::ScopedLock lock (sourceLock);
    return customSubpath;
}

juce::String PadProcessor::getCustomNordPadName() const
{
    const juce::ScopedLock lock (sourceLock);

    if (customName.isNotEmpty())
        return customName;

    return customBank != nullptr ? customBank->getDisplayName() : juce::String();
}

bool PadProcessor::hasCustomNordPad() const
{
    const juce::ScopedLock lock (sourceLock);
    return customBank != nullptr || synthPadActive;
}

//==============================================================================
PadProcessor::Levels PadProcessor::levels() const
{
    return { volumeParam != nullptr ? volumeParam->get() : gain.load(), cutoffParam != nullptr ? cutoffParam->get() : 1.0f };
}

void PadProcessor::setLevels (Levels l)
{
    if (std::isfinite (l.gain))
    {
        const auto v = juce::jlimit (0.0f, 1.5f, l.gain);
        gain.store (v);

        if (volumeParam != nullptr)
            volumeParam->setValueNotifyingHost (volumeParam->convertTo0to1 (v));
    }

    if (std::isfinite (l.cutoff) && cutoffParam != nullptr)
        cutoffParam->setValueNotifyingHost (cutoffParam->convertTo0to1 (juce::jlimit (0.0f, 1.0f, l.cutoff)));
}

void PadProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    writeState (destData, true);
}

void PadProcessor::getStateWithoutLevels (juce::MemoryBlock& destData)
{
    writeState (destData, false);
}

void PadProcessor::writeState (juce::MemoryBlock& destData, bool withLevels)
{
    juce::XmlElement pad ("PAD");

    if (withLevels)
    {
        const auto l = levels();
        pad.setAttribute ("gain", (double) l.gain);
        pad.setAttribute ("cutoff", (double) l.cutoff);
    }

    juce::String path, subPath, keptPath, keptSubPath;

    {
        const juce::ScopedLock lock (sourceLock);
        path = customPath;
        subPath = customSubpath;
        keptPath = keptNordPadPath;
        keptSubPath = keptNordPadSubpath;
    }

    if (path.isNotEmpty())
    {
        const auto services = getServices();

        if (services.nordFolder != nullptr && juce::File::isAbsolutePath (path))
        {
            const juce::File file (path);
            const auto nordFolder = services.nordFolder();

            if (file.existsAsFile() && nordFolder != juce::File() && file.isAChildOf (nordFolder))
                path = file.getRelativePathFrom (nordFolder);
        }
    }
    else
    {
        // A saved custom pad that could not be found this time is written back as it was read, so that it is
        // there again once its file returns.
        path = keptPath;
        subPath = keptSubPath;
    }

    if (path.isNotEmpty())
    {
        pad.setAttribute ("nordPadPath", path);

        if (subPath.isNotEmpty())
            pad.setAttribute ("nordPadSubpath", subPath);
    }

    for (int key = 0; key < 12; ++key)
    {
        const auto& t = tomSettings[(size_t) key];

        if (t.isDefault())
            continue;

        auto* tom = pad.createNewChildElement ("TOM");
        tom->setAttribute ("tom", key);
        tom->setAttribute ("oitava", t.oitava);
        tom->setAttribute ("entrada", "note");
        tom->setAttribute ("modoVel", t.modoVel);
        tom->setAttribute ("velFixa", t.velFixa);
        tom->setAttribute ("disparo", t.disparo);

        if (t.nota >= 0)
            tom->setAttribute ("nota", t.nota);

        if (t.teclaPc != 0)
            tom->setAttribute ("teclaPc", juce::KeyPress (t.teclaPc).getTextDescription());
    }

    copyXmlToBinary (pad, destData);
}

void PadProcessor::restoreCustomNordPad (const juce::XmlElement& state)
{
    const auto stored = state.getStringAttribute ("nordPadPath").trim();
    const auto storedSub = state.getStringAttribute ("nordPadSubpath").trim();

    {
        const juce::ScopedLock lock (sourceLock);
        untoldRestoreFailure = {};
    }

    if (stored.isEmpty())
    {
        if (hasCustomNordPad())
            clearNordPadFile();

        const juce::ScopedLock lock (sourceLock);
        keptNordPadPath.clear();
        keptNordPadSubpath.clear();
        return;
    }

    // The path may come from another player's session: it is used only where the rules of saved paths allow, and
    // the folders the program searches stay as the player set them.
    const auto services = getServices();
    juce::String reason;
    const auto file = services.resolveSavedNordFile != nullptr ? services.resolveSavedNordFile (stored, reason) : juce::File();
    const bool loaded = file != juce::File() && loadNordPadFile (file, nullptr, storedSub);

    if (loaded)
        return;

    dropCustomNordPadKeepingPath (stored, storedSub);

    if (services.resolveSavedNordFile == nullptr)
        return;

    const juce::ScopedLock lock (sourceLock);
    untoldRestoreFailure = { stored, reason.isNotEmpty() ? reason : juce::String::fromUTF8 ("arquivo Nord ilegível ou incompleto") };
}

PadProcessor::RestoreFailure PadProcessor::takeUntoldRestoreFailure()
{
    const juce::ScopedLock lock (sourceLock);
    return std::exchange (untoldRestoreFailure, {});
}

void PadProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = belvarion::pads::readPadStateXml (data, sizeInBytes, belvarion::pads::padStateRoot);

    if (xml == nullptr)
        return;

    if (xml->hasAttribute ("gain"))
    {
        const auto current = volumeParam != nullptr ? volumeParam->get() : gain.load();
        auto v = xml->getDoubleAttribute ("gain", current);
        v = std::isfinite (v) ? juce::jlimit (0.0, 1.5, v) : (double) current;
        gain.store ((float) v);

        if (volumeParam != nullptr)
            volumeParam->setValueNotifyingHost (volumeParam->convertTo0to1 ((float) v));
    }

    if (xml->hasAttribute ("cutoff") && cutoffParam != nullptr)
    {
        auto c = xml->getDoubleAttribute ("cutoff", cutoffParam->get());
        c = std::isfinite (c) ? juce::jlimit (0.0, 1.0, c) : (double) cutoffParam->get();
        cutoffParam->setValueNotifyingHost (cutoffParam->convertTo0to1 ((float) c));
    }

    restoreCustomNordPad (*xml);

    for (auto* tom : xml->getChildWithTagNameIterator ("TOM"))
    {
        const auto key = tom->getIntAttribute ("tom", -1);

        if (! juce::isPositiveAndBelow (key, 12))
            continue;

        const auto input = tom->getStringAttribute ("entrada", "note");

        if (input.isNotEmpty() && input != "note")
            continue;

        const auto mode = [] (int v) { return v == 1 || v == 2 ? v : 0; };

        TomSettings t;
        t.oitava = juce::jlimit (-2, 8, tom->getIntAttribute ("oitava", 3));
        t.nota = tom->hasAttribute ("nota") ? juce::jlimit (0, 127, tom->getIntAttribute ("nota", 0)) : -1;
        t.velFixa = juce::jlimit (1, 127, tom->getIntAttribute ("velFixa", 100));
        t.modoVel = mode (tom->getIntAttribute ("modoVel", 0));
        t.disparo = mode (tom->getIntAttribute ("disparo", 0));
        t.teclaPc = tom->hasAttribute ("teclaPc")
                      ? juce::KeyPress::createFromDescription (tom->getStringAttribute ("teclaPc")).getKeyCode()
                      : 0;
        t.entrada = 0;
        tomSettings[(size_t) key] = t;
    }

    // No two keys keep the same computer key: the lowest key keeps it.
    for (int key = 1; key < 12; ++key)
    {
        auto& code = tomSettings[(size_t) key].teclaPc;

        for (int lower = 0; lower < key && code != 0; ++lower)
            if (tomSettings[(size_t) lower].teclaPc == code)
                code = 0;
    }
}
