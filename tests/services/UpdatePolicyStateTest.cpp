// The anti-replay state: a policy is accepted only when it moves the stored serial, floor and trusted clock
// forward; a damaged state is kept aside and started again by a live normal policy that what can still be read of
// it does not refuse; the cache can confirm but never advance. Then the check itself
// against a local server.

#include "services/DistributionValues.h"
#include "services/UpdatePolicyState.h"
#include "tests/services/PolicySigning.h"
#include "tests/services/ServicesTestSupport.h"
#include "tests/support/DistributionRedirect.h"

#include <gtest/gtest.h>

using namespace BelvarionServices;
using namespace belvarion::test::services;
using belvarion::test::DistributionRedirect;
using belvarion::test::LocalHttpServer;

namespace
{
    // Each digest is a two-character hex pair repeated 32 times, so it has the 64 characters of a
    // SHA-256 in hex. Two values let a test change nothing but the catalogue.
    const juce::String stateDigestA = juce::String::repeatedString ("a1", 32);
    const juce::String stateDigestB = juce::String::repeatedString ("b2", 32);

    // Whole seconds, because the policy times and the stored trusted clock are counted in seconds
    // while JUCE reports milliseconds.
    juce::int64 wallClock() { return juce::Time::currentTimeMillis() / 1000; }

    /** A parsed, signed policy judged at `at`. */
    UpdatePolicy policyFrom (const Payload& payload, juce::int64 at)
    {
        // `at` stands in for the server's time and ends up as the policy's trusted clock. The
        // check below is an EXPECT because a gtest ASSERT cannot be used in a function that
        // returns a value.
        juce::String error;
        auto policy = parseUpdatePolicy (signedEnvelope (payload.json()), error, 32768, at);
        EXPECT_TRUE (policy.accepted) << error;
        return policy;
    }

    // The floor goes in as a raw JSON number. Two calls with the same arguments build the same
    // payload text and so the same payload digest, which the tests on a repeated serial rely on.
    Payload normal (int serial, int floor, juce::int64 at, const juce::String& digest = stateDigestA)
    {
        return Payload::valid (at, digest, serial).set ("minimum_version_code", juce::String (floor));
    }

    // Starts from the normal payload and changes just the mode and the revoked serial, so a
    // rollback differs from its normal twin in nothing else.
    Payload rollback (int serial, int revokes, int floor, juce::int64 at)
    {
        return normal (serial, floor, at).setText ("mode", "rollback").set ("revokes_policy_serial", juce::String (revokes));
    }

    // Folds verdict and message into one string so that a table row can hold either. The policy is
    // taken by value: a refusal clears its `accepted` flag, and the copy lets a test offer the
    // same parsed policy again, first from the cache and then live.
    juce::String accept (UpdatePolicy policy, bool live)
    {
        juce::String error;
        const bool ok = acceptSignedUpdatePolicy (policy, live, error);
        // An error text and a refusal go together: a success must leave the text empty, and a
        // refusal must give a reason.
        EXPECT_EQ (ok, error.isEmpty());
        EXPECT_EQ (ok, policy.accepted);
        return ok ? juce::String ("accepted") : error;
    }

    // gtest builds a new fixture for each test, so every test begins with its own keys and
    // folders. `t0` is read once, which keeps all times in a test relative to one moment however
    // long the test runs.
    class PolicyState : public ::testing::Test
    {
    protected:
        TestKeys keys;
        ScopedFreshPlaces places;
        const juce::int64 t0 = wallClock();
    };
}

