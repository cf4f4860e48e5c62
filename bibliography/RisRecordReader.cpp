/*
 * Turns the line stream into records, one per call; the position lives in the line reader, so each
 * call goes on where the last one stopped.
 */
#include "bibliography/RisRecordReader.h"

using namespace Qt::StringLiterals;

bool RisRecordReader::readNext(RisReference &reference, const std::function<void()> &afterEachLine)
{
    while (!m_lines.atEnd()) {
        // Outside a record only a line's tag matters.
        if (RisReference::tagOf(m_lines.readLine(QList<QByteArray>())) != u"TY "_s)
            continue;
        reference = RisReference();
        ++m_recordsRead;
        QString tag = u"TY "_s;
        // A record cut off by the end of the file still counts and returns true.
        while (!m_lines.atEnd() && tag != u"ER "_s) {
            const QString line = m_lines.readLine(RisReference::valueTags());
            if (afterEachLine)
                afterEachLine();
            reference.applyLine(line);
            tag = RisReference::tagOf(line);
        }
        return true;
    }
    return false;
}
