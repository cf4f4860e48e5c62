/*
 * Saves chain sessions to SQLite files and checks that they read back equal, or that a file which
 * is not sound is refused with a message. The helpers grow a chain through ChainBuilder and turn
 * it into a ChainSession. The tests hand that to ChainSessionFile::save and then read, often
 * changing the file's bytes, header or tables between the two calls. Slots ending in _data supply
 * the rows for the slot of the same name without that ending. Tests that touch the disk do so in a
 * QTemporaryDir of their own, so no file passes from one test to another.
 */
#include "chain/ChainSession.h"
#include "chain/ChainSessionFile.h"
#include "chain/MASCitationChain.h"
#include "substitute/sqlite/SqliteDatabase.h"
#include "support/ChainBuilder.h"
#include "support/ScriptedInteraction.h"
#include "support/TestSettings.h"

#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Builds a record that differs from its siblings just in ID and title. Fields not set here keep
// their defaults, so lookups in the tests can rest on either of these two values.
ArticleRecord article(const QString &pk, const QString &title)
{
    ArticleRecord r;
    r.PK = pk;
    r.Title = title;
    r.Year = u"2004"_s;
    r.SourceType = u"Journal"_s;
    r.FirstAuthor = u"Lee, Ann"_s;
    r.FullVersionURL = u"n/a"_s;
    return r;
}

// A record with every field filled, texts that a careless writer or reader
// would change: accents, CJK, quotes, line breaks, a NUL-free control char.
ArticleRecord fullArticle()
{
    ArticleRecord r;
    r.PK = u"1234567"_s;
    r.ClusterID = u"cl-9"_s;
    r.CitationCount = 70000; // above 16 bits
    // A negative count must come back negative, which shows that the column is read as a signed
    // number.
    r.ReferenceCount = -1;
    r.SourceType = u"Conference"_s;
    r.Year = u"n/a"_s;
    r.Title = u"Über \"Graphen\" {und} 中文标题, O'Brien\r\nzweite Zeile\ttab"_s;
    r.Abstract = u"Résumé; with ; semicolons ;1; and \\ backslashes"_s;
    r.FirstAuthor = u"Ñúñez, José"_s;
    r.CoAuthors = u"王, 小明, Smith, J., "_s;
    r.SourceName = u"Proc. ACL & \"Friends\""_s;
    r.Keywords = u"graphs,ngrams,"_s;
    r.DOI = u"10.1000/xyz-ä"_s;
    r.FullVersionURL = u"http://example.org/a.pdf?x=1&y=2"_s;
    r.Suppressed = true;
    return r;
}

// The path is valid only while dir lives, because QTemporaryDir removes its folder when destroyed.
// Callers therefore keep the QTemporaryDir in a local variable until the last read.
QString sessionPath(const QTemporaryDir &dir, const QString &name = u"chain.qsession"_s)
{
    return dir.filePath(name);
}

// A chain as pearl growing leaves it: two pearls, links both ways, one link
// stale from the earlier run, a suppressed article, events of every kind.
void growSample(MASCitationChain &chain)
{
    ScriptedInteraction ui;
    // Both pearls go through the same order: append, set as pearl, raise the stale counts, then
    // merge the found articles. restoredChainContinues repeats this order for its third pearl.
    const qint32 p1 = ChainBuilder::append(chain, article(u"1"_s, u"First pearl"_s));
    ChainBuilder::setPearl(chain, p1);
    ChainBuilder::raiseStaleCounts(chain);
    ChainBuilder::mergeCited(chain, {article(u"10"_s, u"Cited A"_s), article(u"11"_s, u"Cited B"_s)}, p1);
    ChainBuilder::mergeCiting(chain, {article(u"20"_s, u"Citing A"_s), fullArticle()}, p1);
    const qint32 p2 = ChainBuilder::append(chain, article(u"2"_s, u"Second pearl"_s));
    ChainBuilder::setPearl(chain, p2);
    ChainBuilder::raiseStaleCounts(chain);
    // ID 11 was already merged for the first pearl, so this page brings one article that the chain
    // has met and one that is new.
    ChainBuilder::mergeCited(chain, {article(u"11"_s, u"Cited B"_s), article(u"12"_s, u"Cited C"_s)}, p2);
    chain.SuppressDoc(chain.FindIndex(u"12"_s, QString(), QString()), ui);
    // The first pearl is taken out and set again with no merge after it, so the saved chain also
    // covers a pearl that was removed and came back.
    chain.RemovePearl(p1);
    ChainBuilder::setPearl(chain, p1);
}

