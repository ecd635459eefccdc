/*
 * Keeps a bounded memory of tone settings per row, found again by timbre and library name.
 * Settings enter through `remember` or `readFromXml`; both shorten the keys, pass the values
 * through `bounded` and insert with `upsertUnlocked`, which keeps keys unique within a row and the
 * newest entry at the back. `recall` searches from that end and may itself rewrite an entry, so it
 * is not a pure read. `writeToXml` saves in stored order, which lets a later read rebuild the same
 * ages. The rows are shared state and are touched under the store's lock.
 */
#include "engine/state/TimbreToneStore.h"

#include <algorithm>
#include <cmath>

namespace BelvarionTimbreTone
{

namespace
{
    void boundFloat (float& v, float fallback, float low, float high) noexcept
    {
        // This test must come before the clamp: every comparison with NaN is false, so NaN would
        // pass through the next line unchanged. An infinity also takes the fallback here, not the
        // nearer limit.
        if (! std::isfinite (v))
            v = fallback;

        v = v < low ? low : std::min (v, high);
    }

    void boundInt (int32_t& v, int32_t low, int32_t high) noexcept
    {
        v = v < low ? low : std::min (v, high);
    }

    // Stored keys and searched keys must go through the same two functions, or a long or padded
    // name would never match its own entry. The lengths repeat `timbreKeyLength` and
    // `libKeyLength` in the header, so change both places together.
    juce::String timbreKey (const juce::String& s) { return s.trim().substring (0, 160); }
    juce::String libKey (const juce::String& s) { return s.trim().substring (0, 1024); }

    // Two empty libraries count as equal, so an entry without a library has a key of its own
    // beside entries of the same timbre that name one.
    bool sameKeys (const juce::String& timbreA, const juce::String& libA,
                   const juce::String& timbreB, const juce::String& libB)
    {
        return timbreA.equalsIgnoreCase (timbreB) && libA.equalsIgnoreCase (libB);
    }

