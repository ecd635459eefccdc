// The pair-transaction journal and the abandon marker: their text, their bounded decoding, and the test that tells
// a single-file writer whether the journal lets it write.

#include "midi/MidiMapPairRollback.h"

namespace BelvarionMidiMapping
{

namespace
{
    // Encodes four file states into one XML journal and decodes them again, accepting a journal as
    // a whole or not at all. Decoding goes from the path kind through a bounded load and a bounded
    // parse to checks on each entry, with sizes tested before contents are decoded. An abandon
    // marker is a separate file tied to the journal by transaction id and by the digest of the
    // journal's bytes. The write test combines both: it reads the journal's state and, for a
    // pending one met without an active id, looks for a matching marker.
    const juce::String journalRootTag ("BELVARION_MIDI_MAP_PAIR_TRANSACTION");
    const juce::String markerRootTag ("BELVARION_MIDI_MAP_PAIR_ABANDONED");

    constexpr int64_t maxTargetBytes = mapFileMaxBytes;

    MidiMapWritePhaseProbe phaseProbe = nullptr;

    bool isBase64Char (juce::juce_wchar c)
    {
        // This is the alphabet of JUCE's own MemoryBlock encoding, which uses '.' and '+' and has
        // neither '/' nor '=' padding.
        return c == '.' || c == '+' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    }

