#include "bibliography/PearlListFormat.h"

#include "bibliography/BibTeXSeeds.h"
#include "bibliography/DoiListSeeds.h"
#include "bibliography/RisLineReader.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

PearlListFormat::Format PearlListFormat::of(const QString &FileName)
{
    static const QRegularExpression entryStart(u"^\\s*@\\s*[A-Za-z]+\\s*[{(]"_s);
    RisLineReader lines;
    if (lines.open(FileName) != RisLineReader::OpenResult::Opened)
        return Format::None;
    bool entryLine = false;
    bool doiLine = false;
    while (!lines.atEnd()) {
        const QString read = lines.readLine();
        if (RisReference::tagOf(read) == u"TY "_s)
            return Format::Ris;
        for (const QString &line : read.split(u'\n')) {
            entryLine = entryLine || entryStart.match(line).hasMatch();
            doiLine = doiLine || !DoiListSeeds::doiOf(line).isEmpty();
        }
    }
    QList<RisReference> references;
    if (entryLine && BibTeXSeeds::read(FileName, references) && !references.isEmpty())
        return Format::BibTeX;
    return doiLine ? Format::DoiList : Format::None;
}
