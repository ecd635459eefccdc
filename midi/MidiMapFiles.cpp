/*
 * Decides which MIDI map XML documents are acceptable, converts their entries to and from keys and
 * targets, and finds controls claimed by two maps. Validation works inwards: root tag and header
 * attributes, then each child's tag, attributes and ranges, and a text key that must be unique in
 * the document. The readPersisted functions check the tag but no ranges, so validation belongs
 * before them. Conflict checks compare normalized source ids, since two spellings of one source
 * would otherwise pass as different controls. File copies use the same flush and rename steps as
 * the other durable writes.
 */
#include "midi/MidiMapFiles.h"

#include "midi/MidiMapDurableFiles.h"
#include "files/RegularFiles.h"
#include "midi/TargetIdentity.h"

#include <set>

namespace BelvarionMidiMapping
{

// Each kind has its own argument range, and an unknown kind is refused. Kinds without an argument
// accept just -1, which is also what callers here pass for a missing arg attribute: leaving it out
// is valid for actionPanic but not for actionScene.
bool isPersistedMidiActionValid (int kind, int arg) noexcept
{
    switch (kind)
    {
        case actionPadTone:         return arg >= 0 && arg <= 11;
        case actionScene:           return arg >= 0 && arg <= 9;
        case actionPadSynthProgram: return arg >= 0 && arg <= 15;
        // The remainder test drops 1000, 2000 and 3000: 999 and 1001 pass, 1000 does not.
        case actionNordPanel:       return arg >= 1 && arg <= 3999 && arg % 1000 != 0;
        // The accepted values have gaps: 15, 100 and 257 pass, while 16, 102 and 199 do not.
        case actionMixer:           return (arg >= 0 && arg <= 15) || arg == 100 || arg == 101 || (arg >= 200 && arg <= 257);

        case actionPadStop: case actionPanic: case actionNextScene: case actionPreviousScene:
        case actionTapTempo: case actionGlobalSustain: case actionPadSynthOff:
            return arg == -1;

        default:
            return false;
    }
}

// A target needs an id or a name to be found again, except for the master slot, which the slot
// number identifies by itself. A pitch target must have an id; its name is not enough.
bool isSafeStoredTarget (int slot, const juce::String& id, const juce::String& name)
{
    if (isPitchTarget (id, name) && id.isEmpty())
        return false;

    return slot == targetSlotMaster || id.isNotEmpty() || name.isNotEmpty();
}

namespace
{
    bool isValidTargetSlot (int slot) noexcept
    {
        return slot == -4 || slot == -3 || slot == -1 || (slot >= 0 && slot <= 3);
    }

    // Absent is fine because the readers supply a default, but an attribute that is present must
    // be a strict integer. Otherwise getIntAttribute could turn malformed text into a plausible
    // number.
    bool optionalStrict (const juce::XmlElement& e, const char* name)
    {
        return ! e.hasAttribute (name) || hasStrictIntegerAttribute (e, name);
    }

    // In the MIDI standard these controllers carry bank select, data entry and parameter numbers,
    // so an action on them would fire during ordinary program or parameter changes. The neighbours
    // 95 and 102 are allowed.
    bool isReservedActionController (int cc) noexcept
    {
        return cc == 0 || cc == 6 || cc == 32 || cc == 38 || (cc >= 96 && cc <= 101);
    }

    // Builds the text that identifies a physical control within one document. Controller 20 on
    // channel 1 of source "x" gives "x|1|20|0", and as a note in the cc map "x|1|20|1". An action
    // entry keeps flag 0, so it collides with a target entry for the same controller, and one
    // document cannot hold both.
    juce::String entryKeyText (const juce::XmlElement& e, const juce::String& rootTag)
    {
        const auto source = normalizeMidiSourceId (e.getStringAttribute ("source"));
        const auto channel = e.getIntAttribute ("channel", 0);
        int number = -1, flag = 0;

        if (rootTag == MapTags::noteRoot)
        {
            number = e.getIntAttribute ("note", -1);
            flag = 1;
        }
        else
        {
            number = e.getIntAttribute ("cc", -1);

            if (tagIs (e, MapTags::ccEntry))
                flag = e.getIntAttribute ("isNote", 0) != 0 ? 1 : 0;
        }

        return source + "|" + juce::String (channel) + "|" + juce::String (number) + "|" + juce::String (flag);
    }

