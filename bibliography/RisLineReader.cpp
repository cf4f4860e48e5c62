#include "bibliography/RisLineReader.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kChunkSize = 64 * 1024;
// A line kept whole is decoded in pieces of about this size, so its bytes
// are not held next to its text.
constexpr qsizetype kDecodePiece = 1024 * 1024;
const QByteArray kByteOrderMark("\xEF\xBB\xBF");

// Moves the bytes of `raw` up to its last ASCII byte into `text`. An ASCII
// byte always ends a character in UTF-8 and in 8-bit code pages, so the
// pieces decode to the same text as the whole.
void decodeCompletePart(QByteArray &raw, QString &text)
{
    qsizetype end = raw.size();
    while (end > 0 && uchar(raw.at(end - 1)) >= 0x80)
        --end;
    if (end == 0)
        return;
    text += QString::fromLocal8Bit(QByteArrayView(raw).first(end));
    raw.remove(0, end);
}

} // namespace

RisLineReader::OpenResult RisLineReader::open(const QString &FileName)
{
    // Only regular files: a device or pipe might never end or never open.
    if (!QFileInfo(FileName).isFile())
        return OpenResult::CannotOpen;
    m_file.setFileName(FileName);
    if (!m_file.open(QIODevice::ReadOnly))
        return OpenResult::CannotOpen;

    const QByteArray head = m_file.read(kByteOrderMark.size());
    if (head.isNull() && m_file.error() != QFileDevice::NoError)
        return OpenResult::CannotRead;
    const qint64 start = head == kByteOrderMark ? kByteOrderMark.size() : 0;
    if (!m_file.seek(start))
        return OpenResult::CannotRead;
    startReading(&m_file, start, '\r');
    return findLineEnds();
}

// Whether the file has a carriage return: if not, every line feed ends a
// line, and a converted copy is read instead.
RisLineReader::OpenResult RisLineReader::findLineEnds()
{
    qint64 total = 0;
    QByteArray chunk(kChunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 got = m_file.read(chunk.data(), kChunkSize);
        if (got < 0)
            return OpenResult::CannotRead;
        if (got == 0)
            break;
        total += got;
        if (QByteArrayView(chunk.constData(), got).contains('\r'))
            return rewind() ? OpenResult::Opened : OpenResult::CannotRead;
    }
    if (total == 0)
        return OpenResult::Empty;
    if (!m_file.seek(m_start))
        return OpenResult::CannotRead;
    if (writeConvertedCopy()) {
        startReading(m_copy.get(), 0, '\r');
    } else {
        m_copy.reset();
        startReading(&m_file, m_start, '\n');
    }
    return rewind() ? OpenResult::Opened : OpenResult::CannotRead;
}

// The file's text with every line feed made carriage return plus line feed,
// and one more line end at the end.
bool RisLineReader::writeConvertedCopy()
{
    m_copy = std::make_unique<QTemporaryFile>(QDir::tempPath() + u"/quarlen-ris-XXXXXX.ris"_s);
    if (!m_copy->open())
        return false;
    QByteArray chunk(kChunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 got = m_file.read(chunk.data(), kChunkSize);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        const QByteArray converted = QByteArray(chunk.constData(), got).replace('\n', "\r\n");
        if (m_copy->write(converted) != converted.size())
            return false;
    }
    return m_copy->write("\r\n") == 2 && m_copy->flush();
}

void RisLineReader::startReading(QIODevice *device, qint64 start, char lineEnd)
{
    m_device = device;
    m_start = start;
    m_lineEnd = lineEnd;
}

bool RisLineReader::rewind()
{
    if (m_device == nullptr)
        return false;
    m_buffer.clear();
    m_pos = 0;
    m_deviceEnded = false;
    m_finalLineEndAdded = false;
    m_readFailed = !m_device->seek(m_start);
    if (m_readFailed)
        m_deviceEnded = true;
    return !m_readFailed;
}

bool RisLineReader::atEnd()
{
    return m_device == nullptr || (m_pos >= m_buffer.size() && !fill());
}

QString RisLineReader::readLine()
{
    return readLine(nullptr);
}

QString RisLineReader::readLine(const QList<QByteArray> &wholeLineTags)
{
    return readLine(&wholeLineTags);
}

QString RisLineReader::readLine(const QList<QByteArray> *wholeLineTags)
{
    QString text;
    QByteArray raw; // bytes of the line kept and not decoded yet
    bool decided = wholeLineTags == nullptr;
    bool keep = true;
    for (;;) {
        if (m_pos >= m_buffer.size() && !fill())
            break;
        const qsizetype end = m_buffer.indexOf(m_lineEnd, m_pos);
        const qsizetype stop = end < 0 ? m_buffer.size() : end;
        if (keep) {
            raw.append(m_buffer.constData() + m_pos, stop - m_pos);
            if (!decided && (raw.size() >= kTagLength || end >= 0)) {
                decided = true;
                keep = raw.size() < kTagLength || wholeLineTags->contains(raw.first(kTagLength));
                if (!keep)
                    raw.truncate(kTagLength);
            }
            if (keep && raw.size() >= kDecodePiece)
                decodeCompletePart(raw, text);
        }
        m_pos = stop;
        if (end >= 0) {
            m_pos = end + 1;
            // A line feed right after the carriage return belongs to the line end.
            if (m_lineEnd == '\r' && (m_pos < m_buffer.size() || fill()) && m_buffer.at(m_pos) == '\n')
                ++m_pos;
            break;
        }
    }
    text += QString::fromLocal8Bit(raw);
    return text;
}

// Drops what was read and reads the next chunk; false at the end.
bool RisLineReader::fill()
{
    if (m_device == nullptr)
        return false;
    m_buffer.remove(0, m_pos);
    m_pos = 0;
    if (!m_deviceEnded) {
        const qsizetype oldSize = m_buffer.size();
        m_buffer.resize(oldSize + kChunkSize);
        const qint64 got = m_device->read(m_buffer.data() + oldSize, kChunkSize);
        m_buffer.resize(oldSize + qMax<qint64>(got, 0));
        if (got > 0)
            return true;
        m_deviceEnded = true;
        m_readFailed = got < 0;
    }
    // Read without a copy, the file ends with a line end as the copy does.
    if (m_lineEnd == '\n' && !m_finalLineEndAdded && !m_readFailed) {
        m_finalLineEndAdded = true;
        m_buffer.append('\n');
        return true;
    }
    return false;
}
