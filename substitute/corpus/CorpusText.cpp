/*
 * Turns raw corpus text into clean Unicode and cuts author fields into names. Bytes go through
 * decodeBytes first; titles then pass entity decoding, LaTeX resolving and brace removal before
 * cleanPlain, while author fields are decoded and split in a single pass. The order matters,
 * because each step consumes characters that a later one would change or remove. The entity table
 * is built once and then only read, whereas the map of unknown entities grows for as long as the
 * process runs.
 */
#include "substitute/corpus/CorpusText.h"

#include "substitute/Utf8Sequence.h"

#include <QHash>
#include <QMap>

#include <array>

namespace CorpusText
{
namespace
{

// Windows-1252 differs from Latin-1 only in 0x80-0x9F; 0 marks its five holes.
constexpr std::array<char16_t, 32> windows1252High = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// Maps a single byte: 0x80 gives U+20AC, the hole 0x81 gives U+FFFD, and 0xE9, outside the special
// range, is its own code point.
char32_t windows1252(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F) {
        const char16_t mapped = windows1252High[byte - 0x80];
        return mapped ? mapped : char32_t(0xFFFD);
    }
    return byte;
}

// Appends one code point as UTF-16. Whatever cannot stand in valid text becomes U+FFFD: zero,
// values above U+10FFFF and lone surrogates, all of which a numeric reference such as &#0; can ask
// for.
void appendCodePoint(QString &out, char32_t cp)
{
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    // Code points above U+FFFF take two QChars: U+1D49C is written as D835 DC9C.
    if (QChar::requiresSurrogates(cp)) {
        out.append(QChar(QChar::highSurrogate(cp)));
        out.append(QChar(QChar::lowSurrogate(cp)));
    } else {
        out.append(QChar(char16_t(cp)));
    }
}

// A name, without its "&" and ";", and its character, for entities that do not lie in an unbroken
// run of code points.
struct EntityName
{
    const char *name;
    char32_t codePoint;
};

// Latin-1 names in code point order from U+00A0.
constexpr const char *latin1Names[96] = {
    "nbsp", "iexcl", "cent", "pound", "curren", "yen", "brvbar", "sect", "uml", "copy", "ordf",
    "laquo", "not", "shy", "reg", "macr", "deg", "plusmn", "sup2", "sup3", "acute", "micro",
    "para", "middot", "cedil", "sup1", "ordm", "raquo", "frac14", "frac12", "frac34", "iquest",
    "Agrave", "Aacute", "Acirc", "Atilde", "Auml", "Aring", "AElig", "Ccedil", "Egrave", "Eacute",
    "Ecirc", "Euml", "Igrave", "Iacute", "Icirc", "Iuml", "ETH", "Ntilde", "Ograve", "Oacute",
    "Ocirc", "Otilde", "Ouml", "times", "Oslash", "Ugrave", "Uacute", "Ucirc", "Uuml", "Yacute",
    "THORN", "szlig", "agrave", "aacute", "acirc", "atilde", "auml", "aring", "aelig", "ccedil",
    "egrave", "eacute", "ecirc", "euml", "igrave", "iacute", "icirc", "iuml", "eth", "ntilde",
    "ograve", "oacute", "ocirc", "otilde", "ouml", "divide", "oslash", "ugrave", "uacute", "ucirc",
    "uuml", "yacute", "thorn", "yuml"};

// Latin Extended-A names in code point order from U+0100; null for letters
// that have no entity name.
constexpr const char *latinExtendedANames[127] = {
    "Amacr", "amacr", "Abreve", "abreve", "Aogon", "aogon", "Cacute", "cacute", "Ccirc", "ccirc",
    "Cdot", "cdot", "Ccaron", "ccaron", "Dcaron", "dcaron", "Dstrok", "dstrok", "Emacr", "emacr",
    nullptr, nullptr, "Edot", "edot", "Eogon", "eogon", "Ecaron", "ecaron", "Gcirc", "gcirc",
    "Gbreve", "gbreve", "Gdot", "gdot", "Gcedil", nullptr, "Hcirc", "hcirc", "Hstrok", "hstrok",
    "Itilde", "itilde", "Imacr", "imacr", nullptr, nullptr, "Iogon", "iogon", "Idot", "imath",
    "IJlig", "ijlig", "Jcirc", "jcirc", "Kcedil", "kcedil", "kgreen", "Lacute", "lacute", "Lcedil",
    "lcedil", "Lcaron", "lcaron", "Lmidot", "lmidot", "Lstrok", "lstrok", "Nacute", "nacute",
    "Ncedil", "ncedil", "Ncaron", "ncaron", "napos", "ENG", "eng", "Omacr", "omacr", nullptr,
    nullptr, "Odblac", "odblac", "OElig", "oelig", "Racute", "racute", "Rcedil", "rcedil",
    "Rcaron", "rcaron", "Sacute", "sacute", "Scirc", "scirc", "Scedil", "scedil", "Scaron",
    "scaron", "Tcedil", "tcedil", "Tcaron", "tcaron", "Tstrok", "tstrok", "Utilde", "utilde",
    "Umacr", "umacr", "Ubreve", "ubreve", "Uring", "uring", "Udblac", "udblac", "Uogon", "uogon",
    "Wcirc", "wcirc", "Ycirc", "ycirc", "Yuml", "Zacute", "zacute", "Zdot", "zdot", "Zcaron",
    "zcaron"};

// In code point order from U+03B1. The final sigma at index 17 has to keep its place, or every
// letter after it would shift by one.
constexpr const char *greekNames[25] = {
    "alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa",
    "lambda", "mu", "nu", "xi", "omicron", "pi", "rho", "sigmaf", "sigma", "tau", "upsilon",
    "phi", "chi", "psi", "omega"};

constexpr EntityName otherNames[] = {
    {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''},
    {"fnof", 0x192}, {"circ", 0x2C6}, {"tilde", 0x2DC},
    {"ensp", 0x2002}, {"emsp", 0x2003}, {"thinsp", 0x2009}, {"zwnj", 0x200C}, {"zwj", 0x200D},
    {"lrm", 0x200E}, {"rlm", 0x200F}, {"ndash", 0x2013}, {"mdash", 0x2014}, {"lsquo", 0x2018},
    {"rsquo", 0x2019}, {"sbquo", 0x201A}, {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"bdquo", 0x201E},
    {"dagger", 0x2020}, {"Dagger", 0x2021}, {"bull", 0x2022}, {"hellip", 0x2026},
    {"permil", 0x2030}, {"prime", 0x2032}, {"Prime", 0x2033}, {"lsaquo", 0x2039},
    {"rsaquo", 0x203A}, {"euro", 0x20AC}, {"trade", 0x2122}, {"larr", 0x2190}, {"uarr", 0x2191},
    {"rarr", 0x2192}, {"darr", 0x2193}, {"harr", 0x2194}, {"minus", 0x2212}, {"ne", 0x2260},
    {"le", 0x2264}, {"ge", 0x2265},
    // Misspellings found in the ACL Anthology metadata.
    {"slig", 0xDF}, {"inodot", 0x131}};

// One lookup table for all the names above. Names are case-sensitive, as "Eacute" and "eacute" are
// different letters.
const QHash<QString, char32_t> &entityTable()
{
    // Filled on the first call; C++ runs the initializer of a local static just once, even with
    // several threads.
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> t;
        for (int i = 0; i < 96; ++i)
            t.insert(QString::fromLatin1(latin1Names[i]), char32_t(0xA0 + i));
        // The index is the offset from U+0100, so the null entries must stay in the array:
        // "Scaron" at index 96 gives U+0160.
        for (int i = 0; i < 127; ++i) {
            if (latinExtendedANames[i])
                t.insert(QString::fromLatin1(latinExtendedANames[i]), char32_t(0x100 + i));
        }
        for (int i = 0; i < 25; ++i) {
            const char *lower = greekNames[i];
            t.insert(QString::fromLatin1(lower), char32_t(0x3B1 + i));
            if (i != 17) { // final sigma has no capital
                // Capitals lie 0x20 below the small letters and are named with a capital initial:
                // "sigma" at index 18 gives U+03C3, "Sigma" U+03A3.
                QString upper = QString::fromLatin1(lower);
                upper[0] = upper[0].toUpper();
                t.insert(upper, char32_t(0x391 + i));
            }
        }
        for (const EntityName &e : otherNames)
            t.insert(QString::fromLatin1(e.name), e.codePoint);
        return t;
    }();
    return table;
}

