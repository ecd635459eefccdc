// The 3-D piano's key motion without a screen, the frame sizes, the caption titles, and the grand's model in the
// resources.

#include "BelvarionBinaryData.h"
#include "ui/look/Piano3DView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace
{
    constexpr int middleC = 60;
    // Keys are indexed from the lowest note: 60 - 21 = 39.
    constexpr int middleCKey = middleC - PianoKeyAnimation::firstNote;

    void press (PianoVisualState& s, int note) { s.observe (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90)); }
    void lift (PianoVisualState& s, int note) { s.observe (juce::MidiMessage::noteOff (1, note)); }
}

TEST (PianoKeyAnimation, AStrikeReleasedWithinOneFrameStillDipsTheKey)
{
    PianoVisualState state;
    PianoKeyAnimation keys;
    // Takes the present strike counts as already seen, so only notes struck after this line can
    // flash.
    keys.prime (state);

    press (state, middleC);
    // Released before the first update, so the animation never finds the note held. The raised
    // strike count is the only trace of it.
    lift (state, middleC);
    keys.update (state, 1.0 / 30.0);

    EXPECT_GT (keys.keyDown[middleCKey], 0.7f) << "the flash pulls the key down although it is no longer held";
    EXPECT_TRUE (keys.needsFrame);
    // A flash lasts 0.055 s, longer than one frame of 0.033 but shorter than two. About 0.022 s is
    // left here, and the second update uses it up and stops at exactly zero.
    EXPECT_NEAR (keys.strikeFlash[middleCKey], 0.055f - 1.0f / 30.0f, 1e-5f);

    const float deepest = keys.keyDown[middleCKey];
    keys.update (state, 1.0 / 30.0);
    EXPECT_GE (keys.keyDown[middleCKey], deepest) << "the flash still runs in the second frame";
    EXPECT_EQ (keys.strikeFlash[middleCKey], 0.0f);

    // Once the flash is over the key rises and the animation asks for frames until it is back.
    for (int frame = 0; frame < 60; ++frame)
        keys.update (state, 1.0 / 30.0);

    EXPECT_LT (keys.keyDown[middleCKey], 0.001f);
    EXPECT_FALSE (keys.needsFrame);

    // The other keys are compared with exactly zero: they must never have moved, not merely have
    // come back.
    for (int k = 0; k < PianoKeyAnimation::numKeys; ++k)
    {
        if (k != middleCKey)
        {
            EXPECT_EQ (keys.keyDown[(size_t) k], 0.0f) << k;
        }
    }
}

TEST (PianoKeyAnimation, HeldKeysGoDownAndStayWhileHeld)
{
    PianoVisualState state;
    PianoKeyAnimation keys;
    keys.prime (state);
    // Notes 21 and 108 are the two ends of the keyboard, keys 0 and 87.
    press (state, 21);
    press (state, 108);

    for (int frame = 0; frame < 30; ++frame)
        keys.update (state, 1.0 / 30.0);

    EXPECT_GT (keys.keyDown[0], 0.999f);
    EXPECT_GT (keys.keyDown[87], 0.999f);
    EXPECT_FALSE (keys.needsFrame) << "a key resting at its target needs no more frames";

    // Notes outside the 88 keys move nothing.
    press (state, 20);
    // Notes 20 and 109 would be keys -1 and 88, one step outside the arrays on either side, so
    // they have to be dropped before any indexing.
    press (state, 109);
    keys.update (state, 1.0 / 30.0);
    EXPECT_FALSE (keys.needsFrame);
}

TEST (PianoKeyAnimation, ReselectionPrimesHeldKeysWithoutFlashingOldStrikes)
{
    PianoVisualState state;
    PianoKeyAnimation keys;
    keys.prime (state);

    // While the performance composition was away: one key held, another struck and released many times.
    press (state, 64);

    for (int i = 0; i < 5; ++i)
    {
        press (state, 67);
        lift (state, 67);
    }

    keys.prime (state);
    // Priming puts a held key fully down at once, with no travel, and copies the five strikes of
    // the other note into lastStrike. The next update therefore finds no new strike to flash.
    EXPECT_EQ (keys.keyDown[64 - 21], 1.0f);
    EXPECT_EQ (keys.keyDown[67 - 21], 0.0f);
    EXPECT_EQ (keys.lastStrike[67 - 21], 5);

    keys.update (state, 1.0 / 30.0);
    EXPECT_EQ (keys.strikeFlash[67 - 21], 0.0f);
    EXPECT_EQ (keys.keyDown[67 - 21], 0.0f);
    EXPECT_FALSE (keys.needsFrame);
}

TEST (PianoKeyAnimation, StepsAreClampedToATenthOfASecond)
{
    PianoVisualState state;
    PianoKeyAnimation a, b;
    a.prime (state);
    b.prime (state);
    press (state, 60);
    // The start state is the same for both, so equal results mean equal steps: 5 s counts as 0.1
    // s.
    a.update (state, 5.0);
    b.update (state, 0.1);
    EXPECT_EQ (a.keyDown[middleCKey], b.keyDown[middleCKey]);

    PianoKeyAnimation c, d;
    c.prime (state);
    d.prime (state);
    lift (state, 60);
    // The lower limit: a step of zero moves the key as far as one of 0.001 s. Both animations were
    // primed while the note was held, so they start fully down and the release gives them
    // somewhere to go.
    c.update (state, 0.0);
    d.update (state, 0.001);
    EXPECT_EQ (c.keyDown[middleCKey], d.keyDown[middleCKey]);
}

