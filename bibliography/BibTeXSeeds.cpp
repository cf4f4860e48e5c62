#include "bibliography/BibTeXSeeds.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <bibutils/bibutils.h>
// bibutils names its reference types as macros; this one would hide a field.
#undef DOI

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The file's text as UTF-8, read as UTF-8 or, when it is not valid UTF-8,
// as Latin-1. bibutils is always handed UTF-8: its own conversion from
// 8-bit code pages converts names twice.
bool utf8TextOf(const QString &FileName, QByteArray &text)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    if (text.startsWith("\xef\xbb\xbf"))
        text.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(text);
    if (utf8.hasError())
        text = QString::fromLatin1(text).toUtf8();
    return true;
}

bool staysInEntryType(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':'
        || c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

// bibutils takes an entry's type from a line that starts with "@" (after
// blanks), up to a brace, parenthesis or blank, and resolves LaTeX in it.
// A type that comes out empty ("\emph", "$$", "}") makes its crossref
// resolution read a null pointer and crash, so such a type is given as
// "misc". Types of letters, digits, "_:-." or other scripts stay as written.
// One pass, copying only once a type is changed, so a file of many such
// entries costs no more than one of few.
void makeEntryTypesReadable(QByteArray &text)
{
    static const QByteArray kReadableType = "misc";
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    const auto endsType = [&](char c) { return isBlank(c) || c == '{' || c == '(' || c == '\r' || c == '\n'; };
    QByteArray readable;
    qsizetype copied = 0; // text before this is in readable, once it is used
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype p = i;
        while (p < text.size() && isBlank(text.at(p)))
            ++p;
        if (p < text.size() && text.at(p) == '@') {
            qsizetype from = p + 1;
            while (from < text.size() && isBlank(text.at(from)))
                ++from;
            qsizetype to = from;
            bool plain = true;
            while (to < text.size() && !endsType(text.at(to))) {
                plain = plain && staysInEntryType(text.at(to));
                ++to;
            }
            if (!plain) {
                if (copied == 0)
                    readable.reserve(text.size());
                readable.append(QByteArrayView(text).sliced(copied, from - copied));
                readable.append(kReadableType);
                copied = to;
            }
            p = to;
        }
        // On to the next line, whichever its ends are.
        while (p < text.size() && text.at(p) != '\n' && text.at(p) != '\r')
            ++p;
        i = p + 1;
    }
    if (copied == 0)
        return;
    readable.append(QByteArrayView(text).sliced(copied));
    text = std::move(readable);
}

// What bibutils leaves of LaTeX: commands it does not know. A few stand
// for punctuation; any other is replaced by its name (\TeX by TeX), and
// spacing commands (\!, \,) by nothing, so that a title search sees words.
QString withoutLaTeX(const QString &text)
{
    static const QRegularExpression command(u"\\\\([A-Za-z]+)(?:\\{\\})?|\\\\([^A-Za-z])"_s);
    static const QHash<QString, QString> punctuation = {
        {u"emdash"_s, u"\u2014"_s}, {u"textemdash"_s, u"\u2014"_s}, {u"endash"_s, u"\u2013"_s},
        {u"textendash"_s, u"\u2013"_s}, {u"hyphen"_s, u"-"_s}, {u"slash"_s, u"/"_s},
        {u"ldots"_s, u"\u2026"_s}, {u"dots"_s, u"\u2026"_s}, {u"textellipsis"_s, u"\u2026"_s},
    };
    if (!text.contains(u'\\'))
        return text;
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = command.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).mid(last, match.capturedStart() - last);
        if (match.hasCaptured(1)) {
            // bibutils drops the braces that ended a command ("\\emdash{}the"
            // reaches us as "\\emdashthe"), so a known name may start a longer one.
            QString name = match.captured(1);
            for (auto known = punctuation.cbegin(); known != punctuation.cend(); ++known) {
                if (name.startsWith(known.key()) && !punctuation.contains(name)) {
                    name = known.value() + name.mid(known.key().size());
                    break;
                }
            }
            out += punctuation.value(name, name);
        }
        else if (match.captured(2) == u"&"_s || match.captured(2) == u"%"_s || match.captured(2) == u"$"_s
                 || match.captured(2) == u"#"_s || match.captured(2) == u"_"_s)
            out += match.captured(2);
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out.simplified();
}

