#include "JSONDeserializer.h"

#include "service/TextScan.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

// Own texts: cut at the children's places where that agrees with removing
// every occurrence of every child's text, removed by search otherwise.

namespace {

// Past this many characters searched (children times the length of the
// object's text), an own text is cut structurally instead; see the header.
constexpr qint64 kExactOwnTextBudget = qint64(1) << 24;

// Characters of a child text looked for with indexOf; its worst case is this
// many times the length searched.
constexpr qsizetype kSearchedHeadLength = 16;
constexpr qint64 kCompareBudgetFactor = 8;

// Characters compared at the places where a child text might stand again,
// beyond which it is taken as possibly standing there: this many times the
// object's length.
constexpr qint64 kPlaceCompareFactor = 4;
// Characters of a child text looked at to choose the one searched for.
constexpr qsizetype kAnchorWindow = 24;
// At most this many places left for a text: each is compared, no search.
constexpr qsizetype kFewPlaces = 32;
// Characters looked for in one pass.
constexpr size_t kAnchorsPerPass = 8;
// Childless objects of one length compared with one of them at most.
constexpr size_t kSameLengthCompared = 64;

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


// How common a character is in service answers, lowest for the rarest, so
// that a search for it stops at few places: capitals and other scripts
// before digits, digits before small letters, JSON punctuation last.
constexpr std::array<quint8, 128> kCommonness = [] {
    std::array<quint8, 128> table{};
    table.fill(30);
    constexpr std::string_view kLetters = "zqxjkvbpygfwmucldrhsnioate"; // rarest first
    for (size_t k = 0; k < kLetters.size(); ++k) {
        table[size_t(kLetters[k] - 'a' + 'A')] = quint8(10 + k);
        table[size_t(kLetters[k])] = quint8(50 + k);
    }
    for (char digit = '0'; digit <= '9'; ++digit)
        table[size_t(digit)] = 40;
    table[size_t('"')] = 95;
    table[size_t(':')] = table[size_t(',')] = 90;
    table[size_t(' ')] = table[size_t('\\')] = table[size_t('/')] = 85;
    table[size_t('.')] = table[size_t('_')] = 80;
    return table;
}();

int commonness(char16_t c)
{
    return c < 128 ? kCommonness[c] : 20;
}

} // namespace

JSONDeserializer::OwnText JSONDeserializer::ownTextState(qint32 index) const
{
    const Entry &entry = m_objects[size_t(index)];
    if (entry.ownState == OwnText::Unknown) {
        const QStringView full = fullText(index);
        qint64 removals = 0;
        for (qint32 child : childrenOf(entry))
            removals += fullText(child).isEmpty() ? 0 : 1;
        if (removals == 0)
            entry.ownState = OwnText::Whole;
        else if (removals * full.size() > kExactOwnTextBudget)
            entry.ownState = OwnText::Cut;
        else if (m_reading == Reading::Fast && cuttingMatchesRemoval(index))
            entry.ownState = OwnText::Cut;
        else
            entry.ownState = OwnText::Removed;
    }
    return entry.ownState;
}

QStringView JSONDeserializer::ownText(qint32 index) const
{
    if (!isObject(index))
        return {};
    const Entry &entry = m_objects[size_t(index)];
    switch (ownTextState(index)) {
    case OwnText::Whole:
        return fullText(index);
    case OwnText::Cut:
        if (!entry.ownTextBuilt) {
            entry.ownText = ownTextByCutting(index);
            entry.ownTextBuilt = true;
        }
        break;
    case OwnText::Removed:
        if (!entry.ownTextBuilt) {
            entry.ownText = ownTextByRemoval(index);
            entry.ownTextBuilt = true;
        }
        break;
    case OwnText::Unknown:
        break;
    }
    return entry.ownText;
}

QString JSONDeserializer::ownTextByRemoval(qint32 index) const
{
    // Child by child, every occurrence of the child's text.
    QString own = fullText(index).toString();
    for (qint32 child : childrenOf(index))
        own = removeEvery(own, fullText(child));
    return own;
}

QString JSONDeserializer::ownTextByCutting(qint32 index) const
{
    // Each child's text cut out at its own place, between its braces.
    const Entry &entry = m_objects[size_t(index)];
    const QStringView full = fullText(index);
    const qsizetype start = entry.opening + 1;
    QString own;
    own.reserve(full.size());
    qsizetype kept = 0;
    for (qint32 child : childrenOf(entry)) {
        const Entry &c = m_objects[size_t(child)];
        const qsizetype childStart = c.opening + 1 - start;
        own += full.mid(kept, childStart - kept);
        kept = std::max(childStart, c.closing - start);
    }
    own += full.mid(kept);
    return own;
}

