#include "soundfont/FluidSynthLibrary.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#ifndef BELVARION_FLUIDSYNTH_SONAME
 #define BELVARION_FLUIDSYNTH_SONAME "libfluidsynth.so.3"
#endif

namespace solmeasf2
{

const FluidSynthLibrary* fluidSynthLibrary()
{
    const auto requested = juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_FLUIDSYNTH_LIBRARY", {}).trim();
    const auto name = requested.isNotEmpty() ? requested : juce::String (BELVARION_FLUIDSYNTH_SONAME);

    // Kept for the whole run (never closed): synthesizers and the log hook point into the library until exit.
    static std::mutex lock;
    static auto* opened = new std::map<juce::String, const FluidSynthLibrary*>();
    const std::lock_guard<std::mutex> guard (lock);

    if (auto found = opened->find (name); found != opened->end())
        return found->second;

    // A failure is remembered too: it is logged once, and later asks fail at once.
    auto& entry = (*opened)[name];
    entry = nullptr;

    auto* handle = dlopen (name.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        const auto* error = dlerror();
        juce::Logger::writeToLog (juce::String::fromUTF8 ("SF2: biblioteca de síntese indisponível (") + name + "): "
                                  + juce::String::fromUTF8 (error != nullptr ? error : ""));
        return nullptr;
    }

    auto table = std::make_unique<FluidSynthLibrary>();
    juce::String missing;

#define BELVARION_FLUIDSYNTH_SYMBOL(function) \
    table->function = reinterpret_cast<decltype (&::function)> (dlsym (handle, #function)); \
    if (table->function == nullptr && missing.isEmpty()) missing = #function;
    BELVARION_FLUIDSYNTH_FUNCTIONS (BELVARION_FLUIDSYNTH_SYMBOL)
#undef BELVARION_FLUIDSYNTH_SYMBOL

    if (missing.isNotEmpty())
    {
        juce::Logger::writeToLog (juce::String::fromUTF8 ("SF2: biblioteca de síntese incompleta (") + name + "): falta "
                                  + missing);
        dlclose (handle);
        return nullptr;
    }

    // Looked up through the library, which brings the runtime in with it.
    table->omp_set_num_threads = reinterpret_cast<void (*) (int)> (dlsym (handle, "omp_set_num_threads"));
    entry = table.release();
    return entry;
}

} // namespace solmeasf2
