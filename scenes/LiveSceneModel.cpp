/*
 * Turns scenes and their setlist into XML and back, keeps their values within bounds, compares
 * them, and edits the running order. Reading goes through small helpers that change a field only
 * when its attribute is present and usable, so a missing or damaged attribute leaves the value
 * already there. Writers leave out optional parts, and readers take the presence of an element or
 * attribute as the sign that the part was stored. The functions keep no state between calls: each
 * works on the objects it is handed. Scene numbers and setlist positions count from 0, and a
 * position of -1 means none.
 */
#include "scenes/LiveSceneModel.h"

#include <cmath>
#include <limits>
#include <vector>

namespace BelvarionLive
{

namespace
{
    // For literals with accents, dashes or an ellipsis: juce::String's plain constructor from char
    // text expects ASCII.
    juce::String sceneUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Trims before cutting, so leading blanks don't use up the limit. The cut may itself leave a
    // blank at the end.
    juce::String trimmedCut (const juce::String& text, int maxChars)
    {
        return text.trim().substring (0, maxChars);
    }

    // A present but blank attribute does overwrite the field, with an empty text; only a missing
    // one keeps it.
    void readTrimmed (const juce::XmlElement& e, const char* name, juce::String& out, int maxChars)
    {
        if (e.hasAttribute (name))
            out = trimmedCut (e.getStringAttribute (name), maxChars);
    }

    void readDoubleClamped (const juce::XmlElement& e, const char* name, double& out, double lo, double hi)
    {
        double v = out;

        if (lerNumero (e, name, v))
            out = juce::jlimit (lo, hi, v);
    }

    // The bound lies just under the largest float (about 3.4e38), so the narrowing can't overflow.
    // A larger number is ignored rather than clamped, and the field keeps its value.
    void readFloat (const juce::XmlElement& e, const char* name, float& out)
    {
        double v = out;

        if (lerNumero (e, name, v) && std::abs (v) <= 3.0e38)
            out = (float) v;
    }

    /** A number past what an int holds is taken at the nearest end, so that the clamp after it still applies (a
        setlist "size" of 2^31 is a full setlist, not an empty one). */
    void readInt (const juce::XmlElement& e, const char* name, int& out)
    {
        double v = out;

        // Limited while still a double, because converting a double outside int's range is
        // undefined. The cast drops the fraction: 2.9 is read as 2.
        if (lerNumero (e, name, v))
            out = (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), v);
    }

    // Any whole number other than 0 is true, 2 and -1 included; a missing or unreadable attribute
    // keeps the flag as it was.
    void readFlagInt (const juce::XmlElement& e, const char* name, bool& out)
    {
        int v = out ? 1 : 0;
        readInt (e, name, v);
        out = v != 0;
    }

    // Only the first character after leading blanks decides: "1", "true" and "Yes" are true; "0",
    // "on", "2" and an empty text are false. This differs from readFlagInt, for which "2" is true.
    bool textFlag (const juce::String& text)
    {
        const auto t = text.trimStart();
        return t.isNotEmpty() && juce::String ("1tTyY").containsChar (t[0]);
    }

    bool isLegacyPadTimbre (const juce::String& timbre)
    {
        const auto t = timbre.trim();
        return t.equalsIgnoreCase ("PAD LP") || t.equalsIgnoreCase ("Solmea Pad") || t.equalsIgnoreCase ("Pad Continuo");
    }

    void setDouble (juce::XmlElement& e, const char* name, double v) { e.setAttribute (name, v); }
}

// Returns false and leaves `value` untouched when the attribute is missing, blank or not finite,
// so callers can pass in a default and ignore the result.
bool lerNumero (const juce::XmlElement& element, const juce::String& name, double& value)
{
    if (! element.hasAttribute (name))
        return false;

    const auto text = element.getStringAttribute (name).trim();

    // Decimal numbers never hold these letters; "nan", "inf" and "infinity" do, whatever the case.
    if (text.isEmpty() || text.containsAnyOf ("nNiIaAyY"))
        return false;

    const double v = text.getDoubleValue();

    // Letters are already ruled out above; this catches digits whose value is too large for a
    // double.
    if (! std::isfinite (v))
        return false;

    value = v;
    return true;
}

