#pragma once

#include "services/DistributionFetch.h"

#include <juce_core/juce_core.h>

/** The desktop application's signed update policy: the newest build, the oldest build that may still run and one
    installer per platform with its exact size and SHA-256. A small state file keeps the highest policy serial ever
    accepted (an older policy can never be replayed) and the digest of the last installer handed to the system (so a
    mandatory update whose installer did not raise the version cannot lock the user out).

    Design aims: every value of the document is checked before any of it is used, and every failure comes back as a
    Portuguese text with an "undecided" answer, never as an exception: the update gate must never keep the program
    from opening. */
namespace BelvarionDesktopUpdate
{

/** "major.minor.patch" as one number, major * 10000 + minor * 100 + patch ("1.6.66" gives 10666); 0 when the text
    is not of that form or minor or patch exceeds 99. */
constexpr int versionCodeOf (const char* name)
{
    int parts[3] = { 0, 0, 0 };
    int index = 0;
    int digits = 0;

    for (const char* p = name; *p != 0; ++p)
    {
        if (*p == '.')
        {
            if (digits == 0 || ++index > 2)
                return 0;

            digits = 0;
        }
        else if (*p >= '0' && *p <= '9' && digits < 4)
        {
            parts[index] = parts[index] * 10 + (*p - '0');
            ++digits;
        }
        else
        {
            return 0;
        }
    }

    if (index != 2 || digits == 0 || parts[1] > 99 || parts[2] > 99)
        return 0;

    return parts[0] * 10000 + parts[1] * 100 + parts[2];
}

/** This build's version, as the application reports it, and the code the policy's version codes compare with. */
inline constexpr const char* buildVersionName = "1.6.66";
inline constexpr int buildVersionCode = versionCodeOf (buildVersionName);
static_assert (buildVersionCode == 10666, "the version code follows the version name");

/** The platform prefix of the policy's installer members ("<prefix>_installer_url" and so on). */
#if JUCE_MAC
inline constexpr const char* installerPlatformPrefix = "mac";
#else
inline constexpr const char* installerPlatformPrefix = "linux";
#endif

/** The policy's address below the distribution service's base URL. */
inline constexpr const char* desktopPolicyPath = "/app/desktop/update-policy-v1.json";

/** An accepted policy; every field is zero, empty or false until `parseSignedPolicy` accepts a document. */
struct Policy
{
    int schemaVersion = 0;
    int policySerial = 0;
    int revokesPolicySerial = 0;
    int latestVersionCode = 0;
    int minimumVersionCode = 0;
    juce::int64 issuedAt = 0;  // Unix seconds
    juce::int64 expiresAt = 0; // Unix seconds
    juce::String mode;         // "normal" or "rollback"
    juce::String latestVersionName;
    juce::String updateMessage;
    juce::String installerUrl;    // empty when no usable installer is published
    juce::String installerSha256; // 64 lower-case hex digits, or empty
    juce::int64 installerBytes = 0;
    bool verified = false;

    /** An installer counts as published when it has a URL, a 64-character digest and a size above 0. */
    bool hasPublishedInstaller() const;
};

enum class Decision : int
{
    upToDate = 0,        // the build is at or above the latest version
    updateAvailable = 1, // a newer version exists; the build may keep running
    updateRequired = 2,  // the build is below the minimum and an installer is published
    undecided = 3        // no valid policy, an expired one, or no version code; the error says why
};

/** The state file's content. */
struct UpdateState
{
    int highestPolicySerial = 0;
    juce::String lastInstalledSha256; // 64 lower-case hex digits or empty
};

/** Reads a signed policy document. False with the error of the first failing step, the policy left empty; on
    success the state file's highest serial is raised to the policy's when that is higher. Any thread (the gate's
    fetch thread in the product). */
bool parseSignedPolicy (const juce::String& text, Policy& policy, juce::String& error);

/** How long one update check may take in all: the connection attempts, the wait for the answer and its body
    together. A server that refuses, says nothing or trickles its answer costs no more than this. */
inline constexpr int desktopUpdateCheckBudgetMs = 5000;

/** The start-up check's deadline in milliseconds for a "BELVARION_QA_UPDATE_CHECK_SECONDS" value (end-to-end tests
    that only wait for the check to end): its whole seconds from 1 to 600, else `desktopUpdateCheckBudgetMs`. Pure. */
int updateCheckBudgetMsFrom (const juce::String& qaSeconds);

/** Fetches, reads and judges the policy for this build, within `budgetMs` from the call. Blocks: background threads
    only. `interrupt` (may be null) cancels a fetch in progress from another thread; so does a stop request of the
    calling thread. */
Decision fetchPolicy (Policy& policy, juce::String& error, BelvarionServices::FetchInterrupt* interrupt = nullptr,
                      int budgetMs = desktopUpdateCheckBudgetMs);

/** Judges a policy at `nowSeconds` (Unix seconds) for a build's version code. Pure. */
Decision decideFor (const Policy& policy, juce::int64 nowSeconds, int buildCode, juce::String& error);

/** Unix seconds of an HTTP date of the fixed form within 2020-2100; 0 for anything else. */
juce::int64 parseHttpDateEpochSeconds (const juce::String& text);

/** Records the digest of the installer about to be opened (lower-cased; anything but 64 hex digits is ignored).
    Message thread. */
void rememberInstallerWasRun (const juce::String& sha256);

// The value rules and the state file, public for the gate and the tests.

/** An integral JSON number within 0..maximum (7 and 7.0 pass; 7.5, -1 and the text "7" fail). */
bool readBoundedInt (const juce::var& value, juce::int64 maximum, juce::int64& out);
/** 1 to 48 characters of A-Z, a-z, 0-9 and "._+-". */
bool isSafeVersionName (const juce::String& text);
/** At most 640 characters, none of them U+0001 to U+001F. */
bool isSafeMessage (const juce::String& text);
/** At most 512 characters, "https://" and a host (port and letter case aside) that is the distribution service's
    domain or ends with "." + that domain. The domain is the host of the distribution base URL in use. */
bool isTrustedHttpsUrl (const juce::String& text);
/** Exactly 64 characters of "0123456789abcdef". */
bool isSha256Hex (const juce::String& text);

/** "update-state.json" in the managed data folder (the user's application-data "Belvarion" folder, or the QA data
    folder); an empty File when no places are installed. */
juce::File updateStateFile();
/** A missing, unreadable, oversized or malformed file reads as the empty state. */
UpdateState loadUpdateState();
/** Replaces the whole file through a temporary sibling; false when it could not be written. */
bool saveUpdateState (const UpdateState& state);
int highestAcceptedSerial();
/** Raises the stored highest serial to `serial`; the file is left untouched when it already holds as much. */
void rememberAcceptedSerial (int serial);

/** Byte limit of the policy document. */
inline constexpr int desktopPolicyByteLimit = 32768;

} // namespace BelvarionDesktopUpdate
