/*
 * Fixes in detail how JSONDeserializer cuts a text into a numbered table of objects and how it
 * finds members in them, including the results for text that is not well-formed. The table and
 * element tests compare small documents with results written out by hand, the limit tests build
 * very large or deep ones, and the last test compares the default reading with the plain one on
 * generated documents. Each test makes its own reader and calls Read() before its queries, except
 * the one about an unread reader.
 */
#include "service/JSONDeserializer.h"

#include "GeneratedAnswers.h"
#include "support/TestSettings.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Documents are written with ' for the double quote, as they are easier to read so.
QString doc(const char16_t *text)
{
    // Each apostrophe is replaced, so a document written this way cannot contain a real one.
    return QString::fromUtf16(text).replace(u'\'', u'"');
}

// One line of the object table. Levels start at 1, parent is the number of the enclosing object or
// 0 for none, and text leaves out the object's own braces.
struct Expected
{
    QString name;
    int level;
    int parent;
    QString text;
};

} // namespace

Q_DECLARE_METATYPE(QList<Expected>)

class TestJSONDeserializer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void table_data();
    void table();
    void element_data();
    void element();
    void queriesOnTheNestedExample();
    void queriesOutsideTheTable();
    void unreadReaderIsEmpty();
    void answerBeyondTheObjectLimit();
    void nestingBeyondTheLevelLimit();
    void unclosedDeepNesting();
    void agreesWithThePlainReading_data();
    void agreesWithThePlainReading();
};

void TestJSONDeserializer::initTestCase()
{
    isolateTestSettings();
}

// Objects are numbered from 1 in the order of their opening braces. The outermost brace pair gets
// no entry, so in the first row d is object 1 at level 1, and a flat document has an empty table.
void TestJSONDeserializer::table_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QList<Expected>>("objects");

    QTest::newRow("nested with array")
        << doc(u"{'d':{'a':{'x':1},'b':[{'y':2},{'y':3}]}}")
        << QList<Expected>{{u"d"_s, 1, 0, doc(u"'a':{'x':1},'b':[{'y':2},{'y':3}]")},
                           {u"a"_s, 2, 1, doc(u"'x':1")},
                           {u"b"_s, 2, 1, doc(u"'y':2")},
                           {u"b"_s, 2, 1, doc(u"'y':3")}};
    QTest::newRow("no brace") << doc(u"'a':1") << QList<Expected>{};
    QTest::newRow("flat object") << doc(u"{'a':1,'b':'x'}") << QList<Expected>{};
    QTest::newRow("siblings")
        << doc(u"{'a':{'x':1},'b':{'y':2}}")
        << QList<Expected>{{u"a"_s, 1, 0, doc(u"'x':1")}, {u"b"_s, 1, 0, doc(u"'y':2")}};
    // Braces count even inside a string, so a{b}c opens an object with the text b. Its name is
    // what stands between the last two quotes before the brace, here the colon between 't' and 'a.
    QTest::newRow("brace in a string")
        << doc(u"{'d':{'t':'a{b}c','q':1}}")
        << QList<Expected>{{u"d"_s, 1, 0, doc(u"'t':'a{b}c','q':1")}, {u":"_s, 2, 1, u"b"_s}};
    // The second element of the array is again named R although another object was opened and
    // closed in between. Array elements take the level and parent of the array's key; the array
    // adds no level.
    QTest::newRow("array element after a nested object")
        << doc(u"{'R':[{'A':{'x':1}},{'y':2}],'s':{}}")
        << QList<Expected>{{u"R"_s, 1, 0, doc(u"'A':{'x':1}")},
                           {u"A"_s, 2, 1, doc(u"'x':1")},
                           {u"R"_s, 1, 0, doc(u"'y':2")},
                           {u"s"_s, 1, 0, QString()}};
    QTest::newRow("nameless objects") << u"{{{}}}"_s
                                      << QList<Expected>{{QString(), 1, 0, u"{}"_s},
                                                         {QString(), 2, 1, QString()}};
    // A comma inside the key costs the object its name, but it still gets its place, level and
    // text.
    QTest::newRow("comma inside the key") << doc(u"{'k,1':{'x':1}}")
                                          << QList<Expected>{{QString(), 1, 0, doc(u"'x':1")}};
    QTest::newRow("first object in an array without key")
        << doc(u"{'a':[{'x':1},{'x':2}]}")
        << QList<Expected>{{u"a"_s, 1, 0, doc(u"'x':1")}, {u"a"_s, 1, 0, doc(u"'x':2")}};
    // An object that is never closed ends before the last character of the document, so the final
    // 1 is missing from its text.
    QTest::newRow("never closed")
        << doc(u"{'a':{'x':1")
        << QList<Expected>{{u"a"_s, 1, 0, doc(u"'x':")}};
    QTest::newRow("opened at the last character") << doc(u"{'a':{")
                                                  << QList<Expected>{{u"a"_s, 1, 0, QString()}};
    // After the surplus braces, the next opening brace starts an ordinary object and not a new
    // outermost one. The last two quotes before it enclose x, which becomes its name, and b is
    // then its child at level 2.
    QTest::newRow("surplus closing braces")
        << doc(u"{'a':{'x':1}}}}{'b':{'y':2}}")
        << QList<Expected>{{u"a"_s, 1, 0, doc(u"'x':1")},
                           {u"x"_s, 1, 0, doc(u"'b':{'y':2}")},
                           {u"b"_s, 2, 2, doc(u"'y':2")}};
    QTest::newRow("text before the outermost brace")
        << doc(u"'z':1,{'a':{}}")
        << QList<Expected>{{u"a"_s, 1, 0, QString()}};
}

