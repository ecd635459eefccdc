/*
 * Opens four media libraries at run time and fills a table with the address of each listed
 * function. The caller's thread does the work on the first request for a codec library name; later
 * requests get the remembered answer, whether that is a table or null.
 */
#include "studio/MediaLibraries.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#ifndef BELVARION_AVUTIL_SONAME
 // The defaults for a build that sets no names. The number in each name must fit the headers
 // compiled in, since the program reads and writes the libraries' structs directly.
 #define BELVARION_AVUTIL_SONAME "libavutil.so.57"
#endif
#ifndef BELVARION_AVCODEC_SONAME
 #define BELVARION_AVCODEC_SONAME "libavcodec.so.59"
#endif
#ifndef BELVARION_AVFORMAT_SONAME
 #define BELVARION_AVFORMAT_SONAME "libavformat.so.59"
#endif
#ifndef BELVARION_SWSCALE_SONAME
 #define BELVARION_SWSCALE_SONAME "libswscale.so.6"
#endif

namespace solmeastudio
{

namespace
{
    void logMediaFailure (const char* what, const juce::String& name, const juce::String& detail)
    {
        juce::Logger::writeToLog (juce::String::fromUTF8 (what) + " (" + name + "): " + detail);
    }

    const MediaLibraries* openMediaLibraries (const juce::String& codecName)
    {
        struct Library
        {
            juce::String name;
            void* handle = nullptr;
        };

        // In dependency order: each library finds the ones before it already mapped.
        Library util { BELVARION_AVUTIL_SONAME }, codec { codecName }, format { BELVARION_AVFORMAT_SONAME },
                scale { BELVARION_SWSCALE_SONAME };

        for (auto* library : { &util, &codec, &format, &scale })
        {
            // RTLD_NOW resolves every symbol here, so an unusable library fails at this call and
            // not in the middle of a recording. RTLD_LOCAL keeps the symbols out of the global
            // scope, which is why dlsym asks each handle.
            if ((library->handle = dlopen (library->name.toRawUTF8(), RTLD_NOW | RTLD_LOCAL)) == nullptr)
            {
                const auto* error = dlerror();
                logMediaFailure ("Estúdio: biblioteca de vídeo indisponível", library->name,
                                 juce::String::fromUTF8 (error != nullptr ? error : ""));
                return nullptr;
            }
        }

        auto table = std::make_unique<MediaLibraries>();

// Expanded once per listed function. The return leaves openMediaLibraries itself at the first
// missing one, and the unfinished table is freed by its unique_ptr.
#define BELVARION_MEDIA_SYMBOL(library, function) \
        table->function = reinterpret_cast<decltype (&::function)> (dlsym (library.handle, #function)); \
        if (table->function == nullptr) \
        { \
            logMediaFailure ("Estúdio: biblioteca de vídeo incompleta", library.name, "falta " #function); \
            return nullptr; \
        }
        BELVARION_MEDIA_FUNCTIONS (BELVARION_MEDIA_SYMBOL)
#undef BELVARION_MEDIA_SYMBOL

        // Never closed: movies being written and the recorder's objects point into the libraries until exit.
        return table.release();
    }
}

const MediaLibraries* mediaLibraries()
{
    const auto requested = juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_AVCODEC_LIBRARY", {}).trim();
    const auto codecName = requested.isNotEmpty() ? requested : juce::String (BELVARION_AVCODEC_SONAME);

    // One attempt per name: the studio asks many times a second whether recording is possible, and a missing
    // library is said once.
    static std::mutex lock;
    // Allocated and never deleted, so threads still running at exit do not meet a destroyed map.
    static auto* opened = new std::map<juce::String, const MediaLibraries*>();
    const std::lock_guard<std::mutex> guard (lock);

    if (auto found = opened->find (codecName); found != opened->end())
        return found->second;

    // A null result is stored as well, so a failure lasts until the program ends.
    return opened->emplace (codecName, openMediaLibraries (codecName)).first->second;
}

} // namespace solmeastudio
