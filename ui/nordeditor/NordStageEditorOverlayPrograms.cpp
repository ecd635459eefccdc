// The Nord editor's program lists, quick presets, stepping and program memory: loading an item into the channel,
// the PROGRAMAS and catalogue menus, and the entry points the program-memory operations answer.

#include "ui/nordeditor/NordStageEditorOverlay.h"

#include "ui/nordeditor/NordPresetLibraryBrowser.h"
#include "ui/nordeditor/NordProgramNavigation.h"
#include "nord/engines/NordLayerInstance.h"
#include "nord/formats/NordFormat.h"
#include "nord/library/NordPaths.h"
#include "nord/library/NordSoundNames.h"

namespace belvarion::nord
{

namespace
{
    // Literals with accents or an ellipsis are spelled as UTF-8 byte escapes, so they must go
    // through fromUTF8: the plain juce::String constructor expects ASCII and would not decode the
    // bytes above 127.
    juce::String programsUtf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

template <typename E>
void NordStageEditorOverlay<E>::refillProgramLists()
{
    // Both lists are filled again in place, so an index or reference taken from either one before
    // this call must not be used after it. The result is kept because the programs menu is told of
    // it.
    programMemoryHasList = collectStage4Programs (stage4Programs, liveStage4Programs);
}

// The path and the entry inside it are copied together under namesLock, so the pair belongs to one
// item even if another thread renames the layer. Callers work on the copies with the lock
// released. A layer outside 0 to 13 gives two empty strings.
template <typename E>
std::pair<juce::String, juce::String> NordStageEditorOverlay<E>::channelNordSource (int layer) const
{
    if (! juce::isPositiveAndBelow (layer, 14))
        return {};

    const juce::ScopedLock lock (processor.namesLock);
    return { processor.nordPath[(size_t) layer], processor.nordSubpath[(size_t) layer] };
}

template <typename E>
std::pair<juce::File, juce::String> NordStageEditorOverlay<E>::activeProgramSource() const
{
    const auto& session = processor.nordSession;
    auto file = session.programFile;

    // A session made from a layer has no program file of its own: it is the file the anchor layer plays.
    if (file.getFullPathName().isEmpty())
    {
        // An empty or relative path becomes an empty juce::File, because the File constructor
        // expects an absolute path. The result can therefore still be empty when neither the
        // session nor the layer names a file.
        const auto path = channelNordSource (session.baseLayer).first;
        file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }

    // The entry comes from the session in both cases, even when the file itself was taken from the
    // layer.
    return { file, session.baseSubpath };
}

template <typename E>
juce::String NordStageEditorOverlay<E>::storedProgramLocation() const
{
    // With word12 at 0x00050002 the low half gives bank 2 and the high half slot 5. The limits
    // keep odd headers printable: the bank keeps its low three bits, so 9 becomes 1, and a slot of
    // 70 is held at 63. programChipSession hands on the same halves without these limits.
    const auto word = processor.nordSession.program.word12;
    return NordPaths::formatStage4Location ((uint8_t) ((word & 0xffffu) & 7u), (uint8_t) juce::jmin (63u, word >> 16));
}

// Without a program session the chip goes back as constructed, with no file, bank or slot filled
// in.
template <typename E>
ProgramChipSession NordStageEditorOverlay<E>::programChipSession() const
{
    ProgramChipSession chip;

    if (! hasProgramSession())
        return chip;

    const auto& program = processor.nordSession.program;
    const auto [file, entry] = activeProgramSource();
    chip.active = true;
    chip.sourceFile = file;
    chip.entryPath = entry;
    // The container header's word at 12 holds the stored bank in its low half and the slot in its high half.
    chip.storedBank = (int) (program.word12 & 0xffffu);
    chip.storedSlot = (int) (program.word12 >> 16);
    return chip;
}

template <typename E>
juce::String NordStageEditorOverlay<E>::programChipText() const
{
    // The namespace is spelled out because inside this member the bare name finds the member
    // itself, which hides the free function.
    return belvarion::nord::programChipText (stage4Programs, programChipSession(), programText);
}

// Runs before anything replaces the sound, both for a channel load and for the restore in
// exitPresetLibrary. The flush has to come first: once the new program is in, the waiting edit
// would be stored against the wrong one.
template <typename E>
void NordStageEditorOverlay<E>::prepareForLoad()
{
    // An edit still waiting for its LIVE store belongs to the program it was made on.
    flushPendingLiveStore();
    canvas.releaseAllMouseNotes();
    resetParameterAttachments();

    // The new program brings its own balance: the section sliders start unpinned.
    quickMix.resetLocks();
}

// True means only that the request was accepted; the outcome reaches the callback later. A null
// program marks the load as a quick preset, and that mark decides how the next step or slot choice
// finds its starting point. The program pointer is read during this call and not kept. When the
// processor refuses, prepareForLoad has already run.
template <typename E>
bool NordStageEditorOverlay<E>::loadIntoChannel (const juce::File& file, const juce::String& entryPath,
                                                 const Stage4ProgramItem* program, std::function<void (bool)> then)
{
    // A closed editor waits for its deletion; a late click in a panel it still shows must not change the sound.
    if (detached)
        return false;
    prepareForLoad();

    // The file is read on the engine's library pool; until it lands the channel plays, and the editor shows, what
    // it had, and a step goes on from the program asked for. Only the channel's newest load hands back.
    const int request = ++channelLoadRequests;
    // Kept so that a refusal can put it back. If load 3 is on its way and load 4 is refused,
    // pendingLoad returns to 3 and its callback still matches; the counter stays at 4, so the next
    // load is number 5 and no number is used twice.
    const auto earlier = pendingLoad;
    // Set before the processor is called, so the callback finds its own request number here
    // however early it runs. pendingChannelLoad reads a request of 0 as nothing asked for.
    pendingLoad = { file, entryPath, program != nullptr, program != nullptr ? program->bank : 0,
                    program != nullptr ? program->slot : 0, request };

    // The load may land after the overlay is deleted, so the callback holds a weak reference and
    // not a plain pointer.
    juce::WeakReference<NordStageEditorOverlay> weak (this);
    auto landed = [weak, request, then = std::move (then)] (bool loaded)
    {
        auto* self = weak.get();

        // A load that lands on a deleted or closed editor, or after a newer request, is dropped
        // without calling the caller's callback. If loads 4 and 5 were asked for and 4 lands, the
        // pending number is 5, so 4 is ignored and 5 stays pending. Because of this test the
        // callers' callbacks can capture a plain this.
        if (self == nullptr || self->detached || self->pendingLoad.request != request)
            return;

        // Cleared before the callback runs, so that the callback sees nothing pending, and a load
        // it starts itself is not wiped out afterwards.
        self->pendingLoad = {};

        // Notes, attachments and the quick-mix memory belong to the program that came in.
        if (loaded)
        {
            // prepareForLoad did this when the load was asked for, but the old program stayed
            // playable until now, so notes may have been pressed and sliders pinned since. After a
            // failed load the old program remains, and so does this state.
            self->canvas.releaseAllMouseNotes();
            self->resetParameterAttachments();
            self->quickMix.resetLocks();
        }

        // Calling an empty std::function throws, and a caller may pass none.
        if (then)
            then (loaded);
    };

    if (processor.loadNordIntoLayer (channel, file, entryPath, true, std::move (landed)))
        return true;

    // A refused request takes nothing's place: a load still on its way lands as it would have.
    pendingLoad = earlier;
    return false;
}

// Gives the editor's own load while it is still on its way, or null. The pointer leads into the
// pendingLoad member, so it must be used before another load is started or one lands, since both
// overwrite it.
template <typename E>
const typename NordStageEditorOverlay<E>::PendingChannelLoad* NordStageEditorOverlay<E>::pendingChannelLoad() const
{
    if (pendingLoad.request == 0 || ! processor.isNordLoading (channel))
        return nullptr;

    // Another load into the channel (the console's, a scene's) took its place: the editor's no longer counts.
    const auto [path, entry] = [this]
    {
        // Both strings are copied under one lock, so that path and entry belong to the same
        // request. The lock is released when the lambda returns, before the comparison.
        const juce::ScopedLock lock (processor.namesLock);
        return std::make_pair (processor.nordLoadingPath[(size_t) channel], processor.nordLoadingSubpath[(size_t) channel]);
    }();

    return path == pendingLoad.file.getFullPathName() && entry == pendingLoad.entryPath ? &pendingLoad : nullptr;
}

// A load on its way outranks what is still playing: while a quick preset is being read this
// answers false even though a program session is active, and the other way round.
template <typename E>
bool NordStageEditorOverlay<E>::stepsThroughPrograms() const
{
    if (const auto* pending = pendingChannelLoad())
        return pending->program;

    return hasProgramSession();
}

template <typename E>
void NordStageEditorOverlay<E>::closePresetLibrary()
{
    // Section -1 means no browsing. It is set before publishing, so the canvas drops the library
    // display. The sound is left as it is; undoing an audition is the work of exitPresetLibrary,
    // which does it before coming here.
    presetLibrarySection = -1;
    presetLibrary.clear();
    publishPresetBrowse();
}

// Works as a toggle: asking again for the section and layer mode already open closes the library,
// while another section or mode closes it and opens the new one. Section 0 has no single-layer
// mode, so oneLayer is ignored there.
template <typename E>
void NordStageEditorOverlay<E>::enterPresetLibrary (int section, bool oneLayer)
{
    const int s = juce::jlimit (0, 2, section);
    const bool layerOnly = section > 0 && oneLayer;

    if (presetLibrarySection >= 0)
    {
        const bool same = presetLibrarySection == s && presetLibraryOneLayer == layerOnly;
        closePresetLibrary();

        if (same)
            return;
    }

    rebuildPresetLibrary (s);
    presetLibrarySection = s;
    presetLibraryOneLayer = layerOnly;
    presetLibraryAuditioned = false;
    presetLibraryIndex = 0;

    const auto& session = processor.nordSession;
    // This copy is what exitPresetLibrary puts back when an audition is not kept, so it is taken
    // before any item can be loaded. Its name is held as well, to tell later whether the same
    // program is still in the channel.
    presetLibrarySnapshot = session.active ? session.program : NordStage4Program();
    presetLibrarySnapshotName = presetLibrarySnapshot.name;

    if (section > 0 && session.active)
    {
        const auto& program = session.program;
        // The piano has two layers and the synth three, so the selected layer is brought into 0 to
        // 1 or 0 to 2 before it indexes the hash array.
        const uint32_t hash = section == 1 ? program.piano.presetNameHash[pianoLayer == 0 ? 0 : 1]
                                           : program.synth.presetNameHash[(size_t) juce::jlimit (0, 2, synthLayer)];

        // A stored hash of 0 names no preset.
        if (hash != 0)
            for (size_t i = 0; i < presetLibrary.size(); ++i)
                if (nordSoundNameHash (presetLibrary[i].displayName) == hash)
                {
                    // The browser opens on the preset the layer already uses. The first name with
                    // the same hash wins, and with no match the index stays at 0.
                    presetLibraryIndex = (int) i;
                    break;
                }
    }

    publishPresetBrowse();
}

template <typename E>
void NordStageEditorOverlay<E>::rebuildPresetLibrary (int section)
{
    presetLibrary = collectPresetLibrary (section);
}

// With keep false the auditioned section is put back from the snapshot; with keep true the sound
// stays and only the library closes. Does nothing when no library is open.
template <typename E>
void NordStageEditorOverlay<E>::exitPresetLibrary (bool keep)
{
    if (presetLibrarySection < 0)
        return;

    const auto& session = processor.nordSession;

    // The snapshot is written back only if something was auditioned and the session still carries
    // the name it had on entry. If a program with another name came in meanwhile, restoring would
    // put the old program's section into it.
    if (! keep && presetLibraryAuditioned && presetLibrarySnapshot.parsed && session.active
        && session.program.name == presetLibrarySnapshotName)
    {
        prepareForLoad();
        // The last three arguments are the sub, hash and restore values, in the order the callback
        // in loadPresetLibraryItem names them.
        processor.applyNordSectionFrom (channel, presetLibrarySection, presetLibrarySnapshot, -1, 0, true);
        refreshStateFromEngine();
        if (onEngineChanged) onEngineChanged();
    }

    // Closing comes last because it resets presetLibrarySection and empties the list, and the
    // restore above still needs the section number.
    closePresetLibrary();
}

template <typename E>
void NordStageEditorOverlay<E>::publishPresetBrowse()
{
    const auto display = presetBrowseDisplayFor (presetLibrarySection, presetLibraryOneLayer, presetLibrary,
                                                 presetLibraryIndex, presetLibraryAuditioned);
    const int section = presetLibrarySection >= 0 ? presetLibrarySection : -1;

    // The canvas is repainted only when one of the five shown values differs, so callers can
    // publish after each step without checking for a change themselves.
    if (canvas.libraryBrowse == section && canvas.libraryBrowseSingleLayer == display.layerOnly
        && canvas.libraryNothingLoaded == display.pending && canvas.libraryItemName == display.title
        && canvas.libraryPosition == display.subtitle)
        return;

    canvas.libraryBrowse = section;
    canvas.libraryBrowseSingleLayer = display.layerOnly;
    canvas.libraryNothingLoaded = display.pending;
    canvas.libraryItemName = display.title;
    canvas.libraryPosition = display.subtitle;
    canvas.repaint();
}

template <typename E>
void NordStageEditorOverlay<E>::loadPresetLibraryItem()
{
    if (detached || presetLibrarySection < 0)
        return;

    // An edit still waiting for its LIVE store belongs to the program as it was before the audition.
    flushPendingLiveStore();

    // The browser reads and applies the item; the overlay keeps the browse state, lent to it for this one load.
    NordPresetLibraryBrowser loader;
    loader.librarySection = presetLibrarySection;
    loader.libraryLayerOnly = presetLibraryOneLayer;
    loader.libraryItemLoaded = presetLibraryAuditioned;
    loader.libraryIndex = presetLibraryIndex;
    // The swap moves the list without copying its items. Until it is swapped back, presetLibrary
    // holds the loader's own list, so the callbacks below must not expect to find the items in the
    // overlay.
    loader.libraryItems.swap (presetLibrary);

    loader.applyNordSectionFrom = [this] (int section, const NordStage4Program& program, int sub, uint32_t hash, bool restore)
    {
        return processor.applyNordSectionFrom (channel, section, program, sub, hash, restore);
    };
    loader.releaseAllMouseNotes = [this] { canvas.releaseAllMouseNotes(); };
    loader.resetParameterAttachments = [this] { resetParameterAttachments(); };
    loader.resetQuickMixLocks = [this] { quickMix.resetLocks(); };
    loader.refreshStateFromEngine = [this] { refreshStateFromEngine(); };
    loader.onEngineChanged = [this] { if (onEngineChanged) onEngineChanged(); };
    // The layer numbers are limited in the same way as in enterPresetLibrary, so an audition goes
    // to the layer whose stored hash chose the opening position.
    loader.selectedPianoLayer = [this] { return pianoLayer == 0 ? 0 : 1; };
    loader.selectedSynthLayer = [this] { return juce::jlimit (0, 2, synthLayer); };

    loader.loadPresetLibraryItem();

    // The list and the auditioned flag must both be back before publishing, since the display text
    // is built from them. The index is not read back; the overlay's own value stays in force.
    presetLibrary.swap (loader.libraryItems);
    presetLibraryAuditioned = loader.libraryItemLoaded;
    publishPresetBrowse();
}

// The item is taken by value because callers pass elements of the program lists, and a refill
// during the load would leave a reference dangling.
template <typename E>
bool NordStageEditorOverlay<E>::loadStage4Item (Stage4ProgramItem item, std::function<void (bool)> landed)
{
    return loadIntoChannel (item.file, item.entryPath, &item, [this, landed = std::move (landed)] (bool loaded)
    {
        if (loaded)
        {
            // The opening section is worked out from the new program only while the user has not
            // picked one; after that, loads leave the choice alone.
            if (! sectionChosenByUser)
                determineInitialSection();

            // The editor's state is brought up to date before the layout and before the owner is
            // told, so both work from the new program.
            refreshStateFromEngine();
            resized();
            if (onEngineChanged) onEngineChanged();
        }

        // Called on failure too, unlike the refresh above, so that whoever asked for the load
        // learns how it ended.
        if (landed)
            landed (loaded);
    });
}

template <typename E>
void NordStageEditorOverlay<E>::loadQuickPresetAt (size_t index)
{
    if (index >= quickPresets.size())
        return;

    // Copied because the callback rebuilds quickPresets, which would invalidate a reference into
    // it.
    const auto entry = quickPresets[index];

    loadIntoChannel (entry.file, entry.entryPath, nullptr, [this] (bool loaded)
    {
        if (! loaded)
            return;

        // The new sound may be of another kind than the last, and the list depends on the kind, so
        // it is collected again once the load has landed.
        rebuildQuickPresetList();
        refreshStateFromEngine();
        if (onEngineChanged) onEngineChanged();
    });
}

template <typename E>
void NordStageEditorOverlay<E>::rebuildQuickPresetList()
{
    bool samples = false;

    // The loaded instance decides the kind of list: a synth instance asks for samples, while any
    // other kind, an empty layer or an invalid channel leaves the flag false. The acquire load
    // makes what was written before the matching release store visible here.
    if (juce::isPositiveAndBelow (channel, 14))
        if (auto* instance = processor.layerNordInstance[(size_t) channel].load (std::memory_order_acquire))
            samples = instance->getKind() == NordLayerInstance::synth;

    quickPresets = collectQuickPresets (samples, juce::File (channelNordSource (channel).first));
}

template <typename E>
int NordStageEditorOverlay<E>::findCurrentPresetIndex() const
{
    const auto [path, entry] = channelNordSource (channel);
    return findQuickPresetIndex (quickPresets, juce::File (path), entry, programText);
}

template <typename E>
void NordStageEditorOverlay<E>::stepStage4Program (int step)
{
    if (stage4Programs.empty())
        refillProgramLists();

    // A step taken while the last one is still on its way goes on from the program asked for.
    const auto* pending = pendingChannelLoad();
    // There are three cases. With nothing pending the loaded program is the start. With a program
    // pending that one is: if entry 5 plays and 6 is on its way, another step counts from 6. With
    // a quick preset pending there is no place in this list, so the index is -1. The pending
    // lookup gets no name, since the name shown may still be the old program's.
    const int current = pending == nullptr ? findCurrentStage4ProgramIndex (true)
                        : pending->program ? findStage4ProgramIndex (stage4Programs, pending->file, pending->entryPath, false, {})
                                           : -1;
    const int target = wrappedListIndex (current, step, (int) stage4Programs.size());

    // A negative target means there is nothing to step to, as with an empty list, and the channel
    // keeps its sound.
    if (target >= 0)
        loadStage4Item (stage4Programs[(size_t) target]);
}

template <typename E>
void NordStageEditorOverlay<E>::stepPreset (int step)
{
    if (quickPresets.empty())
        rebuildQuickPresetList();

    const auto* pending = pendingChannelLoad();
    // The mirror of stepStage4Program: here a pending quick preset gives the starting point, and a
    // pending program gives -1 because it has no place in this list.
    const int current = pending == nullptr ? findCurrentPresetIndex()
                        : pending->program ? -1
                                           : findQuickPresetIndex (quickPresets, pending->file, pending->entryPath, {});
    const int target = wrappedListIndex (current, step, (int) quickPresets.size());

    if (target >= 0)
        loadQuickPresetAt ((size_t) target);
}

template <typename E>
void NordStageEditorOverlay<E>::selectStage4SlotInCurrentPage (int slot)
{
    if (stage4Programs.empty())
        refillProgramLists();

    // The page is the one of the program on its way, when the editor asked for one that has not landed yet.
    const auto& session = processor.nordSession;
    const auto* pending = pendingChannelLoad();
    const bool pendingProgram = pending != nullptr && pending->program;
    const int current = pendingProgram ? findStage4ProgramIndex (stage4Programs, pending->file, pending->entryPath, false, {})
                        : pending != nullptr ? -1 : findCurrentStage4ProgramIndex (true);
    // The flag after the index says whether the bank and slot that follow count. They come from
    // the pending program, or else from the session's header word, low half for the bank and high
    // half for the slot. While a quick preset is on its way the flag is false, so the session's
    // numbers are passed but marked as not valid.
    const int target = stage4SlotTargetIndex (stage4Programs, current, pendingProgram || (pending == nullptr && session.active),
                                              pendingProgram ? pending->bank : (int) (session.program.word12 & 0xffffu),
                                              pendingProgram ? pending->slot : (int) (session.program.word12 >> 16), slot);

    if (target < 0)
        return;

    const auto item = stage4Programs[(size_t) target];

    // Unlike loadStage4Item, this callback neither picks a section nor lays the editor out again,
    // so the view stays where the user has it.
    loadIntoChannel (item.file, item.entryPath, &item, [this] (bool loaded)
    {
        if (! loaded)
            return;

        refreshStateFromEngine();
        if (onEngineChanged) onEngineChanged();
    });
}

template <typename E>
void NordStageEditorOverlay<E>::openStage4ProgramMenu()
{
    // Both lists are collected again before the menu is built, because the menu's ids are
    // positions in them.
    refillProgramLists();
    rebuildQuickPresetList();

    ProgramMenuInputs inputs;
    inputs.programs = &stage4Programs;
    inputs.live = &liveStage4Programs;
    inputs.presets = &quickPresets;
    inputs.programMemoryHasList = programMemoryHasList;
    inputs.canImport = onImportRequest != nullptr;
    inputs.currentProgram = findCurrentStage4ProgramIndex (true);
    inputs.currentPreset = findCurrentPresetIndex();

    // A hidden button gives the popup no useful place to open from, so the canvas takes over as
    // its anchor.
    auto* target = programsButton.isVisible() ? static_cast<juce::Component*> (&programsButton) : &canvas;
    const auto options = juce::PopupMenu::Options().withTargetComponent (target).withStandardItemHeight (24);

    // The menu answers later, and the overlay may be deleted while it is open; the SafePointer is
    // then null and the choice is dropped.
    buildStage4ProgramMenu (inputs).showMenuAsync (options, [safe = juce::Component::SafePointer<NordStageEditorOverlay> (this)] (int result)
    {
        if (auto* self = safe.getComponent())
            self->handleStage4ProgramMenuResult (result);
    });
}

// Turns a menu id back into an action. Programs use their list index plus one, so id 1 is
// stage4Programs[0]; live programs and quick presets are counted from their own base. The quick
// preset test has no upper limit, so the fixed ids and the live range must be tested before it.
template <typename E>
void NordStageEditorOverlay<E>::handleStage4ProgramMenuResult (int result)
{
    // JUCE reports 0 when the menu is dismissed without a choice.
    if (result <= 0)
        return;

    // Items are looked up in the lists as they stand now: the menu may have stayed open while they changed, so an
    // id past the end of its list is ignored. Loads take a copy, since a load refills the lists.
    if (result == programmenu::emptyMemory)
        confirmEmptyProgramMemory();
    else if (result == programmenu::showAllPrograms)
    {
        if (NordPaths::showAllProgramsInFolders())
        {
            // The lists are refilled first, so that the panel, the layout and the listener all see
            // the programs that have just been shown again. When the call returns false, nothing
            // is refreshed.
            refillProgramLists();
            refreshProgramMemoryPanel();
            resized();
            repaint();
            if (onProgramsChanged) onProgramsChanged();
        }
    }
    else if (result == programmenu::openMemoryPanel)
        openProgramMemoryPanel();
    else if (result == programmenu::importBackup)
    {
        if (onImportRequest) onImportRequest (channel);
    }
    else if (result >= programmenu::liveBase && result < programmenu::importBackup)
    {
        const auto index = (size_t) (result - programmenu::liveBase);
        if (index < liveStage4Programs.size())
            loadStage4Item (liveStage4Programs[index]);
    }
    else if (result >= programmenu::quickPresetBase)
        loadQuickPresetAt ((size_t) (result - programmenu::quickPresetBase));
    else if ((size_t) (result - 1) < stage4Programs.size())
        loadStage4Item (stage4Programs[(size_t) (result - 1)]);
}

template <typename E>
void NordStageEditorOverlay<E>::openQuickPresetMenu()
{
    rebuildQuickPresetList();

    // An empty list gets a message that tells the user to import something, since a menu without
    // items would explain nothing.
    if (quickPresets.empty())
    {
        juce::AlertWindow::showAsync (juce::MessageBoxOptions().withIconType (juce::MessageBoxIconType::InfoIcon)
                                          .withTitle (programsUtf8 ("Cat\xc3\xa1logo Nord"))
                                          .withMessage (programsUtf8 ("Nenhum piano ou sample Nord encontrado.\n\nImporte um "
                                                                      "backup ou um som do Nord (Importar\xe2\x80\xa6) e ele "
                                                                      "aparece aqui."))
                                          .withButton ("OK").withAssociatedComponent (this),
                                      nullptr);
        return;
    }

    juce::PopupMenu menu;
    // Ids start at 1 because JUCE keeps 0 for a dismissed menu.
    addQuickPresetItems (menu, quickPresets, 1, findCurrentPresetIndex());
    auto* target = catalogButton.isVisible() ? static_cast<juce::Component*> (&catalogButton) : &canvas;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (target).withStandardItemHeight (26),
                        makeQuickPresetMenuHandler (*this));
}

//==============================================================================
template <typename E>
NordProgramMemoryOperations::Host NordStageEditorOverlay<E>::makeProgramMemoryHost()
{
    // The callbacks hold a plain this, and the host also holds the overlay's address, so neither
    // the host nor a copy of it may be used after the overlay is gone.
    NordProgramMemoryOperations::Host host;
    host.overlay = this;
    // These point at the overlay's own lists, so a refill is seen through them at once. Positions
    // found before a refill have to be looked up again.
    host.stage4Programs = &stage4Programs;
    host.liveStage4Programs = &liveStage4Programs;
    host.refillProgramLists = [this] { refillProgramLists(); };
    host.loadStage4Item = [this] (const Stage4ProgramItem& item, std::function<void (bool)> landed)
    {
        return loadStage4Item (item, std::move (landed));
    };
    host.findCurrentStage4ProgramIndex = [this] (bool byName) { return findCurrentStage4ProgramIndex (byName); };
    host.sessionActive = [this] { return hasProgramSession(); };
    // The lambda's return type is deduced, so each return has to give a juce::String; that is why
    // the empty and layer-name results are built explicitly. An invalid anchor layer gives an
    // empty name.
    host.storeAsName = [this]
    {
        if (processor.nordSession.program.name.isNotEmpty())
            return processor.nordSession.program.name;

        // An unnamed program goes by what its anchor layer shows; the name is copied under the lock and used after.
        const int anchor = processor.nordSession.baseLayer;

        if (! juce::isPositiveAndBelow (anchor, 14))
            return juce::String();

        const juce::ScopedLock lock (processor.namesLock);
        return juce::String (processor.layers[(size_t) anchor].timbre);
    };
    host.sessionStoredBank = [this] { return (int) (processor.nordSession.program.word12 & 0xffffu); };
    host.storeProgram = [this] (juce::String& message, int bank, int slot) { return processor.storeNordProgram (message, bank, slot); };
    host.showCanvasNotice = [this] (const juce::String& text) { canvas.showHud (text); };
    host.refreshStateFromEngine = [this] { refreshStateFromEngine(); };
    host.layoutOverlay = [this] { resized(); repaint(); };
    // The owner's callbacks are looked up at each call, so one that is assigned or replaced after
    // the host was built is still the one used.
    host.onProgramsChanged = [this] { if (onProgramsChanged) onProgramsChanged(); };
    host.onEngineChanged = [this] { if (onEngineChanged) onEngineChanged(); };
    // Only a plain pointer is handed out, fetched anew at each call; the processor's nordResolver
    // remains the owner.
    host.resolver = [this] { return processor.nordResolver.get(); };
    return host;
}

// This and the five members below only pass the call on to programMemory, which must have been
// created before any of them runs.
template <typename E> void NordStageEditorOverlay<E>::openProgramMemoryPanel() { programMemory->openProgramMemoryPanel(); }
template <typename E> void NordStageEditorOverlay<E>::refreshProgramMemoryPanel() { programMemory->refreshProgramMemoryPanel(); }
template <typename E> void NordStageEditorOverlay<E>::confirmEmptyProgramMemory() { programMemory->confirmEmptyProgramMemory(); }
template <typename E> void NordStageEditorOverlay<E>::openStoreAs() { programMemory->openStoreAs(); }
template <typename E> void NordStageEditorOverlay<E>::storeActiveProgramAt (int bank, int slot) { programMemory->storeActiveProgramAt (bank, slot); }
template <typename E> void NordStageEditorOverlay<E>::saveProgramBackup() { programMemory->saveProgramBackup(); }

// The product's one engine.
template void NordStageEditorOverlay<VedizurProcessor>::refillProgramLists();
// The member templates are defined in this source file, so other source files can link only to
// those instantiated here. A new member that is called from elsewhere needs its own line in this
// list, and a changed signature must be changed here too.
template std::pair<juce::String, juce::String> NordStageEditorOverlay<VedizurProcessor>::channelNordSource (int) const;
template std::pair<juce::File, juce::String> NordStageEditorOverlay<VedizurProcessor>::activeProgramSource() const;
template ProgramChipSession NordStageEditorOverlay<VedizurProcessor>::programChipSession() const;
template juce::String NordStageEditorOverlay<VedizurProcessor>::storedProgramLocation() const;
template juce::String NordStageEditorOverlay<VedizurProcessor>::programChipText() const;
template void NordStageEditorOverlay<VedizurProcessor>::handleStage4ProgramMenuResult (int);
template void NordStageEditorOverlay<VedizurProcessor>::rebuildPresetLibrary (int);
template bool NordStageEditorOverlay<VedizurProcessor>::loadIntoChannel (const juce::File&, const juce::String&,
                                                                         const Stage4ProgramItem*, std::function<void (bool)>);
template const NordStageEditorOverlay<VedizurProcessor>::PendingChannelLoad*
    NordStageEditorOverlay<VedizurProcessor>::pendingChannelLoad() const;
template bool NordStageEditorOverlay<VedizurProcessor>::stepsThroughPrograms() const;
template void NordStageEditorOverlay<VedizurProcessor>::prepareForLoad();
template void NordStageEditorOverlay<VedizurProcessor>::closePresetLibrary();
template void NordStageEditorOverlay<VedizurProcessor>::enterPresetLibrary (int, bool);
template void NordStageEditorOverlay<VedizurProcessor>::exitPresetLibrary (bool);
template void NordStageEditorOverlay<VedizurProcessor>::publishPresetBrowse();
template void NordStageEditorOverlay<VedizurProcessor>::loadPresetLibraryItem();
template bool NordStageEditorOverlay<VedizurProcessor>::loadStage4Item (Stage4ProgramItem, std::function<void (bool)>);
template void NordStageEditorOverlay<VedizurProcessor>::loadQuickPresetAt (size_t);
template void NordStageEditorOverlay<VedizurProcessor>::rebuildQuickPresetList();
template int NordStageEditorOverlay<VedizurProcessor>::findCurrentPresetIndex() const;
template void NordStageEditorOverlay<VedizurProcessor>::stepStage4Program (int);
template void NordStageEditorOverlay<VedizurProcessor>::stepPreset (int);
template void NordStageEditorOverlay<VedizurProcessor>::selectStage4SlotInCurrentPage (int);
template void NordStageEditorOverlay<VedizurProcessor>::openStage4ProgramMenu();
template void NordStageEditorOverlay<VedizurProcessor>::openQuickPresetMenu();
template NordProgramMemoryOperations::Host NordStageEditorOverlay<VedizurProcessor>::makeProgramMemoryHost();
template void NordStageEditorOverlay<VedizurProcessor>::openProgramMemoryPanel();
template void NordStageEditorOverlay<VedizurProcessor>::refreshProgramMemoryPanel();
template void NordStageEditorOverlay<VedizurProcessor>::confirmEmptyProgramMemory();
template void NordStageEditorOverlay<VedizurProcessor>::openStoreAs();
template void NordStageEditorOverlay<VedizurProcessor>::storeActiveProgramAt (int, int);
template void NordStageEditorOverlay<VedizurProcessor>::saveProgramBackup();

} // namespace belvarion::nord