    bool parseDigits (const juce::String& text, int maxDigits, int64_t& out)
    {
        const auto length = text.length();

        // The length test also refuses empty text, which containsOnly would accept. Signs and
        // spaces fail, and the callers' limit of 18 digits keeps the value inside 64 bits.
        if (length < 1 || length > maxDigits || ! text.containsOnly ("0123456789"))
            return false;

        out = text.getLargeIntValue();
        return out >= 0;
    }
}

void setMidiMapWritePhaseProbe (MidiMapWritePhaseProbe probe) noexcept { phaseProbe = probe; }

void reportMidiMapWritePhase (const char* phase)
{
    if (phaseProbe != nullptr)
        phaseProbe (phase);
}

juce::File midiMapPairJournalFile (const juce::File& ccFile)
{
    return ccFile.getSiblingFile (ccFile.getFileName() + ".pair-transaction");
}

//==============================================================================
MidiMapPairRollback::State MidiMapPairRollback::State::absent()
{
    // An absent file carries the digest of zero bytes, so the digest alone cannot tell it from an
    // existing empty file; the existed flag does.
    State s;
    s.sha256 = midiMapDataSha256 (nullptr, 0);
    return s;
}

bool MidiMapPairRollback::parseNonNegativeInt64Attribute (const juce::XmlElement& element, const juce::String& name,
                                                          int64_t& out)
{
    return element.hasAttribute (name) && parseDigits (element.getStringAttribute (name), 18, out);
}

bool MidiMapPairRollback::decodeBoundedBase64 (const juce::String& text, int64_t n, juce::MemoryBlock& out)
{
    // Emptied first, so a refused text leaves no earlier contents in the caller's block.
    out.reset();

    if (n < 0 || n > maxTargetBytes)
        return false;

    const auto dot = text.indexOfChar ('.');

    if (dot < 1)
        return false;

    int64_t declared = 0;

    // fromBase64Encoding sizes its buffer from the number before the dot, so that number must
    // equal the already bounded n before the decoder runs.
    if (! parseDigits (text.substring (0, dot), 18, declared) || declared != n)
        return false;

    // Six bits per character, rounded up: 3 bytes need 29 / 6 = 4 characters and 4 bytes need 37 /
    // 6 = 6, so a 4-byte text is "4." plus 6 characters.
    const auto expectedChars = (n * 8 + 5) / 6;

    if ((int64_t) text.length() != (int64_t) dot + 1 + expectedChars)
        return false;

    for (auto p = text.getCharPointer() + (dot + 1); ! p.isEmpty(); ++p)
        if (! isBase64Char (*p))
            return false;

    juce::MemoryBlock decoded;

    if (! decoded.fromBase64Encoding (text) || (int64_t) decoded.getSize() != n)
        return false;

    out.swapWith (decoded);
    return true;
}

// Builds everything in local variables and assigns out only at the end, so a refused journal
// leaves the caller's object unchanged.
bool MidiMapPairRollback::decodeStatesFromJournal (const juce::XmlElement& root, DecodedJournal& out)
{
    if (! tagIs (root, journalRootTag) || ! hasStrictIntegerAttribute (root, "version"))
        return false;

    const auto version = root.getIntAttribute ("version");
    const auto state = root.getStringAttribute ("state");
    const auto id = root.getStringAttribute ("transactionId");

    // Version 1 may lack a transaction id; later versions must have one. Exactly four children,
    // together with the duplicate test below, means each index from 0 to 3 occurs once.
    if (version < 1 || version > 3 || (state != "pending" && state != "committed") || root.getNumChildElements() != 4
        || (version >= 2 && id.isEmpty()))
        return false;

    std::array<bool, 4> seen {};
    std::array<State, 4> states;
    int64_t total = 0;

    for (auto* file = root.getFirstChildElement(); file != nullptr; file = file->getNextElement())
    {
        if (! tagIs (*file, "FILE") || ! hasStrictIntegerAttribute (*file, "index")
            || ! hasStrictIntegerAttribute (*file, "existed") || file->getNumChildElements() != 1)
            return false;

        auto* contents = file->getFirstChildElement();

        if (contents == nullptr || ! tagIs (*contents, "CONTENTS"))
            return false;

        const auto index = file->getIntAttribute ("index");
        const auto existed = file->getIntAttribute ("existed");

        // The range tests come first because they guard the array access into seen.
        if (index < 0 || index > 3 || seen[(size_t) index] || (existed != 0 && existed != 1))
            return false;

        seen[(size_t) index] = true;
        const auto text = contents->getAllSubText();
        juce::MemoryBlock bytes;

        if (version == 3)
        {
            int64_t byteSize = 0;

            if (! parseNonNegativeInt64Attribute (*file, "byteSize", byteSize) || byteSize > maxTargetBytes)
                return false;

            // Added up from the declared size before decoding, so a journal over the total limit
            // is refused without decoding the entry that exceeds it.
            total += byteSize;

            if (total > journalTotalContentBytes || ! file->hasAttribute ("sha256")
                || ! decodeBoundedBase64 (text, byteSize, bytes))
                return false;

            const auto sha = file->getStringAttribute ("sha256").toLowerCase();

            if (sha.length() != 64 || sha != midiMapDataSha256 (bytes))
                return false;
        }
        else
        {
            // Versions 1 and 2 hold the contents as plain text. sizeInBytes counts the terminating
            // zero, hence the minus one: "abc" reports 4 and stores 3 bytes.
            const auto utf8 = text.toUTF8();
            const auto size = (int64_t) utf8.sizeInBytes() - 1;

            if (size > maxTargetBytes)
                return false;

            total += size;

            if (total > journalTotalContentBytes)
                return false;

            bytes.append (utf8.getAddress(), (size_t) size);
        }

        // A file recorded as absent must have no contents, while an existing file may be empty.
        if (existed == 0 && bytes.getSize() > 0)
            return false;

        // Size and digest are computed from the decoded bytes for all versions, so states from
        // older journals, which need no such attributes, end up in the same form.
        auto& s = states[(size_t) index];
        s.existed = existed == 1;
        s.byteSize = (int64_t) bytes.getSize();
        s.sha256 = midiMapDataSha256 (bytes);
        s.contents.swapWith (bytes);
    }

    for (auto b : seen)
        if (! b)
            return false;

    out.version = version;
    out.state = state;
    out.transactionId = id;
    out.states = std::move (states);
    return true;
}

bool MidiMapPairRollback::readJournal (const juce::File& journal, DecodedJournal& out)
{
    if (pathKindOf (journal) != PathKind::regularFile)
        return false;

    juce::MemoryBlock data;

    // The size limit applies to the load itself, before the parser sees any data.
    if (! loadBoundedFileData (journal, data, journalMaxBytes))
        return false;

    auto root = parseBoundedXmlData (data, journalXmlLimits);
    return root != nullptr && decodeStatesFromJournal (*root, out);
}

juce::String MidiMapPairRollback::journalText (const juce::String& state, const juce::String& id,
                                              const std::array<State, 4>& states)
{
    juce::XmlElement root (journalRootTag);
    // Writing uses version 3 whatever version was read earlier, so size and digest are present for
    // the strict branch of decodeStatesFromJournal.
    root.setAttribute ("version", 3);
    root.setAttribute ("state", state);
    root.setAttribute ("transactionId", id);

    for (int i = 0; i < 4; ++i)
    {
        const auto& s = states[(size_t) i];
        auto* file = root.createNewChildElement ("FILE");
        file->setAttribute ("index", i);
        file->setAttribute ("existed", s.existed ? 1 : 0);
        file->setAttribute ("byteSize", juce::String (s.byteSize));
        file->setAttribute ("sha256", s.sha256);
        file->createNewChildElement ("CONTENTS")->addTextElement (s.contents.toBase64Encoding());
    }

    // decodeBoundedBase64 counts characters exactly, so white space added inside CONTENTS would
    // make it refuse the entry.
    return root.toString (juce::XmlElement::TextFormat().singleLine());
}

//==============================================================================
juce::File midiMapPairAbandonMarkerFile (const juce::File& journal, const juce::String& id)
{
    // Hashing the id gives a fixed-length name valid for a file whatever characters the id
    // contains, and a separate marker for each transaction.
    const auto utf8 = id.toUTF8();
    return journal.getSiblingFile (journal.getFileName() + ".abandoned-"
                                   + midiMapDataSha256 (utf8.getAddress(), utf8.sizeInBytes() - 1));
}

bool writeMidiMapPairAbandonMarker (const juce::File& journal, const juce::String& id)
{
    if (id.isEmpty())
        return false;

    juce::MemoryBlock journalBytes;

    if (! loadStableMidiMapFileData (journal, journalBytes, journalMaxBytes))
        return false;

    juce::XmlElement marker (markerRootTag);
    marker.setAttribute ("version", 1);
    marker.setAttribute ("transactionId", id);
    // Ties the marker to these exact journal bytes: once the journal is rewritten, even under the
    // same id, the marker no longer counts.
    marker.setAttribute ("journalSha256", midiMapDataSha256 (journalBytes));

    if (! replaceFileWithTextAtomically (midiMapPairAbandonMarkerFile (journal, id),
                                         marker.toString (juce::XmlElement::TextFormat().singleLine())))
        return false;

    // Reads both files back, so success means the marker on disk matches the journal as it is now,
    // not merely that the write returned true.
    return midiMapPairHasValidAbandonMarker (journal, id);
}

bool midiMapPairHasValidAbandonMarker (const juce::File& journal, const juce::String& id)
{
    if (id.isEmpty())
        return false;

    juce::MemoryBlock journalBytes, markerBytes;

    if (! loadStableMidiMapFileData (journal, journalBytes, journalMaxBytes)
        || ! loadBoundedFileData (midiMapPairAbandonMarkerFile (journal, id), markerBytes, abandonMarkerXmlLimits.maxBytes))
        return false;

    auto marker = parseBoundedXmlData (markerBytes, abandonMarkerXmlLimits);

    return marker != nullptr && tagIs (*marker, markerRootTag) && hasStrictIntegerAttribute (*marker, "version")
        && marker->getIntAttribute ("version") == 1 && marker->getStringAttribute ("transactionId") == id
        && marker->getStringAttribute ("journalSha256").equalsIgnoreCase (midiMapDataSha256 (journalBytes));
}

bool MidiMapPairRollback::journalAllowsWrite (const juce::File& journal, const juce::String& activeId)
{
    // No journal means nothing is in progress. A path that is something else, or cannot be
    // examined, blocks the write, as does a journal that fails to decode below.
    switch (pathKindOf (journal))
    {
        case PathKind::nothing:     return true;
        case PathKind::regularFile: break;
        case PathKind::other:
        case PathKind::error:       return false;
    }

    DecodedJournal decoded;

    if (! readJournal (journal, decoded))
        return false;

    // A writer inside a transaction may write only while the journal is pending under its own id;
    // a committed journal refuses it.
    if (activeId.isNotEmpty())
        return decoded.state == "pending" && decoded.transactionId == activeId;

    // Outside a transaction the rule turns round: a committed journal is no obstacle, and a
    // pending one blocks until a valid marker abandons it.
    return decoded.state == "committed"
        || (decoded.state == "pending" && midiMapPairHasValidAbandonMarker (journal, decoded.transactionId));
}

bool midiMapPairJournalAllowsWrite (const juce::File& ccFile, const juce::String& activeTransactionId)
{
    return MidiMapPairRollback::journalAllowsWrite (midiMapPairJournalFile (ccFile), activeTransactionId);
}

} // namespace BelvarionMidiMapping