juce::String motivoDoArquivoNaoGravado (bool protegido)
{
    return juce::String::fromUTF8 (protegido ? "o arquivo de cenas está protegido (versão mais nova ou danificado)"
                                             : "o disco não aceitou o arquivo de cenas (cheio ou sem acesso)");
}

// `index` counts from 0 and the player sees it from 1: index 0 gives "CENA 1". Ok gives an empty
// text, meaning there is nothing to show.
juce::String avisoDoResultado (Resultado resultado, int index)
{
    const auto n = juce::String (index + 1);

    switch (resultado)
    {
        case Resultado::Ok: return {};
        case Resultado::Vazia: return "CENA " + n + sceneUtf8 (" ESTÁ VAZIA");
        case Resultado::Carregando: return sceneUtf8 ("CARREGANDO TIMBRE… JÁ VAI");
        case Resultado::NaoGravou: return sceneUtf8 ("NÃO GRAVOU NO DISCO");
        case Resultado::MotorIndisponivel: return "MOTOR AINDA INICIANDO";
        case Resultado::PaginaAusente: return "CENA " + n + sceneUtf8 (" — PÁGINA DE SOM AUSENTE OU DANIFICADA");
    }

    return {};
}

// 64 hexadecimal digits, the length of a SHA-256 in text. Both cases pass here; escreverCena and
// lerCena lower them, so that mesmaCena's plain text comparison doesn't see two ids in one.
bool idDeEstadoDoMotorValido (const juce::String& text)
{
    return text.length() == 64 && text.containsOnly ("0123456789abcdefABCDEF");
}

void escreverCena (juce::XmlElement& parent, const Cena& c, int index)
{
    auto* e = parent.createNewChildElement ("SCENE");
    e->setAttribute ("index", index);
    e->setAttribute ("filled", c.filled ? 1 : 0);
    e->setAttribute ("name", c.name);
    e->setAttribute ("song", c.song);
    e->setAttribute ("key", c.key);
    e->setAttribute ("meter", c.meter);
    e->setAttribute ("section", c.section);
    setDouble (*e, "bpm", c.bpm);
    setDouble (*e, "duration", c.duration);
    setDouble (*e, "transition", c.transition);

    // An empty scene keeps its place and its descriptive fields, but has no sound settings worth
    // storing.
    if (! c.filled)
        return;

    e->setAttribute ("savedAt", c.savedAt);

    if (idDeEstadoDoMotorValido (c.idDeEstadoDoMotor))
        e->createNewChildElement ("ENGINE")->setAttribute ("sha256", c.idDeEstadoDoMotor.toLowerCase());

    if (c.temLive)
    {
        auto* live = e->createNewChildElement ("LIVE");
        setDouble (*live, "gain", c.liveGain);
        live->setAttribute ("gtransp", c.liveGtransp);
        setDouble (*live, "rvbreturn", c.liveRvbReturn);
    }

    if (c.temMaster)
    {
        auto* master = e->createNewChildElement ("MASTER");
        setDouble (*master, "db", c.masterDb);

        // Written only when the scene holds a choice, so that on reading "off" (0) stays distinct
        // from "never stored" (no attribute).
        if (c.temAutoEq)
            master->setAttribute ("autoEq", c.masterAutoEq ? 1 : 0);

        if (c.temPunch)
            master->setAttribute ("punch", c.masterPunch ? 1 : 0);
    }

    auto* pad = e->createNewChildElement ("PAD");
    pad->setAttribute ("key", c.padKey);
    setDouble (*pad, "gain", c.padGain);
    setDouble (*pad, "cutoff", c.padCutoff);

    for (int i = 0; i < numCamadas; ++i)
    {
        const auto& row = c.camadas[(size_t) i];
        auto* l = e->createNewChildElement ("L");
        // Rows carry their own number; lerCena places them by it and not by their order in the
        // XML.
        l->setAttribute ("i", i);
        l->setAttribute ("on", row.on ? 1 : 0);
        l->setAttribute ("mute", row.mute ? 1 : 0);
        l->setAttribute ("solo", row.solo ? 1 : 0);
        setDouble (*l, "vol", row.vol);
        l->setAttribute ("transp", row.transp);
        l->setAttribute ("oct", row.oct);
        setDouble (*l, "send", row.send);
        l->setAttribute ("timbre", row.timbre);
    }
}

