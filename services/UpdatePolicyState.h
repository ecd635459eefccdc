#pragma once

#include "services/DistributionFetch.h"
#include "services/UpdatePolicy.h"

#include <mutex>

namespace BelvarionServices
{

/** The anti-replay state of the last accepted policy ("android-update-policy-state.json" in the service folder). */
struct AcceptedUpdatePolicyState
{
    int schemaVersion = 0;
    int policySerial = 0;
    int minimumVersionCode = 1;
    juce::int64 trustedTimeEpoch = 0;
    juce::String payloadSha256;
    juce::String catalogSha256;
    bool valid = false;
};

/** A policy check's outcome: the policy (accepted or the defaults) and where it came from. */
struct UpdatePolicyCheck : UpdatePolicy
{
    bool fetchedLive = false;
    bool fromCache = false;
    juce::String error; // the last failed live attempt (kept when a later one succeeds)
    BelvarionDistribution::Failure failure = BelvarionDistribution::none;
};

/** The one process-wide mutex of every read-modify-write of the state file. */
std::mutex& updatePolicyStateMutex();

juce::File updatePolicyStateFile();
juce::File updatePolicyCacheFile();
juce::File updatePolicyCacheTimeFile();

/** The state; `valid` is false when the file is missing or breaks any rule. */
AcceptedUpdatePolicyState loadAcceptedUpdatePolicyState();

/** Writes the state of an accepted policy (the caller holds the mutex); true when written. */
bool saveAcceptedUpdatePolicyState (const UpdatePolicy& policy);

/** Accepts a policy only when it moves the anti-replay state forward; `live` is true for a policy fetched now.
    On refusal sets `error` and clears the policy's `accepted`. A state file that exists but does not read is
    treated as no file (only a live normal policy is accepted), except that whatever can still be read of it
    refuses what it would have refused; the policy that starts the state again first keeps the damaged file aside
    ("android-update-policy-state.damaged-<stamp>.json") and leaves a notice for the library page. */
bool acceptSignedUpdatePolicy (UpdatePolicy& policy, bool live, juce::String& error);

/** The name of the damaged state file kept aside since the user was last told, or empty; taking it forgets it.
    Any thread. */
juce::String takeUpdatePolicyStateNotice();

bool saveUpdatePolicyCache (const juce::String& text);
/** Saves the cache only when the stored state is exactly this policy's. */
bool saveUpdatePolicyCacheIfCurrent (const UpdatePolicy& policy, const juce::String& text);

/** True when a ".time" stamp is at most `days` old and not in the future. */
bool cacheTimestampIsFresh (const juce::File& timeFile, int days);

/** Fetches the policy (plain URL, then "?retry=1"), else takes the fresh cache. Blocks; background threads only. */
UpdatePolicyCheck checkRemoteUpdatePolicy (int budgetMs, FetchInterrupt* interrupt);

/** Byte limit of policy documents. */
inline constexpr int policyByteLimit = 32768;

} // namespace BelvarionServices
