// The continuous pad's saved state ("PAD" with its "TOM" children) and its custom Nord pad source.

#include "pads/PadProcessor.h"
#include "pads/PadStateXml.h"
#include "files/RegularFiles.h"

#include <cmath>
#include <utility>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
// Custom Nord pads. Reading the Nord file happens before the source lock is taken; the lock only swaps members.

bool PadProcessor::readNordPadFile (const belvarion::pads::PadServices& services, const juce::File& file, const juce::String& subPath,
                                    belvarion::pads::CustomNordPad& pad, juce::String* error)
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

    if (services.loadCustomNordPad == nullptr)
    {
        if (error != nullptr && error->isEmpty())
            *error = "Nord pad reader not available";

        return false;
    }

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

    return pad.bank != nullptr || pad.synth != nullptr;
}

bool PadProcessor::loadNordPadFile (const juce::File& file, juce::String* error, const juce::String& subPath)
{
    belvarion::pads::CustomNordPad pad;

    if (! readNordPadFile (getServices(), file, subPath, pad, error))
        return false;

    // Whatever was still being read for the pad is older than this.
    newestNordPadRequest->fetch_add (1);
    nordPadReadUnderWay = false;
    installCustomNordPad (file, pad);
    return true;
}

bool PadProcessor::requestNordPadFile (const juce::File& file, const juce::String& subPath,
                                       std::function<void (bool, const juce::String&)> done, juce::String* error,
                                       std::function<void (const juce::File&)> placeFile)
{
    // What can be told without reading is told at once. The reader is the one installed now.
    const auto services = getServices();

    if (! file.exists() || belvarion::files::kindOf (file) != belvarion::files::FileKind::regular
        || services.loadCustomNordPad == nullptr)
    {
        belvarion::pads::CustomNordPad unused;
        return readNordPadFile (services, file, subPath, unused, error);
    }

    if (nordPadReader == nullptr)
        nordPadReader = std::make_unique<belvarion::pads::PadFileReader>();

    const auto request = newestNordPadRequest->fetch_add (1) + 1;
    nordPadReadUnderWay = true;
    auto newest = newestNordPadRequest;
    auto alive = padAlive;

    nordPadReader->queue ([this, services, file, subPath, done = std::move (done), placeFile = std::move (placeFile), request, newest,
                           alive]
    {
        // Where the file lies is looked at even when a newer request has come meanwhile: the player did import it.
        if (placeFile)
            placeFile (file);

        if (newest->load() != request)
            return;

        auto pad = std::make_shared<belvarion::pads::CustomNordPad>();
        juce::String message;
        const bool read = readNordPadFile (services, file, subPath, *pad, &message);

        // Installed on the message thread, while the pad lives and no newer request took its place.
        juce::MessageManager::callAsync ([this, file, done, request, newest, alive, pad, read, message]
        {
            if (! alive->load() || newest->load() != request)
                return;

            nordPadReadUnderWay = false;

            if (read)
                installCustomNordPad (file, *pad);

            if (done)
                done (read, message);
        });
    });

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
    // A Nord pad still being read no longer lands.
    newestNordPadRequest->fetch_add (1);
    nordPadReadUnderWay = false;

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
    const auto unreadable = juce::String::fromUTF8 ("arquivo Nord ilegível ou incompleto");

    // The pad that plays already is the one the state names: nothing to read again.
    if (file != juce::File() && hasCustomNordPad() && getCustomNordPadPath() == file.getFullPathName()
        && getCustomNordPadSubpath() == storedSub)
    {
        newestNordPadRequest->fetch_add (1);
        nordPadReadUnderWay = false;
        return;
    }

    // Until the file is read (off the message thread) the pad keeps the saved one for every save; a file that cannot
    // be read is told once the window can tell it.
    dropCustomNordPadKeepingPath (stored, storedSub);

    const auto tell = [this, stored] (const juce::String& why)
    {
        const juce::ScopedLock lock (sourceLock);
        untoldRestoreFailure = { stored, why };
    };

    if (file != juce::File()
        && requestNordPadFile (file, storedSub, [tell, unreadable] (bool installed, const juce::String&)
                               {
                                   if (! installed)
                                       tell (unreadable);
                               }))
        return;

    newestNordPadRequest->fetch_add (1);
    nordPadReadUnderWay = false;

    if (services.resolveSavedNordFile != nullptr)
        tell (reason.isNotEmpty() ? reason : unreadable);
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
