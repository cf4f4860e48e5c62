#pragma once

#include <QSaveFile>
#include <QString>

// Writes a bibliography file line by line: 8-bit text in the platform's
// default code page (or UTF-8, for formats that fix it), every line ended by
// carriage return and line feed.
// Goes through QSaveFile, so a write that fails anywhere (full disk, no
// permission, a folder given as the file) leaves any earlier file untouched.
//
// One exception keeps a file savable in a folder the user may not write to
// (a shared or synced folder): when the target exists and is writable but
// its folder is not, no temporary file can be made beside it, and the file
// is written in place instead; should that write fail, the earlier bytes
// are written back.
class BibliographyFileWriter
{
    Q_DISABLE_COPY_MOVE(BibliographyFileWriter)

public:
    enum class Encoding { Local8Bit, Utf8 };

    explicit BibliographyFileWriter(const QString &FileName, Encoding encoding = Encoding::Local8Bit);

    bool open();
    void writeLine(const QString &line);
    // Replaces the target with what was written; false when anything failed,
    // and then nothing is replaced.
    bool commit();

    // Whether the file would be written in place rather than through a
    // temporary file beside it.
    static bool writesInPlace(const QString &FileName);

private:
    bool failWriting();
    void restoreEarlierBytes();

    QSaveFile m_file;
    Encoding m_encoding = Encoding::Local8Bit;
    bool m_inPlace = false;
    QByteArray m_earlierBytes; // when written in place
    bool m_failed = false;
};
