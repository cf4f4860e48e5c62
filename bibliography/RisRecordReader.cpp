#include "bibliography/RisRecordReader.h"

using namespace Qt::StringLiterals;

bool RisRecordReader::readNext(RisReference &reference, const std::function<void()> &afterEachLine)
{
    while (!m_lines.atEnd()) {
        QString line = m_lines.readLine();
        if (RisReference::tagOf(line) != u"TY "_s)
            continue;
        reference = RisReference();
        ++m_recordsRead;
        while (!m_lines.atEnd() && RisReference::tagOf(line) != u"ER "_s) {
            line = m_lines.readLine();
            if (afterEachLine)
                afterEachLine();
            reference.applyLine(line);
        }
        return true;
    }
    return false;
}
