#pragma once

#include <QSaveFile>
#include <QString>

// Writes a bibliography file line by line: 8-bit text in the platform's
// default code page, every line ended by carriage return and line feed.
// Goes through QSaveFile, so a write that fails anywhere (full disk, no
// permission, a folder given as the file) leaves any earlier file untouched.
class BibliographyFileWriter
{
    Q_DISABLE_COPY_MOVE(BibliographyFileWriter)

public:
    explicit BibliographyFileWriter(const QString &FileName);

    bool open();
    void writeLine(const QString &line);
    // Replaces the target with what was written; false when anything failed.
    bool commit();

private:
    QSaveFile m_file;
};
