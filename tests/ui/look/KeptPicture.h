#pragma once

// A widget's picture kept as a PNG file, apart from the widgets' screen set-up so that a program whose screen tests
// start their own display can keep pictures without every one of its tests waiting for a server.

#include "tests/support/TestEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace belvarion::test::look
{

/** Saves a picture where the developer asks (BELVARION_SNAPSHOT_DIR), otherwise in the test's scratch folder. */
inline juce::File keepPicture (const juce::Image& image, const juce::String& name)
{
    auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("BELVARION_SNAPSHOT_DIR", {}));

    if (! folder.isDirectory())
        folder = freshFolder ("snapshots");

    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::PNGImageFormat png;

    if (auto out = file.createOutputStream())
        png.writeImageToStream (image, *out);

    return file;
}

} // namespace belvarion::test::look