void TestJSONDeserializer::table()
{
    QFETCH(QString, document);
    QFETCH(QList<Expected>, objects);

    JSONDeserializer reader;
    reader.Read(document);
    QCOMPARE(reader.ObjectCount(), objects.size());
    for (int k = 1; k <= objects.size(); ++k) {
        const Expected &expected = objects.at(k - 1);
        QCOMPARE(reader.ObjectName(k), expected.name);
        QCOMPARE(int(reader.ObjectLevel(k)), expected.level);
        QCOMPARE(reader.ObjectParent(k), expected.parent);
        QCOMPARE(reader.ObjectText(k), expected.text);
    }
    // One past the last object the level reads 0, so a loop over the table can stop there.
    QCOMPARE(int(reader.ObjectLevel(int(objects.size()) + 1)), 0);
}

void TestJSONDeserializer::element_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<int>("object");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("value");

    const QString nested = doc(u"{'d':{'a':{'x':1},'b':[{'y':2},{'y':3}]}}");
    QTest::newRow("number") << nested << 2 << u"x"_s << u"1"_s;
    QTest::newRow("missing") << nested << 2 << u"z"_s << QString();
    // A member is looked up in the object's own text, from which the texts of its children are cut
    // while their braces stay. For d that leaves 'a':{},'b':[{},{}], and the brackets are dropped
    // from the value of b.
    QTest::newRow("own text keeps empty children") << nested << 1 << u"a"_s << u"{}"_s;
    QTest::newRow("array of emptied children") << nested << 1 << u"b"_s << u"{},{}"_s;

    const QString publication =
        doc(u"{'Result':[{'ID':7,'Title':'A','Author':[{'LastName':'Lee','FirstName':'Ann'}],'Year':0}]}");
    QTest::newRow("ID") << publication << 1 << u"ID"_s << u"7"_s;
    QTest::newRow("Title") << publication << 1 << u"Title"_s << u"A"_s;
    QTest::newRow("Year zero") << publication << 1 << u"Year"_s << u"0"_s;
    QTest::newRow("author array emptied") << publication << 1 << u"Author"_s << u"{}"_s;
    QTest::newRow("child member") << publication << 2 << u"LastName"_s << u"Lee"_s;
    QTest::newRow("last member") << publication << 2 << u"FirstName"_s << u"Ann"_s;

    const QString values = doc(u"{'d':{'e':{'DOI':'','FullVersionURL':[],'U':['a','b'],'Year':2009}}}");
    QTest::newRow("empty string") << values << 2 << u"DOI"_s << QString();
    QTest::newRow("empty array") << values << 2 << u"FullVersionURL"_s << QString();
    QTest::newRow("array of strings") << values << 2 << u"U"_s << u"a,b"_s;
    QTest::newRow("number at the end") << values << 2 << u"Year"_s << u"2009"_s;

    QTest::newRow("brace in a string") << doc(u"{'d':{'t':'a{b}c','q':1}}") << 1 << u"t"_s << u"a{}c"_s;
    QTest::newRow("null") << doc(u"{'d':{'j':null,'k':1}}") << 1 << u"j"_s << u"null"_s;
    // The string ends at its next quote, escaped or not, and the backslash before it stays in the
    // value.
    QTest::newRow("escaped quote cuts the string")
        << doc(u"{'d':{'s':'say \\'hi\\'','k':1}}") << 1 << u"s"_s << u"say \\"_s;
    QTest::newRow("escaped slash stays") << doc(u"{'d':{'u':'a\\/b'}}") << 1 << u"u"_s << u"a\\/b"_s;
    QTest::newRow("bracket inside a string removed") << doc(u"{'d':{'s':'x[y]'}}") << 1 << u"s"_s << u"xy]"_s;
    // One character after the key's closing quote is skipped as if it were the colon. Here that is
    // the blank, so the colon becomes part of the value.
    QTest::newRow("blanks around the colon") << doc(u"{'d':{'k' : 5,'z':1}}") << 1 << u"k"_s << u": 5"_s;
    // A key is found by its ending: ID followed by a quote matches inside xID first, which gives 1
    // and not 2.
    QTest::newRow("end of a longer key") << doc(u"{'d':{'xID':1,'ID':2}}") << 1 << u"ID"_s << u"1"_s;
    // The match is the end of the value myID. The comma after it is skipped like a colon, and the
    // quoted text that follows, the key ID itself, is returned as the value.
    QTest::newRow("end of a string value") << doc(u"{'d':{'T':'myID','ID':3}}") << 1 << u"ID"_s << u"ID"_s;
    // A comma in first place does not end the value, so it runs on to the end of the text, with
    // the quotes removed.
    QTest::newRow("value of a comma") << doc(u"{'d':{'k':,'z':1}}") << 1 << u"k"_s << u",z:1"_s;
    QTest::newRow("key at the very end") << doc(u"{'d':{'k'}}") << 1 << u"k"_s << QString();
    QTest::newRow("unclosed string runs to the end") << doc(u"{'d':{'k':'abc}}") << 1 << u"k"_s << u"abc"_s;
    QTest::newRow("child text repeated in the parent")
        << doc(u"{'d':{'u':'x','x':1,'a':{'x':1}}}") << 1 << u"a"_s << u"{}"_s;
    // The child's text 'x':1 is cut wherever it occurs, which leaves 'u':'x',,'a':{}. The search
    // for x then matches the value of u, skips one comma and starts its value at the second.
    QTest::newRow("member removed with the child text")
        << doc(u"{'d':{'u':'x','x':1,'a':{'x':1}}}") << 1 << u"x"_s << u",a:{}"_s;
    // Cutting the text of a also shortens b to {,'j':2}. The full text of b is then no longer
    // found, so its member j stays readable from the parent, together with the closing brace.
    QTest::newRow("child text inside a later sibling")
        << doc(u"{'d':{'a':{'i':1},'b':{'i':1,'j':2}}}") << 1 << u"j"_s << u"2}"_s;
    QTest::newRow("equal sibling texts")
        << doc(u"{'d':{'a':{'i':1},'b':{'i':1},'j':2}}") << 1 << u"b"_s << u"{}"_s;
    // The parent's own member i equals the child's text and is cut along with it, so nothing is
    // found.
    QTest::newRow("child text repeated after the child")
        << doc(u"{'d':{'a':{'i':1},'k':0,'i':1}}") << 1 << u"i"_s << QString();
    QTest::newRow("text of a child with objects repeated in the parent")
        << doc(u"{'d':{'a':{'b':{'i':1}},'s':'b':{'i':1},'j':2}}") << 1 << u"s"_s << u",j:2"_s;
    QTest::newRow("inner text repeated, the child's own not")
        << doc(u"{'d':{'a':{'b':{'i':1},'k':3},'c':{'b':{'i':1}},'j':2}}") << 1 << u"c"_s << u"{}"_s;
    // Cutting the text of e first leaves 'e':{} in the parent, which is exactly the text of z.
    // Cutting that in turn removes the key e itself, so the member is gone.
    QTest::newRow("child text across the place of an earlier child")
        << doc(u"{'d':{'e':{'q':1},'z':{'e':{}}}}") << 1 << u"e"_s << QString();
    QTest::newRow("empty object inside a repeated child text")
        << doc(u"{'d':{'a':{'e':{}},'f':'e':{}}}") << 1 << u"f"_s << QString();
    QTest::newRow("object 0") << nested << 0 << u"x"_s << QString();
    // Searching a child text that is one letter off a long run of the same
    // letter must not take the run's length times the child's length.
    const QString run(qsizetype(1) << 20, u'a');
    QTest::newRow("child text just off a long run")
        << doc(u"{'d':{'t':'") + run + doc(u"','c':{b") + run + doc(u"}}}") << 1 << u"c"_s << u"{}"_s;
}

