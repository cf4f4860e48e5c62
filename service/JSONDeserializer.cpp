#include "JSONDeserializer.h"

#include <algorithm>

namespace {

constexpr char16_t kOpen = u'{';
constexpr char16_t kClose = u'}';
constexpr char16_t kQuote = u'"';

// Past this many characters searched (children times the length of the
// object's text), an own text is cut structurally instead; see the header.
constexpr qint64 kExactOwnTextBudget = qint64(1) << 24;

// Characters of a child text looked for with indexOf; its worst case is this
// many times the length searched.
constexpr qsizetype kSearchedHeadLength = 16;
constexpr qint64 kCompareBudgetFactor = 8;

// text with every occurrence of needle removed in one left-to-right pass:
// occurrences do not overlap, and text joined by a removal is not searched again.
// QStringView::indexOf alone can take text length times needle length on
// repetitive text (a long run of one letter and a child text just off it),
// which would stall the window on a malformed answer. So indexOf only looks
// for the needle's first few characters, whose cost that bounds. At each
// hit the whole needle is compared while that stays within a few times the
// text's length; beyond that the match is followed character by character
// (Knuth-Morris-Pratt) until it falls back to nothing. Linear in both lengths.
QString removeEvery(QStringView text, QStringView needle)
{
    const qsizetype n = needle.size();
    if (n == 0 || n > text.size())
        return text.toString();
    // border[k]: length of the longest proper prefix of needle[0..k] that is
    // also its suffix; worked out when the match is first followed.
    std::vector<qsizetype> border;
    const auto makeBorder = [&] {
        border.assign(size_t(n), 0);
        for (qsizetype k = 1, b = 0; k < n; ++k) {
            while (b > 0 && needle[k] != needle[b])
                b = border[size_t(b - 1)];
            if (needle[k] == needle[b])
                ++b;
            border[size_t(k)] = b;
        }
    };
    const QStringView head = needle.first(std::min(n, kSearchedHeadLength));
    QString out;
    qsizetype from = 0; // start of the text not yet copied
    // Whole-needle comparisons at a found head are fast but may each cost the
    // needle's length; past this budget the match is followed instead.
    qint64 compareBudget = kCompareBudgetFactor * text.size();
    qsizetype i = 0;
    while (i < text.size()) {
        i = text.indexOf(head, i);
        if (i < 0)
            break;
        if (compareBudget > 0) {
            compareBudget -= n;
            if (text.sliced(i).startsWith(needle)) {
                if (from == 0)
                    out.reserve(text.size() - n);
                out.append(text.mid(from, i - from));
                i += n;
                from = i;
            } else {
                ++i;
            }
            continue;
        }
        if (border.empty())
            makeBorder();
        qsizetype matched = 0;
        do {
            while (matched > 0 && text[i] != needle[matched])
                matched = border[size_t(matched - 1)];
            if (text[i] == needle[matched])
                ++matched;
            ++i;
            if (matched == n) {
                if (from == 0)
                    out.reserve(text.size() - n);
                out.append(text.mid(from, i - n - from));
                from = i;
                matched = 0;
            }
        } while (matched > 0 && i < text.size());
    }
    if (from == 0)
        return text.toString();
    out.append(text.mid(from));
    return out;
}

} // namespace

void JSONDeserializer::Read(const QString &JSON)
{
    m_document = JSON;
    m_objects.assign(1, Entry());

    const qsizetype length = m_document.size();
    const qsizetype outermost = m_document.indexOf(QChar(kOpen));
    if (outermost < 0)
        return;

    const char16_t *text = reinterpret_cast<const char16_t *>(m_document.constData());
    qsizetype lastOpening = outermost;
    // Braces of objects that are not entered, still open.
    qsizetype passedOver = 0;
    // The open objects, innermost last; their number is the depth.
    std::vector<qint32> open;
    std::vector<qint32> lastAtLevel(size_t(MaxLevel) + 1, 0);

    for (qsizetype i = outermost + 1; i < length; ++i) {
        const char16_t c = text[i];
        if (c == kOpen) {
            if (passedOver > 0 || open.size() == MaxLevel
                || qint32(m_objects.size()) - 1 == MaxObjects) {
                ++passedOver;
                continue;
            }
            const auto level = quint8(open.size() + 1);
            const qint32 number = qint32(m_objects.size());
            Entry entry;
            entry.level = level;
            entry.name = nameFromSegment(lastOpening + 1, i, level, lastAtLevel);
            entry.opening = i;
            entry.closing = -1;
            // The innermost open object is the nearest earlier one of a lower level.
            entry.parent = open.empty() ? 0 : open.back();
            if (entry.parent > 0)
                m_objects[size_t(entry.parent)].children.push_back(number);
            m_objects.push_back(std::move(entry));
            open.push_back(number);
            lastAtLevel[level] = number;
            lastOpening = i;
        } else if (c == kClose) {
            if (passedOver > 0) {
                --passedOver;
                continue;
            }
            // Closes the innermost open object; a surplus brace changes nothing.
            if (!open.empty()) {
                m_objects[size_t(open.back())].closing = i;
                open.pop_back();
            }
        }
    }
    // An object never closed runs to the end of the document.
    for (qint32 number : open)
        m_objects[size_t(number)].closing = length - 1;
}

