// The console's catalogue of layer content: building it and the 14 instrument combos, keeping each strip on what
// its layer holds across a rebuild, and turning a chosen combo id into a load on the layer engine.

#include "ui/console/VedizurEditor.h"

#include "engine/state/VedizurProcessor.h"
#include "nord/library/NordLibraryResolver.h"
#include "nord/library/NordPaths.h"
#include "ui/picker/PickerCatalogue.h"
#include "ui/picker/PickerCategories.h"
#include "ui/picker/PickerNordCatalogue.h"
#include "ui/plugins/PluginWindows.h"

namespace
{
    /** A piano file as the catalogue asked for its header: a file that changes is asked for again. */
    juce::String nordHeaderKey (const juce::File& file)
    {
        // Size and time in milliseconds join the path so that a replaced file gets a new key. The
        // same key marks a file as asked in nordHeadersAsked and indexes nordProgramFacts, so
        // facts read from an older version are not found for a newer one.
        return file.getFullPathName() + "|" + juce::String (file.getSize()) + "|"
             + juce::String (file.getLastModificationTime().toMilliseconds());
    }
}

juce::String VedizurEditor::categoryFor (const juce::String& name) { return belvarion::picker::categoryFor (name); }

juce::String VedizurEditor::categoryDisplayTitle (const juce::String& key) { return belvarion::picker::categoryDisplayTitle (key); }

juce::String VedizurEditor::categoryTitleFor (const juce::String& name) const
{
    // A name containing "hybrid" is settled before the entries are searched, so even a category
    // stored in its entry does not change this title. The literal is split after \xad because the
    // following b is a hex digit and would be taken into the escape.
    if (name.containsIgnoreCase ("hybrid"))
        return juce::String::fromUTF8 ("H\xc3\xad" "brido");

    juce::String key;

    for (auto& entry : engine.entries)
    {
        if (entry.name == name)
        {
            // The first entry with exactly this name decides, and its own category wins over the
            // one derived from the name.
            key = entry.category.isNotEmpty() ? entry.category : belvarion::picker::categoryFor (entry.name);
            break;
        }
    }

    // Reached for names the catalogue does not list, such as content that came from elsewhere; the
    // category is then derived from the name alone.
    if (key.isEmpty())
        key = belvarion::picker::categoryFor (name);

    return belvarion::picker::categoryCaptionTitle (key);
}

// Colours are tried in order of precedence: the channel's own colour, the lead of a Nord session,
// a hosted plug-in, then the kind of timbre. The first match returns, so moving a test changes
// which colour wins.
juce::Colour VedizurEditor::categoryColourFor (int layer) const
{
    if (juce::isPositiveAndBelow (layer, 14) && engine.cor[(size_t) layer] >= 0)
        return VedizurProcessor::channelColour (engine.cor[(size_t) layer]);

    const auto& session = engine.nordSession;

    // Just the session's base layer takes this colour; the other layers in ownedLayerMask fall
    // through to the tests below and are coloured by their own content.
    if (session.active && session.ownedLayerMask != 0 && session.baseLayer == layer)
        return juce::Colour (0xff66818au);

    // Out-of-range layers leave here with a neutral grey, since everything after this point
    // indexes engine.layers without another check.
    if (! juce::isPositiveAndBelow (layer, 14))
        return juce::Colour (0xffa3a1adu);

    juce::String timbre;
    {
        // The name is copied inside its own scope so that namesLock is released before pluginLock
        // is taken. The two locks are not held together here, which rules out a lock-order
        // deadlock from this method.
        const juce::ScopedLock names (engine.namesLock);
        timbre = engine.layers[(size_t) layer].timbre;
    }

    bool hasPlugin = false;
    {
        const juce::ScopedLock plugins (engine.pluginLock);
        hasPlugin = engine.layers[(size_t) layer].instrument != nullptr;
    }

    if (hasPlugin)
        return juce::Colour (0xff96643fu);

    return belvarion::picker::kindColour (TimbreGlyph::kindForName (timbre));
}

