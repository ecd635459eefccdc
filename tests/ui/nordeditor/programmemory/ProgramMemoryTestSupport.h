/*
 * Wires one operations object to a fake host whose callbacks write what they were asked into
 * vectors and answer from plain fields. A test sets those answer fields first, triggers an
 * operation, then reads the records. Loads and boxes stay pending until the test calls the kept
 * callback, while the file chooser and the store answer within the call itself.
 */
#pragma once

// A recording host for the program-memory operations: private Nord folders whose plain program files fill the
// program list, an overlay component, a fake engine store and load, and boxes and a file chooser that answer as the
// test says.

#include "ui/nordeditor/programmemory/NordProgramMemoryOperations.h"
#include "tests/ui/nordeditor/NordEditorTestSupport.h"
#include "tests/support/Text.h"

namespace belvarion::test::programmemory
{

using belvarion::nord::NordProgramMemoryOperations;
using belvarion::nord::ProgramMemoryBox;
using belvarion::nord::Stage4ProgramItem;

// The callbacks capture `this` and the host keeps the addresses of the overlay and both lists, so
// a rig has to stay where it was constructed.
struct OpsRig
{
    nordlib::ScopedNordPlaces places;
    juce::Component overlay;
    std::vector<Stage4ProgramItem> programs, live;
    // Declared after the overlay and the lists, so it is destroyed before the objects its host
    // points to.
    std::unique_ptr<NordProgramMemoryOperations> ops;

    std::vector<juce::String> canvasNotices, loaded;
    std::vector<ProgramMemoryBox> boxes;
    std::vector<std::function<void (bool)>> boxReplies;
    std::vector<std::pair<int, int>> stores;
    std::vector<juce::File> proposedTargets;
    juce::File chooserAnswer;
    int programsChanged = 0, engineChanged = 0;

    /** A load asked for starts (else it is refused at once); each started one hands back through `landings`. */
    bool loadStarts = true, session = true;
    std::vector<std::function<void (bool)>> landings;
    juce::String sessionName;
    int storedBank = 0;
    juce::File currentFile, storeResult;
    juce::String storeMessage;

    OpsRig()
    {
        overlay.setSize (1212, 852);
        NordProgramMemoryOperations::Host host;
        host.overlay = &overlay;
        host.stage4Programs = &programs;
        host.liveStage4Programs = &live;
        host.refillProgramLists = [this] { refill(); };
        host.loadStage4Item = [this] (const Stage4ProgramItem& item, std::function<void (bool)> landed)
        {
            loaded.push_back (item.displayName);

            // A refused load is still listed in `loaded` but adds no landing, so the two indexes
            // can differ: one refusal followed by one start leaves two names and one landing.
            if (loadStarts)
                landings.push_back (std::move (landed));

            return loadStarts;
        };
        host.findCurrentStage4ProgramIndex = [this] (bool)
        {
            // Matches only a plain file; an item with an entry path is passed over even when its
            // file is the current one.
            for (size_t i = 0; i < programs.size(); ++i)
                if (programs[i].file == currentFile && programs[i].entryPath.isEmpty())
                    return (int) i;

            return -1;
        };
        host.sessionActive = [this] { return session; };
        host.storeAsName = [this] { return sessionName; };
        host.sessionStoredBank = [this] { return storedBank; };
        host.storeProgram = [this] (juce::String& message, int bank, int slot)
        {
            stores.push_back ({ bank, slot });
            message = storeMessage;

            // An empty `storeResult` plays a failed store: the call and message are recorded but
            // no file is written. Otherwise the file really exists on disk, though the lists show
            // it only after the next refill.
            if (storeResult != juce::File())
                nordeditor::writeNordFile (storeResult, nordeditor::storedAt ("ns4p", (uint16_t) bank, (uint16_t) slot));

            return storeResult;
        };
        host.showCanvasNotice = [this] (const juce::String& text) { canvasNotices.push_back (text); };
        host.onProgramsChanged = [this] { ++programsChanged; };
        host.onEngineChanged = [this] { ++engineChanged; };
        ops = std::make_unique<NordProgramMemoryOperations> (std::move (host));

        // Box and reply are pushed together, so one index serves both vectors.
        ops->seams.showBox = [this] (const ProgramMemoryBox& box, std::function<void (bool)> reply)
        {
            boxes.push_back (box);
            boxReplies.push_back (std::move (reply));
        };
        ops->seams.chooseBackupFile = [this] (const juce::File& proposed, std::function<void (const juce::File&)> done)
        {
            proposedTargets.push_back (proposed);
            // Runs before the chooser call returns, so `chooserAnswer` must be set beforehand.
            done (chooserAnswer);
        };
        ops->seams.now = [] { return juce::Time (2025, 2, 5, 10, 0); };   // 5 March 2025 (months count from 0)
        ops->seams.documentsFolder = [this] { return places.data.getChildFile ("Documents"); };
        ops->seams.reveal = [] (const juce::File&) {};
        refill();
    }

    /** A plain program file in the Nord folder storing (bank, slot). */
    juce::File program (const char* fileName, int bank, int slot)
    {
        const auto file = nordeditor::writeNordFile (places.nordFolder().getChildFile (fileName),
                                                     nordeditor::storedAt ("ns4p", (uint16_t) bank, (uint16_t) slot));
        // Rescans at once, so the lists are current when the caller gets the file.
        refill();
        return file;
    }

    void refill() { belvarion::nord::NordStage4ProgramLists::collectStage4Programs (programs, live); }

    std::vector<juce::String> names()
    {
        std::vector<juce::String> out;

        for (const auto& p : programs)
            out.push_back (p.displayName);

        return out;
    }

    // An unknown index is silently ignored, so check `boxes` first. The reply stays stored, and a
    // second answer would call it again.
    void answerBox (size_t index, bool ok)
    {
        if (index < boxReplies.size() && boxReplies[index] != nullptr)
            boxReplies[index] (ok);
    }
};

} // namespace belvarion::test::programmemory
