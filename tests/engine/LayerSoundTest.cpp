// Whether a loaded layer really sounds: a sample timbre of real notes does, one whose files hold four frames or
// digital silence loads but does not; a SoundFont preset sounds, and one of silent samples does not even load; the
// organ does; an empty layer does not.

#include "tests/engine/ContentTestRig.h"
#include "tests/engine/SoundFontLoads.h"
#include "tests/support/SoundFontBuilder.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace belvarion::test::content;

TEST (LayerSound, ALoadedLayerCountsOnlyWhenItsContentGivesSound)
{
    ContentRig rig;
    rig.makeTimbre ("Grand", { 48, 72 }, 1.0);
    rig.makeTimbre ("Cortado", { 48, 72 }, 4.0 / 44100.0);
    rig.makeTimbre ("Mudo", { 48, 72 }, 1.0, 0.0f);

    SoundFontBuilder b;
    b.addPreset ("Piano", 0, 0, b.addInstrument ("som", { { b.addSineSample ("som", 100, 40, 44100, 60, 0.5f) } }));
    b.addPreset ("Calado", 0, 1, b.addInstrument ("nada", { { b.addSineSample ("nada", 100, 40, 44100, 60, 0.0f) } }));
    const auto font = freshFolder ("layer-sound").getChildFile ("gm.sf2");
    ASSERT_TRUE (b.writeTo (font));
    rig.start();

    struct Case
    {
        const char* label;
        std::function<bool()> load;
        bool loads, sounds;
    };
    const Case cases[] = {
        { "a timbre of real notes", [&] { return rig.load (0, "Grand"); }, true, true },
        { "a timbre cut to four frames", [&] { return rig.load (1, "Cortado"); }, true, false },
        { "a timbre of digital silence", [&] { return rig.load (2, "Mudo"); }, true, false },
        { "a SoundFont preset", [&] { return loadSoundFontAndWait (*rig.engine, 3, font, 0, true); }, true, true },
        { "a SoundFont preset of silent samples", [&] { return loadSoundFontAndWait (*rig.engine, 4, font, 1, true); }, false, false },
        { "the built-in organ", [&] { return rig.engine->loadSolmeaOrganIntoLayer (5, solmeaorgan::SolmeaOrganFamily::pipe, nullptr, true); }, true, true },
    };

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        ASSERT_EQ (c.load(), c.loads) << c.label;
        EXPECT_EQ ((rig.engine->layersWithContent.load() & (1u << i)) != 0, c.loads) << c.label << ": whether it loaded";
        EXPECT_EQ (rig.engine->layerGivesSound (i), c.sounds) << c.label;
    }

    EXPECT_FALSE (rig.engine->layerGivesSound (13)) << "an empty layer";
    EXPECT_FALSE (rig.engine->layerGivesSound (14)) << "no such layer";
}