// Fills `c` in place: whatever the XML lacks keeps the value `c` came with, and the `tem` flags
// are raised here but never lowered. A `c` that already held another scene would therefore keep
// parts of it. Name, savedAt and timbre are taken at full length; manterNosLimites is what cuts
// them.
void lerCena (const juce::XmlElement& e, Cena& c, bool migrarOitavaDoPad)
{
    readFlagInt (e, "filled", c.filled);

    if (e.hasAttribute ("name"))
        c.name = e.getStringAttribute ("name");

    readTrimmed (e, "song", c.song, 56);

    if (e.hasAttribute ("savedAt"))
        c.savedAt = e.getStringAttribute ("savedAt");

    readTrimmed (e, "key", c.key, 8);
    readTrimmed (e, "meter", c.meter, 8);
    readTrimmed (e, "section", c.section, 28);
    readDoubleClamped (e, "bpm", c.bpm, 30.0, 300.0);
    readDoubleClamped (e, "duration", c.duration, 0.0, 86400.0);
    readDoubleClamped (e, "transition", c.transition, 0.0, 15.0);

    if (auto* engine = e.getChildByName ("ENGINE"))
    {
        const auto id = engine->getStringAttribute ("sha256").trim();

        if (idDeEstadoDoMotorValido (id))
            c.idDeEstadoDoMotor = id.toLowerCase();
    }

    if (auto* live = e.getChildByName ("LIVE"))
    {
        c.temLive = true;
        readFloat (*live, "gain", c.liveGain);
        readInt (*live, "gtransp", c.liveGtransp);
        readFloat (*live, "rvbreturn", c.liveRvbReturn);
    }

    if (auto* master = e.getChildByName ("MASTER"))
    {
        c.temMaster = true;
        readFloat (*master, "db", c.masterDb);

        if (master->hasAttribute ("autoEq"))
        {
            c.masterAutoEq = textFlag (master->getStringAttribute ("autoEq"));
            c.temAutoEq = true;
        }

        if (master->hasAttribute ("punch"))
        {
            c.masterPunch = textFlag (master->getStringAttribute ("punch"));
            c.temPunch = true;
        }
    }

    if (auto* pad = e.getChildByName ("PAD"))
    {
        readInt (*pad, "key", c.padKey);
        // Any negative key becomes -1, and the rest end at 11: -5 gives -1, 14 gives 11.
        c.padKey = c.padKey < 0 ? -1 : juce::jmin (c.padKey, 11);
        readFloat (*pad, "gain", c.padGain);
        readFloat (*pad, "cutoff", c.padCutoff);
    }

    for (auto* l : e.getChildWithTagNameIterator ("L"))
    {
        // Starts at -1 so that a row without a readable number fails the range check and is
        // skipped, instead of landing on row 0. When a number is repeated, the later row's
        // attributes win.
        int i = -1;
        readInt (*l, "i", i);

        if (! juce::isPositiveAndBelow (i, numCamadas))
            continue;

        auto& row = c.camadas[(size_t) i];
        readFlagInt (*l, "on", row.on);
        readFlagInt (*l, "mute", row.mute);
        readFlagInt (*l, "solo", row.solo);
        readFloat (*l, "vol", row.vol);
        readInt (*l, "transp", row.transp);
        row.transp = juce::jlimit (-24, 24, row.transp);
        readInt (*l, "oct", row.oct);
        row.oct = juce::jlimit (-4, 4, row.oct);
        readFloat (*l, "send", row.send);

        if (l->hasAttribute ("timbre"))
            row.timbre = l->getStringAttribute ("timbre");

        // Must come after both the octave and the timbre are read, as it depends on the two. Only
        // an octave of exactly -2 on one of the old pad names moves to 0; another octave, or
        // another timbre at -2, is kept.
        if (migrarOitavaDoPad && row.oct == -2 && isLegacyPadTimbre (row.timbre))
            row.oct = 0;
    }
}

