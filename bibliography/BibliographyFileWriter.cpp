#include "bibliography/BibliographyFileWriter.h"

#include <QFileInfo>

BibliographyFileWriter::BibliographyFileWriter(const QString &FileName, Encoding encoding)
    : m_file(FileName)
    , m_encoding(encoding)
    , m_inPlace(writesInPlace(FileName))
{
    m_file.setDirectWriteFallback(m_inPlace);
}

bool BibliographyFileWriter::writesInPlace(const QString &FileName)
{
    const QFileInfo target(FileName);
    return target.isFile() && target.isWritable() && !QFileInfo(target.absolutePath()).isWritable();
}

bool BibliographyFileWriter::open()
{
    if (m_inPlace) {
        QFile earlier(m_file.fileName());
        if (!earlier.open(QIODevice::ReadOnly))
            return false;
        m_earlierBytes = earlier.readAll();
        if (earlier.error() != QFileDevice::NoError)
            return false;
    }
    return m_file.open(QIODevice::WriteOnly);
}

void BibliographyFileWriter::writeLine(const QString &line)
{
    if (m_failed)
        return;
    QByteArray bytes = m_encoding == Encoding::Utf8 ? line.toUtf8() : line.toLocal8Bit();
    bytes.append("\r\n");
    m_failed = m_file.write(bytes) != bytes.size();
}

bool BibliographyFileWriter::commit()
{
    // QSaveFile buffers the last writes and still renames when writing them
    // out fails inside commit(), so everything is written out and checked
    // first; a failure anywhere cancels the commit.
    if (m_failed || !m_file.flush() || m_file.error() != QFileDevice::NoError)
        return failWriting();
    if (m_file.commit())
        return true;
    restoreEarlierBytes();
    return false;
}

bool BibliographyFileWriter::failWriting()
{
    m_file.cancelWriting();
    m_file.commit(); // closes; removes the temporary file
    restoreEarlierBytes();
    return false;
}

void BibliographyFileWriter::restoreEarlierBytes()
{
    // Written in place, the target was emptied when it was opened.
    if (!m_inPlace)
        return;
    QFile earlier(m_file.fileName());
    if (earlier.open(QIODevice::WriteOnly))
        earlier.write(m_earlierBytes);
}
