#include "JSONDeserializer.h"

#include "service/TextScan.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr char16_t kOpen = u'{';
constexpr char16_t kClose = u'}';
constexpr char16_t kQuote = u'"';
// Distinct object names shared between the objects that have them.
constexpr size_t kNamesShared = 16;

// The value that starts at `start` of own, as GetElementInObject defines
// it: up to its terminator, without the double quotes and "[" in it. A view
// of own when nothing had to be dropped, otherwise of built. `ended` tells
// whether the terminator stands in own; without it the value runs to the end.
QStringView valueViewAt(QStringView own, qsizetype start, QString &built, bool &ended)
{
    ended = false;
    if (start >= own.size())
        return {};
    char16_t terminator = u',';
    if (own.at(start) == QChar(kQuote))
        terminator = kQuote;
    else if (own.at(start) == u'[')
        terminator = u']';
    const char16_t *text = reinterpret_cast<const char16_t *>(own.data());
    const qsizetype from = terminator == kQuote ? start + 1 : start;
    // Most values hold no quote or "[" to drop and are taken whole, as one
    // pass to the terminator tells. A "[" at `start` opens an array, whose
    // "[" is dropped; a quote there opens a string, which ends at the next.
    if (terminator != u']') {
        const char16_t stops[] = {terminator, u'[', kQuote};
        bool plain = true;
        qsizetype end = own.size();
        TextScan::forEachOfAny(text + start + 1, own.size() - start - 1, stops, terminator == kQuote ? 2 : 3,
                               [&](qsizetype i) {
                                   end = start + 1 + i;
                                   plain = text[end] == terminator;
                                   ended = plain;
                                   return false;
                               });
        if (plain)
            return own.sliced(from, end - from);
        ended = false;
    }
    qsizetype end = own.size();
    TextScan::forEachOf(text, start + 1, own.size(), terminator, terminator, [&](qsizetype i) {
        end = i;
        ended = true;
        return false;
    });
    // An array of one string, ["text"], drops only the characters around it.
    if (terminator == u']' && end - start >= 3 && text[start + 1] == kQuote && text[end - 1] == kQuote) {
        bool inner = true;
        TextScan::forEachOf(text, start + 2, end - 1, kQuote, u'[', [&](qsizetype) { return inner = false; });
        if (inner)
            return own.sliced(start + 2, end - start - 3);
    }
    // Copied in runs between the characters dropped.
    built.clear();
    built.reserve(end - from);
    qsizetype run = from;
    TextScan::forEachOf(text, from, end, kQuote, u'[', [&](qsizetype i) {
        built.append(own.sliced(run, i - run));
        run = i + 1;
        return true;
    });
    built.append(own.sliced(run, end - run));
    return built;
}

} // namespace

