// The one door of Nord engines into a layer: what an install refuses, names and resets, the replaced engine's last
// output reaching the layer's declick tail, and its deletion only once the message loop runs again.

#include "engine/content/NordSectionLoading.h"
#include "tests/engine/NordSessionRig.h"
#include "tests/nord/engines/PianoTestBank.h"

using namespace belvarion::test;
using namespace belvarion::test::nordsession;

namespace
{
    // The bank pointer is moved on into the instance. A caller that passes its only reference
    // therefore leaves the instance as the bank's owner, which the deletion tests below rely on.
    std::unique_ptr<belvarion::nord::NordLayerInstance> nordInstallPianoInstance (std::shared_ptr<const belvarion::nord::NpnoBank> bank)
    {
        return belvarion::nord::NordLayerInstance::createPiano (std::move (bank), belvarion::engine::nordsection::defaultPianoParams(), 48000.0,
                                                                256, "/tmp/piano.npno", "Piano de teste");
    }
}

TEST (NordInstall, RefusesABadLayerOrNoInstanceAndTouchesNothing)
{
    NordRig r;
    r.start();
    auto bank = pianofixture::pianoTestBank();
    ASSERT_NE (bank, nullptr);

    // Layer numbers on both sides of the valid range are tried, then a missing instance on a valid
    // layer. The bank is passed as a copy of the shared pointer, so each call gets a usable
    // instance.
    EXPECT_FALSE (r.e().commitNordLayerInstance (14, nordInstallPianoInstance (bank), "p", "s", "t", "l", "c", true));
    EXPECT_FALSE (r.e().commitNordLayerInstance (-1, nordInstallPianoInstance (bank), "p", "s", "t", "l", "c", true));
    EXPECT_FALSE (r.e().commitNordLayerInstance (3, nullptr, "p", "s", "t", "l", "c", true));
    EXPECT_EQ (r.instance (3), nullptr);
    EXPECT_FALSE (r.holdsContent (3));
    EXPECT_TRUE (r.timbre (3).isEmpty());
}

TEST (NordInstall, NamesTheLayerAndResetsItsToneOnRequest)
{
    NordRig r;
    r.start();
    auto bank = pianofixture::pianoTestBank();
    auto& L = r.e().layers[3];
    *L.eqLow = 6.0f;
    *L.lcut = 0.4f;
    *L.mute = true;
    *L.nFilterCut = 900.0f;

    // Without the reset the tone stays; an empty category is "PIANOS".
    ASSERT_TRUE (r.e().commitNordLayerInstance (3, nordInstallPianoInstance (bank), "/x/a.npno", "e#PIANO=0", "Piano", "Lib", {}, false));
    EXPECT_EQ (r.e().category[3], "PIANOS");
    EXPECT_EQ (r.timbre (3), "Piano");
    EXPECT_EQ (r.lib (3), "Lib");
    EXPECT_TRUE (r.e().nordActive[3].load());
    EXPECT_TRUE (r.holdsContent (3));
    EXPECT_EQ (r.e().nordSubpath[3], "e#PIANO=0");
    EXPECT_FLOAT_EQ (L.eqLow->get(), 6.0f);
    EXPECT_TRUE (L.mute->get());

    // The second install goes into the same layer with the last argument true: the tone values set
    // above return to their defaults, the mute is lifted and the layer is on.
    ASSERT_TRUE (r.e().commitNordLayerInstance (3, nordInstallPianoInstance (bank), "/x/b.npno", {}, "Piano B", "Lib", "PADS", true));
    EXPECT_EQ (r.e().category[3], "PADS");
    EXPECT_FLOAT_EQ (L.eqLow->get(), 0.0f);
    EXPECT_FLOAT_EQ (L.lcut->get(), 0.0f);
    EXPECT_FALSE (L.mute->get());
    EXPECT_TRUE (L.on->get());
    EXPECT_FLOAT_EQ (L.nFilterCut->get(), 18000.0f);
}