//==============================================================================
int VedizurEditor::comboIdForLayerContent (int layer) const
{
    // An id of 0 is a JUCE combo's "nothing selected", and this method returns it whenever the
    // layer's content has no row to point at.
    if (! juce::isPositiveAndBelow (layer, 14))
        return 0;

    const auto idx = (size_t) layer;
    auto& l = engine.layers[idx];

    // A plug-in still being loaded counts as the layer's content. With plug-in A running and B
    // pending, the id looked up is B's, so a rebuild in the middle of a load does not put the
    // strip back on A.
    if (juce::PluginDescription pending; engine.getPendingInstrumentDescription (layer, pending) || l.instrument != nullptr)
    {
        const auto id = l.instrument != nullptr && ! engine.getPendingInstrumentDescription (layer, pending)
                            ? l.instrument->getPluginDescription().createIdentifierString()
                            : pending.createIdentifierString();

        // The match is by identifier string, and the position found becomes the id: the third
        // plug-in in the list gives firstPluginId + 2. applyInstrumentChoice subtracts the same
        // base, so both must read the same list.
        for (int k = 0; k < instrumentPlugins.size(); ++k)
            if (instrumentPlugins.getReference (k).createIdentifierString() == id)
                return belvarion::picker::firstPluginId + k;

        return 0;
    }

    // The family is clamped to 0..3 to stay within the four organ ids that applyInstrumentChoice
    // accepts.
    if (engine.solmeaOrgan[idx].load())
        return belvarion::picker::firstOrganId + juce::jlimit (0, 3, engine.organFamily[idx]);

    juce::String timbre, library, soundFontPath;
    {
        // The strings are copied under the lock so that the list searches below can run without
        // holding it.
        const juce::ScopedLock names (engine.namesLock);
        timbre = l.timbre;
        library = l.lib;
        soundFontPath = engine.sfPath[idx];
    }

    if (engine.soundFont[idx].load())
    {
        for (int k = 0; k < soundFontFiles.size(); ++k)
            if (soundFontFiles.getReference (k).getFullPathName() == soundFontPath)
                return belvarion::picker::firstSoundFontId + k;

        return 0;
    }

    if (engine.nordActive[idx].load())
    {
        juce::String path, subpath;
        {
            const juce::ScopedLock names (engine.namesLock);
            path = engine.nordPath[idx];
            subpath = engine.nordSubpath[idx];
        }

        for (int k = 0; k < nordPickerEntries.size(); ++k)
        {
            const auto& entry = nordPickerEntries.getReference (k);

            // Both parts are compared because several sounds can sit in one bundle file; the path
            // alone would select the first of them.
            if (entry.file.getFullPathName() == path && entry.entryPath == subpath)
                return belvarion::picker::firstNordId + k;
        }

        return 0;
    }

    // An empty name does not prove an empty layer. For layer 3 the bit tested is 1 << 3 = 8: if it
    // is set, the layer has content without a name and the combo stays unselected, otherwise the
    // empty-channel row is chosen.
    if (timbre.isEmpty())
        return (engine.layersWithContent.load() & (1u << layer)) != 0 ? 0 : belvarion::picker::emptyChannelId;

    for (int k = 0; k < engine.entries.size(); ++k)
    {
        const auto& entry = engine.entries.getReference (k);

        // The layer may hold either the raw entry name or its pretty label, so both are accepted.
        // The library narrows the match only when the layer has one. The first match ends the
        // search, even if that entry is filtered out of the picker and gives 0.
        if ((entry.name == timbre || VedizurProcessor::prettyLabel (entry.name) == timbre)
            && (library.isEmpty() || entry.library == library))
            return VedizurProcessor::isSampleVedizuRelectableInPicker (entry, legacyPianoFilter) ? belvarion::picker::firstTimbreId + k : 0;
    }

    return 0;
}

