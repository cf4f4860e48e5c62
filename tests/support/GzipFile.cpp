/*
 * Cuts the text into pieces and compresses each as a complete gzip member, appended to the same
 * file.
 */
#include "GzipFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <zlib.h>

void writeGzip(const QString &path, const QByteArray &text, int members)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Rounding up keeps the tail: 10 bytes in 3 members gives a step of 4 and pieces of 4, 4 and
    // 2.
    const qsizetype step = text.size() / members + 1;
    for (qsizetype at = 0; at < text.size() || at == 0; at += step) {
        const QByteArray part = text.mid(at, step);
        z_stream z{};
        // Adding 16 to the window bits selects the gzip wrapper instead of zlib's.
        QCOMPARE(deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
        // A buffer of deflateBound() size lets a single Z_FINISH call complete the member.
        QByteArray out(int(deflateBound(&z, uLong(part.size()))), '\0');
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(part.data()));
        z.avail_in = uInt(part.size());
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = uInt(out.size());
        QCOMPARE(deflate(&z, Z_FINISH), Z_STREAM_END);
        out.resize(qsizetype(z.total_out));
        deflateEnd(&z);
        file.write(out);
        if (text.isEmpty())
            break;
    }
}
