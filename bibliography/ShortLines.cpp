/*
 * Streams a file in chunks of 64 KiB and hands its lines to a callback, carrying an unfinished
 * line over from one chunk to the next.
 */
#include "bibliography/ShortLines.h"

#include <QFile>

bool ShortLines::read(const QString &FileName, const std::function<bool(const QString &line)> &line)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray current;
    bool tooLong = false;
    bool first = true;
    // True to go on.
    auto finish = [&]() {
        // An overlong line never reaches the callback and counts as a wish to go on.
        const bool goOn = tooLong || line(QString::fromUtf8(current));
        current.clear();
        tooLong = false;
        return goOn;
    };
    while (!file.atEnd()) {
        QByteArray chunk = file.read(1 << 16);
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
            return false;
        if (first && chunk.startsWith("\xef\xbb\xbf"))
            chunk.remove(0, 3);
        first = false;
        for (const char c : std::as_const(chunk)) {
            if (c == '\r' || c == '\n') {
                // A callback that stops early is a success, so the result stays true.
                if (!finish())
                    return true;
                continue;
            }
            if (tooLong)
                continue;
            current.append(c);
            if (current.size() > kMaxLength * 4) { // at most four bytes a character
                // From here the line's remaining bytes are ignored until its line end resets the
                // flag.
                tooLong = true;
                current.clear();
            }
        }
    }
    if (file.error() != QFileDevice::NoError)
        return false;
    // The last line may lack a line end.
    if (!current.isEmpty())
        finish();
    return true;
}
