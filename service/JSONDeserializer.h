#pragma once

#include "service/TextScan.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>
#include <QtGlobal>
#include <vector>

// Reads the answer text of a search request into a flat table of the
// objects it contains. It tracks braces only; it is not a JSON parser:
//
// - Every "{" after the first one opens an object; the outermost object is
//   not entered. Objects are numbered 1..n in the order of their "{"; 0
//   means no object. A brace inside a quoted string counts like any other.
// - An object's name is the quoted key in front of its "{". When there is
//   none, or a comma follows the last quoted text (the second and later
//   elements of an array), the name is copied from the nearest earlier
//   object of the same level, so every element of an array carries the
//   array's key.
// - An object's full text is the text strictly between its braces; one never
//   closed runs up to the character before the end of the document.
// - An object's own text is its full text with every occurrence of each
//   direct child's full text removed, child by child; member values are cut
//   out of it as text, without decoding escapes, and read correctly only in
//   the compact form ("key":value).
//
// Limits. The table holds at most kMaxObjects objects, nested at most
// kMaxLevel levels below the outermost object. A "{" that would go beyond
// either limit is not entered: it and everything up to the "}" that matches
// it count as plain text of the enclosing object. So a larger document keeps
// its first kMaxObjects objects with correct positions and texts, and a
// deeper one keeps its outer kMaxLevel levels; nothing beyond is read, no
// counter wraps and no query reads outside the table.
//
// Queries with an index outside 1..n answer as for object 0: empty text,
// level 0, parent 0.
//
// Own texts are worked out on first use and kept, so a query on one
// object does not pay for the whole document. By definition an own text
// removes every occurrence of every child's text, child by child, which
// costs the number of children times the length of the object's text. The
// reader cuts each child's text out at its own place instead whenever it
// can tell that the two agree: each child's text stands nowhere else in the
// object, found by one search for a rare letter of a brace-free child text,
// and for a child with objects inside from the uniqueness of its first
// innermost object's text. Only when that cannot be told does it remove
// text by searching. Past 2^24 characters searched (thousands of children in
// a very long text, which no service answer has) each child's text is cut
// out at its own place in any case. The two differ only when a child's text
// also stands elsewhere in such an object, and the cost stays linear.
//
// Members are found in one pass over the own text: getElementsInObject
// looks for several names at once and gives each the value that
// GetElementInObject would give it. Where the own text is the full text or
// its cut form, that pass reads the document itself between the children's
// texts, with no copy: a name without braces cannot stand across the "{}"
// a cut child leaves. Only a value that runs on past a child's text is read
// from a built own text.
//
// Reading::Plain keeps the first way of reading (removal by search, one
// search per member) for the tests and benchmarks that compare the two.
class JSONDeserializer
{
public:
    static constexpr qint32 kMaxObjects = 2999;
    static constexpr quint8 kMaxLevel = 255;

    enum class Reading { Fast, Plain };
    explicit JSONDeserializer(Reading reading = Reading::Fast) : m_reading(reading) {}

    // Reads one document; call once on a new reader.
    void Read(const QString &JSON);

    // n when CObjectName is empty, otherwise the number of objects with
    // exactly that name.
    qint32 ObjectCount(const QString &CObjectName = QString()) const;
    QString ObjectName(qint32 Index) const;
    // The same name without a copy, valid while the reader lives.
    QStringView objectNameView(qint32 Index) const;
    quint8 ObjectLevel(qint32 Index) const;
    qint32 ObjectParent(qint32 Index) const;
    // The full text of object Index.
    QString ObjectText(qint32 Index) const;

    // The Index-th object (from 1) named ObjectName; 0 when there are fewer.
    qint32 ObjectIndex(const QString &ObjectName, qint32 Index) const;
    // The last object of the run of deeper objects that follows ObjectIndex
    // (its last descendant), ObjectIndex itself when it has none; 0 for 0.
    qint32 LastChild(qint32 ObjectIndex) const;

    // The value text of member ElementName in the own text of object
    // ObjectIndex, without quotes and "["; empty when not found. The match
    // is on ElementName followed by a double quote, so it also finds the end
    // of a longer key or of a string value ending in the same letters.
    QString GetElementInObject(qint32 ObjectIndex, const QString &ElementName) const;
    // The values of several members, in the order of ElementNames, each as
    // GetElementInObject gives it, from one pass over the own text.
    QStringList getElementsInObject(qint32 ObjectIndex, const QStringList &ElementNames) const;

    // Names of members asked for together, prepared once for many objects.
    class MemberNames
    {
    public:
        explicit MemberNames(const QStringList &names);
        qsizetype size() const { return m_names.size(); }
        const QString &name(qsizetype n) const { return m_names.at(n); }
        // places[n]: where name n first stands followed by a double quote
        // in own, -1 when nowhere.
        void findFirstPlaces(QStringView own, qsizetype *places) const;

