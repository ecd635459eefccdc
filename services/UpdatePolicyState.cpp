/*
 * Decides whether a checked policy may take effect, remembers the accepted one on disk and falls
 * back to a cached copy when no live one is accepted. checkRemoteUpdatePolicy passes both live and
 * cached text through parseUpdatePolicy and then acceptSignedUpdatePolicy, which compares serial,
 * digests, version floor and time with the state file. Only a live policy can create or change
 * that state. A state file that exists but does not load takes a separate path that salvages its
 * readable members. One non-recursive mutex covers the compare and save, so it must not be held
 * when calling acceptSignedUpdatePolicy.
 */
#include "services/UpdatePolicyState.h"
#include "services/DistributionConfig.h"
#include "services/DistributionValues.h"
#include "files/RegularFiles.h"

#include <optional>
#include <string>
#include <vector>


namespace BelvarionServices
{
namespace
{
    // Checked when saving as well as when loading, so a policy judged by an earlier clock cannot
    // become the state.
    constexpr juce::int64 earliestTrustedTime = 1577836800LL; // 2020-01-01

    // Gives an empty File when there is no service folder, so callers can test for that instead of
    // writing to some other place.
    juce::File stateServiceChild (const char* name)
    {
        const auto folder = serviceFolder();
        return folder == juce::File() ? juce::File() : folder.getChildFile (name);
    }

    bool createServiceFolder()
    {
        const auto folder = serviceFolder();
        return folder != juce::File() && folder.createDirectory().wasOk() && folder.isDirectory();
    }

    // The trusted time is left out on purpose: it moves on while the accepted policy stays the
    // same.
    bool stateMatches (const AcceptedUpdatePolicyState& state, const UpdatePolicy& policy)
    {
        return state.policySerial == policy.policySerial && state.minimumVersionCode == policy.minimumVersionCode
               && state.payloadSha256 == policy.payloadSha256 && state.catalogSha256 == policy.catalogSha256;
    }

    // Withdraws `accepted`, so a refused policy cannot be used or saved by mistake. Returning
    // false lets callers refuse in a single return statement.
    bool refuse (UpdatePolicy& policy, juce::String& error, const char* message)
    {
        error = message;
        policy.accepted = false;
        return false;
    }

    juce::String policyUrl()
    {
        return distributionBaseUrl() + "/app/android/update-policy-v3.json";
    }

    //==========================================================================================================
    // A state file that exists but does not read is not thrown away, and does not block every policy for good
    // either: what can still be read of it keeps its say, the file is kept aside, and the first live normal policy
    // that the readable part does not refuse starts the state again.

    constexpr const char* keptStatePrefix = "android-update-policy-state.damaged-";
    // Holds the name of the kept copy until takeUpdatePolicyStateNotice reads and deletes it.
    constexpr const char* stateNoticeName = "android-update-policy-state-notice.txt";

    /** Whatever a damaged state file still says plainly: each member read on its own from the raw bytes, and only
        inside the bounds a valid state has. A number that the end of the file cuts off may have lost digits: it
        only says the value was at least that much. Repeated members count with their strictest value. */
    struct DamagedStateReading
    {
        struct Number
        {
            std::optional<juce::int64> exact, atLeast;
        };

        Number serial, floor, trustedTime;
        juce::StringArray payloadDigests, catalogDigests;
    };

