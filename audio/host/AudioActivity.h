#pragma once

#include <atomic>
#include <cstdint>

/** When the program last made a sound: wall-clock milliseconds of the last output block whose absolute peak was
    above 0.00001, 0 until the first one. The device callback stores it (audio thread); the debounced chain save
    reads it (message thread). Any thread. */
namespace BelvarionAudioActivity
{
extern std::atomic<int64_t> lastAudibleMs;
}