QString valueAt(fields *f, int n)
{
    return QString::fromUtf8(static_cast<const char *>(fields_value(f, n, FIELDS_CHRP_NOUSE)));
}

// The first value of one of the tags at the given level (the entry's own
// is LEVEL_MAIN, the book or journal holding it the next).
QString firstOf(fields *f, std::initializer_list<const char *> tags, int level = LEVEL_MAIN)
{
    for (int n = 0; n < fields_num(f); ++n) {
        if (fields_level(f, n) != level)
            continue;
        const QByteArray tag(static_cast<const char *>(fields_tag(f, n, FIELDS_CHRP_NOUSE)));
        for (const char *wanted : tags) {
            if (tag == wanted)
                return valueAt(f, n);
        }
    }
    return QString();
}

// bibutils keeps a name as "Last|First|Middle".
QString personOf(const QString &name)
{
    QStringList parts = name.split(u'|');
    const QString last = parts.takeFirst();
    const QString first = parts.join(u' ').simplified();
    return first.isEmpty() ? last : last + u", "_s + first;
}

struct Params
{
    param p;
    Params() { bibl_initparams(&p, BIBL_BIBTEXIN, BIBL_MODSOUT, const_cast<char *>("quarlen-search")); }
    ~Params() { bibl_freeparams(&p); }
};

struct References
{
    bibl b;
    References() { bibl_init(&b); }
    ~References() { bibl_free(&b); }
};

struct FileCloser
{
    void operator()(FILE *file) const { std::fclose(file); }
};

} // namespace

bool BibTeXSeeds::read(const QString &FileName, QList<RisReference> &references)
{
    references.clear();
    QByteArray text;
    if (!utf8TextOf(FileName, text))
        return false;
    if (text.isEmpty())
        return true;
    makeEntryTypesReadable(text);
    const std::unique_ptr<FILE, FileCloser> file(fmemopen(text.data(), std::size_t(text.size()), "rb"));
    if (!file)
        return false;
    QByteArray name = QFile::encodeName(FileName);

    Params params;
    params.p.nosplittitle = 1;
    params.p.verbose = 0;
    params.p.charsetin = BIBL_CHARSET_UNICODE;
    params.p.utf8in = 1;
    params.p.charsetin_src = BIBL_SRC_USER;
    params.p.charsetout = BIBL_CHARSET_UNICODE;
    params.p.charsetout_src = BIBL_SRC_USER;
    params.p.utf8out = 1;
    params.p.utf8bom = 0;
    params.p.latexout = 0;
    params.p.xmlout = BIBL_XMLOUT_FALSE;

    References read;
    if (bibl_read(&read.b, file.get(), name.data(), &params.p) != BIBL_OK)
        return false;
    for (long i = 0; i < read.b.n; ++i) {
        fields *entry = read.b.ref[i];
        RisReference reference;
        reference.Title = firstOf(entry, {"TITLE"});
        // An entry without a title of its own (@inbook with only a chapter
        // number, a whole journal issue) stands for the work that holds it.
        if (reference.Title.isEmpty())
            reference.Title = firstOf(entry, {"TITLE"}, LEVEL_MAIN + 1);
        reference.Title = withoutLaTeX(reference.Title);
        reference.DOI = firstOf(entry, {"DOI"}).trimmed();
        const QString author = firstOf(entry, {"AUTHOR", "AUTHOR:CORP", "AUTHOR:ASIS"});
        reference.FirstAuthor = author.isEmpty() ? QString() : withoutLaTeX(personOf(author));
        if (reference.Title.isEmpty() && reference.DOI.isEmpty())
            continue;
        references.append(reference);
    }
    return true;
}
