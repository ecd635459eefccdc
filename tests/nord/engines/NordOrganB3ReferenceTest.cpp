// The tonewheel organ model against its plain reference (NordOrganB3Reference.h: every wheel computed every pass,
// each bus summed frame by frame, every contact slot read through the address lookup, each filter run on its own).
// Driven through the same calls, every pass must give the same two frames and the key-level state the same levels
// bit for bit. The engine leaves out work whose result nothing reads and runs independent work side by side; its
// only change in arithmetic is the order of the additions in the two output FIR filters (32 and 60 taps), which it
// sums in four partial sums. That moves a frame by a few units in the last place of the filter's terms: these
// cases show at most 1e-7 on frames of about 0.1. 1e-6 allows for that and nothing more: a reordered bus sum
// alone already shows 1e-4 (the percussion path amplifies it), a wrong wheel or slot far more.
#include "nord/engines/NordOrganB3.h"
#include "tests/nord/engines/NordOrganB3Reference.h"
#include "tests/nord/engines/NordOrganTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace belvarion::nord
{
namespace
{
using organtest::OrganWord;

constexpr float b3Tolerance = 1.0e-6f;

bool b3SameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }

struct B3Twin
{
    std::unique_ptr<NordOrganB3> fast = std::make_unique<NordOrganB3>();
    std::unique_ptr<reference::NordOrganB3Reference> plain = std::make_unique<reference::NordOrganB3Reference>();
    int64_t passes = 0;
    float worstDifference = 0.0f;
    double energy = 0.0;

    void settings (const OrganWord& word)
    {
        fast->applySettings (word.pack(), word.drawbars);
        plain->applySettings (word.pack(), word.drawbars);
    }

    void down (int key, int velocity = 127)
    {
        fast->keyDown (key, velocity);
        plain->keyDown (key, velocity);
    }

    void up (int key)
    {
        fast->keyUp (key);
        plain->keyUp (key);
    }

    void pitch (int bend)
    {
        fast->setPitchFactor (nordWheelPitchFactor (bend));
        plain->setPitchFactor (nordWheelPitchFactor (bend));
    }

    void run (int count)
    {
        float a[2], b[2];
        for (int p = 0; p < count; ++p)
        {
            fast->renderPass (a);
            plain->renderPass (b);
            worstDifference = std::max ({ worstDifference, std::abs (a[0] - b[0]), std::abs (a[1] - b[1]) });
            energy += (double) b[0] * b[0] + (double) b[1] * b[1];
            ++passes;
        }

        for (int t = 0; t < 80; ++t)
        {
            ASSERT_TRUE (b3SameBits (fast->upperBusLevel (t), plain->upperBusLevel (t))) << t;
            ASSERT_TRUE (b3SameBits (fast->percussionBusLevel (t), plain->percussionBusLevel (t))) << t;
        }
        ASSERT_TRUE (b3SameBits (fast->percussionEnvelope(), plain->percussionEnvelope()));
    }

    double rms() const { return passes > 0 ? std::sqrt (energy / (2.0 * (double) passes)) : 0.0; }
};

struct B3Case
{
    const char* name;
    std::function<void (B3Twin&)> play;
};
} // namespace

