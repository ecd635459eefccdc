// The static instrument painted offscreen: what lies where (body, panels, controls, displays, keys, wordmark, split
// dots), the panel-only band, and the legend and LED rows it is given.

#include "nord/panel/PanelArtwork.h"
#include "tests/nord/panel/PanelArtTestSupport.h"

#include <gtest/gtest.h>

namespace fa = belvarion::nord::faithful;
namespace look = belvarion::test::look;
using namespace belvarion::test::panelart;

TEST (StaticInstrument, DumpForInspection)
{
    const auto whole = renderPhotoBand (1.0f, 97.0f, 641.0f, [] (juce::Graphics& g) { fa::paintStaticInstrument (g, false); });
    dumpImage (whole, "instrument");
    const auto zoom = renderPhotoWindow ({ 400.0f, 126.0f, 520.0f, 224.0f }, 4.0f, [] (juce::Graphics& g) { fa::paintStaticInstrument (g, false); });
    dumpImage (zoom, "organ-zoom");
    const auto zoom2 = renderPhotoWindow ({ 1110.0f, 126.0f, 740.0f, 224.0f }, 3.0f, [] (juce::Graphics& g) { fa::paintStaticInstrument (g, false); });
    dumpImage (zoom2, "synth-fx-zoom");
}
