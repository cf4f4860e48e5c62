// Any bytes as a Pearl List file: telling its format and reading it as RIS,
// BibTeX or a DOI list never crashes or hangs.

#include "bibliography/BibTeXSeeds.h"
#include "bibliography/DoiListSeeds.h"
#include "bibliography/PearlListFormat.h"
#include "bibliography/RisLineReader.h"
#include "bibliography/RisRecordReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The readers take file names, as Load Pearl List hands them one.
    static const QTemporaryDir folder;
    static const QString fileName = folder.filePath(QStringLiteral("pearls.ris"));
    {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    RisLineReader lines;
    if (lines.open(fileName) == RisLineReader::OpenResult::Opened) {
        QList<RisReference> bibTeXReferences;
        if (PearlListFormat::of(lines, fileName, &bibTeXReferences) == PearlListFormat::Format::Ris
            && lines.rewind()) {
            RisRecordReader records(lines);
            RisReference reference;
            while (records.readNext(reference))
                (void)reference.surname();
        }
    }
    QList<RisReference> references;
    DoiListSeeds::read(fileName, references);
    BibTeXSeeds::read(fileName, references);
    return 0;
}
