#include "nord/panel/PanelArtwork.h"

// The panel's legend and LED tables. Their rows are built by their own builders, which fill these two functions;
// until then the instrument is painted without legends and LEDs, and every painter copes with empty tables.

namespace belvarion::nord::faithful
{

const std::vector<Txt>& textTable()
{
    static const std::vector<Txt> table;
    return table;
}

} // namespace belvarion::nord::faithful