void JSONDeserializer::Read(const QString &JSON)
{
    m_document = JSON;
    m_objects.assign(1, Entry());
    // Service answers hold an object per hundred characters or so; growing
    // the table from nothing would move it a dozen times.
    m_objects.reserve(size_t(std::min<qsizetype>(kMaxObjects + 1, JSON.size() / 128 + 16)));
    m_passedOver = false;
    m_leavesCounted = false;
    m_leafLengths.clear();
    m_names.assign(1, QString());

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
                const qint32 name = nameFromSegment(lastOpening + 1, i, level, lastAtLevel);
                // The innermost open object is the nearest earlier one of a lower level.
                const qint32 parent = open.empty() ? 0 : open.back();
                if (parent > 0) {
                    Entry &p = m_objects[size_t(parent)];
                    if (p.lastChild == 0)
                        p.firstChild = number;
                    else
                        m_objects[size_t(p.lastChild)].nextSibling = number;
                    p.lastChild = number;
                }
                Entry &entry = m_objects.emplace_back();
                entry.level = level;
                entry.name = name;
                entry.opening = i;
                entry.closing = -1;
                entry.parent = parent;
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

qint32 JSONDeserializer::nameFromSegment(qsizetype segmentStart, qsizetype brace, quint8 level,
                                         const std::vector<qint32> &lastAtLevel)
{
    // The last two quotes of the segment, unless a comma follows the first
    // of them: then, as without two quotes, the name is the same level's.
    const char16_t *text = reinterpret_cast<const char16_t *>(m_document.constData());
    qsizetype q2 = -1;
    qsizetype q1 = -1;
    bool comma = false;
    for (qsizetype i = brace; i >= segmentStart && !comma; --i) {
        const char16_t c = text[i];
        if (c == kQuote) {
            if (q2 < 0) {
                q2 = i;
            } else {
                q1 = i;
                break;
            }
        } else if (c == u',') {
            comma = true;
        }
    }
    if (q1 >= 0 && !comma) {
        // Answers repeat a few names; a name seen before is shared.
        const QStringView name(text + q1 + 1, q2 - q1 - 1);
        const size_t shared = std::min(m_names.size(), kNamesShared + 1);
        for (size_t k = 0; k < shared; ++k) {
            const QString &known = m_names[k];
            if (known.size() == name.size()
                && std::memcmp(known.constData(), name.utf16(), size_t(name.size()) * sizeof(char16_t)) == 0)
                return qint32(k);
        }
        m_names.push_back(name.toString());
        return qint32(m_names.size() - 1);
    }
    const qint32 sameLevel = lastAtLevel[level];
    return sameLevel > 0 ? m_objects[size_t(sameLevel)].name : 0;
}

qint32 JSONDeserializer::ObjectCount(const QString &CObjectName) const
{
    const qint32 n = qint32(m_objects.size()) - 1;
    if (CObjectName.isEmpty())
        return n;
    // Each name compared once, however many objects have it.
    std::vector<bool> matches(m_names.size());
    for (size_t k = 0; k < m_names.size(); ++k)
        matches[k] = m_names[k] == CObjectName;
    qint32 count = 0;
    for (qint32 k = 1; k <= n; ++k)
        count += matches[size_t(m_objects[size_t(k)].name)] ? 1 : 0;
    return count;
}

QString JSONDeserializer::ObjectName(qint32 Index) const
{
    return isObject(Index) ? m_names[size_t(m_objects[size_t(Index)].name)] : QString();
}

QStringView JSONDeserializer::objectNameView(qint32 Index) const
{
    return isObject(Index) ? QStringView(m_names[size_t(m_objects[size_t(Index)].name)]) : QStringView();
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
        if (m_names[size_t(m_objects[size_t(k)].name)] == ObjectName && ++count == Index)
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

JSONDeserializer::MemberNames::MemberNames(const QStringList &names)
    : m_names(names)
{
    for (const QString &name : std::as_const(m_names)) {
        m_wanted.push_back({reinterpret_cast<const char16_t *>(name.constData()), name.size(),
                            name.isEmpty() ? char16_t(0) : char16_t(name.back().unicode())});
        if (name.isEmpty()) {
            m_everyQuote = true; // an empty name stands before every quote
            continue;
        }
        const char16_t last = name.back().unicode();
        if (!m_endings.contains(last) && !m_endings.add(last))
            m_everyQuote = true;
    }
    // A brace-free name cannot stand across the "{}" that a child's text
    // leaves behind, so it is found in the document between the children.
    m_inPlace = !m_everyQuote && m_names.size() <= kMaxInPlace;
    for (const QString &name : std::as_const(m_names)) {
        m_inPlace = m_inPlace && !name.contains(QChar(kOpen)) && !name.contains(QChar(kClose))
            && name.back().unicode() < 128;
    }
    if (!m_inPlace)
        return;
    for (qsizetype n = 0; n < m_names.size(); ++n) {
        const char16_t last = m_names.at(n).back().unicode();
        const int ending = m_endings.indexOf(last);
        m_endingOf[last] = quint8(ending + 1);
        m_endingNames[ending] |= quint64(1) << n;
    }
}

// For each name, the first place in own where it stands followed by a
// double quote, from one pass over own that stops only at the quotes after
// a letter some name ends in.
void JSONDeserializer::MemberNames::findFirstPlaces(QStringView own, qsizetype *places) const
{
    const qsizetype count = m_names.size();
    std::fill(places, places + count, -1);
    qsizetype missing = count;
    if (missing == 0)
        return;
    const char16_t *text = reinterpret_cast<const char16_t *>(own.data());
    const auto visit = [&](qsizetype quote) {
        const char16_t before = text[quote - 1];
        for (qsizetype n = 0; n < count; ++n) {
            const Wanted &w = m_wanted[size_t(n)];
            if (w.last != before || places[n] >= 0)
                continue;
            places[n] = w.placeBefore(text, quote);
            missing -= places[n] >= 0 ? 1 : 0;
        }
        return missing > 0;
    };
    // At the very start only an empty name can stand before a quote.
    if (!own.isEmpty() && text[0] == kQuote && m_everyQuote) {
        for (qsizetype n = 0; n < count; ++n) {
            if (m_names.at(n).isEmpty()) {
                places[n] = 0;
                --missing;
            }
        }
        if (missing == 0)
            return;
    }
    if (m_everyQuote) {
        // Empty names and those beyond the endings looked for: every quote.
        TextScan::forEachOf(text, 1, own.size(), kQuote, kQuote, [&](qsizetype quote) {
            for (qsizetype n = 0; n < count; ++n) {
                if (places[n] >= 0)
                    continue;
                places[n] = m_wanted[size_t(n)].placeBefore(text, quote);
                missing -= places[n] >= 0 ? 1 : 0;
            }
            return missing > 0;
        });
        return;
    }
    TextScan::forEachAfterAny(text, own.size(), kQuote, m_endings, visit);
}

void JSONDeserializer::getElementViews(qint32 ObjectIndex, const MemberNames &Names, MemberValues &Values) const
{
    const qsizetype count = Names.size();
    Values.views.resize(count);
    Values.built.resize(count);
    if (m_reading == Reading::Fast && Names.m_inPlace && isObject(ObjectIndex)) {
        const OwnText state = ownTextState(ObjectIndex);
        if ((state == OwnText::Whole || state == OwnText::Cut)
            && getElementViewsInPlace(ObjectIndex, Names, Values))
            return;
    }
    const QStringView own = ownText(ObjectIndex);
    QVarLengthArray<qsizetype, MemberValues::kInline> places(count);
    if (m_reading == Reading::Plain) {
        for (qsizetype n = 0; n < count; ++n)
            places[n] = own.indexOf(Names.name(n) + QChar(kQuote));
    } else {
        Names.findFirstPlaces(own, places.data());
    }
    for (qsizetype n = 0; n < count; ++n) {
        bool ended = false;
        // Past the key's closing quote and the colon after it.
        Values.views[n] = places[n] < 0
            ? QStringView()
            : valueViewAt(own, places[n] + Names.name(n).size() + 2, Values.built[n], ended);
    }
}

bool JSONDeserializer::getElementViewsInPlace(qint32 index, const MemberNames &names, MemberValues &values) const
{
    const char16_t *text = reinterpret_cast<const char16_t *>(m_document.constData());
    const Entry &entry = m_objects[size_t(index)];

    // The own text as stretches of the document: between the children's
    // texts, each keeping its braces.
    struct Segment
    {
        qsizetype from;
        qsizetype to;
    };
    QVarLengthArray<Segment, 16> segments;
    const qsizetype start = entry.opening + 1;
    const qsizetype end = start + fullText(index).size();
    qsizetype from = start;
    if (entry.ownState == OwnText::Cut) {
        for (qint32 child : childrenOf(entry)) {
            const Entry &c = m_objects[size_t(child)];
            segments.push_back({std::min(from, end), std::min(c.opening + 1, end)});
            from = std::max(c.opening + 1, c.closing);
        }
    }
    segments.push_back({std::min(from, end), end});

    // The first place of each name, from the quotes of each stretch in turn.
    const qsizetype count = names.size();
    struct Found
    {
        qsizetype at = -1;
        qsizetype segment = 0;
    };
    QVarLengthArray<Found, MemberValues::kInline> found(count);
    quint64 missing = count == MemberNames::kMaxInPlace ? ~quint64(0) : (quint64(1) << count) - 1;
    const auto searchSegment = [&](qsizetype s) {
        const Segment segment = segments[s];
        if (segment.from >= segment.to)
            return;
        // A stretch starts after the object's "{" or at a child's "}", so
        // the character before it can be read; no name ends in a brace.
        const char16_t *scanned = text + segment.from - 1;
        TextScan::forEachAfterAny(scanned, segment.to - segment.from + 1, kQuote, names.m_endings, [&](qsizetype i) {
            const qsizetype quote = segment.from - 1 + i;
            const char16_t before = text[quote - 1];
            quint64 candidates = names.m_endingNames[names.m_endingOf[before] - 1] & missing;
            while (candidates != 0) {
                const int n = __builtin_ctzll(candidates);
                candidates &= candidates - 1;
                const qsizetype at = names.m_wanted[size_t(n)].placeBefore(text, quote);
                if (at < 0)
                    continue;
                found[n] = {at, s};
                missing &= ~(quint64(1) << n);
            }
            return missing != 0;
        });
    };
    for (qsizetype s = 0; s < segments.size() && missing != 0; ++s)
        searchSegment(s);

    for (qsizetype n = 0; n < count; ++n) {
        if (found[n].at < 0) {
            values.views[n] = QStringView();
            continue;
        }
        const Segment segment = segments[found[n].segment];
        const QStringView stretch(text + segment.from, segment.to - segment.from);
        bool ended = false;
        values.views[n] =
            valueViewAt(stretch, found[n].at - segment.from + names.m_wanted[size_t(n)].length + 2, values.built[n], ended);
        // A value that runs on past a child's text is read from the own text.
        if (!ended && found[n].segment != segments.size() - 1)
            return false;
    }
    return true;
}

QString JSONDeserializer::GetElementInObject(qint32 ObjectIndex, const QString &ElementName) const
{
    MemberValues values;
    getElementViews(ObjectIndex, MemberNames({ElementName}), values);
    return values.views[0].toString();
}

QStringList JSONDeserializer::getElementsInObject(qint32 ObjectIndex, const QStringList &ElementNames) const
{
    MemberValues found;
    getElementViews(ObjectIndex, MemberNames(ElementNames), found);
    QStringList values;
    values.reserve(ElementNames.size());
    for (const QStringView view : std::as_const(found.views))
        values.append(view.toString());
    return values;
}