// Rebuilds the lists and the rows together, because a row's id is a base plus a position in one of
// those lists. Replacing a list without refilling the combos would make their ids point at other
// sounds.
void VedizurEditor::populateCombos()
{
    namespace pk = belvarion::picker;

    // 1. Whether a stage-piano library exists (it hides the older sample pianos).
    legacyPianoFilter = ! belvarion::nord::NordPaths::findNordFilesInDirectories (belvarion::nord::NordPaths::searchDirectories(),
                                                                                  "*.npno;*.NPNO", 3, 1).isEmpty();

    // 3. to 11. The catalogue, in its display order: the curated Nord pianos before the organ engines, every other
    // Nord file and bundle sound after them.
    pickerItems.clearQuick();
    pk::appendEmptyChannelEntry (pickerItems);

    const auto resolver = engine.nordResolver;
    juce::Array<juce::File> headersToRead, programsToRead;
    const auto nord = pk::buildNordCatalogue (pk::findNordCatalogueFiles(), belvarion::nord::NordPaths::programMemory(),
                                              [resolver] (uint32_t hash, int bank)
                                              {
                                                  return resolver != nullptr ? resolver->resolvePianoDisplayName (hash, bank)
                                                                             : juce::String();
                                              },
                                              [this, &headersToRead] (const juce::File& file)
                                              {
                                                  belvarion::nord::NpnoHeaderSummary summary;

                                                  // No header is read from disk at this point: a file
                                                  // neither cached nor asked for yet is queued, and
                                                  // the summary goes back as it stands so the list can
                                                  // be built at once.
                                                  if (! belvarion::nord::NpnoBank::cachedHeader (file, summary)
                                                      && ! nordHeadersAsked.contains (nordHeaderKey (file)))
                                                      headersToRead.add (file);

                                                  return summary;
                                              },
                                              [this, &programsToRead] (const juce::File& file)
                                                  -> std::optional<pk::NordProgramFacts>
                                              {
                                                  const auto key = nordHeaderKey (file);

                                                  // Facts already read for this version of the file
                                                  // are reused. Otherwise the catalogue gets nullopt
                                                  // for now, and the file is queued unless an earlier
                                                  // build has asked for it.
                                                  if (const auto read = nordProgramFacts.find (key); read != nordProgramFacts.end())
                                                      return read->second;

                                                  if (! nordHeadersAsked.contains (key))
                                                      programsToRead.add (file);

                                                  return std::nullopt;
                                              });
    readNordHeadersThenRebuild (headersToRead, programsToRead);
    // Position k in this list is what firstNordId + k means in comboIdForLayerContent and
    // applyInstrumentChoice, so the order of nord.entries must be kept.
    nordPickerEntries.clearQuick();
    nordPickerEntries.ensureStorageAllocated ((int) nord.entries.size());

    for (const auto& entry : nord.entries)
        nordPickerEntries.add ({ entry.file, entry.entryPath });

    pickerItems.addArray (nord.curatedItems);
    pk::appendOrganEntries (pickerItems);
    pickerItems.addArray (nord.libraryItems);
    pk::appendNordImportCommand (pickerItems);
    // The file list is replaced before its rows are appended from it, so that rows and positions
    // agree.
    soundFontFiles = pk::listSoundFontFiles (VedizurProcessor::soundFontsFolder());
    pk::appendSoundFontEntries (pickerItems, soundFontFiles);
    pk::appendSoundFontImportCommand (pickerItems);
    pk::appendInstrumentPluginEntries (pickerItems, instrumentPlugins);
    pk::appendSampleTimbreEntries (pickerItems, engine.entries, legacyPianoFilter);
    appendDownloadablePacksToPicker();

    // 12. The combos. Ids are positions in lists this build recreated, so a strip is put back on what its layer
    // holds rather than on its old id, which may now name another sound; content the catalogue does not list
    // leaves the combo without a selection (the refresh writes its name).
    for (int i = 0; i < 14; ++i)
    {
        auto& box = strips[(size_t) i].instrumentBox;
        pk::fillInstrumentCombo (box, pickerItems);
        // Sent without notification: a normal change would run applyInstrumentChoice and load the
        // sound again on the layer that already holds it.
        box.setSelectedId (comboIdForLayerContent (i), juce::dontSendNotification);
    }

    // 13.
    populatedEntryCount = engine.entries.size();
}