    bool isJsonSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    /** The raw values after every `"name":` in the bytes: a string's content, or a number's digits with whether
        something ended them. */
    std::vector<std::pair<std::string, bool>> rawValuesOf (const std::string& bytes, const char* name, bool quoted)
    {
        std::vector<std::pair<std::string, bool>> values;
        // The quotes belong to the key, so a name does not match as the tail of a longer member
        // name.
        const std::string key = std::string ("\"") + name + "\"";

        // The search resumes one byte further after each hit, whether or not it gave a value; the
        // cap of 64 bounds the work on a file full of repeats.
        for (auto at = bytes.find (key); at != std::string::npos && values.size() < 64; at = bytes.find (key, at + 1))
        {
            auto i = at + key.size();

            while (i < bytes.size() && isJsonSpace (bytes[i]))
                ++i;

            if (i >= bytes.size() || bytes[i] != ':')
                continue;

            ++i;

            while (i < bytes.size() && isJsonSpace (bytes[i]))
                ++i;

            if (quoted)
            {
                if (i >= bytes.size() || bytes[i] != '"')
                    continue;

                const auto end = bytes.find ('"', i + 1);

                // A string without its closing quote is dropped, since a cut digest proves
                // nothing. The 80 characters leave room for 64 hex digits and some blanks, which
                // digestsOf trims.
                if (end != std::string::npos && end - i - 1 <= 80)
                    values.emplace_back (bytes.substr (i + 1, end - i - 1), true);
            }
            else
            {
                auto end = i;

                // Reads up to 20 digits, one more than is allowed, so that an overlong run is
                // noticed and dropped rather than cut to a wrong number.
                while (end < bytes.size() && end - i <= 19 && bytes[end] >= '0' && bytes[end] <= '9')
                    ++end;

                if (end == i || end - i > 19)
                    continue;

                // At the end of the bytes, `12` counts as unfinished; `12,` or `12}` is complete;
                // `12x` or `1.5` is no valid integer here and is ignored.
                if (end == bytes.size())
                    values.emplace_back (bytes.substr (i, end - i), false);
                else if (isJsonSpace (bytes[end]) || bytes[end] == ',' || bytes[end] == '}')
                    values.emplace_back (bytes.substr (i, end - i), true);
            }
        }

        return values;
    }

    DamagedStateReading::Number numberOf (const std::string& bytes, const char* name, juce::int64 lowest, juce::int64 highest)
    {
        DamagedStateReading::Number number;

        for (const auto& [raw, ended] : rawValuesOf (bytes, name, false))
        {
            const auto value = juce::String (raw).getLargeIntValue();

            // A number outside the bounds says nothing, not even as a lower limit: a trusted time
            // cut off to 17000 is below the earliest valid time and is skipped.
            if (value < lowest || value > highest)
                continue;

            // Complete numbers raise both limits, cut-off ones only this one. With 12 complete and
            // 15 cut off, `exact` is 12 and `atLeast` is 15, so `atLeast` is present whenever
            // `exact` is.
            number.atLeast = std::max (number.atLeast.value_or (value), value);

            if (ended)
                number.exact = std::max (number.exact.value_or (value), value);
        }

        return number;
    }

    juce::StringArray digestsOf (const std::string& bytes, const char* name)
    {
        juce::StringArray digests;

        for (const auto& [raw, ended] : rawValuesOf (bytes, name, true))
        {
            const auto digest = juce::String::fromUTF8 (raw.data(), (int) raw.size()).trim().toLowerCase();

            // Differing digests are all kept, because the later comparison refuses as soon as one
            // of them does not match the policy.
            if (ended && isLowerHexDigest (digest))
                digests.addIfNotAlreadyThere (digest);
        }

        return digests;
    }

    DamagedStateReading readDamagedState (const juce::File& file)
    {
        DamagedStateReading reading;
        const auto in = belvarion::files::openRegularFile (file);

        if (in == nullptr)
            return reading;

        // A valid state is at most 4 KiB; its members are near the start of anything larger.
        juce::MemoryBlock head;
        in->readIntoMemoryBlock (head, 65536);
        // Built with an explicit size, so zero bytes inside a damaged file do not end the search
        // early.
        const std::string bytes (static_cast<const char*> (head.getData()), head.getSize());

        reading.serial = numberOf (bytes, "policy_serial", 1, 1000000000);
        reading.floor = numberOf (bytes, "minimum_version_code", 1, 1000000000);
        reading.trustedTime = numberOf (bytes, "trusted_time_epoch", earliestTrustedTime, maxPolicyTime);
        reading.payloadDigests = digestsOf (bytes, "payload_sha256");
        reading.catalogDigests = digestsOf (bytes, "catalog_sha256");
        return reading;
    }

