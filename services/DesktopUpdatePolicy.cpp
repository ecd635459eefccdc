/*
 * Fetches the signed update policy, checks it and turns it into a decision for a build's version
 * code. fetchPolicy drives the whole path: it downloads the document under one deadline, hands the
 * text to parseSignedPolicy, picks a clock and lets decideFor judge the result. Parsing and
 * judging also depend on the state file, which carries the highest accepted serial and the last
 * installer's digest from one run to the next. Access to that file goes through one mutex: the
 * "Unlocked" helpers expect the caller to hold it, and the public functions take it themselves, so
 * they must not be called with it held.
 */
#include "services/DesktopUpdatePolicy.h"
#include "services/DesktopUpdateRequest.h"
#include "services/DistributionConfig.h"
#include "services/DistributionValues.h"
#include "services/PolicyEnvelope.h"

#include <cmath>
#include <mutex>

namespace BelvarionDesktopUpdate
{
namespace
{
    // Below the largest 32-bit int (2147483647), so a count that passed this limit can be cast to
    // int without loss.
    constexpr juce::int64 maxCount = 1000000000;
    constexpr juce::int64 maxTime = 4102444800LL;        // 2100-01-01 00:00:00 UTC
    constexpr juce::int64 maxInstallerBytes = 1073741824; // 1 GiB
    constexpr juce::int64 earliestServerDate = 1700000001;
    // The payload must have exactly this many members. Fourteen are read by name in
    // parseSignedPolicy and the other three are only counted, so adding or removing a member in
    // the document means changing this number too.
    constexpr int payloadMemberCount = 17;
    constexpr int retryPauseMs = 350;
    constexpr const char* noAnswerText = "Sem resposta do servidor de atualizacao";
    constexpr const char* lateAnswerText = "Servidor de atualizacao nao respondeu a tempo";

    // The state file is small; anything larger is not ours.
    constexpr juce::int64 stateFileByteLimit = 4096;

    // Read-modify-write of the state file. The gate runs once per process, so this only keeps a test or a future
    // second caller from interleaving.
    std::mutex& stateMutex()
    {
        // A function-local static is built on first use, and the language makes that first use
        // thread-safe.
        static std::mutex mutex;
        return mutex;
    }

    // Returns false in every case, so a failing step can set its text and leave in one statement.
    bool fail (juce::String& error, const juce::String& message)
    {
        error = message;
        return false;
    }

    // With the prefix "linux", the suffix "_installer_url" gives "linux_installer_url"; a build
    // therefore reads the installer members of its own platform only.
    juce::String installerMember (const char* suffix)
    {
        return juce::String (installerPlatformPrefix) + suffix;
    }

    juce::String distributionDomain()
    {
        const auto base = BelvarionServices::distributionBaseUrl();
        return base.fromFirstOccurrenceOf ("https://", false, false).upToFirstOccurrenceOf (":", false, false)
            .toLowerCase();
    }

    // The caller must hold stateMutex. Each member is judged on its own: an unusable serial stays
    // 0 while a valid digest beside it is still kept, and the other way round.
    UpdateState loadUnlocked()
    {
        UpdateState state;
        juce::String text;
        juce::var root;

        if (! BelvarionServices::readSmallTextFile (updateStateFile(), stateFileByteLimit, text)
            || BelvarionServices::parseJsonStrict (text, root).failed() || ! BelvarionServices::isJsonObject (root))
            return state;

        juce::int64 serial = 0;

        if (readBoundedInt (root.getProperty ("highest_policy_serial", {}), maxCount, serial))
            state.highestPolicySerial = (int) serial;

        const auto digest = BelvarionServices::memberText (root, "last_installed_sha256").toLowerCase();

        if (isSha256Hex (digest))
            state.lastInstalledSha256 = digest;

        return state;
    }

    // The caller must hold stateMutex. It writes the whole state, so a caller that changes one
    // field must start from loadUnlocked or it would wipe the other. Serial 7 without a digest is
    // written as {"highest_policy_serial":7}.
    bool saveUnlocked (const UpdateState& state)
    {
        const auto file = updateStateFile();

        if (file == juce::File() || ! file.getParentDirectory().createDirectory().wasOk())
            return false;

        juce::String text;
        text << "{\"highest_policy_serial\":" << juce::jmax (0, state.highestPolicySerial);

        if (state.lastInstalledSha256.isNotEmpty())
            text << ",\"last_installed_sha256\":" << BelvarionServices::jsonQuote (state.lastInstalledSha256);

        text << "}";
        return BelvarionServices::replaceFileWithText (file, text);
    }

