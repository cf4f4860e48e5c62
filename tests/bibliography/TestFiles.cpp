/*
 * Finds fixtures and reads or writes small test files; a failed read yields marker bytes that show
 * up in a comparison, while a failed write ends the run.
 */
#include "TestFiles.h"

#include "support/TestSettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

void TestFiles::prepareApplication()
{
    isolateTestSettings();
}

QString TestFiles::fixture(const QString &name)
{
    return QStringLiteral(QUARLEN_FIXTURES_DIR "/ris/") + name;
}

QByteArray TestFiles::contents(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void TestFiles::writeFile(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write a test file");
}

QString TestFiles::path(const QString &name) const
{
    return name.isEmpty() ? m_dir.path() : m_dir.filePath(name);
}

QString TestFiles::write(const QByteArray &bytes)
{
    // Counting up before use gives 1.ris, 2.ris and so on, so one object does not repeat a
    // generated name.
    const QString name = path(QString::number(++m_files) + u".ris"_s);
    writeFile(name, bytes);
    return name;
}
