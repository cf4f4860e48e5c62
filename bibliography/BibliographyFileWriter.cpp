#include "bibliography/BibliographyFileWriter.h"

BibliographyFileWriter::BibliographyFileWriter(const QString &FileName)
    : m_file(FileName)
{
}

bool BibliographyFileWriter::open()
{
    return m_file.open(QIODevice::WriteOnly);
}

void BibliographyFileWriter::writeLine(const QString &line)
{
    // QSaveFile remembers a failed write and refuses the commit, so the
    // result of each write need not be checked here.
    QByteArray bytes = line.toLocal8Bit();
    bytes.append("\r\n");
    m_file.write(bytes);
}

bool BibliographyFileWriter::commit()
{
    return m_file.commit();
}
