#pragma once

#include <QString>
#include <QStringList>
#include <string_view>

// Cleaning of the corpus files' text, done once when the database is built so
// that answers carry plain Unicode: no HTML entities, no BibTeX markup, no
// stray Windows-1252 bytes.
namespace CorpusText
{

struct PersonName
{
    QString lastName;
    QString firstName;
    // The name as written in its own script, for names that are not Latin.
    QString nativeName;
};

// UTF-8 text in which a byte that cannot start or continue a sequence is read
// as Windows-1252, and a sequence cut short (its rest lost upstream) is dropped.
QString decodeBytes(std::string_view bytes);

// Replaces HTML character references (&eacute;, &#x10D;, &#233;) by their
// characters; references in the C1 range name Windows-1252 characters, as
// browsers read them. Unknown names stay as written.
QString decodeEntities(const QString &text);

// A title or venue as it should be shown: entities decoded, LaTeX accents and
// escapes resolved, BibTeX protective braces removed, then as cleanPlain.
QString cleanTitle(const QString &raw);

// Blanks collapsed and trimmed, straight double quotes made typographic,
// NFC; for venues, keywords and the like.
QString cleanPlain(const QString &raw);

// Splits an ACL Anthology author field ("Last, First; Last, First"), written
// with HTML entities, into names. A ";" right after an entity's own ";" is a
// broken blank of the same name ("Daum&eacute;; III, Hal"), not a separator.
QList<PersonName> splitAanAuthors(const QString &rawField);

// Splits a "First Middle Last" name; names in Chinese, Japanese or Korean
// script are family name first.
PersonName splitWrittenName(const QString &name);

// The entity names that decodeEntities met and could not resolve, with counts,
// since the process started (for the import's report).
QStringList unknownEntitiesSeen();

} // namespace CorpusText