    // Child elements examined, and "TONE" children accepted, by one read: enough for every row filled, and a
    // bound on what a damaged or hostile document can cost.
    constexpr int maxChildrenExamined = 5440;
}

Settings bounded (Settings s) noexcept
{
    // A default-constructed `Settings` supplies the fallbacks, so the defaults live in the struct
    // alone. For example, a `release` of 20 becomes 12, while an infinite `nfCut` becomes 18000
    // and not 32000. The bool fields need no bounding and pass through as they are.
    const Settings d;

    boundInt (s.profileRev, 0, 1000000);
    boundFloat (s.attack, d.attack, 0.001f, 2.0f);
    boundFloat (s.release, d.release, 0.05f, 12.0f);
    boundFloat (s.eqLow, d.eqLow, -12.0f, 12.0f);
    boundFloat (s.eqMid, d.eqMid, -12.0f, 12.0f);
    boundFloat (s.eqHigh, d.eqHigh, -12.0f, 12.0f);
    boundFloat (s.lcut, d.lcut, 0.0f, 1.0f);
    boundFloat (s.hcut, d.hcut, 0.0f, 1.0f);
    // The range covers both meanings of `rotMode`, so a 3 is kept even for a layer whose rotary
    // choice ends at 2; this function cannot tell the two kinds of layer apart.
    boundInt (s.rotMode, 0, 3);
    boundFloat (s.rotAmt, d.rotAmt, 0.0f, 1.0f);
    boundInt (s.nfType, 0, 5);
    boundFloat (s.nfCut, d.nfCut, 13.97f, 32000.0f);
    boundFloat (s.nfRes, d.nfRes, 0.0f, 1.0f);
    boundInt (s.nfTrack, 0, 3);
    boundInt (s.nfDrive, 0, 3);
    boundFloat (s.nfEnvAmt, d.nfEnvAmt, -1.0f, 1.0f);
    boundFloat (s.nfEnvA, d.nfEnvA, 0.0005f, 45.0f);
    boundFloat (s.nfEnvD, d.nfEnvD, 0.001f, 45.0f);
    boundFloat (s.nfEnvR, d.nfEnvR, 0.003f, 45.0f);
    boundFloat (s.nEqBass, d.nEqBass, -15.0f, 15.0f);
    boundFloat (s.nEqMid, d.nEqMid, -15.0f, 15.0f);
    boundFloat (s.nEqMidHz, d.nEqMidHz, 200.0f, 8000.0f);
    boundFloat (s.nEqTreble, d.nEqTreble, -15.0f, 15.0f);
    return s;
}

template <int Rows, int Capacity>
Store<Rows, Capacity>::Store()
{
    // Room for a full row is taken once. `upsertUnlocked` makes space before it appends and
    // clearing a vector keeps its capacity, so the rows don't reallocate later.
    for (auto& row : rows)
        row.reserve ((size_t) Capacity);
}

template <int Rows, int Capacity>
void Store<Rows, Capacity>::remember (int row, const juce::String& timbre, const juce::String& library,
                                      const Settings& settings)
{
    if (row < 0 || row >= Rows)
        return;

    // Trimming and bounding work on the caller's data only, so they run before the lock is taken
    // and keep the locked part short.
    Entry e { timbreKey (timbre), libKey (library), bounded (settings) };

    if (e.timbre.isEmpty())
        return;

    const juce::ScopedLock sl (lock);
    upsertUnlocked (row, std::move (e));
}

template <int Rows, int Capacity>
void Store<Rows, Capacity>::upsertUnlocked (int row, Entry entry)
{
    auto& list = rows[(size_t) row];

    // One match is enough, because every insertion comes through here and so a row never holds the
    // same key twice. Removing it before the capacity check matters: replacing an entry in a full
    // row of 96 leaves 95, and no other tone is evicted.
    for (auto i = (int) list.size(); --i >= 0;)
    {
        if (sameKeys (list[(size_t) i].timbre, list[(size_t) i].lib, entry.timbre, entry.lib))
        {
            list.erase (list.begin() + i);
            break;
        }
    }

    // The front is the oldest entry. A new key in a full row of 96 drops one, leaving 95, and the
    // append brings it back to 96.
    while ((int) list.size() >= Capacity)
        list.erase (list.begin());

    list.push_back (std::move (entry));
}

// Tries up to two searches, each from newest to oldest. The exact key comes first; after that, a
// caller with a library may adopt an entry that has none, and a caller without one accepts the
// timbre from whichever library was stored last. An exact hit does not move the entry, so age
// counts from the last store or adoption, not the last use. `out` is left untouched when the
// result is false.
template <int Rows, int Capacity>
bool Store<Rows, Capacity>::recall (int row, const juce::String& timbre, const juce::String& library, Settings& out)
{
    if (row < 0 || row >= Rows)
        return false;

    const auto t = timbreKey (timbre);
    const auto l = libKey (library);

    if (t.isEmpty())
        return false;

    const juce::ScopedLock sl (lock);
    auto& list = rows[(size_t) row];

    for (auto i = (int) list.size(); --i >= 0;)
    {
        if (sameKeys (list[(size_t) i].timbre, list[(size_t) i].lib, t, l))
        {
            out = list[(size_t) i].settings;
            return true;
        }
    }

    if (l.isNotEmpty())
    {
        // A tone remembered before its library was known is taken over by the first library that asks for it.
        for (auto i = (int) list.size(); --i >= 0;)
        {
            auto& e = list[(size_t) i];

            if (e.lib.isEmpty() && e.timbre.equalsIgnoreCase (t))
            {
                // `e` refers into the vector and is invalid after the erase, so the settings and
                // the new entry are copied out first. The erase also frees a place, so the
                // insertion evicts nothing.
                out = e.settings;
                Entry adopted { e.timbre, l, e.settings };
                list.erase (list.begin() + i);
                upsertUnlocked (row, std::move (adopted));
                return true;
            }
        }

        // Adoption happens once. If "Piano" was stored without a library and library A recalls it,
        // the entry now belongs to A, and a later request from library B ends here with false.
        return false;
    }

    // An entry without a library would already have matched exactly, so a hit here belongs to some
    // library. It is only read and keeps that library.
    for (auto i = (int) list.size(); --i >= 0;)
    {
        if (list[(size_t) i].timbre.equalsIgnoreCase (t))
        {
            out = list[(size_t) i].settings;
            return true;
        }
    }

    return false;
}

template <int Rows, int Capacity>
void Store<Rows, Capacity>::clear()
{
    const juce::ScopedLock sl (lock);

    for (auto& row : rows)
        row.clear();
}

template <int Rows, int Capacity>
void Store<Rows, Capacity>::writeToXml (juce::XmlElement& parent) const
{
    // Held for the whole walk, so the saved rows are one consistent state even if another thread
    // wants to store a tone meanwhile.
    const juce::ScopedLock sl (lock);

    for (int r = 0; r < Rows; ++r)
    {
        for (auto& e : rows[(size_t) r])
        {
            const auto& s = e.settings;
            // The tag and attribute names must match those in `readFromXml`. A name changed on one
            // side alone makes that field load as its default, or, for the tag, "layer" or
            // "timbre", makes the entry be skipped.
            auto* x = parent.createNewChildElement ("TONE");
            x->setAttribute ("layer", r);
            x->setAttribute ("timbre", e.timbre);
            x->setAttribute ("lib", e.lib);
            x->setAttribute ("profileRev", s.profileRev);
            x->setAttribute ("attack", (double) s.attack);
            x->setAttribute ("release", (double) s.release);
            x->setAttribute ("eqLow", (double) s.eqLow);
            x->setAttribute ("eqMid", (double) s.eqMid);
            x->setAttribute ("eqHigh", (double) s.eqHigh);
            x->setAttribute ("lcut", (double) s.lcut);
            x->setAttribute ("hcut", (double) s.hcut);
            x->setAttribute ("aeq", s.aeq ? 1 : 0);
            x->setAttribute ("rotMode", s.rotMode);
            x->setAttribute ("rotAmt", (double) s.rotAmt);
            x->setAttribute ("nfOn", s.nfOn ? 1 : 0);
            x->setAttribute ("nfType", s.nfType);
            x->setAttribute ("nfCut", (double) s.nfCut);
            x->setAttribute ("nfRes", (double) s.nfRes);
            x->setAttribute ("nfTrack", s.nfTrack);
            x->setAttribute ("nfDrive", s.nfDrive);
            x->setAttribute ("nfBright", s.nfBright ? 1 : 0);
            x->setAttribute ("nfEnvAmt", (double) s.nfEnvAmt);
            x->setAttribute ("nfEnvA", (double) s.nfEnvA);
            x->setAttribute ("nfEnvD", (double) s.nfEnvD);
            x->setAttribute ("nfEnvR", (double) s.nfEnvR);
            x->setAttribute ("nfVel", s.nfVel ? 1 : 0);
            x->setAttribute ("nEqOn", s.nEqOn ? 1 : 0);
            x->setAttribute ("nEqBass", (double) s.nEqBass);
            x->setAttribute ("nEqMid", (double) s.nEqMid);
            x->setAttribute ("nEqMidHz", (double) s.nEqMidHz);
            x->setAttribute ("nEqTreble", (double) s.nEqTreble);
        }
    }
}

template <int Rows, int Capacity>
void Store<Rows, Capacity>::readFromXml (const juce::XmlElement& parent)
{
    const juce::ScopedLock sl (lock);

    // The old memory goes before anything is read, so a parent without usable "TONE" children
    // leaves the store empty.
    for (auto& row : rows)
        row.clear();

    const Settings d;
    int examined = 0, accepted = 0;

    // A missing attribute gives the field's default, so a document that lacks some fields still
    // loads. Values that are not finite are replaced here, and ranges are left to `bounded`.
    const auto readFloat = [] (const juce::XmlElement& x, const char* name, float fallback)
    {
        const auto v = x.getDoubleAttribute (name, (double) fallback);
        return std::isfinite (v) ? (float) v : fallback;
    };

    for (auto* child : parent.getChildIterator())
    {
        // Children that are skipped below still count as examined. Accepted ones count even when
        // they replace or evict another: 14 * 96 = 1344 distinct tones all for layer 0 end the
        // read with just the last 96 of them kept.
        if (++examined > maxChildrenExamined || accepted >= Rows * Capacity)
            break;

        if (! child->hasTagName ("TONE"))
            continue;

        // A missing layer reads as -1 and is rejected by the range test, so it cannot land in row
        // 0 by accident.
        const int layer = child->getIntAttribute ("layer", -1);

        if (layer < 0 || layer >= Rows)
            continue;

        Entry e;
        e.timbre = timbreKey (child->getStringAttribute ("timbre"));
        e.lib = libKey (child->getStringAttribute ("lib"));

        if (e.timbre.isEmpty())
            continue;

        auto& s = e.settings;
        s.profileRev = std::clamp (child->getIntAttribute ("profileRev", d.profileRev), 0, 1000000);
        s.attack = readFloat (*child, "attack", d.attack);
        s.release = readFloat (*child, "release", d.release);
        s.eqLow = readFloat (*child, "eqLow", d.eqLow);
        s.eqMid = readFloat (*child, "eqMid", d.eqMid);
        s.eqHigh = readFloat (*child, "eqHigh", d.eqHigh);
        s.lcut = readFloat (*child, "lcut", d.lcut);
        s.hcut = readFloat (*child, "hcut", d.hcut);
        s.aeq = child->getBoolAttribute ("aeq", false);
        s.rotMode = child->getIntAttribute ("rotMode", d.rotMode);
        s.rotAmt = readFloat (*child, "rotAmt", d.rotAmt);
        s.nfOn = child->getBoolAttribute ("nfOn", false);
        s.nfType = child->getIntAttribute ("nfType", d.nfType);
        s.nfCut = readFloat (*child, "nfCut", d.nfCut);
        s.nfRes = readFloat (*child, "nfRes", d.nfRes);
        s.nfTrack = child->getIntAttribute ("nfTrack", d.nfTrack);
        s.nfDrive = child->getIntAttribute ("nfDrive", d.nfDrive);
        s.nfBright = child->getBoolAttribute ("nfBright", false);
        s.nfEnvAmt = readFloat (*child, "nfEnvAmt", d.nfEnvAmt);
        s.nfEnvA = readFloat (*child, "nfEnvA", d.nfEnvA);
        s.nfEnvD = readFloat (*child, "nfEnvD", d.nfEnvD);
        s.nfEnvR = readFloat (*child, "nfEnvR", d.nfEnvR);
        s.nfVel = child->getBoolAttribute ("nfVel", false);
        s.nEqOn = child->getBoolAttribute ("nEqOn", false);
        s.nEqBass = readFloat (*child, "nEqBass", d.nEqBass);
        s.nEqMid = readFloat (*child, "nEqMid", d.nEqMid);
        s.nEqMidHz = readFloat (*child, "nEqMidHz", d.nEqMidHz);
        s.nEqTreble = readFloat (*child, "nEqTreble", d.nEqTreble);
        s = bounded (s);

        // Inserting in document order makes the last child the newest, and of two children with
        // the same key the later one wins.
        upsertUnlocked (layer, std::move (e));
        ++accepted;
    }
}

template <int Rows, int Capacity>
std::vector<typename Store<Rows, Capacity>::Entry> Store<Rows, Capacity>::entriesOf (int row) const
{
    if (row < 0 || row >= Rows)
        return {};

    const juce::ScopedLock sl (lock);
    // The copy is complete before the lock is released, so the caller can walk it without holding
    // the lock.
    return rows[(size_t) row];
}

// The template bodies are in this source file, so this instantiation provides the code other
// sources link to. Another row count or capacity needs its own line here and a matching `extern
// template` in the header.
template class Store<14, 96>;

} // namespace BelvarionTimbreTone