    bool hasEntryTag (const juce::XmlElement& child, const juce::String& entryTag, const juce::String& alternative)
    {
        return tagIs (child, entryTag) || (alternative.isNotEmpty() && tagIs (child, alternative));
    }

    int countChildren (const juce::XmlElement& e)
    {
        int n = 0;

        for (auto* c = e.getFirstChildElement(); c != nullptr; c = c->getNextElement())
            ++n;

        return n;
    }
}

// Checks one child against the rules of its root: note entries under the note root, target or
// action entries under the cc root. Another root or tag fails. Uniqueness is left to
// hasValidUniqueMidiMapChildren, which sees the siblings.
bool isPersistedMidiMapChildValid (const juce::XmlElement& e, const juce::String& rootTag)
{
    if (e.isTextElement() || e.getStringAttribute ("source").trim().isEmpty() || ! hasStrictIntegerAttribute (e, "channel"))
        return false;

    const auto channel = e.getIntAttribute ("channel");

    if (channel < 1 || channel > 16)
        return false;

    if (rootTag == MapTags::noteRoot)
    {
        if (! tagIs (e, MapTags::noteEntry) || ! hasStrictIntegerAttribute (e, "note")
            || ! hasStrictIntegerAttribute (e, "action") || ! optionalStrict (e, "arg"))
            return false;

        const auto note = e.getIntAttribute ("note", -1);
        // A missing arg becomes -1 here, so the action kind decides whether leaving it out is
        // allowed.
        return note >= 0 && note <= 127 && isPersistedMidiActionValid (e.getIntAttribute ("action", 0), e.getIntAttribute ("arg", -1));
    }

    if (rootTag != MapTags::ccRoot)
        return false;

    if (tagIs (e, MapTags::ccActionEntry))
    {
        if (! hasStrictIntegerAttribute (e, "cc") || ! hasStrictIntegerAttribute (e, "action")
            || ! optionalStrict (e, "arg") || ! optionalStrict (e, "modo"))
            return false;

        const auto cc = e.getIntAttribute ("cc", -1);
        const auto modo = e.getIntAttribute ("modo", 0);

        // The upper limit is 119, because the MIDI standard uses controller numbers 120 to 127 for
        // channel mode messages. A missing modo counts as 0.
        return cc >= 0 && cc <= 119 && ! isReservedActionController (cc) && (modo == 0 || modo == 1)
            && isPersistedMidiActionValid (e.getIntAttribute ("action", 0), e.getIntAttribute ("arg", -1));
    }

    if (! tagIs (e, MapTags::ccEntry))
        return false;

    if (! hasStrictIntegerAttribute (e, "cc") || ! hasStrictIntegerAttribute (e, "slot")
        || ! optionalStrict (e, "insert") || ! optionalStrict (e, "param"))
        return false;

    // Compared as text, so "01" or "true" is refused although an integer reader might accept it.
    const auto isNoteText = e.getStringAttribute ("isNote", "0");

    if (isNoteText != "0" && isNoteText != "1")
        return false;

    const auto cc = e.getIntAttribute ("cc", -1);

    // With isNote set, cc holds a note number, so the full range 0 to 127 applies and the
    // controller test is skipped. Note 6 is therefore judged by range alone, while controller 6
    // must also be mappable.
    if (cc < 0 || cc > 127 || (isNoteText == "0" && ! isMappableController (cc)))
        return false;

    const auto slot = e.getIntAttribute ("slot", -2);

    if (! isValidTargetSlot (slot))
        return false;

    const auto insert = e.getIntAttribute ("insert", -1);

    // -1 means no insert and goes with each valid slot. A real insert needs a slot from 0 to 3:
    // slot 2 with insert 57 passes, slot -1 with insert 0 fails.
    if (! (insert == -1 || (slot >= 0 && slot <= 3 && insert >= 0 && insert <= 57)))
        return false;

    return isSafeStoredTarget (slot, e.getStringAttribute ("id"), e.getStringAttribute ("name"));
}

// An empty document passes; whether emptiness is acceptable is decided by the callers that look at
// the header.
bool hasValidUniqueMidiMapChildren (const juce::XmlElement& document, const juce::String& rootTag)
{
    std::set<juce::String> keys;

    // Validation comes first in the condition, so a key is built only from attributes already
    // checked. insert reports false in second when the key was there before, which makes a
    // duplicate fail the whole document.
    for (auto* c = document.getFirstChildElement(); c != nullptr; c = c->getNextElement())
        if (! isPersistedMidiMapChildValid (*c, rootTag) || ! keys.insert (entryKeyText (*c, rootTag)).second)
            return false;

    return true;
}

namespace
{
    /** Every child carries the entry (or the alternative) tag, is valid, and has a key of its own. */
    bool hasValidEntries (const juce::XmlElement& d, const juce::String& rootTag, const juce::String& entryTag,
                          const juce::String& alternative)
    {
        // The child validator accepts both entry kinds under the cc root, so the narrower choice
        // of tags made by the caller has to be enforced here.
        for (auto* c = d.getFirstChildElement(); c != nullptr; c = c->getNextElement())
            if (! hasEntryTag (*c, entryTag, alternative))
                return false;

        return hasValidUniqueMidiMapChildren (d, rootTag);
    }
}

// The strict form, with all four header attributes required. They let a truncated or hand-edited
// document be noticed: entryCount must equal the children present, and explicitEmpty must agree
// with it.
bool isMidiMapXmlValid (const juce::XmlElement& d, const juce::String& rootTag, const juce::String& entryTag,
                        const juce::String& alternative)
{
    if (! tagIs (d, rootTag))
        return false;

    for (auto* name : { "schema", "complete", "entryCount", "explicitEmpty" })
        if (! hasStrictIntegerAttribute (d, name))
            return false;

    if (d.getIntAttribute ("schema") != 1 || d.getIntAttribute ("complete") != 1)
        return false;

    if (! hasValidEntries (d, rootTag, entryTag, alternative))
        return false;

    const auto entryCount = d.getIntAttribute ("entryCount");

    // A document that declares 12 entries but holds 11 fails here, even if the 11 are valid.
    if (entryCount < 0 || entryCount != countChildren (d))
        return false;

    // Zero entries need explicitEmpty 1, and one or more need 0, so an empty map has to be
    // declared as such.
    return d.getIntAttribute ("explicitEmpty") == (entryCount == 0 ? 1 : 0);
}

// The lenient form, which also takes documents without the completeness attributes. A missing
// schema counts as 1 there.
bool isMidiMapXmlReadable (const juce::XmlElement& d, const juce::String& rootTag, const juce::String& entryTag,
                           const juce::String& alternative)
{
    if (! tagIs (d, rootTag) || ! optionalStrict (d, "schema") || d.getIntAttribute ("schema", 1) != 1)
        return false;

    if (! hasValidEntries (d, rootTag, entryTag, alternative))
        return false;

    // Without any of the three attributes nothing confirms that an empty document is meant to be
    // empty, so at least one entry is required. If even one of them is present, the strict rules
    // apply in full, including a schema attribute.
    if (! d.hasAttribute ("complete") && ! d.hasAttribute ("entryCount") && ! d.hasAttribute ("explicitEmpty"))
        return d.getFirstChildElement() != nullptr;

    return isMidiMapXmlValid (d, rootTag, entryTag, alternative);
}

// A missing schema counts as 1, so a document without the attribute is not taken for a newer
// format.
bool hasFutureMidiMapSchema (const juce::XmlElement& document, const juce::String& rootTag)
{
    return tagIs (document, rootTag) && document.getIntAttribute ("schema", 1) >= 2;
}

// False also covers a file that could not be loaded, so it does not show that the schema is a
// known one.
bool fileDeclaresFutureMidiMapSchema (const juce::File& file, const juce::String& rootTag)
{
    auto document = loadBoundedXmlFile (file, mapXmlLimits);
    return document != nullptr && hasFutureMidiMapSchema (*document, rootTag);
}

// The last-good copies are looked at too, because a newer format may survive in a copy when the
// main file is gone or unreadable.
bool midiMapPairHasFutureSchema (const juce::File& ccMap, const juce::File& noteMap)
{
    return fileDeclaresFutureMidiMapSchema (ccMap, MapTags::ccRoot)
        || fileDeclaresFutureMidiMapSchema (lastGoodCopyOf (ccMap), MapTags::ccRoot)
        || fileDeclaresFutureMidiMapSchema (noteMap, MapTags::noteRoot)
        || fileDeclaresFutureMidiMapSchema (lastGoodCopyOf (noteMap), MapTags::noteRoot);
}

//==============================================================================
bool readPersistedCCMapping (const juce::XmlElement& e, PersistedCCMapping& out)
{
    // On a wrong tag out is left untouched. Otherwise missing attributes get defaults such as slot
    // -2, which validation refuses as a slot.
    if (! tagIs (e, MapTags::ccEntry))
        return false;

    out.key.source = normalizeMidiSourceId (e.getStringAttribute ("source"));
    out.key.channel = e.getIntAttribute ("channel", 0);
    out.key.number = e.getIntAttribute ("cc", -1);
    out.key.isNote = e.getIntAttribute ("isNote", 0) != 0;
    out.key.sourceName = e.getStringAttribute ("sourceName");
    out.target.slot = e.getIntAttribute ("slot", -2);
    out.target.param = e.getIntAttribute ("param", -1);
    out.target.insert = e.getIntAttribute ("insert", -1);
    out.target.name = e.getStringAttribute ("name");
    out.target.id = e.getStringAttribute ("id");
    out.target.pluginId = canonicalizePersistedProcessorIdentity (e.getStringAttribute ("pluginId"));
    return true;
}

// isNote is false for keys read from the note map, although the number is a note. Comparisons with
// the cc map must therefore leave the flag out, as noteText does.
bool readPersistedNoteMapping (const juce::XmlElement& e, PersistedNoteMapping& out)
{
    if (! tagIs (e, MapTags::noteEntry))
        return false;

    out.key.source = normalizeMidiSourceId (e.getStringAttribute ("source"));
    out.key.channel = e.getIntAttribute ("channel", 0);
    out.key.number = e.getIntAttribute ("note", -1);
    out.key.isNote = false;
    out.key.sourceName = e.getStringAttribute ("sourceName");
    out.kind = e.getIntAttribute ("action", 0);
    out.arg = e.getIntAttribute ("arg", -1);
    return true;
}

// Writes the sourceName argument and not key.sourceName, so the caller chooses the label. The
// root's header attributes are not updated here; entryCount and explicitEmpty have to match the
// children in the end.
void appendPersistedCCMapping (juce::XmlElement& root, const ControllerKey& key, const PersistedCCTarget& target,
                               const juce::String& sourceName)
{
    auto* e = root.createNewChildElement (MapTags::ccEntry);
    e->setAttribute ("source", key.source);
    e->setAttribute ("channel", key.channel);
    e->setAttribute ("cc", key.number);
    e->setAttribute ("isNote", key.isNote ? 1 : 0);
    e->setAttribute ("slot", target.slot);
    e->setAttribute ("param", target.param);
    e->setAttribute ("insert", target.insert);
    e->setAttribute ("name", target.name);
    e->setAttribute ("id", target.id);

    // An empty pluginId is omitted; reading the missing attribute gives an empty string again.
    if (target.pluginId.isNotEmpty())
        e->setAttribute ("pluginId", target.pluginId);

    e->setAttribute ("sourceName", sourceName);
}

void appendPersistedNoteMapping (juce::XmlElement& root, const ControllerKey& key, int kind, int arg,
                                 const juce::String& sourceName)
{
    auto* e = root.createNewChildElement (MapTags::noteEntry);
    e->setAttribute ("source", key.source);
    e->setAttribute ("channel", key.channel);
    e->setAttribute ("note", key.number);
    e->setAttribute ("action", kind);
    e->setAttribute ("arg", arg);
    e->setAttribute ("sourceName", sourceName);
}

void appendPersistedControllerAction (juce::XmlElement& root, const ControllerKey& key, const AcaoDeCC& action,
                                      const juce::String& sourceName)
{
    auto* e = root.createNewChildElement (MapTags::ccActionEntry);
    e->setAttribute ("source", key.source);
    e->setAttribute ("channel", key.channel);
    e->setAttribute ("cc", key.number);
    e->setAttribute ("action", action.action.kind);
    e->setAttribute ("arg", action.action.arg);
    e->setAttribute ("modo", action.mode);
    e->setAttribute ("sourceName", sourceName);
}

// A stored name wins over the current device name, unless it is only blanks: "  " with device
// "Keys" gives "Keys".
juce::String sourceNameForPersistence (const juce::String& stored, const juce::String& device)
{
    const auto s = stored.trim();
    return s.isNotEmpty() ? s : device.trim();
}

// The first descriptor with the same normalized id wins. The result is empty when the device is
// not among the descriptors.
juce::String currentDeviceNameFor (const ControllerKey& key, const MidiSourceDescriptors& descriptors)
{
    const auto source = normalizeMidiSourceId (key.source);

    for (const auto& d : descriptors)
        if (normalizeMidiSourceId (d.identifier) == source)
            return d.name;

    return {};
}

//==============================================================================
namespace
{
    juce::String noteText (const juce::String& source, int channel, int number)
    {
        return normalizeMidiSourceId (source) + "|" + juce::String (channel) + "|" + juce::String (number);
    }

