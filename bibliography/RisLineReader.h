#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryFile>
#include <memory>

// Reads an RIS file line by line. A line ends at carriage return plus line
// feed, or at a carriage return alone; a line feed alone does not end a line.
// A file without any carriage return (when reading its first line reaches the
// end) is read through a temporary copy whose line feeds have become carriage
// return plus line feed. A leading UTF-8 byte-order mark is dropped. Lines are
// decoded from the platform's default 8-bit code page. Only regular files
// are opened (symbolic links to them included).
//
// The copy is a QTemporaryFile (created exclusively, readable by the user
// only) owned by the reader, so it is removed however the reading ends.
class RisLineReader
{
    Q_DISABLE_COPY_MOVE(RisLineReader)

public:
    enum class OpenResult { Opened, CannotOpen, CannotRead, Empty };

    RisLineReader() = default;
    ~RisLineReader() = default;

    OpenResult open(const QString &FileName);

    // True when no further line can be read (the end, or a read error).
    bool atEnd();
    // The next line without its line end; empty text at the end.
    QString readLine();

    bool readFailed() const { return m_readFailed; }
    bool readsTemporaryCopy() const { return m_copy != nullptr; }

private:
    QByteArray readRawLine();
    bool fill();
    void startReading(QIODevice *device);

    QFile m_file;
    std::unique_ptr<QTemporaryFile> m_copy;
    // Used only when no temporary copy can be written: the same converted
    // text, read from memory, so the file still loads.
    QByteArray m_convertedText;
    QBuffer m_memoryCopy;

    QIODevice *m_device = nullptr;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qsizetype m_scannedTo = 0; // no carriage return in m_buffer[m_pos, m_scannedTo)
    bool m_deviceEnded = false;
    bool m_readFailed = false;
    bool m_keepConsumed = false; // while the first line is read, it may be read again
};