void escreverSetlist (juce::XmlElement& parent, const Setlist& s)
{
    const auto name = trimmedCut (s.name, 64);

    // With neither entries nor a name no element is written, and lerSetlist then gives back a
    // default Setlist. A named but empty setlist is still stored.
    if (s.size <= 0 && name.isEmpty())
        return;

    auto* e = parent.createNewChildElement ("SETLIST");
    e->setAttribute ("name", name);
    e->setAttribute ("size", s.size);
    e->setAttribute ("pos", s.pos);

    for (int i = 0; i < juce::jmin (s.size, maxSetlist); ++i)
    {
        auto* entry = e->createNewChildElement ("S");
        entry->setAttribute ("i", i);
        entry->setAttribute ("scene", s.entradas[(size_t) i]);
    }
}

void lerSetlist (const juce::XmlElement& root, Setlist& s)
{
    // Starts from a fresh setlist, unlike lerCena: nothing of the previous one survives, even when
    // the XML has no SETLIST.
    s = Setlist();
    auto* e = root.getChildByName ("SETLIST");

    if (e == nullptr)
        return;

    s.name = textoNosLimites (e->getStringAttribute ("name"), 64);

    if (s.name.isEmpty())
        s.name = "Dezav atual";

    int size = 0, pos = -1;
    readInt (*e, "size", size);
    readInt (*e, "pos", pos);
    s.size = juce::jlimit (0, maxSetlist, size);
    s.pos = pos < 0 ? -1 : juce::jmin (pos, maxSetlist);

    for (auto* entry : e->getChildWithTagNameIterator ("S"))
    {
        int i = -1, scene = -1;
        readInt (*entry, "i", i);
        readInt (*entry, "scene", scene);

        // Checked against the size just read, so entries beyond it are ignored. A slot whose entry
        // is missing or invalid keeps its default and the others don't shift.
        if (juce::isPositiveAndBelow (i, s.size) && juce::isPositiveAndBelow (scene, numCenas))
            s.entradas[(size_t) i] = scene;
    }

    // A position past the end points at nothing: with size 3, positions 0 to 2 stay, and 3 or more
    // becomes -1.
    if (s.pos >= s.size)
        s.pos = -1;
}

// Copies only the descriptive fields from `d`; the sound settings, `filled`, `savedAt` and the
// engine id of `c` stay as they are.
void aplicarDetalhes (Cena& c, const Cena& d)
{
    // Needed before the clamp, since a NaN compares false with both limits and would pass through
    // jlimit. The scene's own value stands in for it.
    const auto finiteOr = [] (double v, double fallback) { return std::isfinite (v) ? v : fallback; };

    c.song = trimmedCut (d.song, 56);
    c.name = trimmedCut (d.name, 42);
    c.key = trimmedCut (d.key, 8);
    c.meter = trimmedCut (d.meter, 8);
    c.section = trimmedCut (d.section, 28);
    c.bpm = juce::jlimit (30.0, 300.0, finiteOr (d.bpm, c.bpm));
    c.duration = juce::jlimit (0.0, 86400.0, finiteOr (d.duration, c.duration));
    c.transition = juce::jlimit (0.0, 15.0, finiteOr (d.transition, c.transition));

    if (c.key.isEmpty())
        c.key = "C";

    if (c.meter.isEmpty())
        c.meter = "4/4";

    if (c.section.isEmpty())
        c.section = "Cena";
}