// Counts by name, filled by readEntity. The map has no lock, so decoding has to stay on one
// thread. QMap keeps the names sorted for the report.
QMap<QString, int> &unknownEntities()
{
    static QMap<QString, int> seen;
    return seen;
}

// Reads one character reference starting at text[pos] == '&'. On success
// appends its character and returns the index just past its ';'; otherwise
// returns pos.
qsizetype readEntity(const QString &text, qsizetype pos, QString &out)
{
    // A reference has at most 11 characters between "&" and ";". The limit keeps a plain ampersand
    // from pairing with a semicolon far behind it.
    const qsizetype end = text.indexOf(QLatin1Char(';'), pos + 1);
    if (end < 0 || end - pos > 12)
        return pos;
    QString body = text.mid(pos + 1, end - pos - 1);
    if (body.isEmpty())
        return pos;
    if (body.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        char32_t cp = 0;
        // Hexadecimal needs a digit after the "x", hence the size above 2. toUInt clears ok for
        // trailing letters and for overflow, and the body then gets its second chance as a name.
        if (body.size() > 2 && (body[1] == QLatin1Char('x') || body[1] == QLatin1Char('X')))
            cp = char32_t(body.mid(2).toUInt(&ok, 16));
        else if (body.size() > 1 && body[1].isDigit())
            cp = char32_t(body.mid(1).toUInt(&ok, 10));
        if (!ok) {
            // "&#scaron;": a named reference written with a stray "#".
            body.remove(0, 1);
        } else {
            // A number from 0x80 to 0x9F is taken as a Windows-1252 byte: &#150; is 0x96 and
            // becomes the en dash U+2013, not a control character.
            appendCodePoint(out, cp >= 0x80 && cp <= 0x9F ? windows1252(uchar(cp)) : cp);
            return end + 1;
        }
    }
    // A blank or punctuation mark shows that the "&" was ordinary text, as in "A & B; C". Leaving
    // before the lookup keeps such text out of the unknown names.
    for (QChar c : std::as_const(body)) {
        if (!c.isLetterOrNumber())
            return pos;
    }
    const auto &table = entityTable();
    const auto found = table.constFind(body);
    if (found == table.constEnd()) {
        ++unknownEntities()[body];
        return pos;
    }
    appendCodePoint(out, *found);
    return end + 1;
}