void VedizurEditor::readNordHeadersThenRebuild (const juce::Array<juce::File>& pianos, const juce::Array<juce::File>& programs)
{
    // This return ends the cycle of populateCombos, read and rebuild. Files queued by one pass are
    // marked as asked below, so the next pass queues nothing unless a file is new or has changed.
    if (pianos.isEmpty() && programs.isEmpty())
        return;

    // A file is read once per version, whether or not it turns out valid (an invalid piano header is never cached
    // and is listed by its file's name, as a read would list it; an unreadable program gets empty facts).
    juce::StringArray programKeys;

    // Marked before the read starts, so a rebuild that happens while the pool is still reading
    // does not queue the same files again.
    for (const auto& file : pianos)
        nordHeadersAsked.add (nordHeaderKey (file));

    for (const auto& file : programs)
    {
        // Keys are kept in the order of the programs so that rebuild can pair them with the facts
        // by index. They are taken before the read, so the facts are stored under the version that
        // was asked for.
        programKeys.add (nordHeaderKey (file));
        nordHeadersAsked.add (programKeys.strings.getLast());
    }

    // A drive that is waking up holds the first open of each file for seconds: the window lists the pianos and
    // programs by their files' names meanwhile, and by what they hold once these are read on the library pool.
    using Facts = std::vector<belvarion::picker::NordProgramFacts>;
    // Captures copies of the lists and touches no member of the editor, which lets it run on a
    // worker thread while the editor changes or closes. The piano summaries are not passed on; the
    // next populateCombos looks for them in the bank's cache.
    const auto read = [pianos, programs]
    {
        for (const auto& file : pianos)
            belvarion::nord::NpnoBank::inspectHeader (file);

        Facts facts;

        for (const auto& file : programs)
            facts.push_back (belvarion::picker::readNordProgramFacts (file));

        return facts;
    };
    const auto rebuild = [safe = juce::Component::SafePointer<VedizurEditor> (this), programKeys] (const Facts& facts)
    {
        // The editor may have been closed between the read and this message.
        if (safe == nullptr)
            return;

        for (size_t i = 0; i < facts.size() && (int) i < programKeys.size(); ++i)
            safe->nordProgramFacts[programKeys[(int) i]] = facts[i];

        safe->populateCombos();

        // An open picker shows the pianos by their headers too, its selection, scroll and downloads' states kept.
        if (safe->timbrePicker != nullptr)
        {
            // Must follow populateCombos, since it hands the open picker the pickerItems that call
            // has just rebuilt.
            safe->timbrePicker->replaceItems (safe->pickerItems, safe->pickerComboId());
            safe->applyPickerDownloadState();
        }
    };
    const auto readThenRebuild = [read, rebuild]
    {
        // The shared pointer lets the queued message be copied without copying the facts
        // themselves.
        auto facts = std::make_shared<Facts> (read());
        juce::MessageManager::callAsync ([rebuild, facts] { rebuild (*facts); });
    };

    // If no worker can be started, the files are read on the calling thread. The rebuild is still
    // posted as a message, so populateCombos is not entered again while its own call is running.
    if (! engine.startWorkerThread (readThenRebuild))
        readThenRebuild();
}

