#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Files for the bibliography tests: the real RIS exports among the fixtures,
// and small files written into a temporary folder that lives as long as the
// object.
class TestFiles
{
public:
    // What every test does before anything reads settings: test-mode
    // settings, private to this process, and the application's names.
    static void prepareApplication();

    static QString fixture(const QString &name); // fixtures/ris/<name>
    static QByteArray contents(const QString &file);
    static void writeFile(const QString &file, const QByteArray &bytes);

    bool isValid() const { return m_dir.isValid(); }
    QString path(const QString &name = QString()) const;
    // A new file of these bytes.
    QString write(const QByteArray &bytes);

private:
    QTemporaryDir m_dir;
    int m_files = 0;
};