// Turns each run of blanks into one space and drops those at both ends: "  a   b " becomes "a b".
QString collapseBlanks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool pendingBlank = false;
    for (QChar c : text) {
        if (c.isSpace() || c == QChar(0xA0)) {
            // The space is only noted here and written before the next visible character. Leading
            // blanks are dropped since out is still empty, trailing ones since no character
            // follows.
            pendingBlank = !out.isEmpty();
            continue;
        }
        if (pendingBlank)
            out.append(QLatin1Char(' '));
        pendingBlank = false;
        out.append(c);
    }
    return out;
}

// LaTeX accent commands and the combining marks they stand for.
char16_t combiningMarkFor(QChar command)
{
    // Zero means that the character is no accent command; resolveLatex relies on this in its
    // condition.
    switch (command.unicode()) {
    case '\'': return 0x0301;
    case '`': return 0x0300;
    case '^': return 0x0302;
    case '"': return 0x0308;
    case '~': return 0x0303;
    case '=': return 0x0304;
    case '.': return 0x0307;
    case 'c': return 0x0327;
    case 'v': return 0x030C;
    case 'u': return 0x0306;
    case 'H': return 0x030B;
    case 'k': return 0x0328;
    default: return 0;
    }
}

// Resolves the little LaTeX that titles carry: accents (\'a, \"{u}),
// escaped specials (\&, \_, \#), discretionary hyphens (\-) and "\ ".
QString resolveLatex(const QString &text)
{
    if (!text.contains(QLatin1Char('\\')))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash at the very end has no command after it and is kept.
        if (c != QLatin1Char('\\') || i + 1 >= text.size()) {
            out.append(c);
            continue;
        }
        const QChar command = text[i + 1];
        // Here and below, the extra ++i skips the command character; the loop's own ++i skips the
        // backslash.
        if (QStringLiteral("&_#%$").contains(command)) {
            out.append(command);
            ++i;
        } else if (command == QLatin1Char('-')) {
            ++i;
        } else if (command == QLatin1Char(' ')) {
            out.append(command);
            ++i;
        } else if (const char16_t mark = combiningMarkFor(command)) {
            // The accented letter follows directly or in braces; letter
            // commands (\c, \v, ...) need braces or a blank before the letter.
            qsizetype j = i + 2;
            // Commands that are letters could also begin a longer word. In "\cite" the "c" is
            // followed by "i", so the backslash is kept and the word is copied unchanged.
            const bool letterCommand = command.isLetter();
            bool braced = false;
            if (j < text.size() && text[j] == QLatin1Char('{')) {
                braced = true;
                ++j;
            } else if (letterCommand && j < text.size() && text[j] == QLatin1Char(' ')) {
                ++j;
            } else if (letterCommand) {
                out.append(c);
                continue;
            }
            // The combining mark goes after its letter, as Unicode requires: \"{u} gives "u" and
            // U+0308, which the NFC step in cleanPlain joins into one character.
            if (j < text.size() && text[j].isLetter()) {
                out.append(text[j]);
                out.append(QChar(mark));
                i = j;
                if (braced && i + 1 < text.size() && text[i + 1] == QLatin1Char('}'))
                    ++i;
            } else {
                // No letter to carry the accent: only the backslash is copied, and the loop goes
                // on with the command character as plain text.
                out.append(c);
            }
        } else {
            out.append(c);
        }
    }
    return out;
}

