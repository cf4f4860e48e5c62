#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// Writes an executable shell script (the "#!/bin/sh" line comes first) to
// path, making its folder. Tests use such scripts to stand in for programs.
inline bool writeShellScript(const QString &path, const QByteArray &body)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return false;
    script.write("#!/bin/sh\n" + body);
    script.close();
    return script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