    /** The refusal that the readable part of a damaged state gives a live normal policy, or nullptr. */
    const char* damagedStateRefusal (const DamagedStateReading& kept, const UpdatePolicy& policy)
    {
        // Compares with `atLeast`, because even a cut-off number proves that the state had got
        // that far. An equal time passes.
        if (kept.trustedTime.atLeast.has_value() && policy.trustedNow < *kept.trustedTime.atLeast)
            return "Relogio HTTPS regrediu em relacao ao estado confiavel";

        if (kept.serial.atLeast.has_value() && policy.policySerial < *kept.serial.atLeast)
            return "Replay de uma politica antiga rejeitado";

        // With no readable digest there is nothing to contradict and the answer is false;
        // otherwise one mismatch is enough.
        const auto differs = [] (const juce::StringArray& readable, const juce::String& digest)
        {
            for (const auto& d : readable)
                if (d != digest)
                    return true;

            return false;
        };

        // Only a complete serial can prove reuse: a cut-off 12 may have been 120, so a policy with
        // serial 12 need not be the same one.
        if (kept.serial.exact.has_value() && policy.policySerial == *kept.serial.exact
            && (differs (kept.payloadDigests, policy.payloadSha256) || differs (kept.catalogDigests, policy.catalogSha256)
                || (kept.floor.exact.has_value() && policy.minimumVersionCode != *kept.floor.exact)))
            return "Serial reutilizado com payload diferente";

        // Whatever the serial, a state only ever accepts a normal policy that keeps its floor.
        if (kept.floor.atLeast.has_value() && policy.minimumVersionCode < *kept.floor.atLeast)
            return "Reducao de piso exige politica rollback explicita";

        return nullptr;
    }

    /** A copy of the damaged state beside it, made whole or not at all; an identical copy an interrupted earlier
        attempt left is used again. Empty when no copy could be made. */
    juce::File keepDamagedStateAside (const juce::File& state)
    {
        const auto folder = state.getParentDirectory();
        int looked = 0;

        // Looks for an identical earlier copy first, so repeated attempts do not pile up files.
        // Sizes are compared before contents to spare reads, and at most 256 candidates are
        // examined.
        for (const auto& earlier : folder.findChildFiles (juce::File::findFiles, false, juce::String (keptStatePrefix) + "*"))
        {
            if (++looked > 256)
                break;

            if (earlier.getSize() == state.getSize() && belvarion::files::sameRegularContent (earlier, state))
                return earlier;
        }

        const auto base = juce::String (keptStatePrefix) + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
        auto aside = folder.getChildFile (base + ".json");

        // Copies made within the same second get the suffixes -2, -3 and so on. If no name is
        // free, the caller refuses the policy and the damaged state stays where it is.
        for (int n = 2; aside.exists() && n < 10000; ++n)
            aside = folder.getChildFile (base + "-" + juce::String (n) + ".json");

        if (aside.exists())
            return {};

        juce::TemporaryFile temporary (aside);

        // The copy is written to a temporary file and then moved to its name. It is compared with
        // the state once more at the end, because the caller is about to overwrite the original.
        if (! belvarion::files::copyRegularFile (state, temporary.getFile()) || ! temporary.overwriteTargetFileWithTemporary()
            || ! belvarion::files::sameRegularContent (aside, state))
        {
            aside.deleteFile();
            return {};
        }

        return aside;
    }

