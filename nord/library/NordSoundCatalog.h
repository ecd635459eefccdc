#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace belvarion::nord
{

/** The sound catalogue: a table of sound hashes and their lower-case family names, so that a program that names a
    sound only by hash still finds a copy of it filed under another spelling, and shows a readable name when the
    sound is missing. Rows are kept in strictly ascending hash order. Immutable once built; any thread. */
class NordSoundCatalog
{
public:
    struct Row
    {
        uint32_t hash = 0;
        std::string name;   // UTF-8, a family key
    };

    NordSoundCatalog() = default;
    /** Sorts the rows by hash; of two rows with one hash the first given is kept, rows with hash 0 or no name are
        dropped. */
    explicit NordSoundCatalog (std::vector<Row> rows);

    /** Lines "hash<tab>name" (hash in decimal or with "0x"); blank lines and lines beginning with "#" are skipped,
        and so is any line that does not read. */
    static NordSoundCatalog fromText (const juce::String& text);

    /** The catalogue of the application's data file, read once. */
    static std::shared_ptr<const NordSoundCatalog> builtIn();

    /** The row of a hash, or null. */
    const Row* find (uint32_t hash) const noexcept;

    const std::vector<Row>& rows() const noexcept { return table; }

private:
    std::vector<Row> table;
};

} // namespace belvarion::nord