TEST_F (PolicyState, FirstPolicyMustBeNormalAndLive)
{
    const auto first = policyFrom (normal (5, 10, t0), t0);

    // Signature and payload are good here; what refuses the policy is that it did not come live
    // while no state is stored. The refusal must not create the state file either.
    EXPECT_EQ (accept (first, false), "Primeira politica precisa ser normal e recebida ao vivo");
    EXPECT_FALSE (updatePolicyStateFile().exists());
    // Being live is not enough for a rollback: with no stored serial there is nothing it could
    // revoke.
    EXPECT_EQ (accept (policyFrom (rollback (5, 4, 10, t0), t0), true),
               "Primeira politica precisa ser normal e recebida ao vivo");

    EXPECT_EQ (accept (first, true), "accepted");

    // Compares the file as raw text, which pins the order of the members, the absence of spaces
    // and the numbers written without quotes. A harmless-looking change to the writer will fail
    // here.
    juce::String text;
    ASSERT_TRUE (readSmallTextFile (updatePolicyStateFile(), 4096, text));
    EXPECT_EQ (text, "{\"schema_version\":2,\"policy_serial\":5,\"minimum_version_code\":10,\"trusted_time_epoch\":"
                         + juce::String (t0) + ",\"payload_sha256\":\"" + first.payloadSha256
                         + "\",\"catalog_sha256\":\"" + stateDigestA + "\"}");

    // Reads the file back through the loader, so writer and loader are checked against each other
    // as well as against the literal text.
    const auto state = loadAcceptedUpdatePolicyState();
    EXPECT_TRUE (state.valid);
    EXPECT_EQ (state.policySerial, 5);
    EXPECT_EQ (state.trustedTimeEpoch, t0);

    // The same policy from the cache now only confirms what is stored.
    EXPECT_EQ (accept (first, false), "accepted");
}

TEST_F (PolicyState, ReplaysClocksAndFloorsFollowTheRules)
{
    // Everything below is judged against this state: serial 5, floor 10, clock `t0`.
    const auto base = policyFrom (normal (5, 10, t0), t0);
    ASSERT_EQ (accept (base, true), "accepted");

    // The same policy judged later moves the trusted clock forward; judged earlier it is refused.
    const auto later = policyFrom (normal (5, 10, t0), t0 + 60);
    // Accepted with an unchanged serial because the payload is still the one built from `t0`, so
    // its digest matches the stored one. Only the time it is judged at has moved.
    EXPECT_EQ (accept (later, true), "accepted");
    EXPECT_EQ (loadAcceptedUpdatePolicyState().trustedTimeEpoch, t0 + 60);
    // `t0 + 30` is later than the first acceptance but earlier than the stored `t0 + 60`. The
    // comparison is with the last trusted clock, not with the first.
    EXPECT_EQ (accept (policyFrom (normal (5, 10, t0), t0 + 30), true),
               "Relogio HTTPS regrediu em relacao ao estado confiavel");

    // Equal to the stored clock, which is allowed, so the clock rule stays silent and each row
    // below fails for the reason it names.
    const auto at = t0 + 60;
    // The stored state is serial 5 with floor 10. A normal policy with serial 6 and floor 9 lowers
    // the floor and is refused. The rollback to serial 6 names the right serial but keeps floor
    // 10, and the one to serial 7 revokes 4 instead of 5; both get the same message.
    const struct { const char* name; Payload payload; bool live; const char* outcome; } cases[] = {
        { "older serial", normal (4, 10, at), true, "Replay de uma politica antiga rejeitado" },
        { "same serial, other payload", normal (5, 10, at).setText ("latest_version_name", "9.9"), true,
          "Serial reutilizado com payload diferente" },
        { "same serial, other catalogue", normal (5, 10, at, stateDigestB), true, "Serial reutilizado com payload diferente" },
        { "higher serial from the cache", normal (6, 10, at), false, "Cache tentou avancar o contador anti-replay" },
        { "higher serial lowering the floor", normal (6, 9, at), true, "Reducao de piso exige politica rollback explicita" },
        { "rollback keeping the floor", rollback (6, 5, 10, at), true, "Rollback nao revoga exatamente o estado atual" },
        { "rollback of another serial", rollback (7, 4, 9, at), true, "Rollback nao revoga exatamente o estado atual" },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (accept (policyFrom (c.payload, at), c.live), c.outcome) << c.name;
        // A refusal must leave the state alone. This also keeps the rows independent, since each
        // one meets the same serial 5.
        EXPECT_EQ (loadAcceptedUpdatePolicyState().policySerial, 5) << c.name;
    }

    // A rollback that revokes exactly the stored serial and lowers the floor moves on; so does a normal policy
    // keeping or raising it.
    EXPECT_EQ (accept (policyFrom (rollback (6, 5, 9, at), at), true), "accepted");
    // The floor drops from 10 to 9, which the normal policy in the table above was not allowed to
    // do.
    EXPECT_EQ (loadAcceptedUpdatePolicyState().minimumVersionCode, 9);
    // Floor 9 passes in a normal policy now because the rollback has already stored 9. Against the
    // earlier floor of 10 it would count as a reduction.
    EXPECT_EQ (accept (policyFrom (normal (7, 9, at), at), true), "accepted");
    EXPECT_EQ (loadAcceptedUpdatePolicyState().policySerial, 7);
}

