/*
 * Two switches renumber an analog (category, wave) pair in place, one per direction, and must be
 * edited together so that a valid current pair with an older form survives the trip there and
 * back.
 */
#include "nord/synth/maps/NordAnalogNumbering.h"

namespace belvarion::nord
{

void nordAnalogLegacyToCanonical (int& category, int& wave) noexcept
{
    switch (category)
    {
        case 1: category = 3; break;
        case 2: category = 4; break;
        case 3: category = 5; wave += 1; break;
        case 4: category = 6; break;
        case 5: category = 2; break;
        case 6: category = 7; wave = 2; break;
        // Older (7, 0) is current (0, 6), so the waves after it move down by one: (7, 2) becomes
        // (7, 1).
        case 7:
            if (wave > 0)
                wave -= 1;
            else
                { category = 0; wave = 6; }
            break;
        default: break;
    }
}

bool nordAnalogCanonicalToLegacy (int& category, int& wave) noexcept
{
    switch (category)
    {
        case 0:
            if (wave == 6)
                { category = 7; wave = 0; }
            return true;
        case 2: category = 5; return true;
        case 3: category = 1; return true;
        case 4: category = 2; return true;
        case 5:
            if (wave <= 0)
                return false;
            category = 3;
            wave -= 1;
            return true;
        case 6: category = 4; return true;
        // Current (7, 2) has a category of its own in the older numbering, (6, 0).
        case 7:
            if (wave < 2)
                wave += 1;
            else
                { category = 6; wave = 0; }
            return true;
        default:
            return false;
    }
}

} // namespace belvarion::nord
