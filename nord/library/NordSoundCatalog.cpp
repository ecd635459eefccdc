/*
 * Turns a text list of hashes and names into a sorted table searched by hash. fromText reads the
 * lines into rows, the constructor filters and orders them, and find relies on that order for its
 * binary search. The built-in list passes through the same steps once and is then shared.
 */
#include "nord/library/NordSoundCatalog.h"

#include "nord/library/NordBundleMeta.h"

#include "NordCatalogData.h"

#include <algorithm>

namespace belvarion::nord
{

NordSoundCatalog::NordSoundCatalog (std::vector<Row> rows)
{
    rows.erase (std::remove_if (rows.begin(), rows.end(), [] (const Row& r) { return r.hash == 0 || r.name.empty(); }), rows.end());
    // A stable sort keeps rows of equal hash in their original order, so the unique step below
    // keeps the first. Rows (7, a), (3, b), (7, c) end as (3, b), (7, a).
    std::stable_sort (rows.begin(), rows.end(), [] (const Row& a, const Row& b) { return a.hash < b.hash; });
    rows.erase (std::unique (rows.begin(), rows.end(), [] (const Row& a, const Row& b) { return a.hash == b.hash; }), rows.end());
    table = std::move (rows);
}

NordSoundCatalog NordSoundCatalog::fromText (const juce::String& text)
{
    std::vector<Row> rows;
    juce::StringArray lines;
    lines.addLines (text);

    for (auto line : lines)
    {
        line = line.trim();

        if (line.isEmpty() || line.startsWith ("#"))
            continue;

        const auto split = line.indexOfAnyOf (" \t");

        // Lines without a separator have no name and are skipped.
        if (split <= 0)
            continue;

        const auto hashText = line.substring (0, split);
        const auto name = line.substring (split + 1).trim();

        if (! NordBundleMeta::isNumericOrHexToken (hashText) || name.isEmpty())
            continue;

        rows.push_back ({ NordBundleMeta::parseHexOrDecU32 (hashText), name.toStdString() });
    }

    return NordSoundCatalog (std::move (rows));
}

std::shared_ptr<const NordSoundCatalog> NordSoundCatalog::builtIn()
{
    // Built on first use; initialisation of a local static is thread-safe.
    static const auto catalog = std::make_shared<const NordSoundCatalog> (
        fromText (juce::String::fromUTF8 (NordCatalogData::nord_sound_catalog_txt, NordCatalogData::nord_sound_catalog_txtSize)));
    return catalog;
}

const NordSoundCatalog::Row* NordSoundCatalog::find (uint32_t hash) const noexcept
{
    // The search lands on the first hash not below the wanted one, so equality must still be
    // checked.
    const auto at = std::lower_bound (table.begin(), table.end(), hash, [] (const Row& r, uint32_t h) { return r.hash < h; });
    return at != table.end() && at->hash == hash ? &*at : nullptr;
}

} // namespace belvarion::nord
