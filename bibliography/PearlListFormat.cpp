/*
 * Tells the kind of a file by trying RIS first, then BibTeX, then DOIs. The RIS check goes through
 * a line reader and rewinds it; the other two read the file by name.
 */
#include "bibliography/PearlListFormat.h"

#include "bibliography/BibTeXSeeds.h"
#include "bibliography/DoiListSeeds.h"
#include "bibliography/RisLineReader.h"
#include "bibliography/ShortLines.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

PearlListFormat::Format PearlListFormat::of(const QString &FileName)
{
    RisLineReader lines;
    if (lines.open(FileName) != RisLineReader::OpenResult::Opened)
        return Format::None;
    return of(lines, FileName);
}

PearlListFormat::Format PearlListFormat::of(RisLineReader &lines, const QString &FileName,
                                            QList<RisReference> *bibTeXReferences)
{
    // RIS as the import reads it; lines of other tags are never held whole.
    const QList<QByteArray> risTag{QByteArrayLiteral("TY ")};
    bool ris = false;
    while (!lines.atEnd() && !ris)
        ris = RisReference::tagOf(lines.readLine(risTag)) == u"TY "_s;
    // The rewind comes before either answer, so that the reader is back at its start for an RIS
    // file too; if it fails, the answer is None.
    if (!lines.rewind())
        return Format::None;
    if (ris)
        return Format::Ris;
    return ofOtherThanRis(FileName, bibTeXReferences);
}

PearlListFormat::Format PearlListFormat::ofOtherThanRis(const QString &FileName,
                                                        QList<RisReference> *bibTeXReferences)
{
    // Matches "@article{" as well as " @ Book (", but not an @ further along in a line of text.
    static const QRegularExpression entryStart(u"^\\s*@\\s*[A-Za-z]+\\s*[{(]"_s);
    bool entryLine = false;
    bool doiLine = false;
    ShortLines::read(FileName, [&](const QString &line) {
        entryLine = entryLine || entryStart.match(line).hasMatch();
        doiLine = doiLine || !DoiListSeeds::doiOf(line).isEmpty();
        // Only an entry line ends the scan. A DOI line does not, because an entry further down
        // would still take precedence.
        return !entryLine;
    });
    QList<RisReference> references;
    // A line that looks like an entry is not enough: the read must also yield a reference,
    // otherwise the DOI answer applies.
    if (entryLine && BibTeXSeeds::read(FileName, references) && !references.isEmpty()) {
        // The caller's list is touched only when the answer is BibTeX.
        if (bibTeXReferences != nullptr)
            *bibTeXReferences = std::move(references);
        return Format::BibTeX;
    }
    return doiLine ? Format::DoiList : Format::None;
}