// Straight double quotes become “ and ”: the desktop program's reader cuts a
// string at any double quote, escaped or not, so a title such as
// The "Noisier Channel" would reach it as 'The \'.
QString typographicQuotes(const QString &text)
{
    if (!text.contains(QLatin1Char('"')))
        return text;
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i] != QLatin1Char('"'))
            continue;
        // A quote opens at the start of the text, after a blank, or after an opening bracket,
        // dash, slash or opening quote. The text is changed in place, so the second of two leading
        // quotes sees the first already converted and opens as well.
        const bool opening = i == 0 || out[i - 1].isSpace() || QStringLiteral("([{-/“‘").contains(out[i - 1]);
        out[i] = opening ? QChar(0x201C) : QChar(0x201D);
    }
    return out;
}

// One Han, Hiragana, Katakana or Hangul character is enough. splitWrittenName uses this to choose
// the order of the name's parts.
bool isEastAsian(const QString &name)
{
    for (QChar c : name) {
        const auto script = c.script();
        if (script == QChar::Script_Han || script == QChar::Script_Hiragana
            || script == QChar::Script_Katakana || script == QChar::Script_Hangul)
            return true;
    }
    return false;
}

// Only letters are tested, so blanks, dots, commas and hyphens do not make a name foreign. A name
// without letters counts as Latin.
bool isLatin(const QString &name)
{
    for (QChar c : name) {
        if (c.isLetter() && c.script() != QChar::Script_Latin)
            return false;
    }
    return true;
}

// Compares the whole part, letter case included; "jr" is not a suffix.
bool isGenerationalSuffix(const QString &part)
{
    static const QStringList suffixes = {QStringLiteral("Jr"), QStringLiteral("Jr."),
                                         QStringLiteral("Sr"), QStringLiteral("Sr."),
                                         QStringLiteral("II"), QStringLiteral("III"),
                                         QStringLiteral("IV")};
    return suffixes.contains(part);
}

// "Last, First", "Last, Jr, First", or a name without a comma (a single
// name or a group), which is all last name.
PersonName splitInvertedName(const QString &name)
{
    QStringList parts = name.split(QLatin1Char(','));
    for (QString &p : parts)
        p = p.trimmed();
    // Empty parts, as from a doubled or trailing comma, would otherwise be taken for a last or
    // first name.
    parts.removeAll(QString());
    PersonName person;
    if (parts.isEmpty())
        return person;
    person.lastName = parts.takeFirst();
    // The suffix joins the last name only if another part follows it: "Daumé, III, Hal" gives last
    // name "Daumé III" and first name "Hal".
    if (parts.size() >= 2 && isGenerationalSuffix(parts.first()))
        person.lastName += QLatin1Char(' ') + parts.takeFirst();
    person.firstName = parts.join(QLatin1Char(' '));
    return person;
}

} // namespace

QString decodeBytes(std::string_view bytes)
{
    QString out;
    out.reserve(qsizetype(bytes.size()));
    for (std::size_t i = 0; i < bytes.size();) {
        // Three cases: a whole sequence is decoded, a broken one is skipped up to the first byte
        // that does not belong to it, and a stray byte is read alone. A stray 0x93 becomes U+201C.
        const Utf8Sequence sequence = Utf8Sequence::at(bytes, i);
        if (sequence.valid) {
            appendCodePoint(out, sequence.codePoint);
            i += sequence.length;
        } else if (sequence.cutShort()) {
            // The end of a multi-byte character was lost (the files show a "?"
            // in its place); its first bytes mean nothing on their own.
            i += 1 + sequence.continuations;
        } else {
            appendCodePoint(out, windows1252(uchar(bytes[i])));
            ++i;
        }
    }
    return out;
}