    // Collecting the texts once lets each cc entry be checked with a set lookup instead of a pass
    // over the whole note map.
    std::set<juce::String> noteActionTexts (const NoteActionMap& noteMap)
    {
        std::set<juce::String> texts;

        for (const auto& [key, action] : noteMap)
            texts.insert (noteText (key.source, key.channel, key.number));

        return texts;
    }
}

// Counts the cc map entries, set to listen to notes, whose control also has a note action. Two
// such entries that normalize to the same control count twice.
int midiMapCollectionNoteConflictCount (const ControllerTargetMap& ccMap, const NoteActionMap& noteMap)
{
    const auto texts = noteActionTexts (noteMap);
    int count = 0;

    for (const auto& [key, target] : ccMap)
        if (key.isNote && texts.count (noteText (key.source, key.channel, key.number)) > 0)
            ++count;

    return count;
}

bool midiMapCollectionsHaveConflictingNoteControls (const ControllerTargetMap& ccMap, const NoteActionMap& noteMap)
{
    return midiMapCollectionNoteConflictCount (ccMap, noteMap) > 0;
}

// Counts matching pairs of target and action, so one controller with two matching actions adds 2.
// An empty predicate makes every action count.
int midiMapCollectionCCConflictCount (const ControllerTargetMap& ccMap, const ControllerActionMap& actions,
                                      const ActionPredicate& isActive)
{
    int count = 0;

    for (const auto& [key, target] : ccMap)
    {
        if (key.isNote)
            continue;

        const auto source = normalizeMidiSourceId (key.source);

        // The cheap comparisons come before the source is normalized, as this inner loop runs for
        // each controller target.
        for (const auto& [actionKey, action] : actions)
            if (! actionKey.isNote && (! isActive || isActive (action)) && actionKey.channel == key.channel
                && actionKey.number == key.number && normalizeMidiSourceId (actionKey.source) == source)
                ++count;
    }

    return count;
}

bool midiMapCollectionsHaveConflictingCCControls (const ControllerTargetMap& ccMap, const ControllerActionMap& actions,
                                                  const ActionPredicate& isActive)
{
    return midiMapCollectionCCConflictCount (ccMap, actions, isActive) > 0;
}

// Kind 0 stands for no action, so midiMapsHaveConflicts ignores such entries for controllers.
bool actionIsActive (const AcaoDeCC& a)
{
    return a.action.kind != 0;
}

bool midiMapsHaveConflicts (const ControllerTargetMap& ccMap, const NoteActionMap& noteMap,
                            const ControllerActionMap& actions)
{
    return midiMapCollectionsHaveConflictingNoteControls (ccMap, noteMap)
        || midiMapCollectionsHaveConflictingCCControls (ccMap, actions, actionIsActive);
}

// The same test as for the collections, but on two XML documents, so a pair can be checked without
// building the maps. Only presence is reported, and the search stops at the first match.
bool midiMapPairHasConflictingNoteControls (const juce::XmlElement& ccDocument, const juce::XmlElement& noteDocument)
{
    std::set<juce::String> texts;

    for (auto* n = noteDocument.getFirstChildElement(); n != nullptr; n = n->getNextElement())
        if (tagIs (*n, MapTags::noteEntry))
            texts.insert (noteText (n->getStringAttribute ("source"), n->getIntAttribute ("channel", 0),
                                    n->getIntAttribute ("note", -1)));

    // Entries that listen to controllers are skipped: controller 60 and note 60 are different
    // controls despite the equal number.
    for (auto* m = ccDocument.getFirstChildElement(); m != nullptr; m = m->getNextElement())
        if (tagIs (*m, MapTags::ccEntry) && m->getIntAttribute ("isNote", 0) != 0
            && texts.count (noteText (m->getStringAttribute ("source"), m->getIntAttribute ("channel", 0),
                                      m->getIntAttribute ("cc", -1))) > 0)
            return true;

    return false;
}

//==============================================================================
juce::File uniqueCorruptCopyTarget (const juce::File& file)
{
    // The counter runs from a fixed point such as system start, so values can repeat after a
    // restart. getNonexistentChildFile then changes the name until it is free. Only a name is
    // returned; no file is created.
    return file.getParentDirectory().getNonexistentChildFile (
        file.getFileName() + ".corrupt-" + juce::String ((juce::uint64) juce::Time::getMillisecondCounter()), {}, false);
}

// Until the rename the target keeps its old content, and the temporary file is removed when a step
// before it fails.
bool atomicCopyFile (const juce::File& source, const juce::File& target)
{
    if (! source.existsAsFile() || ! target.getParentDirectory().createDirectory())
        return false;

    juce::TemporaryFile temporary (target);

    {
        const auto in = belvarion::files::openRegularFile (source);
        juce::FileOutputStream out (temporary.getFile(), 16384);

        if (in == nullptr || ! out.openedOk())
            return false;

        if (out.writeFromInputStream (*in, -1) != in->getTotalLength())
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // The copied bytes must be on disk before the rename gives them the target's name.
    if (! syncPreparedMidiMapFile (temporary.getFile()))
        return false;

    return replaceDurablyPreparedFile (temporary.getFile(), target);
}

} // namespace BelvarionMidiMapping