    // A juce::String ends at its first zero character, so signed bytes after an embedded zero
    // would go unseen by the JSON parser; such a payload is refused instead.
    bool isValidUtf8WithoutZero (const juce::MemoryBlock& bytes)
    {
        const auto* data = static_cast<const char*> (bytes.getData());

        for (size_t i = 0; i < bytes.getSize(); ++i)
            if (data[i] == 0)
                return false;

        return juce::CharPointer_UTF8::isValidString (data, (int) bytes.getSize());
    }
}

bool Policy::hasPublishedInstaller() const
{
    // parseSignedPolicy fills these three fields together or leaves all three empty.
    return installerUrl.isNotEmpty() && installerSha256.length() == 64 && installerBytes > 0;
}

bool readBoundedInt (const juce::var& value, juce::int64 maximum, juce::int64& out)
{
    return BelvarionServices::readBoundedInteger (value, maximum, out);
}

bool isSafeVersionName (const juce::String& text)
{
    return BelvarionServices::isSafeUpdateVersionName (text);
}

bool isSafeMessage (const juce::String& text)
{
    if (text.length() > 640)
        return false;

    // Line breaks and tabs fall in this range, so a message is a single line of text.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p >= 0x01 && *p <= 0x1f)
            return false;

    return true;
}

bool isTrustedHttpsUrl (const juce::String& text)
{
    if (text.length() > 512 || ! text.startsWith ("https://"))
        return false;

    const auto rest = text.substring (8);
    const auto end = rest.indexOfAnyOf ("/?#");
    const auto authority = end < 0 ? rest : rest.substring (0, end);

    // A user part ("host:443@elsewhere") would make the text name one host and the connection go to another.
    const auto host = authority.upToFirstOccurrenceOf (":", false, false).toLowerCase();
    const auto port = authority.fromFirstOccurrenceOf (":", false, false);

    // "@" is not among these characters, so "user@host" stops here. When the "@" comes after a
    // colon, it lands in the port text and fails the digits test below.
    if (host.isEmpty() || ! host.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789.-"))
        return false;

    if (authority.containsChar (':') && (port.isEmpty() || port.length() > 5 || ! port.containsOnly ("0123456789")))
        return false;

    const auto domain = distributionDomain();

    // With an empty domain the suffix test below would shrink to "ends with a dot".
    if (domain.isEmpty())
        return false;

    // The added dot keeps look-alike names out: for the domain "example.com", "dl.example.com"
    // passes and "badexample.com" does not.
    return host == domain || host.endsWith ("." + domain);
}

bool isSha256Hex (const juce::String& text)
{
    return BelvarionServices::isLowerHexDigest (text);
}

juce::File updateStateFile()
{
    const auto folder = BelvarionServices::managedDataFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile ("update-state.json");
}

UpdateState loadUpdateState()
{
    const std::lock_guard<std::mutex> lock (stateMutex());
    return loadUnlocked();
}

bool saveUpdateState (const UpdateState& state)
{
    const std::lock_guard<std::mutex> lock (stateMutex());
    return saveUnlocked (state);
}

int highestAcceptedSerial()
{
    return loadUpdateState().highestPolicySerial;
}

void rememberAcceptedSerial (int serial)
{
    // One lock covers the read, the comparison and the write. It uses the unlocked helpers because
    // std::mutex is not recursive: calling loadUpdateState here would lock it twice.
    const std::lock_guard<std::mutex> lock (stateMutex());
    auto state = loadUnlocked();

    if (serial <= state.highestPolicySerial)
        return;

    state.highestPolicySerial = serial;
    saveUnlocked (state);
}

void rememberInstallerWasRun (const juce::String& sha256)
{
    // Brought to lower case because fetchPolicy compares it, character by character, with the
    // policy's lower-case digest.
    const auto digest = sha256.trim().toLowerCase();

    if (! isSha256Hex (digest))
        return;

    const std::lock_guard<std::mutex> lock (stateMutex());
    // Loaded first so that the highest serial survives the rewrite.
    auto state = loadUnlocked();
    state.lastInstalledSha256 = digest;
    saveUnlocked (state);
}

juce::int64 parseHttpDateEpochSeconds (const juce::String& text)
{
    return BelvarionServices::parseHttpDateEpochSeconds (text);
}

// Works from the outside in: envelope shape, Base64, signature, payload JSON, value rules, then
// the serial against the state file. The payload is not parsed until its signature has been
// verified, and the policy's fields are filled only after the last step that can refuse, so a
// failure never leaves a half-filled policy.
bool parseSignedPolicy (const juce::String& text, Policy& policy, juce::String& error)
{
    using namespace BelvarionServices;

    policy = {};
    error.clear();

    if (text.isEmpty() || utf8Size (text) > (size_t) desktopPolicyByteLimit)
        return fail (error, "Politica vazia ou grande demais");

    juce::var root;

    if (parseJsonStrict (text, root).failed())
        return fail (error, "JSON da politica invalido");

    if (! isJsonObject (root) || memberCount (root) != 5)
        return fail (error, "Envelope assinado invalido");

    const auto algorithm = memberText (root, "algorithm");
    const auto keyId = memberText (root, "key_id");
    const auto payloadText = memberText (root, "payload");
    const auto signatureText = memberText (root, "signature");

    juce::String publicKey;

    // An unknown key id leaves publicKey empty, which the combined test below refuses.
    for (auto& k : trustedUpdateKeys())
        if (k.keyId == keyId)
            publicKey = k.publicKeyBase64;

    juce::int64 schema = -1;
    // Lengths and characters are tested on the text, so an oversized payload is refused before
    // anything is decoded. Base64 comes in groups of four characters, hence the remainder test.
    const bool membersOk = readBoundedInt (root.getProperty ("schema_version", {}), maxCount, schema) && schema == 1
                           && algorithm == "SHA256withRSA" && publicKey.isNotEmpty() && payloadText.isNotEmpty()
                           && payloadText.length() <= maxPayloadBase64Chars && payloadText.length() % 4 == 0
                           && hasOnlyBase64Characters (payloadText) && signatureText.length() == signatureBase64Chars
                           && hasOnlyBase64Characters (signatureText);

    if (! membersOk)
        return fail (error, "Algoritmo, chave ou Base64 da politica rejeitados");

    juce::MemoryBlock payloadBytes, signatureBytesBlock;

    if (! decodeBase64Strict (payloadText, payloadBytes) || payloadBytes.getSize() < 1
        || payloadBytes.getSize() > (size_t) maxPayloadBytes || ! decodeBase64Strict (signatureText, signatureBytesBlock)
        || signatureBytesBlock.getSize() != (size_t) signatureBytes)
        return fail (error, "Base64 da politica invalido");

    juce::String verificationError;

    if (! verifyUpdateRs256SignatureWithKey (payloadBytes, signatureBytesBlock, publicKey, verificationError))
        return fail (error, verificationError);

    juce::var payload;

    if (! isValidUtf8WithoutZero (payloadBytes)
        || parseJsonStrict (juce::String::fromUTF8 (static_cast<const char*> (payloadBytes.getData()),
                                                    (int) payloadBytes.getSize()),
                            payload)
               .failed())
        return fail (error, "Payload assinado nao e JSON valido");

    if (! isJsonObject (payload) || memberCount (payload) != payloadMemberCount)
        return fail (error, "Payload com conjunto de campos inesperado");

    const auto productId = memberText (payload, "product_id");
    const auto mode = memberText (payload, "mode");
    const auto versionName = memberText (payload, "latest_version_name");
    const auto message = payload.getProperty ("update_message", {}).toString();
    const auto url = memberText (payload, installerMember ("_installer_url").toRawUTF8());
    // Lower-cased before the check, so a digest published in capitals is accepted and still
    // matches the stored one.
    const auto digest = memberText (payload, installerMember ("_installer_sha256").toRawUTF8()).toLowerCase();

    juce::int64 schemaVersion = 0, serial = 0, revokes = 0, latest = 0, minimum = 0, issued = 0, expires = 0, bytes = 0;
    const auto number = [&payload] (const juce::String& name, juce::int64 maximum, juce::int64& out)
    { return readBoundedInt (payload.getProperty (juce::Identifier (name), {}), maximum, out); };

    // A missing member fails like a malformed one. An installer size of 0 passes here and merely
    // leaves the policy without an installer, whereas a size above the limit refuses the whole
    // policy.
    const bool numbersOk = number ("schema_version", maxCount, schemaVersion)
                           && number ("policy_serial", maxCount, serial)
                           && number ("revokes_policy_serial", maxCount, revokes)
                           && number ("latest_version_code", maxCount, latest)
                           && number ("minimum_version_code", maxCount, minimum)
                           && number ("issued_at", maxTime, issued)
                           && number ("expires_at", maxTime, expires)
                           && number (installerMember ("_installer_bytes"), maxInstallerBytes, bytes);

    if (! numbersOk)
        return fail (error, "Campos numericos da politica rejeitados");

    // A rollback must name the serial it revokes; a normal policy must carry 0 there.
    const bool modeOk = (mode == "normal" && revokes == 0) || (mode == "rollback" && revokes >= 1);
    // latest >= minimum is what lets decideFor test the latest version first: a build at or above
    // it is then at or above the minimum as well.
    const bool coherent = schemaVersion == 1 && serial >= 1 && minimum >= 1 && latest >= 1 && latest >= minimum
                          && productId == applicationProductIdentifier && issued < expires
                          && isSafeVersionName (versionName) && isSafeMessage (message) && modeOk;

    if (! coherent)
        return fail (error, "Valores da politica incoerentes");

    const auto highest = highestAcceptedSerial();

    // An equal serial passes, because the same policy is read again at each check until a newer
    // one is published. With 7 stored, 7 and 8 are accepted and 6 is refused.
    if (serial < highest)
        return fail (error, "Politica mais antiga que a ultima aceita (serial " + juce::String (serial) + " < "
                                + juce::String (highest) + ")");

    policy.schemaVersion = 1;
    policy.policySerial = (int) serial;
    policy.revokesPolicySerial = (int) revokes;
    policy.latestVersionCode = (int) latest;
    policy.minimumVersionCode = (int) minimum;
    policy.issuedAt = issued;
    policy.expiresAt = expires;
    policy.mode = mode;
    policy.latestVersionName = versionName;
    policy.updateMessage = message;

    // An unusable installer does not refuse the policy. Its version rules still hold, but
    // decideFor then cannot answer updateRequired.
    if (isTrustedHttpsUrl (url) && isSha256Hex (digest) && bytes > 0)
    {
        policy.installerUrl = url;
        policy.installerSha256 = digest;
        policy.installerBytes = bytes;
    }

    policy.verified = true;
    // Raised only once every check has passed, so a refused document cannot push the stored serial
    // up. Expiry is judged later, in decideFor, and plays no part here.
    rememberAcceptedSerial ((int) serial);
    return true;
}

// The order of the tests matters. With minimum 10600 and latest 10666, build 10666 is up to date,
// 10650 may update, and 10599 must update if an installer is published.
Decision decideFor (const Policy& policy, juce::int64 nowSeconds, int buildCode, juce::String& error)
{
    error.clear();

    if (! policy.verified)
    {
        error = "Politica nao validada";
        return Decision::undecided;
    }

    // The comparison is strict: the policy still holds during the very second named by expiresAt.
    if (policy.expiresAt < nowSeconds)
    {
        error = "Politica vencida em " + juce::Time (policy.expiresAt * 1000).toString (true, false);
        return Decision::undecided;
    }

    // versionCodeOf gives 0 for a malformed name. Since a parsed minimum is at least 1, such a
    // build would otherwise count as below it and could be forced to update.
    if (buildCode <= 0)
    {
        error = "Build sem BELVARION_VERSION_CODE";
        return Decision::undecided;
    }

    if (buildCode >= policy.latestVersionCode)
        return Decision::upToDate;

    if (buildCode >= policy.minimumVersionCode)
        return Decision::updateAvailable;

    if (policy.hasPublishedInstaller())
        return Decision::updateRequired;

    // Forcing an update that cannot be downloaded would leave the user stuck, so the build may
    // keep running. The error is set although the decision is not undecided.
    error = "Abaixo do minimo, mas sem instalador publicado";
    return Decision::updateAvailable;
}

int updateCheckBudgetMsFrom (const juce::String& qaSeconds)
{
    const auto text = qaSeconds.trim();

    // At most three digits, so the conversion cannot overflow. "45" gives 45000, while "0", "601"
    // and "1.5" fall back to the default.
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 3)
        return desktopUpdateCheckBudgetMs;

    const int seconds = text.getIntValue();
    return seconds >= 1 && seconds <= 600 ? seconds * 1000 : desktopUpdateCheckBudgetMs;
}

Decision fetchPolicy (Policy& policy, juce::String& error, BelvarionServices::FetchInterrupt* interrupt,
                      int budgetMs)
{
    error.clear();
    policy = {};

    const auto url = BelvarionServices::distributionBaseUrl() + desktopPolicyPath;
    // Uses the high-resolution counter rather than the wall clock, so a clock change during the
    // check does not move the deadline.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax (1, budgetMs);
    const auto remainingMs = [deadline] { return deadline - juce::Time::getMillisecondCounterHiRes(); };
    juce::String body, dateHeader;

    {
        DesktopUpdateRequest request (interrupt);
        bool opened = false;

        // Ends at the first attempt that opens. The HTTP status is judged only after the loop, so
        // it does not cause another attempt.
        for (int attempt = 0; attempt < 3 && ! opened; ++attempt)
        {
            if (stopRequested (interrupt))
                break;

            if (attempt > 0)
            {
                // No pause that the deadline would cut short: a refused server has had its answer.
                if (remainingMs() <= retryPauseMs)
                    break;

                juce::Thread::sleep (retryPauseMs);

                // The sleep is not cut short by a stop request, so the question is asked again
                // before connecting.
                if (stopRequested (interrupt))
                    break;
            }

            // The connection time-out, the stall guard and the deadline all apply; the deadline, shared by every
            // attempt, redirect and read, bounds the whole check.
            const auto connectMs = juce::jlimit (1, 8000, (int) std::ceil (remainingMs()));
            // Rounded up and held to at least 1 ms, even when the time has just run out. With the
            // default budget of 5000 ms the remaining time is the limit; the 8000 ms cap matters
            // only for larger budgets.
            opened = request.open (url, connectMs, 8, 2, deadline);
        }

        // The stream is null when no attempt got that far, hence the test before asking it.
        const auto outOfTime = [&] { return remainingMs() <= 0.0
                                            || (request.stream() != nullptr && request.stream()->deadlinePassed()); };

        if (! opened || stopRequested (interrupt))
        {
            // A stop request takes precedence over the deadline, so a cancelled check is not
            // reported as a late server.
            error = outOfTime() && ! stopRequested (interrupt) ? lateAnswerText : noAnswerText;
            return Decision::undecided;
        }

        const auto status = request.statusCode();

        // Status 0 is let through along with 200; the body must still pass the signature check.
        if (status != 0 && status != 200)
        {
            error = "Servidor de atualizacao respondeu " + juce::String (status);
            return Decision::undecided;
        }

        const bool read = BelvarionServices::readStreamWithLimit (*request.stream(), desktopPolicyByteLimit, body,
                                                                  deadline);

        // A cancel during the read leaves a cut body: that is no answer, not a bad document; so does the deadline.
        if (stopRequested (interrupt))
        {
            error = noAnswerText;
            return Decision::undecided;
        }

        if (outOfTime())
        {
            error = lateAnswerText;
            return Decision::undecided;
        }

        if (! read || body.isEmpty())
        {
            error = "Resposta vazia ou grande demais";
            return Decision::undecided;
        }

        // Copied out here because the request, and the stream reached through it, end with this
        // block.
        dateHeader = request.stream()->getResponseHeaders().getValue ("Date", {});
    }

    if (! parseSignedPolicy (body, policy, error))
        return Decision::undecided;

    auto now = juce::Time::currentTimeMillis() / 1000;
    const auto serverNow = parseHttpDateEpochSeconds (dateHeader);

    // The server's date replaces the local clock, so a wrongly set computer does not misjudge the
    // expiry. A missing or malformed header parses to 0, fails this test and leaves the local time
    // in use.
    if (serverNow >= earliestServerDate)
        now = serverNow;

    auto decision = decideFor (policy, now, buildVersionCode, error);

    // This installer has already been opened, yet the build is still below the minimum, so
    // demanding it again would repeat without end. A policy with a different installer digest
    // makes the update mandatory again. An empty stored digest cannot match, since updateRequired
    // implies a 64-character one.
    if (decision == Decision::updateRequired && loadUpdateState().lastInstalledSha256 == policy.installerSha256)
    {
        error = "Instalador " + policy.installerSha256.substring (0, 12)
                + " ja foi executado e a versao continua abaixo do minimo";
        juce::Logger::writeToLog ("[update] " + error);
        decision = Decision::updateAvailable;
    }

    return decision;
}

} // namespace BelvarionDesktopUpdate