void TestJSONDeserializer::element()
{
    QFETCH(QString, document);
    QFETCH(int, object);
    QFETCH(QString, element);
    QFETCH(QString, value);

    JSONDeserializer reader;
    reader.Read(document);
    QCOMPARE(reader.GetElementInObject(object, element), value);
}

// The table is d, a, b, b. ObjectIndex() counts occurrences of a name from 1 and gives 0 for none,
// and names are matched with their case. LastChild() gives the last object nested anywhere below,
// or the object itself if it has no children.
void TestJSONDeserializer::queriesOnTheNestedExample()
{
    JSONDeserializer reader;
    reader.Read(doc(u"{'d':{'a':{'x':1},'b':[{'y':2},{'y':3}]}}"));
    QCOMPARE(reader.ObjectCount(), 4);
    QCOMPARE(reader.ObjectCount(u"b"_s), 2);
    QCOMPARE(reader.ObjectCount(u"B"_s), 0);
    QCOMPARE(reader.ObjectIndex(u"b"_s, 1), 3);
    QCOMPARE(reader.ObjectIndex(u"b"_s, 2), 4);
    QCOMPARE(reader.ObjectIndex(u"b"_s, 3), 0);
    QCOMPARE(reader.ObjectIndex(u"b"_s, 0), 0);
    QCOMPARE(reader.LastChild(1), 4);
    QCOMPARE(reader.LastChild(2), 2);
    QCOMPARE(reader.LastChild(4), 4);
    QCOMPARE(reader.LastChild(0), 0);
}

