#pragma once

// Where the panel's LED table puts a layer key's own LED (its first LED), in photo coordinates.

#include "ui/nordpanel/PanelArtwork.h"

#include <gtest/gtest.h>

inline belvarion::nord::faithful::LedPos canvasLayerLed (int id)
{
    for (const auto& led : belvarion::nord::faithful::ledTable())
        if (led.id == id && led.sub == 0)
            return led;

    ADD_FAILURE() << "no LED for control " << id;
    return {};
}