// ChainSession::of supplies what comes from the chain. The file name, data source and list sorts
// are filled in here, so that a round trip has something to lose in these fields too.
ChainSession sampleSession(const MASCitationChain &chain)
{
    ChainSession session = ChainSession::of(chain);
    session.pearlListFileName = u"/home/u/Bücher/pearls 1.ris"_s;
    session.dataSource = u"http://127.0.0.1:8080/json.svc/search"_s;
    // The three entries differ in name and number, and both values of the flag occur, so a
    // mixed-up order or a swapped entry shows in the comparison.
    session.listSorts = {{u"cited"_s, 0, true}, {u"pearls"_s, 4, false}, {u"citing"_s, 7, true}};
    return session;
}

// A chain big enough to spread over many pages of the file.
ChainSession largeSession()
{
    MASCitationChain chain;
    const qint32 pearl = ChainBuilder::append(chain, article(u"1"_s, u"Pearl"_s));
    ChainBuilder::setPearl(chain, pearl);
    QList<ArticleRecord> page;
    // The abstracts alone give 150 * 400 = 60000 characters. The IDs run from 100 to 249 and so
    // cannot meet the pearl's ID 1.
    for (int i = 0; i < 150; ++i) {
        ArticleRecord r = article(QString::number(100 + i), u"Article number %1"_s.arg(i));
        // The fill letter repeats after 26 records: i = 0 gives a, i = 25 gives z and i = 26 gives
        // a again. Neighbouring records thus never share an abstract.
        r.Abstract = QString(400, QChar(u'a' + i % 26));
        page.append(r);
    }
    ChainBuilder::mergeCited(chain, page, pearl);
    return sampleSession(chain);
}

// A file that cannot be opened gives an empty array, the same as an empty file. Callers that need
// content have to check the size.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed check here returns from this helper and not from the test that called it. The test is
// marked as failed but runs on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Changes what SQLite keeps in the file's header, past the checksum.
void setPragma(const QString &path, const std::string &pragma)
{
    // The database is closed when this function returns, so a following read finds the change in
    // the file. The stored rows and their checksum stay as saved, which leaves the header value as
    // the difference to be noticed.
    SqliteDatabase db(QFile::encodeName(path).toStdString(), SqliteDatabase::Mode::Create);
    db.execute("PRAGMA " + pragma);
}

} // namespace