// The table holds two objects, so 3 is the first number past it. The extreme values would expose a
// check that adds to the index or negates it before comparing.
void TestJSONDeserializer::queriesOutsideTheTable()
{
    JSONDeserializer reader;
    reader.Read(doc(u"{'d':{'a':{'x':1}}}"));
    for (int index : {0, -1, 3, 1000, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        QCOMPARE(reader.ObjectName(index), QString());
        QCOMPARE(int(reader.ObjectLevel(index)), 0);
        QCOMPARE(reader.ObjectParent(index), 0);
        QCOMPARE(reader.ObjectText(index), QString());
        QCOMPARE(reader.GetElementInObject(index, u"x"_s), QString());
        QCOMPARE(reader.LastChild(index), 0);
    }
    // An object without children answers with its own number, which sets it apart from the 0 for a
    // number outside the table.
    QCOMPARE(reader.LastChild(2), 2);
}

void TestJSONDeserializer::unreadReaderIsEmpty()
{
    JSONDeserializer reader;
    QCOMPARE(reader.ObjectCount(), 0);
    QCOMPARE(reader.ObjectIndex(QString(), 1), 0);
    QCOMPARE(reader.LastChild(1), 0);
    QCOMPARE(reader.GetElementInObject(1, u"x"_s), QString());
}

void TestJSONDeserializer::answerBeyondTheObjectLimit()
{
    // About 65 MB in the service's shape: 100,000 publications of ~650 characters.
    constexpr int publications = 100000;
    const QString filler(620, u'x');
    QString answer = uR"({"d":{"__type":"Response","Publication":{"Result":[)"_s;
    answer.reserve(66 * 1000 * 1000);
    for (int id = 1; id <= publications; ++id) {
        if (id > 1)
            answer += u',';
        answer += uR"({"Abstract":")"_s + filler + uR"(","ID":)"_s + QString::number(id)
            + uR"(,"Title":"T)"_s + QString::number(id) + uR"("})"_s;
    }
    answer += uR"(],"TotalItem":100000},"ResultCode":0}})"_s;
    QVERIFY(answer.size() > 65 * 1000 * 1000);

    JSONDeserializer reader;
    reader.Read(answer);
    QCOMPARE(reader.ObjectCount(), JSONDeserializer::kMaxObjects);
    // The objects d and Publication take numbers 1 and 2, so the results start at 3. The result
    // numbered n therefore has the ID n - 2, as the checks below use.
    QCOMPARE(reader.ObjectCount(u"Result"_s), JSONDeserializer::kMaxObjects - 2);
    const int last = JSONDeserializer::kMaxObjects;
    QCOMPARE(reader.GetElementInObject(last, u"ID"_s), QString::number(last - 2));
    QCOMPARE(reader.GetElementInObject(last, u"Title"_s), u"T"_s + QString::number(last - 2));
    QCOMPARE(reader.LastChild(1), last);
    QCOMPARE(reader.LastChild(2), last);
    // Publications past the table are text of the object enclosing them, which
    // still closes at its own brace.
    const QString publication = reader.ObjectText(2);
    QVERIFY(publication.endsWith(uR"("Title":"T100000"}],"TotalItem":100000)"_s));
    // TotalItem and ResultCode stand after the results that did not fit. Reading them shows that
    // the braces past the limit were still matched.
    QCOMPARE(reader.GetElementInObject(2, u"TotalItem"_s), u"100000"_s);
    QCOMPARE(reader.GetElementInObject(1, u"ResultCode"_s), u"0"_s);
}

void TestJSONDeserializer::nestingBeyondTheLevelLimit()
{
    constexpr int depth = 100000;
    QString document = uR"({"a":)"_s;
    for (int i = 0; i < depth; ++i)
        document += uR"({"n":)"_s;
    document += u'1';
    for (int i = 0; i < depth; ++i)
        document += u'}';
    document += uR"(,"b":{"x":2}})"_s;

    JSONDeserializer reader;
    reader.Read(document);
    const int deepest = JSONDeserializer::kMaxLevel;
    QCOMPARE(reader.ObjectCount(), deepest + 1);
    QCOMPARE(reader.ObjectName(1), u"a"_s);
    QCOMPARE(int(reader.ObjectLevel(deepest)), deepest);
    QCOMPARE(reader.ObjectParent(deepest), deepest - 1);
    QCOMPARE(reader.LastChild(1), deepest);
    // The levels below the deepest one kept are its own text.
    const int inner = depth - deepest;
    QCOMPARE(reader.ObjectText(deepest),
             uR"("n":)"_s + uR"({"n":)"_s.repeated(inner) + u'1' + QString(inner, u'}'));
    // The structure after the deep nest is read as usual.
    QCOMPARE(reader.ObjectName(deepest + 1), u"b"_s);
    QCOMPARE(int(reader.ObjectLevel(deepest + 1)), 1);
    QCOMPARE(reader.ObjectParent(deepest + 1), 0);
    QCOMPARE(reader.GetElementInObject(deepest + 1, u"x"_s), u"2"_s);
    // The object one level above the deepest still has its child cut out, so it reads as an empty
    // pair of braces.
    QCOMPARE(reader.GetElementInObject(deepest - 1, u"n"_s), u"{}"_s);
}

void TestJSONDeserializer::unclosedDeepNesting()
{
    const QString document = u"{"_s + u"{\"n\":"_s.repeated(100000);
    JSONDeserializer reader;
    reader.Read(document);
    QCOMPARE(reader.ObjectCount(), int(JSONDeserializer::kMaxLevel));
    QCOMPARE(reader.LastChild(1), int(JSONDeserializer::kMaxLevel));
    // Never closed: every object runs to the character before the end.
    QVERIFY(reader.ObjectText(1).endsWith(u"{\"n\""_s));
    // The text starts after the two opening braces and stops short of the last character, which
    // makes three characters less than the document.
    QCOMPARE(reader.ObjectText(1).size(), document.size() - 3);
}

void TestJSONDeserializer::agreesWithThePlainReading_data()
{
    QTest::addColumn<bool>("mutate");
    // Fixed seeds make a failure repeat with the same documents.
    QTest::addColumn<quint32>("seed");
    QTest::newRow("service shaped") << false << 11u;
    QTest::newRow("edited") << true << 12u;
}

// Every member of every object reads the same with the own texts cut at the
// children's places and found in one pass as with the plain reading.
void TestJSONDeserializer::agreesWithThePlainReading()
{
    QFETCH(bool, mutate);
    QFETCH(quint32, seed);
    // Names that are endings of others, such as Name and FullName, and the empty name are included
    // because keys are matched by their endings.
    const QStringList names = {u"Title"_s, u"ID"_s,   u"Year"_s, u"Name"_s, u"FullName"_s, u"x"_s, u"i"_s,
                               u"u"_s,     u"DOI"_s, u"Result"_s, u"Author"_s, u"b"_s, QString()};
    QRandomGenerator random(seed);
    for (int round = 0; round < 2000; ++round) {
        QString document = GeneratedAnswers::serviceShaped(random);
        if (mutate)
            document = GeneratedAnswers::mutated(document, random);
        JSONDeserializer fast;
        JSONDeserializer plain(JSONDeserializer::Reading::Plain);
        fast.Read(document);
        plain.Read(document);
        QCOMPARE(fast.ObjectCount(), plain.ObjectCount());
        // Runs from 0 to one past the last object, so the two readings must also agree on numbers
        // outside the table.
        for (int k = 0; k <= fast.ObjectCount() + 1; ++k) {
            QStringList expected;
            for (const QString &name : names) {
                expected.append(plain.GetElementInObject(k, name));
                if (fast.GetElementInObject(k, name) != expected.back())
                    QFAIL(qPrintable(u"object %1, member %2 of %3"_s.arg(k).arg(name, document)));
            }
            // Asks for all the names in one call, which must give the same values in the same
            // order as asking for them one by one.
            QCOMPARE(fast.getElementsInObject(k, names), expected);
        }
    }
}

QTEST_GUILESS_MAIN(TestJSONDeserializer)
#include "tst_jsondeserializer.moc"