QString JSONDeserializer::nameFromSegment(qsizetype segmentStart, qsizetype brace, quint8 level,
                                          const std::vector<qint32> &lastAtLevel) const
{
    const QStringView segment = QStringView(m_document).mid(segmentStart, brace - segmentStart + 1);
    const qsizetype q2 = segment.lastIndexOf(QChar(kQuote));
    const qsizetype q1 = q2 > 0 ? segment.lastIndexOf(QChar(kQuote), q2 - 1) : -1;
    if (q1 >= 0 && !segment.mid(q1 + 1).contains(u','))
        return segment.mid(q1 + 1, q2 - q1 - 1).toString();
    const qint32 sameLevel = lastAtLevel[level];
    return sameLevel > 0 ? m_objects[size_t(sameLevel)].name : QString();
}

qint32 JSONDeserializer::ObjectCount(const QString &CObjectName) const
{
    const qint32 n = qint32(m_objects.size()) - 1;
    if (CObjectName.isEmpty())
        return n;
    qint32 count = 0;
    for (qint32 k = 1; k <= n; ++k) {
        if (m_objects[size_t(k)].name == CObjectName)
            ++count;
    }
    return count;
}

QString JSONDeserializer::ObjectName(qint32 Index) const
{
    return isObject(Index) ? m_objects[size_t(Index)].name : QString();
}

quint8 JSONDeserializer::ObjectLevel(qint32 Index) const
{
    return isObject(Index) ? m_objects[size_t(Index)].level : quint8(0);
}

qint32 JSONDeserializer::ObjectParent(qint32 Index) const
{
    return isObject(Index) ? m_objects[size_t(Index)].parent : 0;
}

QString JSONDeserializer::ObjectText(qint32 Index) const
{
    return fullText(Index).toString();
}

qint32 JSONDeserializer::ObjectIndex(const QString &ObjectName, qint32 Index) const
{
    if (Index < 1)
        return 0;
    qint32 count = 0;
    for (qint32 k = 1; k < qint32(m_objects.size()); ++k) {
        if (m_objects[size_t(k)].name == ObjectName && ++count == Index)
            return k;
    }
    return 0;
}

qint32 JSONDeserializer::LastChild(qint32 ObjectIndex) const
{
    if (!isObject(ObjectIndex))
        return 0;
    const quint8 level = this->ObjectLevel(ObjectIndex);
    qint32 m = ObjectIndex + 1;
    while (this->ObjectLevel(m) > level)
        ++m;
    const qint32 last = m - 1;
    return last < qint32(m_objects.size()) ? last : 0;
}

QString JSONDeserializer::GetElementInObject(qint32 ObjectIndex, const QString &ElementName) const
{
    const QString &own = ownText(ObjectIndex);
    const qsizetype key = own.indexOf(ElementName + QChar(kQuote));
    if (key < 0)
        return QString();
    // Past the key's closing quote and the colon after it.
    const qsizetype start = key + ElementName.size() + 2;
    if (start >= own.size())
        return QString();
    QChar terminator = u',';
    if (own.at(start) == QChar(kQuote))
        terminator = QChar(kQuote);
    else if (own.at(start) == u'[')
        terminator = u']';
    const qsizetype end = own.indexOf(terminator, start + 1);
    QString value = end < 0 ? own.mid(start) : own.mid(start, end - start);
    value.remove(QChar(kQuote));
    value.remove(u'[');
    return value;
}

QStringView JSONDeserializer::fullText(qint32 index) const
{
    if (!isObject(index))
        return {};
    const Entry &entry = m_objects[size_t(index)];
    const qsizetype length = entry.closing - entry.opening - 1;
    return length > 0 ? QStringView(m_document).mid(entry.opening + 1, length) : QStringView();
}

const QString &JSONDeserializer::ownText(qint32 index) const
{
    static const QString none;
    if (!isObject(index))
        return none;
    const Entry &entry = m_objects[size_t(index)];
    if (entry.ownTextKnown)
        return entry.ownText;

    const QStringView full = fullText(index);
    qint64 removals = 0;
    for (qint32 child : entry.children)
        removals += fullText(child).isEmpty() ? 0 : 1;
    if (removals * full.size() <= kExactOwnTextBudget) {
        // Child by child, every occurrence of the child's text.
        entry.ownText = full.toString();
        for (qint32 child : entry.children)
            entry.ownText = removeEvery(entry.ownText, fullText(child));
    } else {
        // Each child's text cut out at its own place, between its braces.
        const qsizetype start = entry.opening + 1;
        qsizetype kept = 0;
        for (qint32 child : entry.children) {
            const Entry &c = m_objects[size_t(child)];
            const qsizetype childStart = c.opening + 1 - start;
            entry.ownText += full.mid(kept, childStart - kept);
            kept = std::max(childStart, c.closing - start);
        }
        entry.ownText += full.mid(kept);
    }
    entry.ownTextKnown = true;
    return entry.ownText;
}
