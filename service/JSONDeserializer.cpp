#include "JSONDeserializer.h"

#include "service/TextScan.h"

#include <algorithm>

namespace {

constexpr char16_t kOpen = u'{';
constexpr char16_t kClose = u'}';
constexpr char16_t kQuote = u'"';
// Distinct object names shared between the objects that have them.
constexpr size_t kNamesShared = 16;

// The value of the member whose name starts at key in own, as
// GetElementInObject defines it: up to its terminator, without the double
// quotes and "[" in it.
QString valueAt(QStringView own, qsizetype key, qsizetype nameLength)
{
    // Past the key's closing quote and the colon after it.
    const qsizetype start = key + nameLength + 2;
    if (start >= own.size())
        return QString();
    char16_t terminator = u',';
    if (own.at(start) == QChar(kQuote))
        terminator = kQuote;
    else if (own.at(start) == u'[')
        terminator = u']';
    const char16_t *text = reinterpret_cast<const char16_t *>(own.data());
    qsizetype end = own.size();
    TextScan::forEachOf(text, start + 1, own.size(), terminator, terminator, [&](qsizetype i) {
        end = i;
        return false;
    });
    // A string's text, without its opening quote, holds no other quote;
    // most texts hold no "[" either and are copied whole.
    const qsizetype from = terminator == kQuote ? start + 1 : start;
    bool plain = true;
    TextScan::forEachOf(text, from, end, kQuote, u'[', [&](qsizetype) { return plain = false; });
    if (plain)
        return from == end ? QString() : own.sliced(from, end - from).toString();
    // Copied in runs between the characters dropped.
    QString value;
    value.reserve(end - from);
    qsizetype run = from;
    TextScan::forEachOf(text, from, end, kQuote, u'[', [&](qsizetype i) {
        value.append(own.sliced(run, i - run));
        run = i + 1;
        return true;
    });
    value.append(own.sliced(run, end - run));
    return value;
}

// For each name, the first place in own where it stands followed by a
// double quote (-1 when nowhere), from one pass over the quotes of own.
std::vector<qsizetype> firstPlaces(QStringView own, const QStringList &names)
{
    std::vector<qsizetype> places(size_t(names.size()), -1);
    qsizetype missing = names.size();
    if (missing == 0)
        return places;
    // The characters the names end in (all when a name is empty or ends
    // beyond ASCII), to pass over most quotes at a glance.
    quint64 endings[2] = {0, 0};
    for (const QString &name : names) {
        const char16_t last = name.isEmpty() ? 128 : name.back().unicode();
        if (last >= 128)
            endings[0] = endings[1] = ~quint64(0);
        else
            endings[last / 64] |= quint64(1) << (last % 64);
    }
    const char16_t *text = reinterpret_cast<const char16_t *>(own.data());
    TextScan::forEachOf(text, 0, own.size(), kQuote, kQuote, [&](qsizetype quote) {
        const char16_t before = quote > 0 ? text[quote - 1] : 0;
        if (before < 128 && (endings[before / 64] & (quint64(1) << (before % 64))) == 0)
            return true;
        for (qsizetype n = 0; n < names.size(); ++n) {
            const QString &name = names.at(n);
            const qsizetype length = name.size();
            if (places[size_t(n)] >= 0 || length > quote)
                continue;
            if (own.sliced(quote - length, length) == name) {
                places[size_t(n)] = quote - length;
                --missing;
            }
        }
        return missing > 0;
    });
    return places;
}

} // namespace

void JSONDeserializer::Read(const QString &JSON)
{
    m_document = JSON;
    m_objects.assign(1, Entry());
    m_passedOver = false;
    m_leavesCounted = false;
    m_leafLengths.clear();
    m_names.clear();

    const qsizetype length = m_document.size();
    const qsizetype outermost = m_document.indexOf(QChar(kOpen));
    if (outermost >= 0) {
        const char16_t *text = reinterpret_cast<const char16_t *>(m_document.constData());
        qsizetype lastOpening = outermost;
        // Braces of objects that are not entered, still open.
        qsizetype passedOver = 0;
        // The open objects, innermost last; their number is the depth.
        std::vector<qint32> open;
        std::vector<qint32> lastAtLevel(size_t(kMaxLevel) + 1, 0);

        TextScan::forEachOf(text, outermost + 1, length, kOpen, kClose, [&](qsizetype i) {
            if (text[i] == kOpen) {
                if (passedOver > 0 || open.size() == kMaxLevel
                    || qint32(m_objects.size()) - 1 == kMaxObjects) {
                    ++passedOver;
                    m_passedOver = true;
                    return true;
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
            } else {
                if (passedOver > 0) {
                    --passedOver;
                    return true;
                }
                // Closes the innermost open object; a surplus brace changes nothing.
                if (!open.empty()) {
                    Entry &closed = m_objects[size_t(open.back())];
                    closed.closing = i;
                    closed.closedByBrace = true;
                    open.pop_back();
                }
            }
            return true;
        });
        // An object never closed runs to the end of the document.
        for (qint32 number : open)
            m_objects[size_t(number)].closing = length - 1;
    }

    m_emptyBefore.assign(m_objects.size() + 1, 0);
    for (size_t k = 1; k < m_objects.size(); ++k)
        m_emptyBefore[k + 1] = m_emptyBefore[k] + (fullText(qint32(k)).isEmpty() ? 1 : 0);
}

QString JSONDeserializer::nameFromSegment(qsizetype segmentStart, qsizetype brace, quint8 level,
                                          const std::vector<qint32> &lastAtLevel)
{
    const QStringView segment = QStringView(m_document).mid(segmentStart, brace - segmentStart + 1);
    const qsizetype q2 = segment.lastIndexOf(QChar(kQuote));
    const qsizetype q1 = q2 > 0 ? segment.lastIndexOf(QChar(kQuote), q2 - 1) : -1;
    if (q1 >= 0 && !segment.mid(q1 + 1).contains(u',')) {
        // Answers repeat a few names; a name seen before is shared.
        const QStringView name = segment.mid(q1 + 1, q2 - q1 - 1);
        for (const QString &known : m_names) {
            if (known == name)
                return known;
        }
        if (m_names.size() < kNamesShared)
            m_names.push_back(name.toString());
        return name.toString();
    }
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
    const QStringView own = ownText(ObjectIndex);
    qsizetype key = -1;
    if (m_reading == Reading::Plain)
        key = own.indexOf(ElementName + QChar(kQuote));
    else
        key = firstPlaces(own, {ElementName}).front();
    return key < 0 ? QString() : valueAt(own, key, ElementName.size());
}

QStringList JSONDeserializer::getElementsInObject(qint32 ObjectIndex, const QStringList &ElementNames) const
{
    QStringList values;
    values.reserve(ElementNames.size());
    if (m_reading == Reading::Plain) {
        for (const QString &name : ElementNames)
            values.append(GetElementInObject(ObjectIndex, name));
        return values;
    }
    const QStringView own = ownText(ObjectIndex);
    const std::vector<qsizetype> places = firstPlaces(own, ElementNames);
    for (qsizetype n = 0; n < ElementNames.size(); ++n) {
        const qsizetype key = places[size_t(n)];
        values.append(key < 0 ? QString() : valueAt(own, key, ElementNames.at(n).size()));
    }
    return values;
}
