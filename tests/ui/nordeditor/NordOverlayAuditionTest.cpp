// "▶ Ouvir" over the real engine: a Nord piano on the effect target's layer is previewed through the engine's
// output and the overlay says what plays; without a Nord sound, or with its file gone, it says why instead. (The
// press with a real pointer is checked end to end in tests/app.)

#include "engine/realtime/TimbreAudition.h"
#include "ui/nordeditor/NordStageEditorOverlay.h"
#include "nord/engines/NordLayerInstance.h"
#include "tests/ui/nordeditor/NordEditorTestSupport.h"
#include "tests/ui/nordpanel/CanvasEngineFixture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace belvarion::nord;
using belvarion::test::nordeditor::click;

namespace
{
    using Overlay = NordStageEditorOverlay<VedizurProcessor>;

    juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }
}

TEST (NordOverlayAudition, ListenPreviewsTheLayersNordSoundThroughTheEngineOrSaysWhyItCannot)
{
    belvarion::test::canvas::EmptyEngine f;
    auto& engine = f.engine;
    Overlay overlay (engine, 0);
    overlay.setSize (1280, 672);
    belvarion::test::LogCapture log;
    auto* player = engine.timbreAudition();
    ASSERT_NE (player, nullptr);

    // Nothing Nord on the layer.
    click (overlay.auditionButton);
    const auto nothing = u8 ("Nenhum som Nord carregado nesta camada. Escolha um no Catálogo Nord ou em Importar… para ouvir a prévia.");
    EXPECT_TRUE (overlay.auditionNotice.isVisible());
    EXPECT_EQ (overlay.auditionNotice.getText(), nothing);
    EXPECT_EQ (log.countContaining ("NORD_OUVIR: " + nothing), 1);
    EXPECT_EQ (player->status(), belvarion::engine::TimbreAudition::idle);

    // A Nord piano plays on the channel's layer.
    const auto pianoBytes = belvarion::test::nordlib::playablePiano();
    const auto pianoFile = belvarion::test::nordlib::writeFileBytes (f.places.data.getChildFile ("Grand.npno"), pianoBytes);
    auto bank = std::make_shared<NpnoBank>();
    ASSERT_TRUE (bank->loadFromMemory (pianoBytes.data(), pianoBytes.size(), "Grand.npno"));
    auto instance = NordLayerInstance::createPiano (bank, {}, 48000.0, 256, pianoFile.getFullPathName(), "Grand");
    ASSERT_TRUE (engine.commitNordLayerInstance (0, std::move (instance), pianoFile.getFullPathName(), {}, "Grand", "Nord",
                                                 "PIANOS", true));

    click (overlay.auditionButton);
    EXPECT_EQ (overlay.auditionNotice.getText(), u8 ("Preparando a prévia de Grand.npno…"));
    ASSERT_TRUE (belvarion::test::pumpUntil ([&] { return player->status() == belvarion::engine::TimbreAudition::playing; }, 20000));
    overlay.timerCallback();
    EXPECT_EQ (overlay.auditionNotice.getText(), u8 ("Tocando a prévia de Grand.npno"));

    // Heard through the engine's output, with no key pressed.
    double energy = 0.0;
    for (int b = 0; b < 40; ++b)
        energy += f.rig.render().getRMSLevel (0, 0, 256);
    EXPECT_GT (energy, 0.0);

    // The file went away meanwhile.
    ASSERT_TRUE (pianoFile.deleteFile());
    click (overlay.auditionButton);
    EXPECT_EQ (overlay.auditionNotice.getText(), u8 ("O arquivo deste som Nord não foi encontrado: Grand.npno"));

    overlay.detachFromProcessor();
}