    /** The first live normal policy after a damaged state: accepted only when the readable part of that state
        agrees, with the damaged file kept aside first and the user told. */
    bool acceptAfterDamagedState (UpdatePolicy& policy, bool live, juce::String& error, const juce::File& file)
    {
        // The same conditions as for the very first policy: neither a cached text nor a rollback
        // may restart the state.
        if (! live || policy.mode != "normal" || policy.revokesPolicySerial != 0)
            return refuse (policy, error, "Primeira politica precisa ser normal e recebida ao vivo");

        // Must run before the save below, which replaces the file whose members are read here.
        if (const auto* refusal = damagedStateRefusal (readDamagedState (file), policy))
            return refuse (policy, error, refusal);

        const auto kept = keepDamagedStateAside (file);

        if (kept == juce::File())
            return refuse (policy, error, "Nao foi possivel guardar a parte o estado anti-replay danificado");

        if (! saveAcceptedUpdatePolicyState (policy))
        {
            // The damaged file is still in place (it is only ever replaced whole): the copy is not needed yet.
            kept.deleteFile();
            return refuse (policy, error, "Nao foi possivel persistir o contador anti-replay");
        }

        juce::Logger::writeToLog ("[update] estado anti-replay danificado guardado em " + kept.getFullPathName()
                                  + "; recomecado pela politica " + juce::String (policy.policySerial)
                                  + " recebida ao vivo");
        // The outcome is not checked: the new state is already saved, so a failed notice does not
        // undo the acceptance. Only the file name is stored, not its path.
        replaceFileWithText (stateServiceChild (stateNoticeName), kept.getFileName());
        return true;
    }
}

// A function-local static is created on first use and its creation is thread-safe, so the mutex
// does not depend on the initialisation order of other globals.
std::mutex& updatePolicyStateMutex()
{
    static std::mutex mutex;
    return mutex;
}

juce::File updatePolicyStateFile() { return stateServiceChild ("android-update-policy-state.json"); }
juce::File updatePolicyCacheFile() { return stateServiceChild ("android-update-policy-cache.json"); }
juce::File updatePolicyCacheTimeFile() { return stateServiceChild ("android-update-policy-cache.time"); }

// A missing, unreadable or malformed file gives the same invalid default state. A caller that must
// tell a first run from damage has to check separately whether the file exists.
AcceptedUpdatePolicyState loadAcceptedUpdatePolicyState()
{
    juce::String text;
    juce::var root;

    if (! readSmallTextFile (updatePolicyStateFile(), 4096, text) || parseJsonStrict (text, root).failed()
        || ! isJsonObject (root))
        return {};

    const auto members = memberCount (root);

    // Five members belong to schema 1 and six to schema 2; the form check below ties each count to
    // its schema.
    if (members != 5 && members != 6)
        return {};

    juce::int64 schema = 0, serial = 0, floor = 0, trusted = 0;

    if (! readBoundedInteger (root.getProperty ("schema_version", {}), 1000000000, schema)
        || ! readBoundedInteger (root.getProperty ("policy_serial", {}), 1000000000, serial)
        || ! readBoundedInteger (root.getProperty ("minimum_version_code", {}), 1000000000, floor)
        || ! readBoundedInteger (root.getProperty ("trusted_time_epoch", {}), maxPolicyTime, trusted))
        return {};

    AcceptedUpdatePolicyState state;
    state.schemaVersion = (int) schema;
    state.policySerial = (int) serial;
    state.minimumVersionCode = (int) floor;
    state.trustedTimeEpoch = trusted;
    state.payloadSha256 = memberText (root, "payload_sha256").toLowerCase();
    const bool hasCatalog = hasMember (root, "catalog_sha256");
    state.catalogSha256 = memberText (root, "catalog_sha256").toLowerCase();

    // Schema 1 has no catalogue digest and is still read; the next save writes schema 2.
    const bool form = (schema == 1 && members == 5 && ! hasCatalog)
                      || (schema == 2 && members == 6 && isLowerHexDigest (state.catalogSha256));

    state.valid = form && serial >= 1 && floor >= 1 && trusted >= earliestTrustedTime
                  && isLowerHexDigest (state.payloadSha256);

    if (! state.valid)
        return {};

    return state;
}

bool saveAcceptedUpdatePolicyState (const UpdatePolicy& policy)
{
    // Asks for the limits that loading demands, so that a saved state reads back as valid rather
    // than as damaged.
    if (! policy.signatureVerified || ! policy.accepted || policy.policySerial < 1 || policy.minimumVersionCode < 1
        || policy.trustedNow < earliestTrustedTime || ! isLowerHexDigest (policy.payloadSha256)
        || ! isLowerHexDigest (policy.catalogSha256))
        return false;

    if (! createServiceFolder())
        return false;

    // These six members are what loadAcceptedUpdatePolicyState counts. Adding one here without
    // changing the count there would make each new state look damaged.
    const auto text = "{\"schema_version\":2,\"policy_serial\":" + juce::String (policy.policySerial)
                      + ",\"minimum_version_code\":" + juce::String (policy.minimumVersionCode)
                      + ",\"trusted_time_epoch\":" + juce::String (policy.trustedNow)
                      + ",\"payload_sha256\":" + jsonQuote (policy.payloadSha256)
                      + ",\"catalog_sha256\":" + jsonQuote (policy.catalogSha256) + "}";

    return replaceFileWithText (updatePolicyStateFile(), text);
}

bool acceptSignedUpdatePolicy (UpdatePolicy& policy, bool live, juce::String& error)
{
    if (! policy.accepted || ! policy.signatureVerified)
        return refuse (policy, error, "Politica sem assinatura verificada");

    // Held from the load to the save, so two concurrent checks cannot both pass against the same
    // old state and then overwrite each other.
    const std::lock_guard<std::mutex> lock (updatePolicyStateMutex());
    const auto file = updatePolicyStateFile();
    const bool exists = file != juce::File() && file.exists();
    const auto state = loadAcceptedUpdatePolicyState();

    // The file is there but does not load: treating this as a first run would forget the serial
    // and floor it may still show.
    if (exists && ! state.valid)
        return acceptAfterDamagedState (policy, live, error, file);

    if (! exists)
    {
        // Without a state there is no serial to compare with, so the first policy must come from
        // the network, and a rollback would have nothing to revoke.
        if (! live || policy.mode != "normal" || policy.revokesPolicySerial != 0)
            return refuse (policy, error, "Primeira politica precisa ser normal e recebida ao vivo");

        if (! saveAcceptedUpdatePolicyState (policy))
            return refuse (policy, error, "Nao foi possivel persistir o contador anti-replay");

        return true;
    }

    // Applies to live policies only; for a cached one, checkRemoteUpdatePolicy has already raised
    // the time to at least the stored value.
    if (live && policy.trustedNow < state.trustedTimeEpoch)
        return refuse (policy, error, "Relogio HTTPS regrediu em relacao ao estado confiavel");

    if (policy.policySerial < state.policySerial)
        return refuse (policy, error, "Replay de uma politica antiga rejeitado");

    // The same serial must mean the same policy. Seeing it again is normal and succeeds, from the
    // network or from the cache.
    if (policy.policySerial == state.policySerial)
    {
        if (policy.payloadSha256 != state.payloadSha256 || policy.minimumVersionCode != state.minimumVersionCode
            || policy.catalogSha256 != state.catalogSha256)
            return refuse (policy, error, "Serial reutilizado com payload diferente");

        // Writes only when the time has moved forward; a cached policy leaves the stored time
        // alone because its clock may be the local one.
        if (live && policy.trustedNow > state.trustedTimeEpoch && ! saveAcceptedUpdatePolicyState (policy))
            return refuse (policy, error, "Nao foi possivel atualizar o relogio confiavel");

        return true;
    }

    // From here on the serial is higher than the stored one, and only a live policy may raise it.
    if (! live)
        return refuse (policy, error, "Cache tentou avancar o contador anti-replay");

    // With serial 12 and floor 100 stored, a normal policy 13 needs a floor of 100 or more, while
    // a rollback 13 must revoke exactly 12 and have a floor of 99 or less.
    if (policy.mode == "normal")
    {
        if (policy.revokesPolicySerial != 0 || policy.minimumVersionCode < state.minimumVersionCode)
            return refuse (policy, error, "Reducao de piso exige politica rollback explicita");
    }
    else if (policy.revokesPolicySerial != state.policySerial || policy.minimumVersionCode >= state.minimumVersionCode)
    {
        return refuse (policy, error, "Rollback nao revoga exatamente o estado atual");
    }

    if (! saveAcceptedUpdatePolicyState (policy))
        return refuse (policy, error, "Nao foi possivel persistir o contador anti-replay");

    return true;
}

// Returns the name of the kept copy and deletes the notice, so the user is told once. Empty when
// nothing is waiting.
juce::String takeUpdatePolicyStateNotice()
{
    const std::lock_guard<std::mutex> lock (updatePolicyStateMutex());
    const auto notice = stateServiceChild (stateNoticeName);
    juce::String keptName;

    if (notice == juce::File() || ! readSmallTextFile (notice, 4096, keptName))
        return {};

    notice.deleteFile();
    return keptName.trim();
}

bool saveUpdatePolicyCache (const juce::String& text)
{
    // The text goes first and its time second. In the other order, a failed text write would leave
    // an old policy with a fresh time. This method does not lock by itself.
    if (! createServiceFolder() || ! replaceFileWithText (updatePolicyCacheFile(), text))
        return false;

    return replaceFileWithText (updatePolicyCacheTimeFile(), currentTimeStampText());
}

bool saveUpdatePolicyCacheIfCurrent (const UpdatePolicy& policy, const juce::String& text)
{
    const std::lock_guard<std::mutex> lock (updatePolicyStateMutex());
    const auto state = loadAcceptedUpdatePolicyState();

    // The lock was released after acceptance, so another check may have stored a newer policy
    // meanwhile; a text that no longer matches the state is not cached.
    if (! state.valid || ! stateMatches (state, policy))
        return false;

    return saveUpdatePolicyCache (text);
}

bool cacheTimestampIsFresh (const juce::File& timeFile, int days)
{
    juce::String text;
    readSmallTextFile (timeFile, 64, text, true);
    text = text.trim();

    // Eighteen digits always fit into 64 bits, so the conversion below cannot overflow.
    if (! text.containsOnly ("0123456789") || text.length() > 18)
        return false;

    // An empty text counts as time 0, which makes the age far longer than a few days and the cache
    // stale.
    const auto stamp = text.isEmpty() ? (juce::int64) 0 : text.getLargeIntValue();
    const auto age = juce::Time::currentTimeMillis() - stamp;
    // A negative age, from a clock set back since the save, counts as stale. For 7 days the limit
    // is 604800000 ms, inclusive.
    return age >= 0 && age <= (juce::int64) days * 86400000LL;
}

UpdatePolicyCheck checkRemoteUpdatePolicy (int budgetMs, FetchInterrupt* interrupt)
{
    UpdatePolicyCheck result;
    // A fixed end time rather than a duration, handed to the fetch as a whole; budgets below 250
    // ms are raised to 250.
    const double deadline = juce::Time::getMillisecondCounterHiRes() + std::max (budgetMs, 250);

    UpdatePolicy live;
    // The callback judges each response and returns an empty string to accept it or the reason to
    // refuse it.
    const auto attempts = fetchDocumentWithRetry (policyUrl(), policyByteLimit, deadline, interrupt,
                                                  [&live] (const DistributionResponse& response) -> juce::String
    {
        // The Date header serves as the trusted clock. Passing 0 on would make parseUpdatePolicy
        // fall back to the local clock.
        if (response.dateEpochSeconds == 0)
            return "Resposta HTTPS sem cabecalho Date confiavel";

        if (utf8Size (response.body) > (size_t) policyByteLimit)
            return "Politica excedeu tamanho ou prazo";

        juce::String reason;
        auto policy = parseUpdatePolicy (response.body, reason, policyByteLimit, response.dateEpochSeconds);

        if (! policy.accepted || ! acceptSignedUpdatePolicy (policy, true, reason))
            return reason;

        // Assigned only after acceptance, so a refused response leaves nothing behind in `live`.
        live = policy;
        return {};
    });

    // Kept even when the cache steps in below, so the caller can see why the live check failed.
    result.error = attempts.error;
    result.failure = attempts.failure;

    if (attempts.accepted)
    {
        // Assigns only the policy part of the result; the error, failure and origin members keep
        // their values.
        static_cast<UpdatePolicy&> (result) = live;
        result.fetchedLive = true;
        saveUpdatePolicyCacheIfCurrent (live, attempts.body);
        return result;
    }

    if (cacheTimestampIsFresh (updatePolicyCacheTimeFile(), 7))
    {
        juce::int64 trustedNow = juce::Time::currentTimeMillis() / 1000;

        {
            // The inner block releases the mutex before acceptSignedUpdatePolicy locks it again;
            // holding it until then would block this thread on itself.
            const std::lock_guard<std::mutex> lock (updatePolicyStateMutex());
            const auto state = loadAcceptedUpdatePolicyState();

            // The later of the two times counts, so a local clock set back does not revive an
            // expired policy. With 1800000000 stored and 1700000000 local, a policy that expired
            // at 1750000000 is refused.
            if (state.valid)
                trustedNow = std::max (state.trustedTimeEpoch, trustedNow);
        }

        juce::String cacheText, reason;

        if (readSmallTextFile (updatePolicyCacheFile(), policyByteLimit, cacheText))
        {
            auto policy = parseUpdatePolicy (cacheText, reason, policyByteLimit, trustedNow);

            // With `live` false, the cached policy passes only if it is the one the state already
            // records.
            if (policy.accepted && acceptSignedUpdatePolicy (policy, false, reason))
            {
                static_cast<UpdatePolicy&> (result) = policy;
                result.fromCache = true;
            }
        }
    }

    // If neither source was accepted, the policy part still holds its defaults and neither origin
    // flag has been set here.
    return result;
}

} // namespace BelvarionServices