// Reads the id chosen in the strip's combo and sends it to the matching load. Ranges are tested in
// a fixed order, and where a load is refused the strip is refreshed, because the combo already
// shows a sound the layer did not take.
void VedizurEditor::applyInstrumentChoice (int layer)
{
    namespace pk = belvarion::picker;

    if (! juce::isPositiveAndBelow (layer, 14) || ! aliveToken->load() || suppressComboChanges)
        return;

    selectStrip (layer);
    const int id = strips[(size_t) layer].instrumentBox.getSelectedId();

    // Windows and panels of the old content close before anything is loaded, as they refer to an
    // instrument that may be about to go. This happens for whatever id was chosen, including a
    // download row.
    instrumentWindows[(size_t) layer].reset();

    if (organEditor != nullptr && organEditorLayer == layer)
        closeSolmeaOrganEditor();

    if (nordStageEditor != nullptr && nordEditorLayer == layer)
        closeNordStageEditor();

    // Tested before the other ranges because the plug-in test further down has no upper bound and
    // could take a download id for a plug-in position.
    if (id >= pk::firstDownloadId)
        return;

    if (id == pk::emptyChannelId)
    {
        engine.clearLayer (layer, false, false, false, false);
        engine.clearInstrumentPlugin (layer);
        return;
    }

    if (id >= pk::firstOrganId && id <= pk::firstOrganId + 3)
    {
        // The offset from firstOrganId is the family itself: firstOrganId + 2 loads family 2. The
        // editor opens only after a successful load.
        if (! engine.loadSolmeaOrganIntoLayer (layer, (solmeaorgan::SolmeaOrganFamily) (id - pk::firstOrganId), nullptr, true))
            refreshFromProcessor();
        else
            openSolmeaOrganEditor (layer);

        return;
    }

    if (id == pk::soundFontImportId)
    {
        importSoundFontIntoLayer (layer);
        return;
    }

    if (id >= pk::firstSoundFontId && id < pk::soundFontImportId)
    {
        if (juce::isPositiveAndBelow (id - pk::firstSoundFontId, soundFontFiles.size())
            && ! engine.loadSoundFontIntoLayer (layer, soundFontFiles[id - pk::firstSoundFontId], 0, true))
            refreshFromProcessor();

        return;
    }

    if (id == pk::nordImportId)
    {
        importNordIntoLayer (layer);
        return;
    }

    if (id >= pk::firstNordId && id < pk::nordImportId)
    {
        if (juce::isPositiveAndBelow (id - pk::firstNordId, nordPickerEntries.size()))
        {
            const auto entry = nordPickerEntries[id - pk::firstNordId];

            if (! engine.loadNordIntoLayer (layer, entry.file, entry.entryPath, true))
                refreshFromProcessor();
        }

        return;
    }

    if (id >= pk::firstPluginId)
    {
        const int k = id - pk::firstPluginId;

        if (! juce::isPositiveAndBelow (k, instrumentPlugins.size()))
            return;

        // The load may finish after the editor has closed. The safe pointer and the weak token are
        // both checked on arrival, and the weak reference keeps the callback from prolonging the
        // token's life.
        auto completion = [safe = juce::Component::SafePointer<VedizurEditor> (this),
                           weak = std::weak_ptr<std::atomic<bool>> (aliveToken), layer] (bool ok, const juce::String&)
        {
            const auto token = weak.lock();

            if (safe == nullptr || token == nullptr || ! token->load())
                return;

            if (! ok)
            {
                safe->refreshFromProcessor();
                return;
            }

            // A freshly loaded plug-in is made audible: the layer is switched on and unmuted, and
            // its solo is cleared. The parameters are tested because a layer may lack them.
            auto& l = safe->engine.layers[(size_t) layer];

            if (l.on != nullptr)   *l.on = true;
            if (l.mute != nullptr) *l.mute = false;
            if (l.solo != nullptr) *l.solo = false;

            safe->openLayerPlugin (layer);
        };

        // A false result here means the load was refused straight away; a failure reported later
        // arrives through the completion, which refreshes in the same way.
        if (! engine.loadInstrumentPlugin (layer, instrumentPlugins.getReference (k), true, nullptr, std::move (completion)))
            refreshFromProcessor();

        return;
    }

    // Ids that matched no earlier range are read as timbre positions. The bounds check drops those
    // below firstTimbreId as well as those past the end of the list.
    if (juce::isPositiveAndBelow (id - pk::firstTimbreId, engine.entries.size()))
        engine.loadTimbreIntoLayer (layer, engine.entries.getReference (id - pk::firstTimbreId), true);
}
