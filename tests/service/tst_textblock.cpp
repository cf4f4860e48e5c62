#include "service/TextBlock.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestTextBlock : public QObject
{
    Q_OBJECT

private slots:
    void textsComeOutAsWritten_data();
    void textsComeOutAsWritten();
    void changingOneTextLeavesTheOthers();
    void textsOutliveTheBlockAndEachOther();
};

namespace {

const QStringList kTexts = {u"Statistical Machine Translation"_s, u"Koehn, Philipp"_s, u"10.3115/1073083"_s,
                            u"Grünewald, Jürgen, 高橋, 一, "_s};

qsizetype charactersOf(const QStringList &texts)
{
    qsizetype characters = 0;
    for (const QString &text : texts)
        characters += text.size();
    return characters;
}

} // namespace

// Room asked for exactly, too little of it or none: every text comes out as
// written, each ending in a zero as QString's do.
void TestTextBlock::textsComeOutAsWritten_data()
{
    QTest::addColumn<qsizetype>("characters");
    QTest::addColumn<qsizetype>("texts");
    const qsizetype all = charactersOf(kTexts);
    QTest::newRow("room as counted") << all << kTexts.size();
    QTest::newRow("one character short") << all - 1 << kTexts.size();
    QTest::newRow("room for the first text") << kTexts.first().size() << qsizetype(1);
    QTest::newRow("no room") << qsizetype(0) << qsizetype(0);
}

void TestTextBlock::textsComeOutAsWritten()
{
    QFETCH(qsizetype, characters);
    QFETCH(qsizetype, texts);
    TextBlock block(characters, texts);
    QStringList taken;
    for (const QString &text : kTexts) {
        // Written in pieces, the way a list of authors is.
        block.append(QStringView(text).first(text.size() / 2));
        block.append(QLatin1StringView(""));
        block.append(QStringView(text).sliced(text.size() / 2));
        taken.append(block.take());
    }
    QVERIFY(block.take().isNull());
    block.append(", "_L1);
    QCOMPARE(block.take(), u", "_s);
    QCOMPARE(taken, kTexts);
    for (const QString &text : std::as_const(taken))
        QCOMPARE(text.utf16()[text.size()], u'\0');
}

// A change to a text of the block, shared or not, never reaches the texts
// written after it into the same block.
void TestTextBlock::changingOneTextLeavesTheOthers()
{
    TextBlock block(charactersOf(kTexts), kTexts.size());
    QStringList taken;
    for (const QString &text : kTexts) {
        block.append(text);
        taken.append(block.take());
    }
    QString first = taken.at(0);
    first.append(u" and Phrase Tables"_s);
    taken[1].replace(u"Koehn"_s, u"Och"_s);
    taken[2].data()[0] = u'9';
    QCOMPARE(first, kTexts.at(0) + u" and Phrase Tables"_s);
    QCOMPARE(taken.at(0), kTexts.at(0));
    QCOMPARE(taken.at(1), u"Och, Philipp"_s);
    QCOMPARE(taken.at(2), u"90.3115/1073083"_s);
    QCOMPARE(taken.at(3), kTexts.at(3));

    // Once the texts after it are gone, a text that grows may take their room.
    QString last;
    {
        TextBlock another(8, 2);
        another.append(u"abc"_s);
        last = another.take();
        another.append(u"defg"_s);
        QCOMPARE(another.take(), u"defg"_s);
    }
    last.append(u"xyz0123456789"_s);
    QCOMPARE(last, u"abcxyz0123456789"_s);
}

void TestTextBlock::textsOutliveTheBlockAndEachOther()
{
    QString kept;
    {
        QString dropped;
        {
            TextBlock block(10, 2);
            block.append(u"Brown"_s);
            dropped = block.take();
            block.append(u"Della"_s);
            kept = block.take();
        }
        QCOMPARE(dropped, u"Brown"_s);
    }
    QCOMPARE(kept, u"Della"_s);
    const QString copy = kept;
    kept.clear();
    QCOMPARE(copy, u"Della"_s);
}

QTEST_GUILESS_MAIN(TestTextBlock)
#include "tst_textblock.moc"