// The session file: what is saved comes back exactly, a chain opened from it
// grows as the original would, and no damaged or foreign file is taken in.
class TestSessionFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateTestSettings(); }

    void roundTrip_data()
    {
        // The column name and type must match the QFETCH in roundTrip, which Qt Test looks up at
        // run time.
        QTest::addColumn<ChainSession>("session");
        QTest::newRow("empty chain") << ChainSession{};
        MASCitationChain chain;
        growSample(chain);
        QTest::newRow("grown chain") << sampleSession(chain);
        ChainSession odd;
        odd.records = {fullArticle(), ArticleRecord{}};
        // The quote inside O"Neil ends the attribute early, so this history is not well-formed
        // markup. It comes back unchanged only if it is stored as plain text.
        odd.eventHistory = u"<EVENT type=\"ADD\" ut=\"1\" recid=\"\" author=\"O\"Neil\" year=\"n/a\"/>\r\n"_s;
        odd.pearlListFileName = u"C:\\Users\\张\\list.ris"_s;
        QTest::newRow("unusual texts, an empty record") << odd;
        QTest::newRow("many pages") << largeSession();
    }

    void roundTrip()
    {
        QFETCH(ChainSession, session);
        QTemporaryDir dir;
        QString error;
        QVERIFY2(ChainSessionFile::save(sessionPath(dir), session, error), qPrintable(error));
        QVERIFY(error.isEmpty());
        const std::optional<ChainSession> back = ChainSessionFile::read(sessionPath(dir), error);
        QVERIFY2(back.has_value(), qPrintable(error));
        // The sizes are compared first, because at(i) in the loop below must not run past the end
        // of a shorter list.
        QCOMPARE(back->records.size(), session.records.size());
        for (qsizetype i = 0; i < session.records.size(); ++i)
            QVERIFY2(back->records.at(i) == session.records.at(i), qPrintable(QString::number(i + 1)));
        QCOMPARE(back->eventHistory, session.eventHistory);
        QCOMPARE(back->pearlListFileName, session.pearlListFileName);
        QCOMPARE(back->dataSource, session.dataSource);
        QCOMPARE(back->listSorts, session.listSorts);
        // The save leaves nothing beside the file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"chain.qsession"_s});
    }

    // The opened chain answers lookups and goes on growing exactly as the
    // one that was saved: same index, same links, same stale counts.
    void restoredChainContinues()
    {
        MASCitationChain original;
        growSample(original);
        QTemporaryDir dir;
        QString error;
        QVERIFY(ChainSessionFile::save(sessionPath(dir), ChainSession::of(original), error));

        MASCitationChain opened;
        // The target chain already holds a record, so restoreInto has to replace the content and
        // not add to it.
        ChainBuilder::append(opened, u"999"_s, u"Something from before"_s);
        const std::optional<ChainSession> session = ChainSessionFile::read(sessionPath(dir), error);
        QVERIFY2(session, qPrintable(error));
        QVERIFY(session->restoreInto(opened));
        QCOMPARE(ChainBuilder::records(opened), ChainBuilder::records(original));
        QCOMPARE(opened.EventHistory(), original.EventHistory());
        // FindIndex gives 0 for an article that is not in the chain; record indexes start at 1. A
        // result of 0 shows that the earlier record is gone from the lookup as well as from the
        // list.
        QCOMPARE(opened.FindIndex(u"999"_s, QString(), QString()), 0);
        for (const ArticleRecord &r : ChainBuilder::records(original)) {
            QCOMPARE(opened.FindIndex(r.PK, QString(), QString()), original.FindIndex(r.PK, QString(), QString()));
            // The lookup by title alone, in upper case, needs title keys that ignore case. Both
            // chains are asked the same question, so the check holds whatever index the original
            // gives.
            QCOMPARE(opened.FindIndex(QString(), QString(), r.Title.toUpper()),
                     original.FindIndex(QString(), QString(), r.Title.toUpper()));
        }

        // A third pearl: an article met before under a new ID but its old
        // title, one under its old ID, and a new one.
        const QList<ArticleRecord> page = {article(u"77"_s, u"CITED b"_s), article(u"10"_s, u"Renamed"_s),
                                           article(u"30"_s, u"New one"_s)};
        ScriptedInteraction ui;
        // Both chains take the same steps, so any difference afterwards comes from state that the
        // session did not carry over.
        for (MASCitationChain *chain : {&original, &opened}) {
            const qint32 p3 = ChainBuilder::append(*chain, article(u"3"_s, u"Third pearl"_s));
            ChainBuilder::setPearl(*chain, p3);
            ChainBuilder::raiseStaleCounts(*chain);
            ChainBuilder::mergeCited(*chain, page, p3);
            ChainBuilder::mergeCiting(*chain, {article(u"20"_s, u"Citing A"_s)}, p3);
            chain->RemovePearl(2);
            chain->SuppressDoc(chain->FindIndex(u"30"_s, QString(), QString()), ui);
        }
        QCOMPARE(ChainBuilder::records(opened), ChainBuilder::records(original));
        QCOMPARE(opened.EventHistory(), original.EventHistory());
    }

    // The Busy object holds the chain until the end of the test, so the records are compared while
    // it is still busy. The session offered is empty: had it been taken in, the comparison with
    // the records from before would fail.
    void restoreRefusedWhileBusy()
    {
        MASCitationChain chain;
        growSample(chain);
        const QList<ArticleRecord> before = ChainBuilder::records(chain);
        ChainBuilder::Busy busy(chain);
        QVERIFY(!ChainSession{}.restoreInto(chain));
        QCOMPARE(ChainBuilder::records(chain), before);
    }

    // Cut at any length, the file is refused and says so.
    void truncatedFileRefused()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY(ChainSessionFile::save(sessionPath(dir), largeSession(), error));
        const QByteArray whole = readAll(sessionPath(dir));
        // Makes sure that the sample spans more than 16 pages of 4096 bytes. It also catches a
        // failed readAll, whose empty result would leave the cuts below without meaning.
        QVERIFY(whole.size() > 16 * 4096);
        const QString cut = sessionPath(dir, u"cut.qsession"_s);
        // These lengths lie around the borders of the SQLite format: the 16-byte header string,
        // the 100-byte header and a page of 4096 bytes. The last one lacks a single byte of the
        // whole file.
        QList<qsizetype> lengths = {1, 15, 16, 99, 100, 101, 4095, 4096, 4097, whole.size() - 1};
        // The step of 1536 is no multiple of the page size, so cuts fall inside pages as well as
        // between them: 512, 2048, 3584, 5120, 6656, and then 8192, which is exactly two pages.
        for (qsizetype length = 512; length < whole.size(); length += 1536)
            lengths.append(length);
        for (qsizetype length : lengths) {
            writeAll(cut, whole.left(length));
            const std::optional<ChainSession> session = ChainSessionFile::read(cut, error);
            QVERIFY2(!session, qPrintable(QString::number(length)));
            QVERIFY2(error.contains(u"damaged or incomplete"_s), qPrintable(error));
        }
    }

    // A byte changed anywhere either leaves the stored session as it was (it
    // fell in unused space) or makes the file refused: never a changed chain.
    void damagedFileNeverAltersTheSession()
    {
        QTemporaryDir dir;
        QString error;
        const ChainSession original = largeSession();
        QVERIFY(ChainSessionFile::save(sessionPath(dir), original, error));
        const QByteArray whole = readAll(sessionPath(dir));
        const QString damaged = sessionPath(dir, u"damaged.qsession"_s);
        int refused = 0;
        // The step of 211 does not divide 4096, so the place hit within a page shifts from page to
        // page. The first hit in the second page is at 20 * 211 = 4220, which is 124 bytes into
        // it.
        for (qsizetype offset = 0; offset < whole.size(); offset += 211) {
            QByteArray bytes = whole;
            // XOR with a value other than zero changes the byte whatever it held. At offset 0 the
            // S of the SQLite header, 0x53, becomes 0x09.
            bytes[offset] = char(bytes.at(offset) ^ 0x5a);
            writeAll(damaged, bytes);
            const std::optional<ChainSession> session = ChainSessionFile::read(damaged, error);
            if (!session) {
                ++refused;
                QVERIFY2(!error.isEmpty(), qPrintable(QString::number(offset)));
                continue;
            }
            QVERIFY2(*session == original, qPrintable(QString::number(offset)));
        }
        // Without this count the test would also pass if every changed byte went unnoticed because
        // it fell in unused space.
        QVERIFY(refused > 0);
    }

    // A file from another program may put views under the session's table
    // names, whose SQL would run on reading; one that never ends would hang
    // the window. Only the session's own tables are read.
    void tablesReplacedByAnotherProgramRefused_data()
    {
        QTest::addColumn<QString>("sql");
        // The recursive part counts up from 1, so c.x < 0 never holds. A query on this view gives
        // no row and does not end, so the refusal has to come before any row is asked for.
        QTest::newRow("a view that never ends")
            << u"ALTER TABLE article RENAME TO stored; CREATE VIEW article AS WITH RECURSIVE c(x) AS "
               "(SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT stored.* FROM stored, c WHERE c.x < 0"_s;
        // This view returns the very rows that were saved, so neither their values nor a checksum
        // over them can tell it from the table. The refusal has to rest on the kind of object
        // behind the name.
        QTest::newRow("a view of the stored rows")
            << u"ALTER TABLE list_sort RENAME TO stored; CREATE VIEW list_sort AS SELECT * FROM stored"_s;
    }

    void tablesReplacedByAnotherProgramRefused()
    {
        QFETCH(QString, sql);
        QTemporaryDir dir;
        const QString path = sessionPath(dir);
        MASCitationChain chain;
        growSample(chain);
        QString error;
        QVERIFY(ChainSessionFile::save(path, sampleSession(chain), error));
        {
            // The inner block closes this connection before the file is read, so the changed
            // schema is complete on disk and no handle is left open.
            SqliteDatabase db(QFile::encodeName(path).toStdString(), SqliteDatabase::Mode::Create);
            db.execute(sql.toStdString());
        }
        QVERIFY(!ChainSessionFile::read(path, error));
        QVERIFY2(error.contains(u"damaged or incomplete"_s), qPrintable(error));
    }

    void foreignOrUnreadableFileRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("pragma");
        QTest::addColumn<QString>("message");
        QTest::newRow("no file") << QByteArray() << QString() << u"cannot be opened"_s;
        // QByteArray("") is empty but not null. The test tells the two apart with isNull, so this
        // row does create a file, of zero bytes.
        QTest::newRow("empty file") << QByteArray("") << QString() << u"is not a Quarlen Search session"_s;
        QTest::newRow("RIS file") << QByteArray("TY  - JOUR\r\nTI  - x\r\nER  - \r\n") << QString()
                                  << u"is not a Quarlen Search session"_s;
        QTest::newRow("another SQLite file") << QByteArray() << u"application_id = 7"_s
                                             << u"is not a Quarlen Search session"_s;
        QTest::newRow("newer format") << QByteArray() << u"user_version = 2"_s
                                      << u"was saved by a newer version of Quarlen Search (session format 2; "
                                         "this version opens format 1 and older)"_s;
        // Zero is what SQLite reports for a user_version that was never set. The application ID is
        // still the saved one, so the file counts as a damaged session and not as a foreign file.
        QTest::newRow("no format") << QByteArray() << u"user_version = 0"_s << u"damaged or incomplete"_s;
    }

    void foreignOrUnreadableFileRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, pragma);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = sessionPath(dir);
        QString error;
        if (!pragma.isEmpty()) {
            MASCitationChain chain;
            growSample(chain);
            QVERIFY(ChainSessionFile::save(path, sampleSession(chain), error));
            setPragma(path, pragma.toStdString());
        } else if (!content.isNull()) {
            writeAll(path, content);
        }
        QVERIFY(!ChainSessionFile::read(path, error));
        QVERIFY2(error.contains(message), qPrintable(error));
        // The message has to name the file in the form the platform shows to users, with
        // backslashes on Windows.
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    }

    // Whatever a file holds, no impossible chain comes out of it, even
    // when its checksum is right (a file written by another program).
    void unsoundLinksRefused_data()
    {
        // Each entry in the text is an index between two semicolons, so ";1;;9;" holds two
        // entries. The session has two records, which makes 9 point past the end although the
        // count of 2 is right.
        QTest::addColumn<QString>("indexes");
        QTest::addColumn<qint16>("count");
        QTest::addColumn<bool>("linked");
        QTest::newRow("index past the end") << u";1;;9;"_s << qint16(2) << true;
        QTest::newRow("index 0") << u";0;"_s << qint16(1) << true;
        QTest::newRow("count above the entries") << u";1;"_s << qint16(2) << true;
        QTest::newRow("count below the entries") << u";1;;2;"_s << qint16(1) << true;
        QTest::newRow("linked without entries") << QString() << qint16(0) << true;
        QTest::newRow("entries, not linked") << u";1;"_s << qint16(1) << false;
        // The count agrees with the two entries and both point to an existing pearl. Only the
        // repetition is wrong, so comparing the number of entries is not enough.
        QTest::newRow("twice the same pearl") << u";1;;1;"_s << qint16(2) << true;
        // Read as a number this is 1, a sound index. It is refused for its spelling, as is the
        // signed entry below, so an index has just one accepted form.
        QTest::newRow("leading zero") << u";01;"_s << qint16(1) << true;
        QTest::newRow("not a number") << u";x;"_s << qint16(1) << true;
        QTest::newRow("open entry") << u";1"_s << qint16(1) << true;
        QTest::newRow("signed") << u";+1;"_s << qint16(1) << true;
    }

    void unsoundLinksRefused()
    {
        QFETCH(QString, indexes);
        QFETCH(qint16, count);
        QFETCH(bool, linked);
        ChainSession session;
        session.records = {article(u"1"_s, u"A"_s), article(u"2"_s, u"B"_s)};
        // The first record is a pearl, so index 1 is a proper target for the link in the second
        // record.
        session.records[0].IsPearl = true;
        session.records[1].CitesPearls = PearlLink{linked, count, 0, indexes};
        QTemporaryDir dir;
        QString error;
        // Saving must succeed here: save writes the links as they are, with a checksum that fits
        // them. The refusal then has to come from the check of the links on reading.
        QVERIFY(ChainSessionFile::save(sessionPath(dir), session, error));
        QVERIFY(!ChainSessionFile::read(sessionPath(dir), error));
        QVERIFY2(error.contains(u"damaged or incomplete"_s), qPrintable(error));
    }

    // A save that cannot be done says why and leaves an earlier file whole.
    void failedSaveKeepsTheEarlierFile()
    {
        QTemporaryDir dir;
        QString error;
        MASCitationChain chain;
        growSample(chain);
        const ChainSession earlier = sampleSession(chain);
        QVERIFY(ChainSessionFile::save(sessionPath(dir), earlier, error));

        // The target is an existing folder, which a file cannot replace. The next attempt fails
        // for another reason, a parent folder that does not exist.
        QVERIFY(!ChainSessionFile::save(dir.path(), largeSession(), error));
        QVERIFY2(error.startsWith(u"The session cannot be saved to "_s), qPrintable(error));
        QVERIFY(!ChainSessionFile::save(dir.filePath(u"missing/folder/x.qsession"_s), largeSession(), error));
        QVERIFY(!error.isEmpty());

        const std::optional<ChainSession> back = ChainSessionFile::read(sessionPath(dir), error);
        QVERIFY2(back, qPrintable(error));
        QVERIFY(*back == earlier);
        // Failed saves must not leave partly written files in the folder either.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"chain.qsession"_s});
    }

    // Saving over a file replaces it whole, whatever it held before.
    void saveReplacesAnyFile_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("text file") << QByteArray("just some text\n");
        // The length is given because the text contains a NUL, at which QByteArray would otherwise
        // stop. The 15 characters, the NUL and 7 more make 23 bytes, so the file begins with a
        // genuine SQLite header string.
        QTest::newRow("damaged session") << QByteArray("SQLite format 3\0garbage", 23);
    }

    void saveReplacesAnyFile()
    {
        QFETCH(QByteArray, before);
        QTemporaryDir dir;
        writeAll(sessionPath(dir), before);
        const ChainSession session = largeSession();
        QString error;
        QVERIFY2(ChainSessionFile::save(sessionPath(dir), session, error), qPrintable(error));
        const std::optional<ChainSession> back = ChainSessionFile::read(sessionPath(dir), error);
        QVERIFY2(back, qPrintable(error));
        QVERIFY(*back == session);
    }

    // Sessions saved by earlier versions keep opening: a known session is
    // saved with the checksum those versions wrote for it. Its texts run
    // from empty to several thousand bytes, in UTF-8 of one to three bytes.
    void checksumOfAKnownSessionIsKept()
    {
        ChainSession session;
        session.records = {fullArticle(), ArticleRecord{}};
        for (int i = 0; i < 150; ++i) {
            ArticleRecord r = article(QString::number(100 + i), u"Artikel Nummer %1 — über"_s.arg(i));
            // The lengths run from 0 for the first record to 40 * 149 = 5960 for the last, in
            // steps of 40.
            r.Abstract = QString(40 * i, QChar(u'a' + i % 26));
            // The counts pass the range of 16 bits on the way: i = 65 gives 65000 and i = 66 gives
            // 66000, above 65535.
            r.CitationCount = i * 1000;
            session.records.append(r);
        }
        session.eventHistory = u"<EVENT type=\"ADD\" ut=\"1\" recid=\"1234567\" author=\"Ñúñez\" year=\"n/a\"/>\r\n"_s;
        session.pearlListFileName = u"/home/u/Bücher/pearls 1.ris"_s;
        session.dataSource = u"http://127.0.0.1:8080/json.svc/search"_s;
        session.listSorts = {{u"cited"_s, 0, true}, {u"citing"_s, 7, false}};
        QTemporaryDir dir;
        QString error;
        QVERIFY2(ChainSessionFile::save(sessionPath(dir), session, error), qPrintable(error));
        // The value is read straight from the table and not through ChainSessionFile::read. Save
        // and read could change together and still agree, while this comparison would show it.
        SqliteDatabase db(QFile::encodeName(sessionPath(dir)).toStdString(), SqliteDatabase::Mode::ReadOnly);
        SqliteStatement checksum = db.prepare("SELECT value FROM session WHERE key = 'checksum'");
        QVERIFY(checksum.step());
        // The checksum is compared as text, since it is larger than 9223372036854775807, the
        // largest integer SQLite stores. If the comparison fails, the calculation or its input has
        // changed; putting a new number here would hide that files saved before no longer match.
        QCOMPARE(QString::fromStdString(std::string(checksum.text(0))), u"15831838435309158433"_s);
    }

    // A saved session is as readable as any file the user makes: saving over
    // one keeps its permissions, a new one gets those of a new file (the
    // umask's), never those of the temporary file it was written as.
    void saveKeepsPermissions_data()
    {
        QTest::addColumn<int>("earlierMode"); // 0: no earlier file
        QTest::addColumn<int>("umask");
        // In these three rows a file newly made under the given umask would get another mode than
        // the earlier file had: 0600 instead of 0644 here, and 0644 in the two rows below. Keeping
        // the mode therefore cannot happen by chance.
        QTest::newRow("over a shared file") << 0644 << 077;
        QTest::newRow("over a group file") << 0660 << 022;
        QTest::newRow("over a private file") << 0600 << 022;
        QTest::newRow("new, umask 022") << 0 << 022;
        QTest::newRow("new, umask 027") << 0 << 027;
    }

    void saveKeepsPermissions()
    {
        QFETCH(int, earlierMode);
        QFETCH(int, umask);
        QTemporaryDir dir;
        const QString path = sessionPath(dir);
        if (earlierMode != 0) {
            writeAll(path, "earlier");
            // The mode is set with chmod because the one writeAll leaves depends on the umask of
            // the process, which chmod does not apply.
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(earlierMode)), 0);
        }
        // The umask belongs to the whole process and the call returns the previous one. It is put
        // back before the result is checked, because a failing QVERIFY2 leaves the function at
        // once and later tests would then run under the changed umask.
        const mode_t before = ::umask(mode_t(umask));
        QString error;
        const bool saved = ChainSessionFile::save(path, largeSession(), error);
        ::umask(before);
        QVERIFY2(saved, qPrintable(error));
        struct stat status{};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        // A new file starts from 0666 less the bits of the umask: 022 gives 0644 and 027 gives
        // 0640.
        const int expected = earlierMode != 0 ? earlierMode : 0666 & ~umask;
        // The mask drops the file type from st_mode but keeps the set-ID and sticky bits, so one
        // of these appearing unasked would fail the test too.
        QCOMPARE(int(status.st_mode & 07777), expected);
    }
};

// The tests run with a QCoreApplication and need no display. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSessionFile)
#include "tst_sessionfile.moc"
