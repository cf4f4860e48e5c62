#include "bibliography/BibTeXExport.h"

#include "bibliography/ArticleAuthors.h"

#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// Letters and digits of a text without accents, in lower case: "Müller"
// gives "muller"; texts in other scripts give nothing.
QString keyPart(const QString &text)
{
    QString part;
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c.unicode() < 128 && c.isLetterOrNumber())
            part.append(c.toLower());
    }
    return part;
}

QString firstWord(const QString &title)
{
    static const QRegularExpression word(u"[^\\s\\p{P}]{4,}"_s);
    const QRegularExpressionMatch match = word.match(title);
    return match.hasMatch() ? match.captured() : QString();
}

// "lee2004statistical", then "lee2004statisticala", "...b" and on for
// articles that would share it.
QString uniqueKey(const ArticleRecord &record, QSet<QString> &used)
{
    const QList<ArticleAuthor> authors = ArticleAuthors::of(record);
    QString base = keyPart(authors.isEmpty() ? QString() : authors.first().last);
    const QString year = keyPart(record.Year) == u"na"_s ? QString() : keyPart(record.Year);
    base += year + keyPart(firstWord(record.Title));
    if (base.isEmpty() || base.front().isDigit())
        base.prepend(u"article"_s + keyPart(record.PK));
    QString key = base;
    for (int n = 0; used.contains(key); ++n) {
        QString suffix;
        for (int k = n; k >= 0; k = k / 26 - 1)
            suffix.prepend(QChar(u'a' + k % 26));
        key = base + suffix;
    }
    used.insert(key);
    return key;
}

// A name part that holds a comma or " and " is braced, so that BibTeX
// reads it as one part; last names are always braced, so that particles
// ("van der") stay in the last name as the record has them.
QString namePart(const QString &text, bool always)
{
    const QString value = BibTeXExport::escaped(text);
    const bool brace = always || value.contains(u',') || value.contains(u" and "_s, Qt::CaseInsensitive);
    return brace ? u'{' + value + u'}' : value;
}

QString authorField(const ArticleRecord &record)
{
    QStringList names;
    for (const ArticleAuthor &author : ArticleAuthors::of(record)) {
        QString name = namePart(author.last, true);
        if (!author.first.isEmpty())
            name += u", "_s + namePart(author.first, false);
        names.append(name);
    }
    return names.join(u" and "_s);
}

// DOIs and links are read verbatim by LaTeX's url package and by
// biblatex: only braces, which BibTeX itself must see balanced, are escaped.
QString verbatim(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == u'{' || c == u'}' || c == u'\\')
            out += BibTeXExport::escaped(QString(c));
        else if (!c.isSpace())
            out += c;
    }
    return out;
}

QString field(const QString &name, const QString &value)
{
    return u"  "_s + name + u" = {"_s + value + u"},"_s;
}

} // namespace

QString BibTeXExport::escaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += u"$\\backslash$"_s; break;
        case '{': out += u"\\textbraceleft{}"_s; break;
        case '}': out += u"\\textbraceright{}"_s; break;
        case '%': case '&': case '#': case '$': case '_':
            out += u'\\';
            out += c;
            break;
        case '~': out += u"\\textasciitilde{}"_s; break;
        case '^': out += u"\\textasciicircum{}"_s; break;
        case '@': out += u"{@}"_s; break;
        case '\r': case '\n': case '\t':
            if (!out.endsWith(u' '))
                out += u' ';
            break;
        default: out += c;
        }
    }
    return out;
}

QStringList BibTeXExport::lines(const QList<ExportRow> &rows)
{
    QStringList out{u"% Encoding: UTF-8"_s, QString()};
    QSet<QString> used;
    for (const ExportRow &row : rows) {
        const ArticleRecord &r = row.record;
        QString type = u"misc"_s;
        QString source = u"howpublished"_s;
        if (r.SourceType == u"Journal"_s) {
            type = u"article"_s;
            source = u"journal"_s;
        } else if (r.SourceType == u"Conference"_s) {
            type = u"inproceedings"_s;
            source = u"booktitle"_s;
        }
        out.append(u'@' + type + u'{' + uniqueKey(r, used) + u',');
        if (const QString authors = authorField(r); !authors.isEmpty())
            out.append(field(u"author"_s, authors));
        // Double braces keep the title's letter case as it is.
        out.append(field(u"title"_s, u'{' + escaped(r.Title) + u'}'));
        if (!r.SourceName.isEmpty())
            out.append(field(source, escaped(r.SourceName)));
        if (!r.Year.isEmpty() && r.Year != u"n/a"_s)
            out.append(field(u"year"_s, escaped(r.Year)));
        if (!r.DOI.isEmpty())
            out.append(field(u"doi"_s, verbatim(r.DOI)));
        if (!r.Abstract.isEmpty())
            out.append(field(u"abstract"_s, escaped(r.Abstract)));
        const QStringList keywords = r.Keywords.split(u',', Qt::SkipEmptyParts);
        if (!keywords.isEmpty())
            out.append(field(u"keywords"_s, escaped(keywords.join(u", "_s))));
        if (!r.FullVersionURL.isEmpty() && r.FullVersionURL != u"n/a"_s)
            out.append(field(u"url"_s, verbatim(r.FullVersionURL)));
        out.append(u"}"_s);
        out.append(QString());
    }
    return out;
}