    private:
        friend class JSONDeserializer;
        static constexpr int kMaxEndings = TextScan::CharSet::kMaxCount;
        static constexpr int kMaxInPlace = 64;
        struct Wanted
        {
            const char16_t *chars; // of the name in m_names
            qsizetype length;
            char16_t last;
            // Where the name stands when it ends just before text[quote];
            // -1 when it does not. Names are short: compared here, not by a call.
            Q_ALWAYS_INLINE qsizetype placeBefore(const char16_t *text, qsizetype quote) const
            {
                const qsizetype at = quote - length;
                // The first letter tells most places apart.
                if (at < 0 || (length > 0 && text[at] != chars[0]))
                    return -1;
                for (qsizetype k = 1; k < length; ++k) {
                    if (text[at + k] != chars[k])
                        return -1;
                }
                return at;
            }
        };
        QStringList m_names;
        std::vector<Wanted> m_wanted;
        TextScan::CharSet m_endings;
        bool m_everyQuote = false;
        // Names that can be looked for in the document itself, between the
        // children of an object: none empty or with a brace, each ending in
        // an ASCII letter. For each ASCII character, the names ending in it.
        bool m_inPlace = false;
        quint8 m_endingOf[128] = {}; // 1 + index in m_endingNames, 0 for none
        quint64 m_endingNames[kMaxEndings] = {};
    };
    // The members' values as getElementsInObject gives them, as views of the
    // reader's texts (valid while the reader lives) or, where quotes or "["
    // had to be dropped, of `built`.
    struct MemberValues
    {
        static constexpr qsizetype kInline = 8;
        QVarLengthArray<QStringView, kInline> views;
        QVarLengthArray<QString, kInline> built;
    };
    void getElementViews(qint32 ObjectIndex, const MemberNames &Names, MemberValues &Values) const;

private:
    // How an own text is had: the full text, the full text with the
    // children's texts cut out at their places, or by removal.
    enum class OwnText : quint8 { Unknown, Whole, Cut, Removed };

    struct Entry
    {
        qint32 name = 0; // in m_names
        quint8 level = 0;
        bool closedByBrace = false;
        mutable OwnText ownState = OwnText::Unknown;
        mutable bool ownTextBuilt = false;
        qint32 parent = 0;
        qsizetype opening = 0; // index of its "{"
        qsizetype closing = 0; // index of its "}", or of the last character when never closed
        // Direct children, linked in table order.
        qint32 firstChild = 0;
        qint32 lastChild = 0;
        qint32 nextSibling = 0;
        mutable QString ownText; // when ownTextBuilt
    };

    bool isObject(qint32 index) const { return index >= 1 && index < qint32(m_objects.size()); }
    // The direct children of an entry, in table order, for range-for.
    class Children
    {
    public:
        struct Iterator
        {
            const std::vector<Entry> *objects;
            qint32 at;
            qint32 operator*() const { return at; }
            Iterator &operator++()
            {
                at = (*objects)[size_t(at)].nextSibling;
                return *this;
            }
            bool operator!=(const Iterator &other) const { return at != other.at; }
        };
        Children(const std::vector<Entry> &objects, const Entry &entry) : m_objects(&objects), m_first(entry.firstChild) {}
        Iterator begin() const { return {m_objects, m_first}; }
        Iterator end() const { return {m_objects, 0}; }
        bool empty() const { return m_first == 0; }
        qint32 front() const { return m_first; }

    private:
        const std::vector<Entry> *m_objects;
        qint32 m_first;
    };
    Children childrenOf(const Entry &entry) const { return Children(m_objects, entry); }
    Children childrenOf(qint32 index) const { return Children(m_objects, m_objects[size_t(index)]); }
    qint32 nameFromSegment(qsizetype segmentStart, qsizetype brace, quint8 level,
                           const std::vector<qint32> &lastAtLevel);
    QStringView fullText(qint32 index) const
    {
        if (!isObject(index))
            return {};
        const Entry &entry = m_objects[size_t(index)];
        const qsizetype length = entry.closing - entry.opening - 1;
        return length > 0 ? QStringView(m_document).mid(entry.opening + 1, length) : QStringView();
    }
    OwnText ownTextState(qint32 index) const;
    // getElementViews without building the own text: the names are looked
    // for in the document between the children's texts. False, with nothing
    // decided, when a value runs past a child's text.
    bool getElementViewsInPlace(qint32 index, const MemberNames &names, MemberValues &values) const;
    // The own text; a view of the document when no child takes anything away.
    QStringView ownText(qint32 index) const;
    QString ownTextByRemoval(qint32 index) const;
    QString ownTextByCutting(qint32 index) const;
    bool cuttingMatchesRemoval(qint32 index) const;
    enum class Verdict : quint8 { Alone, NotAlone, Unknown };
    Verdict leavesStandAlone(qint32 index) const;
    // A child's text and where it stands in its parent's full text.
    struct Placed
    {
        QStringView text;
        qsizetype at;
    };
    static bool standOnlyAtTheirPlaces(QStringView text, const std::vector<Placed> &needles);
    bool leafTextIsUnique(qint32 index) const;
    qint32 emptyObjectsIn(qint32 first, qint32 last) const;

    Reading m_reading;
    QString m_document;
    // Entry 0 stands for no object; objects are 1..n.
    std::vector<Entry> m_objects = std::vector<Entry>(1);
    // A "{" was passed over at a limit; braces then no longer tell objects.
    bool m_passedOver = false;
    // The objects' names; 0 is the empty one. The first names read are held
    // once and shared by every object that has them.
    std::vector<QString> m_names;
    // emptyBefore[k]: objects 1..k-1 with empty full text.
    std::vector<qint32> m_emptyBefore;
    // The childless objects of each length of full text, and where there
    // are many, their texts' hashes, sorted; made on first use.
    struct LeafGroup
    {
        std::vector<qint32> leaves;
        std::vector<size_t> hashes;
    };
    mutable bool m_leavesCounted = false;
    mutable QHash<qsizetype, LeafGroup> m_leafLengths;
};
