/*
 * Defines the one shared time value, which starts at 0.
 */
#include "audio/host/AudioActivity.h"

namespace BelvarionAudioActivity
{
std::atomic<int64_t> lastAudibleMs { 0 };
}
