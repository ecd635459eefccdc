#include "services/CurlLibrary.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#ifndef BELVARION_CURL_SONAME
 #define BELVARION_CURL_SONAME "libcurl.so.4"
#endif

namespace BelvarionServices
{

const CurlLibrary* curlLibrary()
{
    const auto requested = juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_CURL_LIBRARY", {}).trim();
    const auto name = requested.isNotEmpty() ? requested : juce::String (BELVARION_CURL_SONAME);

    // Kept for the whole run (never closed): transfers on any thread may still use it until exit. The lock also
    // keeps the library's global initialisation, which is not thread-safe, to one thread.
    static std::mutex lock;
    static auto* opened = new std::map<juce::String, const CurlLibrary*>();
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
        juce::Logger::writeToLog (juce::String::fromUTF8 ("[rede] biblioteca de transferência indisponível (") + name
                                  + "): " + juce::String::fromUTF8 (error != nullptr ? error : ""));
        return nullptr;
    }

    auto table = std::make_unique<CurlLibrary>();
    juce::String missing;

#define BELVARION_CURL_SYMBOL(function) \
    table->function = reinterpret_cast<decltype (&::function)> (dlsym (handle, #function)); \
    if (table->function == nullptr && missing.isEmpty()) missing = #function;
    BELVARION_CURL_FUNCTIONS (BELVARION_CURL_SYMBOL)
#undef BELVARION_CURL_SYMBOL

    if (missing.isNotEmpty())
    {
        juce::Logger::writeToLog (juce::String::fromUTF8 ("[rede] biblioteca de transferência incompleta (") + name
                                  + "): falta " + missing);
        dlclose (handle);
        return nullptr;
    }

    table->curl_global_init (CURL_GLOBAL_DEFAULT);
    entry = table.release();
    return entry;
}

} // namespace BelvarionServices