// Removing a child's text finds it at its own place. It finds it nowhere
// else when, in the text left by the children before it, it stands nowhere
// else. A place that spans where an earlier child was cut out holds the
// "{}" left there, so a child text without "{}" cannot stand at one. Any
// other place is a place in the object's full text. A brace-free child text
// is searched for there. A child text with objects inside begins, after
// some text, with the text of its first child; at another place that would
// be the text of another object (braces tell objects, as nothing was passed
// over), so a first child whose text no other object has rules out any
// other place, and so on down to an object without children.
bool JSONDeserializer::cuttingMatchesRemoval(qint32 index) const
{
    const Entry &entry = m_objects[size_t(index)];
    if (m_passedOver || !entry.closedByBrace)
        return false;
    bool leavesOnly = true;
    for (qint32 child : childrenOf(entry))
        leavesOnly = leavesOnly && m_objects[size_t(child)].firstChild == 0;
    if (leavesOnly) {
        const Verdict verdict = leavesStandAlone(index);
        if (verdict != Verdict::Unknown)
            return verdict == Verdict::Alone;
    }
    std::vector<Placed> leaves;
    for (qint32 child : childrenOf(entry)) {
        const QStringView text = fullText(child);
        if (text.isEmpty())
            continue;
        const Entry &c = m_objects[size_t(child)];
        if (c.firstChild == 0) {
            leaves.push_back({text, c.opening - entry.opening});
            continue;
        }
        if (emptyObjectsIn(child + 1, LastChild(child)) > 0)
            return false;
        qint32 innermost = child;
        while (m_objects[size_t(innermost)].firstChild != 0)
            innermost = m_objects[size_t(innermost)].firstChild;
        if (!leafTextIsUnique(innermost))
            return false;
    }
    return leaves.empty() || standOnlyAtTheirPlaces(fullText(index), leaves);
}

// An object whose children are all leaves: its full text is brace-free runs
// between braces, which are its own stretches and its children's texts. A
// child's text holds no brace, so another place of it lies inside one run,
// as long as the text or longer. Answers have few such runs (an abstract, a
// sibling a little longer), so the lengths alone settle most children.
JSONDeserializer::Verdict JSONDeserializer::leavesStandAlone(qint32 index) const
{
    const Entry &entry = m_objects[size_t(index)];
    const auto *chars = reinterpret_cast<const char16_t *>(m_document.constData());
    struct Run
    {
        qsizetype from;
        qsizetype length;
        qint32 child; // 0 for a stretch of the object's own
    };
    QVarLengthArray<Run, 32> runs;
    qsizetype from = entry.opening + 1;
    for (qint32 child : childrenOf(entry)) {
        const Entry &c = m_objects[size_t(child)];
        runs.push_back({from, c.opening - from, 0});
        runs.push_back({c.opening + 1, c.closing - c.opening - 1, child});
        from = c.closing + 1;
    }
    runs.push_back({from, entry.closing - from, 0});

    qint64 budget = kPlaceCompareFactor * (entry.closing - entry.opening);
    const auto standsIn = [&](const Run &needle, const Run &run) {
        const char16_t *n = chars + needle.from;
        const qsizetype last = run.from + run.length - needle.length;
        budget -= (last - run.from) / 8 + 1;
        bool found = false;
        // Sibling texts share long beginnings and endings ("__type", the
        // last members), so a character from the middle tells most places
        // apart before the whole text is compared.
        const qsizetype middle = needle.length / 2;
        TextScan::forEachPairAt(
            chars, run.from, last, n[0], n[needle.length - 1], needle.length - 1,
            [&](qsizetype p) {
                if (chars[p + middle] != n[middle])
                    return true;
                budget -= needle.length;
                found = std::memcmp(chars + p, n, size_t(needle.length) * sizeof(char16_t)) == 0;
                return !found && budget >= 0;
            },
            m_document.size());
        return found;
    };
    // Longest first, so each child is held against the runs as long as it
    // or longer only.
    QVarLengthArray<const Run *, 32> byLength;
    for (const Run &run : runs)
        byLength.push_back(&run);
    std::sort(byLength.begin(), byLength.end(), [](const Run *a, const Run *b) { return a->length > b->length; });
    for (const Run &needle : runs) {
        if (needle.child == 0 || needle.length == 0)
            continue;
        for (const Run *run : byLength) {
            if (run->length < needle.length)
                break;
            if (run == &needle)
                continue;
            if (standsIn(needle, *run))
                return Verdict::NotAlone;
            if (budget < 0)
                return Verdict::Unknown;
        }
    }
    return Verdict::Alone;
}

