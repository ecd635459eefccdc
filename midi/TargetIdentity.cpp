/*
 * Builds the strings by which a stored control target names its processor, and finds the parameter
 * again in a live list. Processor identities carry a versioned prefix, which is how the upgrade of
 * older strings recognises those already in a current form. Parameter lookup prefers the stable
 * id, falls back to the display name only when no id was stored, and treats an ambiguous match as
 * no match. The uniqueness check runs that same lookup, so what it accepts can be resolved again
 * from the same list.
 */
#include "midi/TargetIdentity.h"

#include <juce_cryptography/juce_cryptography.h>

namespace BelvarionMidiMapping
{

juce::String stableParameterId (const juce::AudioProcessorParameter* parameter)
{
    if (auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (parameter))
        return hosted->getParameterID();

    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter))
        return withId->getParameterID();

    // Also the result for a null parameter, since both casts then yield null.
    return {};
}

const juce::String& masterProcessorIdentity()
{
    static const juce::String id ("internal:v1:master");
    return id;
}

const juce::String& continuousPadIdentity()
{
    static const juce::String id ("internal:v1:pad-continuous");
    return id;
}

const juce::String& padSynthIdentity()
{
    static const juce::String id ("internal:v1:pad-synth");
    return id;
}

juce::String builtInEngineIdentity (const juce::String& engineIdentifier)
{
    if (engineIdentifier.isEmpty())
        return {};

    return "internal:v1:slot:" + engineIdentifier;
}

juce::String hostedPluginIdentityForDescription (const juce::PluginDescription& d)
{
    // Each value is preceded by its UTF-8 byte count, as in "format=3:abc;", so a value containing
    // ";" or "=" cannot run into the next field and make two descriptions read alike.
    auto field = [] (const char* label, const juce::String& value)
    {
        return juce::String (label) + "=" + juce::String ((int) value.getNumBytesAsUTF8()) + ":" + value + ";";
    };

    // The casts through uint32_t stop sign extension: an id of -1 becomes "ffffffff", not sixteen
    // digits. Changing the labels, their order or the leading text changes every new hash, and
    // stored identities stop matching.
    const auto text = juce::String ("Belvarion-hosted-plugin-v2;")
                      + field ("format", d.pluginFormatName)
                      + field ("file", d.fileOrIdentifier)
                      + field ("uid", juce::String::toHexString ((juce::int64) (uint32_t) d.uniqueId))
                      + field ("deprecatedUid", juce::String::toHexString ((juce::int64) (uint32_t) d.deprecatedUid));

    const auto utf8 = text.toUTF8();
    // sizeInBytes counts the terminating zero, which is left out of the hash.
    return "hosted:v2:" + juce::SHA256 (utf8.getAddress(), utf8.sizeInBytes() - 1).toHexString();
}

namespace
{
    bool isHexField (const juce::String& s)
    {
        return s.isNotEmpty() && s.containsOnly ("0123456789abcdefABCDEF");
    }
}

juce::String canonicalizePersistedProcessorIdentity (const juce::String& identity)
{
    if (identity.isEmpty() || identity.startsWith ("internal:v1:") || identity.startsWith ("hosted:v1:")
        || identity.startsWith ("hosted:v2:"))
        return identity;

    // Searching from the end leaves hyphens in the name harmless: "My-Synth-1A2B-00ff" splits at
    // 13 and 8 and becomes "hosted:v1:1a2b:00ff".
    const auto i = identity.lastIndexOfChar ('-');

    if (i <= 0)
        return identity;

    const auto j = identity.substring (0, i).lastIndexOfChar ('-');

    // Refuses a string with a single hyphen and one where either of the last two fields is empty.
    if (j < 0 || j + 1 >= i || i >= identity.length() - 1)
        return identity;

    const auto a = identity.substring (j + 1, i);
    const auto b = identity.substring (i + 1);

    if (isHexField (a) && isHexField (b))
        return "hosted:v1:" + a.toLowerCase() + ":" + b.toLowerCase();

    return identity;
}

bool isPitchTarget (const juce::String& id, const juce::String& name)
{
    return id.equalsIgnoreCase ("gtransp") || id.startsWithIgnoreCase ("transp")
        || name.containsIgnoreCase ("transpose") || name.containsIgnoreCase ("transpor")
        || name.containsIgnoreCase (juce::String::fromUTF8 ("transposiç"));
}

int resolveParameterIndex (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                           const juce::String& id, const juce::String& name)
{
    // Without an id only the name is left, and a pitch parameter must not be matched by that.
    if (isPitchTarget (id, name) && id.isEmpty())
        return -1;

    int found = -1;

    if (id.isNotEmpty())
    {
        for (int i = 0; i < parameters.size(); ++i)
        {
            if (stableParameterId (parameters[i]) == id)
            {
                if (found >= 0)
                    return -1;

                found = i;
            }
        }

        // A stored id that matches nothing ends the search; the name is not tried, as it could
        // belong to another parameter.
        return found;
    }

    if (name.isEmpty() || parameters.isEmpty())
        return -1;

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* p = parameters[i];

        if (p == nullptr)
            continue;

        if (p->getName (128) == name || p->getName (32) == name)
        {
            if (found >= 0)
                return -1;

            found = i;
        }
    }

    return found;
}

bool parameterIdentityIsUnique (const juce::Array<juce::AudioProcessorParameter*>& parameters, int index)
{
    if (index < 0 || index >= parameters.size())
        return false;

    auto* p = parameters[index];
    const auto id = stableParameterId (p);
    // The name is read only when there is no id. A null entry gives two empty strings, which
    // resolve to -1, so it is reported as not unique.
    const auto name = id.isEmpty() && p != nullptr ? p->getName (128) : juce::String();
    return resolveParameterIndex (parameters, id, name) == index;
}

} // namespace BelvarionMidiMapping
