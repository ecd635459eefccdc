/*
 * Plays the organ engines through NordOrganPlayer, the path that converts their fixed internal
 * rate to the host rate, and compares the models with each other's expectations of pitch, level
 * and allocation. For pitch and level, organRenderKey builds a fresh player, sets a registration,
 * holds one key and returns the frames after a skipped start. The last test keeps four players
 * running side by side under one allocation trap.
 */
#include "nord/engines/NordOrganB3.h"
#include "nord/engines/NordOrganFarfisa.h"
#include "nord/engines/NordOrganPipe.h"
#include "nord/engines/NordOrganPlayer.h"
#include "nord/engines/NordOrganVox.h"
#include "tests/nord/engines/NordOrganTestSupport.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <memory>

namespace belvarion::nord
{
namespace
{
// b3 and b3Bass share one engine class, as do pipe1 and pipe2; within each pair only the settings
// word differs.
enum class OrganModel
{
    b3,
    b3Bass,
    vox,
    farfisa,
    pipe1,
    pipe2
};

const char* organModelName (OrganModel m)
{
    switch (m)
    {
        case OrganModel::b3: return "B3";
        case OrganModel::b3Bass: return "B3 Bass";
        case OrganModel::vox: return "Vox";
        case OrganModel::farfisa: return "Farfisa";
        case OrganModel::pipe1: return "Pipe 1";
        default: return "Pipe 2";
    }
}

/** Renders one key of a model through its player: a registration that sounds the key's 8' pitch only. */
std::vector<float> organRenderKey (OrganModel model, double rate, int key, int frames, int skip)
{
    std::vector<float> out;
    // Generic because each player is a different template type. The first call renders and
    // discards the start of the note, so the second, whose result is kept, begins after the attack
    // has had time to pass.
    auto take = [&] (auto& player) {
        organtest::organPlayerFrames (*player, skip);
        out = organtest::organPlayerFrames (*player, frames);
    };
    switch (model)
    {
        case OrganModel::b3:
        case OrganModel::b3Bass:
        {
            auto player = std::make_unique<NordOrganPlayer<NordOrganB3, 1>>();
            // prepare restarts the engine's stream, so in each branch the registration and the key
            // come after it.
            player->prepare (rate);
            organtest::OrganWord w;
            w.bass = model == OrganModel::b3Bass;
            // Upper: the 8' drawbar; bass: the second bass drawbar sounds the key at 8' among its mixture.
            w.drawbars[w.bass ? 1 : 2] = 8;
            player->engine().applySettings (w.pack(), w.drawbars);
            player->engine().keyDown (key, 127);
            take (player);
            break;
        }
        case OrganModel::vox:
        {
            auto player = std::make_unique<NordOrganPlayer<NordOrganVox, 1>>();
            player->prepare (rate);
            const int bars[9] = { 0, 8, 0, 0, 0, 0, 0, 0, 8 };
            player->engine().setDrawbars (bars);
            player->engine().keyDown (key, 127);
            take (player);
            break;
        }
        case OrganModel::farfisa:
        {
            auto player = std::make_unique<NordOrganPlayer<NordOrganFarfisa, 1>>();
            player->prepare (rate);
            // Tab 2 alone sounds the key at its own pitch, so key 69 can be measured at 440 Hz.
            player->engine().setTabs (1u << 2);
            player->engine().keyDown (key, 127);
            take (player);
            break;
        }
        default:
        {
            // Both pipe models end up here. This engine is the stereo one, so its player takes 2
            // channels where the others take 1.
            auto player = std::make_unique<NordOrganPlayer<NordOrganPipe, 2>>();
            player->prepare (rate);
            organtest::OrganWord w;
            w.drawbars[2] = 8;
            w.engine = model == OrganModel::pipe2 ? 2 : 1;
            player->engine().applySettings (w.pack());
            player->engine().keyDown (key, 127);
            take (player);
            break;
        }
    }
    return out;
}
} // namespace

TEST (NordOrganModels, EveryModelIsInTuneAtEveryHostRate)
{
    struct Case
    {
        OrganModel model;
        int key;
    };
    const Case cases[] = { { OrganModel::b3, 69 },      { OrganModel::b3, 57 },     { OrganModel::b3Bass, 45 },
                           { OrganModel::vox, 69 },     { OrganModel::vox, 81 },    { OrganModel::farfisa, 69 },
                           { OrganModel::farfisa, 57 }, { OrganModel::pipe1, 69 },  { OrganModel::pipe2, 69 },
                           { OrganModel::pipe2, 48 } };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            // 65,536 frames last about 1.5 s at 44.1 kHz and 0.7 s at 96 kHz, so the highest rate
            // gives the shortest recording to measure.
            const auto out = organRenderKey (c.model, rate, c.key, 1 << 16, 4000);
            ASSERT_TRUE (organtest::organAllFinite (out));
            const double expected = organtest::organEqualTempered (c.key);
            // Half a semitone either side: the key's own pitch must be the strongest there.
            const double measured = organtest::organPeakFrequency (out, rate, expected * 0.971, expected * 1.029);
            // Two cents are about 0.5 Hz at 440 Hz.
            EXPECT_NEAR (organtest::organCents (measured, expected), 0.0, 2.0)
                << organModelName (c.model) << " key " << c.key << " at " << rate << " Hz: " << measured;
        }
}