// Compares every stored value exactly, with no tolerance, `savedAt` included: the same sound saved
// at two moments counts as different. A field added to Cena or Camada must be added here too, or a
// change to it goes unnoticed.
bool mesmaCena (const Cena& a, const Cena& b)
{
    const auto sameRow = [] (const Camada& x, const Camada& y)
    {
        return x.on == y.on && x.mute == y.mute && x.solo == y.solo && x.vol == y.vol && x.transp == y.transp
               && x.oct == y.oct && x.send == y.send && x.timbre == y.timbre;
    };

    for (int l = 0; l < numCamadas; ++l)
        if (! sameRow (a.camadas[(size_t) l], b.camadas[(size_t) l]))
            return false;

    return a.filled == b.filled && a.name == b.name && a.savedAt == b.savedAt && a.song == b.song && a.key == b.key
           && a.meter == b.meter && a.section == b.section && a.bpm == b.bpm && a.duration == b.duration
           && a.transition == b.transition && a.idDeEstadoDoMotor == b.idDeEstadoDoMotor && a.temLive == b.temLive
           && a.liveGain == b.liveGain && a.liveGtransp == b.liveGtransp && a.liveRvbReturn == b.liveRvbReturn
           && a.temMaster == b.temMaster && a.masterDb == b.masterDb && a.temAutoEq == b.temAutoEq
           && a.masterAutoEq == b.masterAutoEq && a.temPunch == b.temPunch && a.masterPunch == b.masterPunch
           && a.padKey == b.padKey && a.padGain == b.padGain && a.padCutoff == b.padCutoff;
}

bool mesmoBanco (const Banco& a, const Banco& b)
{
    for (int i = 0; i < numCenas; ++i)
        if (! mesmaCena (a[(size_t) i], b[(size_t) i]))
            return false;

    return true;
}

bool mesmaSetlist (const Setlist& a, const Setlist& b)
{
    if (a.name != b.name || a.size != b.size || a.pos != b.pos)
        return false;

    // Sizes are already known to be equal, so one bound serves both. Slots past the size are
    // leftovers and don't count.
    for (int i = 0; i < juce::jlimit (0, maxSetlist, a.size); ++i)
        if (a.entradas[(size_t) i] != b.entradas[(size_t) i])
            return false;

    return true;
}

// Trims, drops control characters (tabs and line breaks too, so "a\tb" becomes "ab") and keeps at
// most `maxChars` characters; dropped ones don't count toward the limit.
juce::String textoNosLimites (const juce::String& text, int maxChars)
{
    // Only what can survive the cut is looked at: a text of megabytes costs no more than a short one.
    const auto blank = [] (juce::juce_wchar c)
    {
        return c < 0x20 || (c >= 0x7f && c <= 0x9f) || juce::CharacterFunctions::isWhitespace (c);
    };

    std::vector<juce::juce_wchar> kept;
    auto p = text.getCharPointer();

    while (! p.isEmpty() && blank (*p))
        ++p;

    for (; ! p.isEmpty() && (int) kept.size() < maxChars; ++p)
        if (const auto c = *p; c >= 0x20 && ! (c >= 0x7f && c <= 0x9f))
            kept.push_back (c);

    // Blanks at the end are trimmed as the whole text's end, also when only blanks follow the cut.
    while (! p.isEmpty() && blank (*p))
        ++p;

    // The String constructor reads up to a zero, so the buffer must end in one, also when nothing
    // was kept.
    kept.push_back (0);
    const juce::String result (juce::CharPointer_UTF32 (kept.data()));
    // With a limit of 4, "abc   " gives "abc", as only blanks were left; "abc def" gives "abc "
    // with its blank, since that one lies inside the text.
    return p.isEmpty() ? result.trimEnd() : result;
}

