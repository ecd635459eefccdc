#pragma once

// The real layer engine with a Stage 4 program file from the test builders opened as its session, in temporary Nord
// folders: what the panel canvas edits when an overlay hosts it.

#include "engine/state/VedizurProcessor.h"
#include "nord/formats/NordStage4Program.h"
#include "tests/engine/EngineBlockFixtures.h"
#include "tests/nord/library/NordBundleTestSupport.h"
#include "tests/nord/library/NordLibraryTestSupport.h"

#include <gtest/gtest.h>

namespace belvarion::test::canvas
{

/** The real engine with nothing loaded, in temporary Nord folders. */
struct EmptyEngine
{
    nordlib::ScopedNordPlaces places;
    EngineRig rig;
    VedizurProcessor& engine = *rig.engine;
};

struct EngineWithProgram
{
    nordlib::ScopedNordPlaces places;
    EngineRig rig;
    VedizurProcessor& engine = *rig.engine;
    juce::File programFile;

    EngineWithProgram()
    {
        nordfiles::CbinSpec header;
        header.index = 5;
        programFile = nordlib::writeFileBytes (places.nordFolder().getChildFile ("Banco").getChildFile ("Culto.ns4p"),
                                               nordfiles::stage4Program (nordfiles::stage4ProgramBlocks(), header));
        juce::MemoryBlock bytes;
        programFile.loadFileAsData (bytes);

        auto& s = engine.nordSession;
        s = {};
        s.active = true;
        s.loadedFromProgram = true;
        s.program = nord::NordStage4Program::parseFromMemory (bytes.getData(), bytes.getSize(), programFile.getFileName());
        s.programFile = programFile;
        s.containerPath = programFile.getFullPathName();
        s.baseLayer = 0;
        engine.publishNordSessionAtomics();
    }
};

} // namespace belvarion::test::canvas