QString decodeEntities(const QString &text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] == QLatin1Char('&')) {
            // Decoded characters are not read again, so "&amp;eacute;" becomes "&eacute;" and
            // stays so. When readEntity returns i, it has appended nothing, and the "&" is copied
            // as text.
            const qsizetype next = readEntity(text, i, out);
            if (next != i) {
                i = next;
                continue;
            }
        }
        out.append(text[i]);
        ++i;
    }
    return out;
}

QString cleanPlain(const QString &raw)
{
    QString text = raw;
    // A soft hyphen is invisible in most places; it becomes a real one.
    text.replace(QChar(0xAD), QLatin1Char('-'));
    // NFC comes last, so that letters and combining marks left by resolveLatex become single
    // characters where Unicode has them.
    return typographicQuotes(collapseBlanks(text)).normalized(QString::NormalizationForm_C);
}

QString cleanTitle(const QString &raw)
{
    // Entities go first, since they can hide part of a LaTeX command: \&quot;u turns into \"u and
    // then into an accented letter. Braces may go only afterwards, because \c{c} needs them to be
    // recognized. The straight quote of \" is also why cleanPlain, which curls quotes, has to wait
    // until the end.
    QString text = resolveLatex(decodeEntities(raw));
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('{') || c == QLatin1Char('}'))
            continue;
        out.append(c);
    }
    return cleanPlain(out);
}

QList<PersonName> splitAanAuthors(const QString &rawField)
{
    // Decode while splitting: an entity's own ";" must not split a name.
    QStringList names;
    QString current;
    bool afterEntity = false;
    // With "Daum&eacute;; III, Hal", the entity sets afterEntity, the next ";" becomes a blank,
    // and the name goes on as "Daumé III, Hal". Any character other than an entity clears the
    // flag, so a second ";" would separate names again.
    for (qsizetype i = 0; i < rawField.size();) {
        const QChar c = rawField[i];
        if (c == QLatin1Char('&')) {
            const qsizetype next = readEntity(rawField, i, current);
            if (next != i) {
                i = next;
                afterEntity = true;
                continue;
            }
        }
        if (c == QLatin1Char(';')) {
            if (afterEntity) {
                current.append(QLatin1Char(' '));
            } else {
                names.append(current);
                current.clear();
            }
        } else {
            current.append(c);
        }
        afterEntity = false;
        ++i;
    }
    // The last name has no ";" behind it. If the field ended with one, this adds an empty name,
    // which the loop below skips.
    names.append(current);

    QList<PersonName> people;
    for (QString name : std::as_const(names)) {
        // Must come before cleanPlain, which would turn the straight quotes into typographic ones
        // that this call does not match.
        name.remove(QLatin1Char('"')); // "Schl&uuml;&quot;ter": no name holds quotes
        name = cleanPlain(name);
        if (name.isEmpty())
            continue;
        PersonName person = splitInvertedName(name);
        // The native name keeps the order and comma of the field, while lastName and firstName
        // hold the split parts.
        if (!isLatin(name))
            person.nativeName = name;
        people.append(person);
    }
    return people;
}

// Expects decoded text, as it resolves no entities. A name without a blank is all last name, in
// any script.
PersonName splitWrittenName(const QString &name)
{
    const QString clean = cleanPlain(name);
    PersonName person;
    if (clean.isEmpty())
        return person;
    if (!isLatin(clean))
        person.nativeName = clean;
    // cleanPlain leaves single spaces and none at the ends, so neither part can be empty. "A. B.
    // Smith" is cut at the last blank into "Smith" and "A. B."; an East Asian name is cut at the
    // first.
    const qsizetype firstBlank = clean.indexOf(QLatin1Char(' '));
    const qsizetype lastBlank = clean.lastIndexOf(QLatin1Char(' '));
    if (firstBlank < 0) {
        person.lastName = clean;
    } else if (isEastAsian(clean)) {
        person.lastName = clean.left(firstBlank);
        person.firstName = clean.mid(firstBlank + 1);
    } else {
        person.lastName = clean.mid(lastBlank + 1);
        person.firstName = clean.left(lastBlank);
    }
    return person;
}

// Gives entries such as "&foo; (3)", sorted by name. Names met by splitAanAuthors are counted too,
// as it shares readEntity.
QStringList unknownEntitiesSeen()
{
    QStringList list;
    const auto &seen = unknownEntities();
    for (auto it = seen.constBegin(); it != seen.constEnd(); ++it)
        list.append(QStringLiteral("&%1; (%2)").arg(it.key()).arg(it.value()));
    return list;
}

} // namespace CorpusText