TEST_F (PolicyState, UnverifiedPolicyIsRefusedBeforeTheState)
{
    // A default-constructed policy has never been through signature checking. It is offered as
    // live, so the missing signature is the reason given and not the rule about the first policy.
    UpdatePolicy unsigned_;
    EXPECT_EQ (accept (unsigned_, true), "Politica sem assinatura verificada");
    EXPECT_FALSE (updatePolicyStateFile().exists());
}

// A state file that exists but does not read: only a live normal policy may start the state again, the damaged file
// is kept aside byte for byte first, and the library page is told once.
TEST_F (PolicyState, ADamagedStateIsKeptAsideAndTheFirstLiveNormalPolicyStartsAgain)
{
    // This one policy is offered in every damaged row, from the cache and then live. The good
    // state text below carries its payload digest.
    const auto policy = policyFrom (normal (5, 10, t0), t0);
    // The same text the writer produces. Rows are derived from it by single replacements, so each
    // differs from a valid file in one respect.
    const auto goodState = "{\"schema_version\":2,\"policy_serial\":5,\"minimum_version_code\":10,\"trusted_time_epoch\":"
                           + juce::String (t0) + ",\"payload_sha256\":\"" + policy.payloadSha256
                           + "\",\"catalog_sha256\":\"" + stateDigestA + "\"}";
    // Puts the spaces before the closing brace, where JSON allows them. The count is 4,096 less
    // the length of the good text, so the result is exactly 4,096 bytes. One more space is still
    // good JSON, and only the size limit can refuse it.
    const auto withSpaces = goodState.replace ("}", juce::String::repeatedString (" ", 4096 - (int) goodState.length()) + "}");

    // The row without a catalogue digest puts another member in its place, so the count stays at
    // six and the missing name is what fails. Schema 1 with five members is still read. 1577836799
    // is one second before the start of 2020 in UTC. The shortened payload digest has 63
    // characters.
    const struct { const char* name; juce::String text; bool valid; } cases[] = {
        { "the written form", goodState, true },
        { "padded to 4,096 bytes", withSpaces, true },
        { "4,097 bytes", withSpaces + " ", false },
        { "empty", "", false },
        { "not JSON", "{\"schema_version\":2", false },
        { "seven members", goodState.replace ("}", ",\"x\":1}"), false },
        { "schema 2 without a catalogue digest", goodState.replace (",\"catalog_sha256\":\"" + stateDigestA + "\"", ",\"y\":1"), false },
        { "the older five-member form", goodState.replace ("\"schema_version\":2", "\"schema_version\":1")
                                                 .replace (",\"catalog_sha256\":\"" + stateDigestA + "\"", ""), true },
        { "serial 0", goodState.replace ("\"policy_serial\":5", "\"policy_serial\":0"), false },
        { "clock before 2020", goodState.replace (juce::String (t0), "1577836799"), false },
        { "short payload digest", goodState.replace (policy.payloadSha256, policy.payloadSha256.substring (1)), false },
        { "serial as text", goodState.replace ("\"policy_serial\":5", "\"policy_serial\":\"5\""), false },
    };

    // Lists the folder anew on every call, so it can be used before and after an acceptance within
    // the same row.
    const auto keptCopies = [this]
    {
        return places.services().findChildFiles (juce::File::findFiles, false, "android-update-policy-state.damaged-*");
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clears the folder so that copies kept by an earlier row do not count in this one; the
        // check for exactly one kept copy depends on it.
        places.services().deleteRecursively();
        places.services().createDirectory();
        ASSERT_TRUE (updatePolicyStateFile().replaceWithText (c.text));
        EXPECT_EQ (loadAcceptedUpdatePolicyState().valid, c.valid);

        // The readable forms need only the load check. What follows is about starting again from a
        // damaged file.
        if (c.valid)
            continue;

        // The cache cannot start the state again; the damaged file stays as it is.
        EXPECT_EQ (accept (policy, false), "Primeira politica precisa ser normal e recebida ao vivo");
        // The rollback is live and revokes serial 5, the number many of these texts still show,
        // yet a damaged state cannot be the base for a rollback.
        EXPECT_EQ (accept (policyFrom (rollback (6, 5, 9, t0), t0), true), "Primeira politica precisa ser normal e recebida ao vivo");
        EXPECT_EQ (updatePolicyStateFile().loadFileAsString(), c.text);
        // Setting the file aside belongs to a successful restart, so the two refusals must leave
        // neither a copy nor a notice behind.
        EXPECT_TRUE (keptCopies().isEmpty());
        EXPECT_TRUE (takeUpdatePolicyStateNotice().isEmpty());

        // A live normal policy that nothing readable refuses: the damaged bytes kept aside, the state written anew.
        EXPECT_EQ (accept (policy, true), "accepted");
        EXPECT_TRUE (loadAcceptedUpdatePolicyState().valid);
        // The serial comes from the accepted policy and not from the damaged text, which in the
        // empty row has none to offer.
        EXPECT_EQ (loadAcceptedUpdatePolicyState().policySerial, 5);
        const auto kept = keptCopies();
        // Fatal, because the lines below read the first entry. An empty damaged file counts too:
        // it exists, so it is kept as an empty copy.
        ASSERT_EQ (kept.size(), 1);
        EXPECT_TRUE (kept[0].getFileName().endsWith (".json"));
        EXPECT_EQ (kept[0].loadFileAsString(), c.text);

        // Told once; afterwards the cache confirms the new state as it would any other.
        EXPECT_EQ (takeUpdatePolicyStateNotice(), kept[0].getFileName());
        EXPECT_TRUE (takeUpdatePolicyStateNotice().isEmpty());
        // The restart stored this policy's digest and serial, so the cached copy now matches the
        // state and may confirm it. Before the restart the same call was refused.
        EXPECT_EQ (accept (policy, false), "accepted");
    }
}