// Bounds the texts only; numbers are not touched, and an empty key, meter or section stays empty,
// where aplicarDetalhes would put a default.
void manterNosLimites (Cena& c)
{
    c.name = textoNosLimites (c.name, 42);
    c.savedAt = textoNosLimites (c.savedAt, 40);
    c.song = textoNosLimites (c.song, 56);
    c.key = textoNosLimites (c.key, 8);
    c.meter = textoNosLimites (c.meter, 8);
    c.section = textoNosLimites (c.section, 28);

    for (auto& row : c.camadas)
        row.timbre = textoNosLimites (row.timbre, 128);
}

Setlist setlistValida (const Setlist& in)
{
    Setlist s;
    s.name = textoNosLimites (in.name, 64);

    if (s.name.isEmpty())
        s.name = "Dezav atual";

    s.size = juce::jlimit (0, maxSetlist, in.size);

    // An invalid scene becomes scene 0 instead of being removed, so later entries keep their
    // places and `pos` still points at the same one.
    for (int i = 0; i < s.size; ++i)
        s.entradas[(size_t) i] = juce::isPositiveAndBelow (in.entradas[(size_t) i], numCenas) ? in.entradas[(size_t) i] : 0;

    s.pos = juce::isPositiveAndBelow (in.pos, s.size) ? in.pos : -1;
    return s;
}

int primeiraPosicaoNoSetlist (const Setlist& s, int scene)
{
    for (int i = 0; i < juce::jmin (s.size, maxSetlist); ++i)
        if (s.entradas[(size_t) i] == scene)
            return i;

    return -1;
}

// A scene may stand in the setlist more than once, so the current position wins when it holds that
// scene. With entries 4, 7, 4 and pos 2, scene 4 gives 2, where the first match would give 0.
int posicaoDaCenaNoSetlist (const Setlist& s, int scene)
{
    if (juce::isPositiveAndBelow (s.pos, juce::jmin (s.size, maxSetlist)) && s.entradas[(size_t) s.pos] == scene)
        return s.pos;

    return primeiraPosicaoNoSetlist (s, scene);
}

void removerDoSetlist (Setlist& s, int scene)
{
    // Goes backwards because each removal shifts the later entries down, and those have been
    // looked at already; going forwards would skip the entry that slides into the gap.
    for (int i = juce::jmin (s.size, maxSetlist) - 1; i >= 0; --i)
    {
        if (s.entradas[(size_t) i] != scene)
            continue;

        for (int j = i; j < s.size - 1; ++j)
            s.entradas[(size_t) j] = s.entradas[(size_t) j + 1];

        s.entradas[(size_t) s.size - 1] = 0;
        --s.size;

        // Keeps `pos` on the same entry when one before it goes. Removing 4 from 4, 7, 4, 9 with
        // pos 3: index 2 goes and pos becomes 2, then index 0 goes and pos becomes 1, still on 9.
        // If the current entry itself goes, `pos` stays and so falls on the next one, or on the
        // new last one at the end.
        if (i < s.pos)
            --s.pos;
        else if (i == s.pos && s.pos >= s.size)
            s.pos = s.size - 1;
    }

    if (s.size <= 0)
    {
        s.size = 0;
        s.pos = -1;
    }
}

// Tempo from the time between two taps: 500 ms gives 120. Outside 200 to 2000 ms, which are 300
// and 30 bpm, it returns 0.0, meaning no tempo; callers must not store that as one.
double bpmDoToque (juce::uint32 intervalMs)
{
    if (intervalMs < 200 || intervalMs > 2000)
        return 0.0;

    return juce::jlimit (30.0, 300.0, 60000.0 / (double) intervalMs);
}

juce::String carimboDeHora (juce::Time t)
{
    // Milliseconds are padded to three digits, as 7 ms must read ".007" and not ".7". The UTC
    // offset at the end keeps the local time unambiguous.
    return t.formatted ("%Y-%m-%dT%H:%M:%S.") + juce::String (t.getMilliseconds()).paddedLeft ('0', 3)
         + t.getUTCOffsetString (true);
}

} // namespace BelvarionLive