TEST (NordInstall, AnAlreadySuspendedEngineStaysSuspended)
{
    NordRig r;
    r.start();
    // The caller's suspension comes first. An install that simply resumed the engine when done
    // would undo it, and one that left a suspension of its own would show after the resume below.
    r.e().suspendProcessing (true);
    ASSERT_TRUE (r.e().commitNordLayerInstance (2, nordInstallPianoInstance (pianofixture::pianoTestBank()), "p", {}, "t", "l", {}, true));
    EXPECT_TRUE (r.e().isSuspended());
    r.e().suspendProcessing (false);
    EXPECT_FALSE (r.e().isSuspended());
}

TEST (NordInstall, TheReplacedEngineFadesThroughTheDeclickTailAndDiesOnTheMessageThread)
{
    NordRig r;
    r.start();

    // The outgoing engine has a bank of its own, so its deletion shows as the bank's last owner going away.
    std::weak_ptr<const belvarion::nord::NpnoBank> watched;
    // The lambda keeps just a weak pointer and hands its strong one to the instance, so the watch
    // expires exactly when that instance is deleted.
    auto first = nordInstallPianoInstance ([&watched] { auto b = pianofixture::pianoTestBank(); watched = b; return b; }());

    // Mid-note: a block rendered before the install leaves a non-zero last-sample step.
    first->noteOn (60, 0.9f, 60);
    std::vector<float> left (256, 0.0f), right (256, 0.0f);

    // Renders at most eight blocks, 2048 samples, and stops at the first whose last step is above
    // 1.0e-6. With a step of zero the declick check below would prove nothing.
    for (int i = 0; i < 8 && std::abs (first->getLastDeltaLeft()) <= 1.0e-6f; ++i)
        first->renderAdd (left.data(), right.data(), 256);

    // Read now because the instance is moved into the engine below and can no longer be asked.
    const float lastLeft = first->getLastDeltaLeft();
    ASSERT_GT (std::abs (lastLeft), 1.0e-6f);

    ASSERT_TRUE (r.e().commitNordLayerInstance (4, std::move (first), "a", {}, "A", "l", {}, true));
    ASSERT_TRUE (r.e().commitNordLayerInstance (4, nordInstallPianoInstance (pianofixture::pianoTestBank()), "b", {}, "B", "l", {}, true));

    // The step is stored limited to the range from -1 to 1. No block is rendered after the
    // install, so the value is still waiting to be used.
    EXPECT_NEAR (r.e().sampleVoices.pool.pendingDeclick[4][0].load(), juce::jlimit (-1.0f, 1.0f, lastLeft), 1.0e-6f);
    EXPECT_FALSE (watched.expired());   // not inside the installing call

    // Pumping the message loop is what lets the deletion happen; the check before it showed that
    // the bank was still alive.
    EXPECT_TRUE (pumpUntil ([&watched] { return watched.expired(); }, 2000));
    EXPECT_EQ (r.timbre (4), "B");
}

TEST (NordInstall, ClearingALayerRetiresItsEngine)
{
    NordRig r;
    r.start();
    std::weak_ptr<const belvarion::nord::NpnoBank> watched;
    auto instance = nordInstallPianoInstance ([&watched] { auto b = pianofixture::pianoTestBank(); watched = b; return b; }());
    ASSERT_TRUE (r.e().commitNordLayerInstance (1, std::move (instance), "a", {}, "A", "l", {}, true));

    // Clearing empties the layer at once, but its engine goes the same way as a replaced one, so
    // the bank is expected to go only while the loop is pumped.
    r.e().clearLayer (1);
    EXPECT_EQ (r.instance (1), nullptr);
    EXPECT_FALSE (r.e().nordActive[1].load());
    EXPECT_FALSE (r.holdsContent (1));
    EXPECT_TRUE (pumpUntil ([&watched] { return watched.expired(); }, 2000));
}

TEST (NordInstall, TheEngineDestructorDeletesInstalledInstances)
{
    std::weak_ptr<const belvarion::nord::NpnoBank> watched;

    {
        NordRig r;
        r.start();
        auto instance = nordInstallPianoInstance ([&watched] { auto b = pianofixture::pianoTestBank(); watched = b; return b; }());
        ASSERT_TRUE (r.e().commitNordLayerInstance (0, std::move (instance), "a", {}, "A", "l", {}, true));
        // The engine is destroyed first, while the rest of the rig still exists.
        r.rig.engine.reset();
    }

    // The test pumps no messages here, so the deletion cannot be left to a later turn of the loop.
    EXPECT_TRUE (watched.expired());
}
