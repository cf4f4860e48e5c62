#include "TestFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

void TestFiles::prepareApplication()
{
    // Test-mode settings live below the home folder, one file for every test
    // program; tests running side by side would change each other's service
    // address. A home of this process's own keeps its settings private.
    static QTemporaryDir home;
    if (home.isValid())
        qputenv("HOME", QFile::encodeName(home.path()));
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(u"Quarlen"_s);
    QCoreApplication::setApplicationName(u"Quarlen Search"_s);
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
    const QString name = path(QString::number(++m_files) + u".ris"_s);
    writeFile(name, bytes);
    return name;
}