// True when each needle, which stands in text at its place, stands nowhere
// else in it; false also when telling would cost more than a few passes
// over text. Every other place of a needle holds its rarest character at
// the same offset, so one pass looks for the rarest characters of all.
bool JSONDeserializer::standOnlyAtTheirPlaces(QStringView text, const std::vector<Placed> &needles)
{
    qint64 budget = kPlaceCompareFactor * text.size();
    const auto standsAt = [&](const Placed &needle, qsizetype place) {
        const QStringView n = needle.text;
        if (place == needle.at || text[place] != n.front() || text[place + n.size() - 1] != n.back())
            return false;
        budget -= n.size();
        return text.sliced(place, n.size()) == n;
    };
    struct Searched
    {
        const Placed *needle;
        qsizetype offset;
        char16_t anchor;
    };
    std::vector<Searched> searched;
    for (const Placed &needle : needles) {
        const QStringView n = needle.text;
        budget += n.size();
        const qsizetype places = text.size() - n.size() + 1;
        if (places <= kFewPlaces) {
            for (qsizetype place = 0; place < places; ++place) {
                if (standsAt(needle, place) || budget < 0)
                    return false;
            }
            continue;
        }
        qsizetype offset = 0;
        int rarest = commonness(n.front().unicode());
        const qsizetype window = std::min(n.size(), kAnchorWindow);
        for (qsizetype k = 1; k < window; ++k) {
            const int c = commonness(n[k].unicode());
            if (c < rarest) {
                rarest = c;
                offset = k;
            }
        }
        searched.push_back({&needle, offset, n[offset].unicode()});
    }
    const auto *chars = reinterpret_cast<const char16_t *>(text.data());
    for (size_t first = 0; first < searched.size(); first += kAnchorsPerPass) {
        const size_t last = std::min(searched.size(), first + kAnchorsPerPass);
        char16_t anchors[kAnchorsPerPass] = {};
        int count = 0;
        for (size_t s = first; s < last; ++s) {
            if (std::find(anchors, anchors + count, searched[s].anchor) == anchors + count)
                anchors[count++] = searched[s].anchor;
        }
        bool alone = true;
        TextScan::forEachOfAny(chars, text.size(), anchors, count, [&](qsizetype i) {
            budget -= 8; // each place found costs a little, even when nothing is compared
            for (size_t s = first; s < last && alone; ++s) {
                const Searched &one = searched[s];
                const qsizetype place = i - one.offset;
                if (one.anchor == chars[i] && place >= 0 && place + one.needle->text.size() <= text.size())
                    alone = !standsAt(*one.needle, place);
            }
            alone = alone && budget >= 0;
            return alone;
        });
        if (!alone)
            return false;
    }
    return true;
}

bool JSONDeserializer::leafTextIsUnique(qint32 index) const
{
    if (!m_leavesCounted) {
        m_leavesCounted = true;
        for (qint32 k = 1; k < qint32(m_objects.size()); ++k) {
            if (m_objects[size_t(k)].firstChild == 0)
                m_leafLengths[fullText(k).size()].leaves.push_back(k);
        }
    }
    const QStringView text = fullText(index);
    LeafGroup &group = m_leafLengths[text.size()];
    if (group.leaves.size() <= kSameLengthCompared) {
        for (qint32 other : group.leaves) {
            if (other != index && fullText(other) == text)
                return false;
        }
        return true;
    }
    // Many leaves of one length: a hash that no other one has tells.
    if (group.hashes.empty()) {
        for (qint32 leaf : group.leaves)
            group.hashes.push_back(qHash(fullText(leaf)));
        std::sort(group.hashes.begin(), group.hashes.end());
    }
    const auto [from, to] = std::equal_range(group.hashes.begin(), group.hashes.end(), qHash(text));
    return to - from == 1;
}

qint32 JSONDeserializer::emptyObjectsIn(qint32 first, qint32 last) const
{
    if (first > last)
        return 0;
    return m_emptyBefore[size_t(last) + 1] - m_emptyBefore[size_t(first)];
}
