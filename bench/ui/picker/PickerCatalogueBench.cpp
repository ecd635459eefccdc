// What choosing an instrument costs on the message thread: the console's catalogue built from 1,000 sample
// timbres in four libraries and a folder of 500 SoundFonts (listing the folder included), and one keystroke in the
// picker's search over 6,000 entries (the rows rebuilt under the new text). Reported as microseconds per call.

#include "ui/picker/PickerCatalogue.h"

#include <benchmark/benchmark.h>

namespace
{
    juce::Array<belvarion::picker::TimbreEntry> benchTimbres()
    {
        static const char* kinds[] { "Grand Piano", "Suitcase EP", "Warm Pad", "Ambient Wash", "Tubular Bells",
                                     "Strings Ensemble", "Saw Lead", "Choir", "Upright", "Glass Keys" };
        juce::Array<belvarion::picker::TimbreEntry> entries;

        for (int i = 0; i < 1000; ++i)
        {
            belvarion::picker::TimbreEntry e;
            e.name = juce::String (kinds[i % 10]) + " " + juce::String (i);
            e.library = "Library " + juce::String (i % 4);
            e.category = (i % 3 == 0) ? juce::String() : juce::String ("PIANOS");

            for (int f = 0; f < 8; ++f)
                e.files.add (juce::File ("/lib").getChildFile (e.name).getChildFile ("C" + juce::String (f) + ".wav"));

            entries.add (e);
        }

        return entries;
    }

    struct SoundFontFolder
    {
        SoundFontFolder()
        {
            folder.createDirectory();

            for (int i = 0; i < 500; ++i)
                folder.getChildFile ("Font " + juce::String (i) + ".sf2").replaceWithText ("x");
        }

        ~SoundFontFolder() { folder.deleteRecursively(); }

        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("belvarion-picker-bench-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
    };

    void CatalogueBuild (benchmark::State& state)
    {
        const auto entries = benchTimbres();
        SoundFontFolder fonts;

        for (auto _ : state)
        {
            const auto files = belvarion::picker::listSoundFontFiles (fonts.folder);
            auto items = belvarion::picker::buildLocalCatalogue (entries, false, files, {});
            benchmark::DoNotOptimize (items.size());
        }
    }

    void SearchKeystroke (benchmark::State& state)
    {
        juce::Array<TimbrePicker::Item> items;

        for (int i = 0; i < 6000; ++i)
        {
            TimbrePicker::Item item;
            item.comboId = i + 2;
            item.name = "Timbre " + juce::String (i);
            item.section = "LIBRARY " + juce::String (i / 500);
            item.category = (i % 2) ? "PADS" : "PIANOS";
            item.subtitle = "Pad - Library " + juce::String (i / 500);
            items.add (item);
        }

        TimbrePicker picker (items, 2, {}, {});
        picker.setSize (1320, 860);
        bool flip = false;

        for (auto _ : state)
        {
            // The editor posts its change; the picker's own rebuild is what a keystroke costs.
            picker.searchBox.setText (flip ? "timbre 12" : "timbre 1", false);
            picker.rebuildRows();
            flip = ! flip;
            benchmark::DoNotOptimize (picker.getNumRows());
        }
    }
}

BENCHMARK (CatalogueBuild)->Unit (benchmark::kMicrosecond);
BENCHMARK (SearchKeystroke)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    // Headless whatever the session has (a display no server serves).
    ::setenv ("DISPLAY", ":65431", 1);
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
