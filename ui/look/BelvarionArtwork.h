#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's bitmap artwork: instrument and plug-in pictures carried as embedded PNG files, each decoded once on
    first use (the large ones resampled once to their stored size) and kept until the framework's shutdown sweep,
    plus the functions that choose artwork by name. Message thread only. */
namespace BelvarionArtwork
{
    namespace detail
    {
        /** Holds one picture; one holder type per picture (Tag). Deleted by the shutdown sweep, which clears the
            static pointer first. */
        template <typename Tag>
        class CachedImageHolder : public juce::DeletedAtShutdown
        {
        public:
            explicit CachedImageHolder (juce::Image i) : image (std::move (i)) {}
            ~CachedImageHolder() override
            {
                if (instance == this)
                    instance = nullptr;
            }

            juce::Image image;
            static inline CachedImageHolder* instance = nullptr;
        };

        /** The held picture of a tag, made by the loader on the first call. A picture that does not decode is held
            as an invalid image like any other. */
        template <typename Tag, juce::Image (*Loader)()>
        const juce::Image& getCachedImage()
        {
            using Holder = CachedImageHolder<Tag>;

            if (Holder::instance == nullptr)
                Holder::instance = new Holder (Loader());

            return Holder::instance->image;
        }

        /** How many pictures have been decoded so far (each decode counts once). */
        int decodeCount();
    }

    const juce::Image& piano();
    const juce::Image& electricPiano();
    const juce::Image& organ();
    const juce::Image& synth();
    const juce::Image& strings();
    const juce::Image& bells();
    const juce::Image& graphite();
    const juce::Image& bigSky();
    const juce::Image& pianoteq();
    const juce::Image& nordClavinet();
    const juce::Image& nordHarpsichord();
    const juce::Image& nordMarimba();
    const juce::Image& nordVibraphone();
    const juce::Image& nordDigitalPiano();
    const juce::Image& nordElectricGrand();
    const juce::Image& nordWurlitzer();
    const juce::Image& nordRhodesSuitcase();
    const juce::Image& nordRhodesStage();
    const juce::Image& nordUprightPianette();
    const juce::Image& nordUprightBrownLarge();
    const juce::Image& nordUprightBrownMedium();
    const juce::Image& nordUprightBlackLarge();
    const juce::Image& nordGrandHistoric();
    const juce::Image& nordGrandAstoriaBrown();
    const juce::Image& nordGrandBrownMedium();
    const juce::Image& nordGrandConcert();
    const juce::Image& nordGrandBlackMedium();

    /** The picture that fits a stage-piano program or sample name, or an empty picture when nothing matches. */
    const juce::Image& nordPianoForName (const juce::String& name);

    /** Whether a sound name names an electric piano. */
    bool isElectricPiano (const juce::String& name);

    /** Draws artwork for a hosted plug-in into an area: its own picture for the two known plug-ins, otherwise the
        piano picture (useGenericPicture) or a drawn response-curve sketch. */
    void plugin (juce::Graphics&, juce::Rectangle<float> area, const juce::String& name, bool useGenericPicture);
}
