#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryFile>
#include <memory>

// Reads an RIS file line by line. A line ends at carriage return plus line
// feed, or at a carriage return alone; a line feed alone does not end a line.
// A file without any carriage return is read through a temporary copy whose
// line feeds have become carriage return plus line feed. A leading UTF-8
// byte-order mark is dropped. Lines are decoded from the platform's default
// 8-bit code page. Only regular files are opened (symbolic links to them
// included).
//
// Memory stays bounded whatever the file: it is read in chunks, the copy is
// written while streaming, and a line whose tag the caller does not need
// whole is skipped past its tag without being held.
//
// The copy is a QTemporaryFile (created exclusively, readable by the user
// only) owned by the reader, so it is removed however the reading ends.
// When no copy can be written, the file itself is read with line feeds as
// line ends, which gives the same lines.
//
// The file stays open from open() until the reader goes, so it can be
// checked first and then read again from the start (rewind()), even when it
// is removed or replaced in between.
class RisLineReader
{
    Q_DISABLE_COPY_MOVE(RisLineReader)

public:
    enum class OpenResult { Opened, CannotOpen, CannotRead, Empty };

    static constexpr qsizetype kTagLength = 3;

    RisLineReader() = default;
    ~RisLineReader() = default;

    OpenResult open(const QString &FileName);
    // Back to the first line; false when the file cannot be read again.
    bool rewind();

    // True when no further line can be read (the end, or a read error).
    bool atEnd();
    // The next line without its line end; empty text at the end.
    QString readLine();
    // The same, except that a line whose first three characters are none of
    // `wholeLineTags` comes back as those three characters only.
    QString readLine(const QList<QByteArray> &wholeLineTags);

    bool readFailed() const { return m_readFailed; }
    bool readsTemporaryCopy() const { return m_copy != nullptr; }

private:
    QString readLine(const QList<QByteArray> *wholeLineTags);
    OpenResult findLineEnds();
    bool writeConvertedCopy();
    void startReading(QIODevice *device, qint64 start, char lineEnd);
    bool fill();

    QFile m_file;
    std::unique_ptr<QTemporaryFile> m_copy;

    QIODevice *m_device = nullptr;
    qint64 m_start = 0;     // where the first line starts in m_device
    char m_lineEnd = '\r';  // '\n' only when reading a file without carriage returns itself
    QByteArray m_buffer;    // unread bytes from m_pos on
    qsizetype m_pos = 0;
    bool m_deviceEnded = false;
    bool m_finalLineEndAdded = false;
    bool m_readFailed = false;
};
