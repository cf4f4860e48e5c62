#include "bibliography/DoiListSeeds.h"

#include "bibliography/RisLineReader.h"
#include "service/DOIText.h"

#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

QString DoiListSeeds::doiOf(const QString &line)
{
    // A registrant code of digits (dots between), a slash, and no blanks.
    static const QRegularExpression doi(u"^10\\.\\d{4,9}(?:\\.\\d+)*/\\S+$"_s);
    const QString bare = DOIText::bare(line);
    return doi.match(bare).hasMatch() ? bare : QString();
}

bool DoiListSeeds::read(const QString &FileName, QList<RisReference> &references)
{
    references.clear();
    RisLineReader lines;
    const RisLineReader::OpenResult opened = lines.open(FileName);
    if (opened == RisLineReader::OpenResult::Empty)
        return true;
    if (opened != RisLineReader::OpenResult::Opened)
        return false;
    QSet<QString> seen;
    while (!lines.atEnd()) {
        // Line feeds alone end lines here too: the reader turns such files
        // into carriage return and line feed ends.
        for (const QString &line : lines.readLine().split(u'\n')) {
            const QString doi = doiOf(line);
            if (doi.isEmpty() || seen.contains(doi.toLower()))
                continue;
            seen.insert(doi.toLower());
            RisReference reference;
            reference.DOI = doi;
            references.append(reference);
        }
    }
    return !lines.readFailed();
}
