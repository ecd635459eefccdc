#pragma once

// A mixer console on a layer engine whose plug-ins come from the tests' own format, with a master processor, and
// the helpers the console tests share: giving a layer content by writing the engine's fields as its loaders do,
// and finding a strip's controls.

#include "dsp/MasterProcessor.h"
#include "tests/engine/HostedPluginRig.h"
#include "tests/support/TestEnvironment.h"
#include "ui/console/VedizurEditor.h"

#include <gtest/gtest.h>

namespace belvarion::test::console
{

struct ConsoleRig
{
    explicit ConsoleRig (bool withMaster = true, int width = 1280, int height = 720)
    {
        if (withMaster)
        {
            master = std::make_unique<MasterProcessor>();
            engine().hostHooks.setMasterProcessor (master.get());
        }

        console = std::make_unique<VedizurEditor> (engine());
        console->setSize (width, height);
    }

    ~ConsoleRig()
    {
        console.reset();
        // What the console's teardown posted (the editors it deletes later) is handled before the engine goes.
        pumpPosted();
    }

    VedizurProcessor& engine() { return *plugins.engine; }
    VedizurEditor& ui() { return *console; }
    VedizurEditor::Strip& strip (int layer) { return console->strips[(size_t) layer]; }

    /** A sample timbre as the timbre commit leaves it. */
    void giveTimbre (int layer, const juce::String& label, const juce::String& library = "Biblioteca")
    {
        {
            const juce::ScopedLock names (engine().namesLock);
            engine().layers[(size_t) layer].timbre = label;
            engine().layers[(size_t) layer].lib = library;
        }
        engine().layersWithContent.fetch_or (1u << layer);
    }

    void giveSoundFont (int layer, const juce::String& file)
    {
        giveTimbre (layer, "Grand", file + " (SF2)");
        engine().soundFont[(size_t) layer].store (true);
        const juce::ScopedLock names (engine().namesLock);
        engine().sfPath[(size_t) layer] = "/tmp/" + file;
    }

    void giveOrgan (int layer, int family)
    {
        giveTimbre (layer, VedizurProcessor::solmeaOrganName (family), {});
        engine().solmeaOrgan[(size_t) layer].store (true);
        engine().organFamily[(size_t) layer] = family;
        engine().organLike[(size_t) layer] = true;
    }

    /** A Stage program spanning `mask` with its lead layer. */
    void giveProgram (int baseLayer, uint32_t mask)
    {
        engine().nordSession.active = true;
        engine().nordSession.baseLayer = baseLayer;
        engine().nordSession.ownedLayerMask = mask;
    }

    void refresh() { console->refreshFromProcessor(); }

    std::unique_ptr<MasterProcessor> master;
    hosted::PluginRig plugins;
    std::unique_ptr<VedizurEditor> console;
};

} // namespace belvarion::test::console
