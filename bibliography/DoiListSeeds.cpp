/*
 * Collects the DOIs of a file line by line, without repeats, and hands them over only when the
 * read succeeded.
 */
#include "bibliography/DoiListSeeds.h"

#include "bibliography/ShortLines.h"
#include "service/DOIText.h"

#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

QString DoiListSeeds::doiOf(const QString &line)
{
    // A registrant code of digits (dots between), a slash, and no blanks.
    static const QRegularExpression doi(u"^10\\.\\d{4,9}(?:\\.\\d+)*/\\S+$"_s);
    // The pattern must cover the whole bare text: "10.1000/xyz" matches, "10.12/x" does not, as at
    // least four digits must follow the first dot.
    const QString bare = DOIText::bare(line);
    return doi.match(bare).hasMatch() ? bare : QString();
}

bool DoiListSeeds::read(const QString &FileName, QList<RisReference> &references)
{
    references.clear();
    QSet<QString> seen;
    QList<RisReference> read;
    const bool ok = ShortLines::read(FileName, [&](const QString &line) {
        const QString doi = doiOf(line);
        if (!doi.isEmpty() && !seen.contains(doi.toLower())) {
            // Lower case serves only as the key for finding repeats; the reference keeps the
            // letter case of the first occurrence.
            seen.insert(doi.toLower());
            RisReference reference;
            reference.DOI = doi;
            read.append(reference);
        }
        return true;
    });
    if (ok)
        references = read;
    return ok;
}
