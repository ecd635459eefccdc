// Key and velocity ranges of a timbre's zones, made from their root notes and velocity numbers so that the zones
// tile the keyboard and the velocity scale.

#include "engine/content/TimbreZone.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace
{
    using Zone = VedizurTimbreLibrary::Zone;

    int velocityNumberOf (const Zone& z) { return juce::jlimit (0, 127, z.velHi); }

    // Between neighbouring roots a < b the lower zone ends at s and the upper starts at s + 1; an exact middle
    // key goes to the upper zone.
    int splitPoint (int a, int b) { return (a + b - 1) / 2; }

    // The upper bounds of n velocity layers counted 1..n.
    std::vector<int> layerBounds (int n)
    {
        std::vector<int> bounds ((size_t) n, 127);

        if (n < 2)
            return bounds;

        bounds[0] = juce::jlimit (0, 126, (int) std::lround (127.0 / n));

        for (int k = 1; k <= n - 2; ++k)
        {
            const auto v = (int) std::lround ((k + 1) * 127.0 / n);
            const auto previous = bounds[(size_t) k - 1];
            bounds[(size_t) k] = previous >= v ? previous + 1 : std::min (v, 126);
        }

        bounds[(size_t) n - 1] = 127;
        return bounds;
    }

    void tileKeys (std::vector<Zone*>& run)
    {
        for (size_t i = 0; i < run.size(); ++i)
        {
            run[i]->keyLo = i == 0 ? 0 : splitPoint (run[i - 1]->rootNote, run[i]->rootNote) + 1;
            run[i]->keyHi = i + 1 == run.size() ? 127 : splitPoint (run[i]->rootNote, run[i + 1]->rootNote);
        }
    }
}

void VedizurTimbreLibrary::computeRanges (ZoneList& zones)
{
    std::vector<Zone*> all;

    for (auto& z : zones)
        if (z != nullptr)
            all.push_back (z.get());

    if (all.empty())
        return;

    std::set<int> numbers;

    for (auto* z : all)
        numbers.insert (velocityNumberOf (*z));

    const auto highest = *numbers.rbegin();
    const bool layerNumbers = highest <= 16 && numbers.size() >= 2;

    if (layerNumbers)
    {
        // "V1", "V2" …: velocity layer numbers, counted per root note.
        auto sorted = all;
        std::stable_sort (sorted.begin(), sorted.end(), [] (const Zone* a, const Zone* b)
        {
            if (a->rootNote != b->rootNote)
                return a->rootNote < b->rootNote;

            return velocityNumberOf (*a) < velocityNumberOf (*b);
        });

        for (size_t start = 0; start < sorted.size();)
        {
            auto end = start;

            while (end < sorted.size() && sorted[end]->rootNote == sorted[start]->rootNote)
                ++end;

            std::vector<int> layers;

            for (auto i = start; i < end; ++i)
                if (layers.empty() || layers.back() != velocityNumberOf (*sorted[i]))
                    layers.push_back (velocityNumberOf (*sorted[i]));

            const auto bounds = layerBounds ((int) layers.size());

            for (auto i = start; i < end; ++i)
            {
                const auto index = (size_t) (std::find (layers.begin(), layers.end(), velocityNumberOf (*sorted[i]))
                                             - layers.begin());
                sorted[i]->velLo = index == 0 ? 0 : bounds[index - 1] + 1;
                sorted[i]->velHi = bounds[index];
            }

            start = end;
        }

        std::set<int> roots;

        for (auto* z : all)
            roots.insert (z->rootNote);

        const std::vector<int> rootList (roots.begin(), roots.end());

        for (auto* z : all)
        {
            const auto i = (size_t) (std::find (rootList.begin(), rootList.end(), z->rootNote) - rootList.begin());
            z->keyLo = i == 0 ? 0 : splitPoint (rootList[i - 1], rootList[i]) + 1;
            z->keyHi = i + 1 == rootList.size() ? 127 : splitPoint (rootList[i], rootList[i + 1]);
        }
    }
    else
    {
        // Top velocities of their layers, shared by all root notes; each layer tiles the keyboard on its own.
        for (auto* z : all)
        {
            const auto own = velocityNumberOf (*z);
            auto below = numbers.lower_bound (own);
            z->velLo = below == numbers.begin() ? 0 : *std::prev (below) + 1;
        }

        for (auto number : numbers)
        {
            std::vector<Zone*> run;

            for (auto* z : all)
                if (velocityNumberOf (*z) == number)
                    run.push_back (z);

            std::stable_sort (run.begin(), run.end(), [] (const Zone* a, const Zone* b)
            {
                return a->rootNote < b->rootNote;
            });

            tileKeys (run);
        }

        for (auto* z : all)
            if (velocityNumberOf (*z) == highest)
                z->velHi = 127;
    }

    // A root the name did not give is only a guess: keep such a zone to six semitones around it.
    for (auto* z : all)
    {
        if (! z->rootFromName)
        {
            z->keyLo = std::max (z->keyLo, z->rootNote - 6);
            z->keyHi = std::min (z->keyHi, z->rootNote + 6);
        }
    }
}
