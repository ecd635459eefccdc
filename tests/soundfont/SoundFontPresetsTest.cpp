// The presets of a SoundFont read from its preset headers: the player's numbering with each preset's bank, program
// and name, and nothing (never a crash or a read past the file) from a file that is damaged or no SoundFont.

#include "soundfont/SoundFontEngine.h"
#include "soundfont/SoundFontPresets.h"
#include "tests/support/Mutation.h"
#include "tests/support/SoundFontBuilder.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace belvarion::test;

namespace
{
    /** Presets out of order over three banks, one without a name. */
    juce::File generalMidiLikeFont()
    {
        SoundFontBuilder b;
        const auto instrument = b.addInstrument ("i", { { b.addSineSample ("s", 100, 10, 44100, 60) } });
        b.addPreset ("Church Organ", 0, 19, instrument);
        b.addPreset ("Standard Kit", 128, 0, instrument);
        b.addPreset ("Grand Piano", 0, 0, instrument);
        b.addPreset ("Strings Var", 8, 48, instrument);
        b.addPreset ("", 0, 89, instrument);
        b.addPreset ("String Ensemble", 0, 48, instrument);
        auto file = freshFolder ("sf2-presets").getChildFile ("gm.sf2");
        EXPECT_TRUE (b.writeTo (file));
        return file;
    }
}

TEST (SoundFontPresets, ReadsEveryPresetInThePlayersNumbering)
{
    const auto file = generalMidiLikeFont();
    const auto presets = solmeasf2::readPresetHeaders (file);
    ASSERT_EQ (presets.size(), 6u);

    struct Expected { const char* name; int bank, program; };
    const Expected expected[] = {
        { "Grand Piano", 0, 0 }, { "Church Organ", 0, 19 }, { "String Ensemble", 0, 48 }, { "", 0, 89 },
        { "Strings Var", 8, 48 }, { "Standard Kit", 128, 0 },
    };

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (presets[(size_t) i].name, expected[i].name) << i;
        EXPECT_EQ (presets[(size_t) i].bank, expected[i].bank) << i;
        EXPECT_EQ (presets[(size_t) i].program, expected[i].program) << i;
        EXPECT_EQ (presets[(size_t) i].index, i);
    }

    // The player numbers them the same way.
    auto player = solmeasf2::SoundFontInstance::load (file, 48000.0, 16);
    ASSERT_NE (player, nullptr);
    ASSERT_EQ (player->getPresets().size(), 6);

    for (int i = 0; i < 6; ++i)
    {
        if (presets[(size_t) i].name.isNotEmpty())
            EXPECT_EQ (player->getPresets()[i].name, presets[(size_t) i].name) << i;
    }
}

TEST (SoundFontPresets, ADamagedFileOrAnotherKindOfFileGivesNoPresets)
{
    const auto good = generalMidiLikeFont();
    const auto folder = good.getParentDirectory();
    juce::MemoryBlock whole;
    ASSERT_TRUE (good.loadFileAsData (whole));

    EXPECT_TRUE (solmeasf2::readPresetHeaders (folder.getChildFile ("nada.sf2")).empty());
    EXPECT_TRUE (solmeasf2::readPresetHeaders (folder).empty()) << "a folder";

    const auto text = folder.getChildFile ("texto.sf2");
    ASSERT_TRUE (text.replaceWithText ("RIFF isto nao e um SoundFont"));
    EXPECT_TRUE (solmeasf2::readPresetHeaders (text).empty());

    // Cut anywhere before the end of the preset list: nothing, never a half list.
    const auto cut = folder.getChildFile ("cortado.sf2");

    for (size_t size : { (size_t) 4, (size_t) 12, whole.getSize() / 2, whole.getSize() - 300 })
    {
        ASSERT_TRUE (cut.replaceWithData (whole.getData(), size));
        EXPECT_TRUE (solmeasf2::readPresetHeaders (cut).empty()) << "cut at " << size;
    }

    // Damaged copies of every kind: a list within the file's bounds, or nothing.
    Mutator mutator (20240611);
    const auto damaged = folder.getChildFile ("danificado.sf2");

    for (int i = 0; i < mutationInputs (300); ++i)
    {
        juce::String kind;
        const auto bytes = mutator.next (whole, kind);
        ASSERT_TRUE (damaged.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto presets = solmeasf2::readPresetHeaders (damaged);
        EXPECT_LE (presets.size() * 38, bytes.getSize()) << kind;
    }
}
