#pragma once

#include <juce_core/juce_core.h>

#include <curl/curl.h>

namespace BelvarionServices
{

// The transfer library's functions the distribution stream calls, each with the type its header declares.
#define BELVARION_CURL_FUNCTIONS(X) \
    X (curl_global_init) X (curl_easy_init) X (curl_easy_setopt) X (curl_easy_getinfo) X (curl_easy_pause) \
    X (curl_easy_cleanup) X (curl_slist_append) X (curl_slist_free_all) X (curl_multi_init) \
    X (curl_multi_add_handle) X (curl_multi_remove_handle) X (curl_multi_perform) X (curl_multi_info_read) \
    X (curl_multi_poll) X (curl_multi_wakeup) X (curl_multi_cleanup)

/** libcurl, opened the first time a transfer is made instead of being mapped, with its dozens of libraries, at
    every program start. The table is filled once (the library initialised) and never changes or goes away. */
struct CurlLibrary
{
#define BELVARION_CURL_POINTER(name) decltype (&::name) name = nullptr;
    BELVARION_CURL_FUNCTIONS (BELVARION_CURL_POINTER)
#undef BELVARION_CURL_POINTER
};

/** The library's table, opened and initialised on first use by the name the build found (or the one in
    "BELVARION_QA_CURL_LIBRARY", for tests of a missing library). Null when it cannot be opened or lacks a function;
    the failure is logged once with the library's name. Any thread. */
const CurlLibrary* curlLibrary();

} // namespace BelvarionServices