TEST (NordOrganB3Reference, EveryPassMatchesThePlainModel)
{
    const B3Case cases[] = {
        { "ten keys, full drawbars, percussion and chorus 3, then released", [] (B3Twin& t) {
              auto word = organtest::organFullRegistration();
              word.percussionOn = word.vibratoOn = true;
              word.vibrato = 5;
              t.settings (word);
              for (int key = 40; key < 90; key += 5)
                  t.down (key);
              t.run (12000);
              for (int key = 40; key < 90; key += 10)
                  t.up (key);
              t.run (6000);
          } },
        { "percussion decayed to silence under held keys, struck again after a release, then silence", [] (B3Twin& t) {
              // The percussion filter's input stays at zero once the envelope has run out, and everything does
              // long after the last key: the filters skip summing windows of zeros.
              auto word = organtest::organFullRegistration();
              word.percussionOn = word.vibratoOn = true;
              word.vibrato = 3;
              t.settings (word);
              for (int key : { 48, 55, 64, 72 })
                  t.down (key);
              t.run (40000);
              for (int key : { 48, 55, 64, 72 })
                  t.up (key);
              t.run (3000);
              t.down (60);
              t.down (67);
              t.run (8000);
              t.up (60);
              t.up (67);
              t.run (30000);
          } },
        { "fast playing: keys up before their contacts close, slots reused, soft fast third percussion", [] (B3Twin& t) {
              auto word = organtest::organFullRegistration();
              word.percussionOn = word.third = word.fast = word.soft = true;
              t.settings (word);
              for (int round = 0; round < 40; ++round)
              {
                  const int key = 36 + (round * 7) % 48;
                  t.down (key, 30 + round * 2);
                  t.run (3 + round % 11);
                  if (round % 3 != 0)
                      t.up (key);
                  t.run (round % 5);
              }
              t.run (4000);
          } },
        { "drawbars, vibrato modes and percussion switched while keys sound, with bends", [] (B3Twin& t) {
              auto word = organtest::organOnlyDrawbar (2);
              t.settings (word);
              for (int key : { 0, 24, 48, 60, 72, 96, 120, 127 })
                  t.down (key);
              t.run (3000);
              for (int v = 0; v < 6; ++v)
              {
                  word.vibratoOn = v % 2 == 0;
                  word.vibrato = v;
                  word.drawbars[v] = 8 - v;
                  word.percussionOn = v >= 3;
                  t.settings (word);
                  t.pitch (-8192 + 3000 * v);
                  t.run (2500);
              }
          } },
        { "bass mode in and out", [] (B3Twin& t) {
              auto word = organtest::organFullRegistration();
              word.bass = true;
              t.settings (word);
              for (int key = 24; key < 60; key += 4)
                  t.down (key, 100);
              t.run (8000);
              t.up (28);
              t.run (2000);
              word.bass = false;
              word.percussionOn = true;
              t.settings (word);
              t.down (64);
              t.run (6000);
              word.bass = true;
              t.settings (word);
              t.down (30);
              t.run (6000);
          } },
    };

    // The wheels in the baseline lanes and, where the processor has them, in the wide ones.
    for (const bool wide : { false, true })
    {
        if (wide && ! NordOrganB3::wideLanesAvailable())
            continue;
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + (wide ? ", wide lanes" : ", baseline lanes"));
            B3Twin t;
            t.fast->useWideLanes (wide);
            ASSERT_EQ (t.fast->usesWideLanes(), wide);
            c.play (t);
            EXPECT_GT (t.rms(), 1.0e-3);
            EXPECT_LE (t.worstDifference, b3Tolerance);
        }
    }
}

TEST (NordOrganB3Reference, SettledTailSectionsKeepThePlainModelsStates)
{
    // With silence coming in, the output filters' tail sections settle on values far below anything audible and
    // the engine stops running them until their input changes. Their states must stay those of the plain model
    // bit for bit all along: while the percussion dies away under held keys, after it is struck again, and once
    // everything is silent.
    using namespace b3tables::layout;
    const auto tailWordsMatch = [] (const B3Twin& t) {
        for (const int tail : { upperTail, percussionTail })
            for (const int word : { 5, 6, 12, 13 })
            {
                const auto address = b3tables::imageAAddress (tail + word);
                if (t.fast->readWord (address).u != t.plain->readWord (address).u)
                    return false;
            }
        return true;
    };
    for (const bool wide : { false, true })
    {
        if (wide && ! NordOrganB3::wideLanesAvailable())
            continue;
        SCOPED_TRACE (wide ? "wide lanes" : "baseline lanes");
        B3Twin t;
        t.fast->useWideLanes (wide);
        auto word = organtest::organFullRegistration();
        word.percussionOn = true;
        t.settings (word);
        const auto runChecked = [&] (int passes) {
            for (int done = 0; done < passes; done += 500)
            {
                t.run (500);
                ASSERT_TRUE (tailWordsMatch (t)) << "after " << t.passes << " passes";
            }
        };
        for (int key : { 48, 55, 64 })
            t.down (key);
        runChecked (40000);
        for (int key : { 48, 55, 64 })
            t.up (key);
        t.down (60);
        runChecked (6000);
        t.up (60);
        runChecked (40000);
        EXPECT_LE (t.worstDifference, b3Tolerance);
    }
}

} // namespace belvarion::nord