// What can still be read of a damaged state keeps refusing what that state would have refused.
TEST_F (PolicyState, TheReadablePartOfADamagedStateStillRefuses)
{
    // A minute after `t0`, which leaves room for a stored clock before the policy (`t0`) and one
    // after it (`at + 1`).
    const auto at = t0 + 60;
    // The policy offered in all rows: serial 5, floor 10, clock `at`. Each outcome follows from
    // comparing the readable members with these three values and the two digests.
    const auto policy = policyFrom (normal (5, 10, at), at);
    // `member` writes its value as it stands, so numbers go in bare and digests must first pass
    // through `digest` to get their quotes.
    const auto member = [] (const char* name, const juce::String& value) { return "\"" + juce::String (name) + "\":" + value; };
    const auto digest = [] (const juce::String& d) { return "\"" + d + "\""; };
    // Leaves out the closing brace on purpose. The text can then never be read as a whole state,
    // however good its members are.
    const auto damaged = [] (const juce::StringArray& members) { return "{" + members.joinIntoString (",") + ",\"x\":1"; };

    // A member refuses on its own, without the others. A lone floor of 12 is enough, since
    // accepting floor 10 would lower it. With serials 3 and 6 the 6 counts; going by the 3 would
    // let serial 5 through. In the last row a serial of 2000000000 would refuse the policy as a
    // replay if it were believed, so its acceptance shows that the value was ignored.
    const struct { const char* name; juce::String text; const char* outcome; } cases[] = {
        { "a higher serial", damaged ({ member ("policy_serial", "7") }), "Replay de uma politica antiga rejeitado" },
        { "a higher serial cut off by the end of the file", "{\"schema_version\":2,\"policy_serial\":7",
          "Replay de uma politica antiga rejeitado" },
        { "the same serial with another payload",
          damaged ({ member ("policy_serial", "5"), member ("payload_sha256", digest (stateDigestB)) }),
          "Serial reutilizado com payload diferente" },
        { "the same serial with another catalogue",
          damaged ({ member ("policy_serial", "5"), member ("catalog_sha256", digest (stateDigestB)) }),
          "Serial reutilizado com payload diferente" },
        { "the same serial with another floor", damaged ({ member ("policy_serial", "5"), member ("minimum_version_code", "11") }),
          "Serial reutilizado com payload diferente" },
        { "a higher floor without its serial", damaged ({ member ("minimum_version_code", "12") }),
          "Reducao de piso exige politica rollback explicita" },
        { "a later trusted clock", damaged ({ member ("trusted_time_epoch", juce::String (at + 1)) }),
          "Relogio HTTPS regrediu em relacao ao estado confiavel" },
        { "a repeated serial counts with its highest value", damaged ({ member ("policy_serial", "3"), member ("policy_serial", "6") }),
          "Replay de uma politica antiga rejeitado" },
        { "a lower serial and floor, an earlier clock", damaged ({ member ("policy_serial", "4"), member ("minimum_version_code", "10"),
                                                                   member ("trusted_time_epoch", juce::String (t0)) }),
          "accepted" },
        { "the same serial and payload", damaged ({ member ("policy_serial", "5"), member ("payload_sha256", digest (policy.payloadSha256)) }),
          "accepted" },
        { "out-of-bounds values say nothing", damaged ({ member ("policy_serial", "2000000000"), member ("trusted_time_epoch", "99") }),
          "accepted" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        places.services().deleteRecursively();
        places.services().createDirectory();
        ASSERT_TRUE (updatePolicyStateFile().replaceWithText (c.text));
        // Fatal, because a text that loaded as valid would be judged by the ordinary state rules
        // and the row would no longer test the salvage of single members.
        ASSERT_FALSE (loadAcceptedUpdatePolicyState().valid);

        EXPECT_EQ (accept (policy, true), c.outcome);

        // Accepted rows do not take the notice their restart leaves, and they stand last in the
        // table. A refused row placed after them could meet that notice in the check below, so
        // keep the refused rows first.
        if (juce::String (c.outcome) != "accepted")
        {
            // The file must survive a refusal unchanged. If it were moved away, the next attempt
            // would find no state and the same old policy could pass as a first one.
            EXPECT_EQ (updatePolicyStateFile().loadFileAsString(), c.text) << "refused: the damaged state keeps its say";
            EXPECT_TRUE (takeUpdatePolicyStateNotice().isEmpty());
        }
    }
}

TEST_F (PolicyState, CacheStampFreshness)
{
    // Any file can serve as a stamp, since the function takes the file and the allowed age in
    // days.
    const auto stamp = places.data.getChildFile ("stamp.time");
    const auto now = juce::Time::currentTimeMillis();
    // Seven days in milliseconds, 604,800,000, matching the 7 passed to the function below.
    const auto week = (juce::int64) 7 * 86400000;

    // The stamp is the decimal millisecond time as text. One millisecond over the week is already
    // stale when written and can only age further, so that row needs no slack. Surrounding white
    // space is ignored, but digits followed by letters are refused as a whole.
    const struct { juce::String text; bool fresh; } cases[] = {
        { juce::String (now - week + 2000), true },  // a week less two seconds of slack for the test itself
        { juce::String (now - week - 1), false },
        { juce::String (now + 60000), false },        // in the future
        { " " + juce::String (now) + "\n", true },
        { "", false },                                // reads as 0
        { "12ab", false },
        { "-5", false },
    };

    for (auto& c : cases)
    {
        ASSERT_TRUE (stamp.replaceWithText (c.text));
        EXPECT_EQ (cacheTimestampIsFresh (stamp, 7), c.fresh) << c.text;
    }

    // A missing stamp counts as stale, the same answer as for an unreadable one.
    EXPECT_FALSE (cacheTimestampIsFresh (places.data.getChildFile ("missing.time"), 7));
}

TEST_F (PolicyState, CacheIsSavedOnlyForTheStoredPolicy)
{
    const auto policy = policyFrom (normal (5, 10, t0), t0);
    // The policy is good, but nothing has been accepted yet, so there is no stored state it could
    // match.
    EXPECT_FALSE (saveUpdatePolicyCacheIfCurrent (policy, "text"));
    ASSERT_EQ (accept (policy, true), "accepted");

    // Same serial 5 but floor 11, so the payload differs from the accepted one. Matching the
    // serial alone is not enough to be cached.
    EXPECT_FALSE (saveUpdatePolicyCacheIfCurrent (policyFrom (normal (5, 11, t0), t0), "other"));
    EXPECT_FALSE (updatePolicyCacheFile().exists());

    // The text is stored as given, without being checked against the policy; here it is not even
    // an envelope.
    EXPECT_TRUE (saveUpdatePolicyCacheIfCurrent (policy, "envelope text"));
    EXPECT_EQ (updatePolicyCacheFile().loadFileAsString(), "envelope text");
    // Saving also writes the time stamp, without which the cached text could not be used.
    EXPECT_TRUE (cacheTimestampIsFresh (updatePolicyCacheTimeFile(), 7));
}

namespace
{
    // Adds a local server to the state fixture, so a whole check can run from request to stored
    // state. Keys, folders and `t0` come from the base class.
    class PolicyCheck : public PolicyState
    {
    protected:
        // The assertion is fatal, and gtest skips the test body after a fatal failure in SetUp, so
        // no test runs against a server that did not start.
        void SetUp() override { ASSERT_TRUE (server.start()); }

        // Sets one answer for one exact target. Calling it again with the same target sets that
        // route anew, which the table of bad responses uses from row to row.
        void serve (const std::string& target, const juce::String& body, int status = 200, bool date = true)
        {
            LocalHttpServer::Response r;
            r.status = status;
            r.body = body.toStdString();
            r.sendDate = date;
            server.setRoute (target, r);
        }

        // Declared before `redirect`, which is built from it. Members are destroyed in reverse
        // order, so the redirect goes first and never outlives its server.
        LocalHttpServer server;
        DistributionRedirect redirect { server };
        // The first attempt and its repeat differ only in the query, and the server tells them
        // apart by it. A test can therefore give each attempt its own answer or count the requests
        // of one.
        const std::string plain = "/app/android/update-policy-v3.json";
        const std::string retry = "/app/android/update-policy-v3.json?retry=1";
    };
}

TEST_F (PolicyCheck, LivePolicyIsAcceptedStoredAndCached)
{
    const auto envelope = signedEnvelope (normal (3, 10, t0).json());
    serve (plain, envelope);

    const auto check = checkRemoteUpdatePolicy (3000, nullptr);
    EXPECT_TRUE (check.accepted);
    EXPECT_TRUE (check.fetchedLive);
    EXPECT_FALSE (check.fromCache);
    // No failure kind remains after a live success.
    EXPECT_EQ (check.failure, BelvarionDistribution::none);
    EXPECT_EQ (check.policySerial, 3);
    EXPECT_EQ (loadAcceptedUpdatePolicyState().policySerial, 3);
    // The cache holds the envelope text as it was served, signature included, so it can be
    // verified again when it is read later.
    EXPECT_EQ (updatePolicyCacheFile().loadFileAsString(), envelope);
    // The first attempt succeeded, so the second address must not be asked.
    EXPECT_EQ (server.requestCount (retry), 0);
}

TEST_F (PolicyCheck, FailedAttemptsKeepTheWorstKindAndTheLastReason)
{
    // A 404, then a 200 whose payload is refused.
    serve (plain, "missing", 404);
    // Signed correctly, but `Normal` with a capital is not a known mode. The refusal comes from
    // the payload rules, after the signature has passed.
    serve (retry, signedEnvelope (normal (3, 10, t0).setText ("mode", "Normal").json()));

    const auto check = checkRemoteUpdatePolicy (3000, nullptr);
    EXPECT_FALSE (check.accepted);
    // A 200 answer arrived, yet this stays false: the flag needs a live policy that was accepted.
    EXPECT_FALSE (check.fetchedLive);
    // The 404 alone would be a server error; the refused payload of the second attempt outranks
    // it.
    EXPECT_EQ (check.failure, BelvarionDistribution::notValidated);
    // The text names the address and status of the last attempt, then the reason, so the earlier
    // 404 does not appear in it.
    EXPECT_EQ (check.error, redirect.url (retry) + " / HTTP 200: Campos do payload assinado rejeitados");
    // A failed check reports the default version code and not the one from the refused payload.
    EXPECT_EQ (check.latestVersionCode, 10665);
}

TEST_F (PolicyCheck, ReasonsOfAResponseThatIsNoPolicy)
{
    // Every row serves a policy that would otherwise be accepted, so the status or the missing
    // Date header is the sole cause.
    const struct { int status; bool date; const char* reason; BelvarionDistribution::Failure kind; } cases[] = {
        { 302, true, "Redirecionamento HTTPS recusado", BelvarionDistribution::serverError },
        { 500, true, "Resposta HTTP sem sucesso", BelvarionDistribution::serverError },
        { 200, false, "Resposta HTTPS sem cabecalho Date confiavel", BelvarionDistribution::notValidated },
    };

    for (auto& c : cases)
    {
        // Both targets give the same answer, so the retry cannot rescue the check and the reported
        // address is that of the retry.
        serve (plain, signedEnvelope (normal (3, 10, t0).json()), c.status, c.date);
        serve (retry, signedEnvelope (normal (3, 10, t0).json()), c.status, c.date);

        const auto check = checkRemoteUpdatePolicy (3000, nullptr);
        EXPECT_EQ (check.error, redirect.url (retry) + " / HTTP " + juce::String (c.status) + ": " + c.reason);
        EXPECT_EQ (check.failure, c.kind);
        // A response refused at this level must not reach the state, even though its body holds a
        // good first policy.
        EXPECT_FALSE (updatePolicyStateFile().exists());
    }
}

TEST_F (PolicyCheck, OfflineFallsBackToAFreshCacheThatMayOnlyConfirm)
{
    const auto envelope = signedEnvelope (normal (3, 10, t0).json());
    serve (plain, envelope);
    // Goes through one live check first, since the fallback needs both a stored state and a cached
    // envelope. Fatal, because the rest would mean nothing without them.
    ASSERT_TRUE (checkRemoteUpdatePolicy (3000, nullptr).fetchedLive);
    server.stop();

    auto check = checkRemoteUpdatePolicy (3000, nullptr);
    EXPECT_TRUE (check.fromCache);
    EXPECT_TRUE (check.accepted);
    // The connection failure is still reported beside an accepted policy. Callers must look at
    // `accepted`, not at the failure kind, to know whether there is a policy.
    EXPECT_EQ (check.failure, BelvarionDistribution::noConnection);
    EXPECT_TRUE (check.error.endsWith (": HTTPS indisponivel"));

    // A cached policy with a higher serial, even freshly stamped, never advances the state.
    ASSERT_TRUE (saveUpdatePolicyCache (signedEnvelope (normal (4, 10, t0).json())));
    // This save does not compare with the state, so serial 4 really is in the cache. The check
    // itself has to refuse it against the stored serial 3.
    check = checkRemoteUpdatePolicy (3000, nullptr);
    EXPECT_FALSE (check.fromCache);
    EXPECT_FALSE (check.accepted);
    EXPECT_EQ (loadAcceptedUpdatePolicyState().policySerial, 3);

    // A stale stamp is not used at all.
    ASSERT_TRUE (saveUpdatePolicyCache (envelope));
    // The good envelope was put back first, so only the stamp can be the cause: eight days against
    // a limit of seven.
    ASSERT_TRUE (updatePolicyCacheTimeFile().replaceWithText (juce::String (juce::Time::currentTimeMillis() - 8 * 86400000LL)));
    EXPECT_FALSE (checkRemoteUpdatePolicy (3000, nullptr).fromCache);
}
