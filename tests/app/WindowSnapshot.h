#pragma once

// A component's picture kept as a PNG file: where the developer asks (BELVARION_SNAPSHOT_DIR), otherwise in the
// test's scratch folder.

#include "tests/support/TestEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace belvarion::test::app
{

inline juce::Image keepWindowSnapshot (juce::Component& c, const juce::String& name)
{
    auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("BELVARION_SNAPSHOT_DIR", {}));

    if (! folder.isDirectory())
        folder = freshFolder ("snapshots");

    juce::PNGImageFormat png;
    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();

    if (auto out = file.createOutputStream())
        png.writeImageToStream (image, *out);

    return image;
}

} // namespace belvarion::test::app