TEST (NordOrganModels, OutputLevelDoesNotDependOnTheHostRate)
{
    for (auto model : { OrganModel::b3, OrganModel::vox, OrganModel::farfisa, OrganModel::pipe1 })
    {
        // 24,000 frames are half a second at 48 kHz, and rate / 2 below keeps that duration at the
        // other rates. The skip stays at 4000 frames, which is 83 ms here but only 42 ms at 96
        // kHz.
        const double at48 = organtest::organRms (organRenderKey (model, 48000.0, 60, 24000, 4000));
        for (double rate : { 44100.0, 96000.0 })
        {
            const double other = organtest::organRms (organRenderKey (model, rate, 60, (int) (rate / 2), 4000));
            // The ratio may stray by 5 percent, roughly 0.4 dB.
            EXPECT_NEAR (other / at48, 1.0, 0.05) << organModelName (model) << " at " << rate;
        }
    }
}

TEST (NordOrganModels, PlayersRenderFullRegistrationsWithoutAllocating)
{
    auto b3 = std::make_unique<NordOrganPlayer<NordOrganB3, 1>>();
    auto vox = std::make_unique<NordOrganPlayer<NordOrganVox, 1>>();
    auto farfisa = std::make_unique<NordOrganPlayer<NordOrganFarfisa, 1>>();
    auto pipe = std::make_unique<NordOrganPlayer<NordOrganPipe, 2>>();
    b3->prepare (48000.0);
    vox->prepare (48000.0);
    farfisa->prepare (48000.0);
    pipe->prepare (48000.0);
    float frame[2];
    // Set after the players are built and prepared, so their setup is not counted. Settings, key
    // presses, one second of rendering and the engine resets all fall under it.
    test::AllocationTrap trap;
    auto word = organtest::organFullRegistration();
    word.percussionOn = true;
    word.vibratoOn = true;
    b3->engine().applySettings (word.pack(), word.drawbars);
    vox->engine().setDrawbars (word.drawbars);
    farfisa->engine().setTabs (0x1FF);
    // Changed only after the B3 has packed the word, so that the B3 keeps the default engine
    // number and only the pipe organ gets Pipe 2.
    word.engine = 2;
    pipe->engine().applySettings (word.pack());
    for (int key = 40; key < 90; key += 5)
    {
        b3->engine().keyDown (key, 127);
        vox->engine().keyDown (key, 127);
        farfisa->engine().keyDown (key, 127);
        pipe->engine().keyDown (key, 127);
    }
    for (int n = 0; n < 48000; ++n)
    {
        b3->next (frame);
        vox->next (frame);
        farfisa->next (frame);
        pipe->next (frame);
    }
    b3->resetEngine();
    vox->resetEngine();
    farfisa->resetEngine();
    pipe->resetEngine();
    EXPECT_EQ (trap.count(), 0);
    EXPECT_EQ (trap.locks(), 0);
}

} // namespace belvarion::nord