TEST (Piano3DView, FrameAndKeyStripSizesFollowTheOutputWidth)
{
    EXPECT_EQ (solmeastudio::VisualState::frameSizeFor (1280), juce::Rectangle<int> (0, 0, 1280, 720));
    EXPECT_EQ (solmeastudio::VisualState::frameSizeFor (1920), juce::Rectangle<int> (0, 0, 1920, 1080));
    // A width of 640 gets the large frame, not a smaller one.
    EXPECT_EQ (solmeastudio::VisualState::frameSizeFor (640), juce::Rectangle<int> (0, 0, 1920, 1080));
    EXPECT_EQ (Piano3DView::keyLayerSizeFor (1280), juce::Rectangle<int> (0, 0, 1196, 154));
    // Both sides grow with the frame by 1.5: 1196 becomes 1794 and 154 becomes 231.
    EXPECT_EQ (Piano3DView::keyLayerSizeFor (1920), juce::Rectangle<int> (0, 0, 1794, 231));
}

TEST (Piano3DView, CaptionTitlesNameTheKindOfWhatIsHeld)
{
    // Bit n of the set stands for the pitch class n semitones above C: 0x011 is bits 0 and 4, C
    // and E, and 0x091 adds bit 7, G. A bass of -1 goes with the empty set, which yields the idle
    // title.
    const auto of = [] (uint16_t set, int bass) { return Piano3DView::titleFor (ChordDetect::analyse (set, bass, -1)); };
    EXPECT_EQ (of (0x001, 0), "Nota: C");
    EXPECT_EQ (of (0x011, 0), "Intervalo: C + E");
    EXPECT_EQ (of (0x091, 0), "Acorde: C");
    EXPECT_EQ (of (0x007, 0), "Notas: Notas");
    EXPECT_EQ (of (0, -1), "Teclado 3D e acordes ao vivo");
}

TEST (Piano3DView, TheGrandsModelHoldsItsBodyEightyEightKeysAndLid)
{
    int size = 0;
    const auto* data = BelvarionBinaryData::getNamedResource ("concert_grand_mesh", size);
    ASSERT_NE (data, nullptr);
    ASSERT_GT (size, 0);
    // Ten floats of four bytes each. These checks are assertions because the loop below steps
    // through the data in records of 40.
    ASSERT_EQ (size % 40, 0) << "records of ten floats";
    ASSERT_EQ ((size / 40) % 3, 0) << "independent triangles";

    // The limits start inverted, so the first vertex replaces them all. This works as long as the
    // coordinates stay within -9 to 9.
    struct Extent { float minX = 9, maxX = -9, minY = 9, maxY = -9, maxZ = -9; int vertices = 0; };
    std::map<int, Extent> groups;

    for (int r = 0; r < size / 40; ++r)
    {
        float v[10];
        // Copied out because resource bytes are not guaranteed to be aligned for floats.
        std::memcpy (v, data + (size_t) r * 40, sizeof (v));
        const int group = (int) std::lround (v[9]);
        // The group number is stored as a float; comparing it after rounding rejects fractional
        // values.
        ASSERT_EQ ((float) group, v[9]);
        ASSERT_NEAR (std::sqrt (v[3] * v[3] + v[4] * v[4] + v[5] * v[5]), 1.0f, 1e-3f) << "unit normals";

        for (int c = 6; c < 9; ++c)
            ASSERT_TRUE (v[c] >= 0.0f && v[c] <= 1.0f);

        auto& e = groups[group];
        e.minX = std::min (e.minX, v[0]);
        e.maxX = std::max (e.maxX, v[0]);
        e.minY = std::min (e.minY, v[1]);
        e.maxY = std::max (e.maxY, v[1]);
        e.maxZ = std::max (e.maxZ, v[2]);
        ++e.vertices;
    }

    // Ninety different whole numbers with 0 as the lowest and 89 as the highest leave no gap, so
    // groups[k] below always finds a filled entry and never creates an empty one.
    ASSERT_EQ (groups.size(), 90u) << "body, 88 keys, lid";
    EXPECT_EQ (groups.begin()->first, 0);
    EXPECT_EQ (groups.rbegin()->first, 89);

    // Keys run from the bass at the left to the treble at the right, front at y -1 (white keys), back before the
    // pivot at y -0.59, tops near 1.
    float previousCentre = -1.0f;

    // The starting centre of -1 lies left of the first key, which is expected near -0.69, so that
    // key passes the order check too.
    for (int k = 1; k <= 88; ++k)
    {
        const auto& e = groups[k];
        const float centre = (e.minX + e.maxX) / 2.0f;
        EXPECT_GT (centre, previousCentre) << k;
        previousCentre = centre;
        EXPECT_LE (e.maxY, -0.59f) << k;
        EXPECT_NEAR (e.maxZ, 1.0f, 0.03f) << k;
        // A whole number of triangles per key: none may have its corners split between two groups.
        EXPECT_EQ (e.vertices % 3, 0) << k;
    }

    EXPECT_NEAR ((groups[1].minX + groups[1].maxX) / 2.0f, -0.69f, 0.02f);
    EXPECT_NEAR ((groups[88].minX + groups[88].maxX) / 2.0f, 0.69f, 0.02f);
    EXPECT_FLOAT_EQ (groups[1].minY, -1.0f);
    EXPECT_GT (groups[0].maxY, 1.3f) << "the body reaches the tail";
}
