#include "bibliography/RisLineReader.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 ChunkSize = 64 * 1024;
const QByteArray ByteOrderMark("\xEF\xBB\xBF");

} // namespace

RisLineReader::OpenResult RisLineReader::open(const QString &FileName)
{
    // Only regular files: a device or pipe might never end or never open.
    if (!QFileInfo(FileName).isFile())
        return OpenResult::CannotOpen;
    m_file.setFileName(FileName);
    if (!m_file.open(QIODevice::ReadOnly))
        return OpenResult::CannotOpen;

    startReading(&m_file);
    m_keepConsumed = true;
    while (m_buffer.size() < ByteOrderMark.size() && fill()) {
    }
    if (m_readFailed)
        return OpenResult::CannotRead;
    const qsizetype start = m_buffer.startsWith(ByteOrderMark) ? ByteOrderMark.size() : 0;
    m_pos = m_scannedTo = start;
    if (atEnd())
        return m_readFailed ? OpenResult::CannotRead : OpenResult::Empty;

    QByteArray firstLine = readRawLine();
    const bool firstLineReachedEnd = atEnd();
    m_keepConsumed = false;
    if (m_readFailed)
        return OpenResult::CannotRead;
    if (!firstLineReachedEnd) {
        // Carriage returns end the lines: read again from the start.
        m_pos = m_scannedTo = start;
        return OpenResult::Opened;
    }

    // No line end but line feeds, if any: read a copy with proper ends.
    m_convertedText = firstLine.replace('\n', "\r\n").append("\r\n");
    m_file.close();
    m_copy = std::make_unique<QTemporaryFile>(QDir::tempPath() + u"/quarlen-ris-XXXXXX.ris"_s);
    if (m_copy->open() && m_copy->write(m_convertedText) == m_convertedText.size()
        && m_copy->flush() && m_copy->seek(0)) {
        m_convertedText.clear();
        startReading(m_copy.get());
    } else {
        m_copy.reset();
        m_memoryCopy.setBuffer(&m_convertedText);
        m_memoryCopy.open(QIODevice::ReadOnly);
        startReading(&m_memoryCopy);
    }
    return OpenResult::Opened;
}

void RisLineReader::startReading(QIODevice *device)
{
    m_device = device;
    m_buffer.clear();
    m_pos = m_scannedTo = 0;
    m_deviceEnded = false;
}

bool RisLineReader::atEnd()
{
    return m_device == nullptr || (m_pos >= m_buffer.size() && !fill());
}

QString RisLineReader::readLine()
{
    return QString::fromLocal8Bit(readRawLine());
}

QByteArray RisLineReader::readRawLine()
{
    if (m_device == nullptr)
        return {};
    for (;;) {
        const qsizetype cr = m_buffer.indexOf('\r', m_scannedTo);
        if (cr >= 0) {
            // A line feed right after the carriage return belongs to the line end.
            if (cr + 1 == m_buffer.size() && fill())
                continue;
            const QByteArray line = m_buffer.mid(m_pos, cr - m_pos);
            m_pos = cr + 1;
            if (m_pos < m_buffer.size() && m_buffer.at(m_pos) == '\n')
                ++m_pos;
            m_scannedTo = m_pos;
            return line;
        }
        m_scannedTo = m_buffer.size();
        if (!fill()) {
            const QByteArray line = m_buffer.mid(m_pos);
            m_pos = m_scannedTo = m_buffer.size();
            return line;
        }
    }
}

bool RisLineReader::fill()
{
    if (m_deviceEnded)
        return false;
    if (!m_keepConsumed && m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_scannedTo -= m_pos;
        m_pos = 0;
    }
    const qsizetype oldSize = m_buffer.size();
    m_buffer.resize(oldSize + ChunkSize);
    const qint64 got = m_device->read(m_buffer.data() + oldSize, ChunkSize);
    m_buffer.resize(oldSize + qMax<qint64>(got, 0));
    if (got < 0)
        m_readFailed = true;
    if (got <= 0) {
        m_deviceEnded = true;
        return false;
    }
    return true;
}
