/*
 * Builds chains of records in memory, has the RIS, WOS and XML writers save them, and checks the
 * files by their bytes, counted markers or an XML parser. A list number tells the RIS and WOS
 * writers which records to take, and they return an outcome; the XML writer takes the pearls and
 * returns a bool. The tests share one temporary folder, so file names must not clash. Checks that
 * need a limit, a mount or another user run in a child process and return a text: empty on
 * success, prefixed for a skip, else the faults found.
 */
#include "TestFiles.h"
#include "bibliography/ChainRecords.h"
#include "bibliography/RisExport.h"
#include "bibliography/WosExport.h"
#include "bibliography/XmlRecordExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#ifdef Q_OS_LINUX
#include "support/ChildProcessCheck.h"

#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Leaves everything but the key and the title at its default, so the record belongs to no list
// until a test sets one of its flags.
ArticleRecord record(const QString &PK, const QString &title)
{
    ArticleRecord r;
    r.PK = PK;
    r.Title = title;
    return r;
}

// Many of these values reappear in the exact texts below, so a change here means changing those
// too. The two link counts differ, 3 and 5, so that the PR line of the WOS export shows which of
// them was taken.
ArticleRecord fullRecord()
{
    ArticleRecord r;
    r.PK = u"123"_s;
    r.ClusterID = u"77"_s;
    r.CitationCount = 42;
    r.ReferenceCount = 7;
    r.SourceType = u"Journal"_s;
    r.Year = u"2003"_s;
    r.Title = u"On graphs"_s;
    r.Abstract = u"We study graphs."_s;
    r.FirstAuthor = u"Lee, Ann"_s;
    r.CoAuthors = u"Kim, Bo, "_s;
    r.SourceName = u"J. Test"_s;
    r.Keywords = u"graphs,"_s;
    r.DOI = u"10.1000/xyz"_s;
    r.FullVersionURL = u"http://x.org/a.pdf"_s;
    r.IsPearl = true;
    r.CitedByPearls.Linked = true;
    r.CitedByPearls.LinkCount = 3;
    r.CitesPearls.Linked = true;
    r.CitesPearls.LinkCount = 5;
    return r;
}

// The last line gets its CR LF as well, and a null string gives an empty line, which stands for
// the blank one between a record and the end mark.
QByteArray crlfLines(const QStringList &lines)
{
    QByteArray out;
    for (const QString &line : lines)
        out += line.toUtf8() + "\r\n";
    return out;
}

// A chain of `count` records made on the fly; every record is a pearl, is
// cited by a pearl and cites one.
ChainRecords generatedChain(qint32 count)
{
    // Each record is built when it is asked for, so 40,000 of them need no list in memory. Indexes
    // start at 1: a chain of one record writes MAS:1, and a chain of 40,000 ends with MAS:40000.
    return {count, [](qint32 index) {
                ArticleRecord r = record(QString::number(index), u"Title "_s + QString::number(index));
                r.IsPearl = r.CitedByPearls.Linked = r.CitesPearls.Linked = true;
                return r;
            }};
}

#ifdef Q_OS_LINUX
// In a child process only: mounts a tiny file system of its own at `dir`,
// writes `file` there with `bytes`, then fills what space is left.
QString mountFullFileSystem(const QString &dir, const QString &file, const QByteArray &bytes)
{
    const QString skip = QString::fromLatin1(ChildProcessCheck::kSkipPrefix);
    // Mounts are made private from the root down before anything is mounted, so that the small
    // file system stays invisible to the rest of the machine and goes away with the child process.
    // Without the right to do this the check is skipped, not failed.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return skip + u"no mount namespace of its own here"_s;
    // The mount hides whatever the folder held before, so the earlier file has to be written after
    // it.
    if (mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
        return skip + u"mounting a small file system is refused here"_s;
    TestFiles::writeFile(file, bytes);
    // Unbuffered, so each block goes straight to the file system and a lack of space shows in the
    // result of that very write. The loop ends at the first block that is not taken whole; the
    // filler stays in place and keeps the space used.
    QFile filler(dir + u"/filler"_s);
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return u"cannot fill the small file system"_s;
    const QByteArray block(512, 'f');
    while (filler.write(block) == block.size()) {
    }
    // A null string tells the caller that the file system is ready; other results are a skip or a
    // problem to report.
    return QString();
}
#endif

} // namespace

// The three export formats: exact lines, the list selection, committed
// writes that fail without touching the earlier file, and chains beyond
// 16-bit counts.
class TestBibliographyExports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Settings are redirected before any exporter runs. Qt Test runs no test function when
        // this one fails, so the others can rely on the folder being there.
        TestFiles::prepareApplication();
        QVERIFY(m_files.isValid());
    }

    // The blank line after ER is the eleventh. The co-authors, keywords and counts set in the
    // record do not appear in RIS, and AU holds the first author alone.
    void risRecordIsElevenExactLines()
    {
        const QString file = path(u"one.ris"_s);
        QCOMPARE(RisExport::write(file, 0, ChainRecords::fromList({fullRecord()})), ExportOutcome::Written);
        QCOMPARE(contents(file), QByteArray("TY - Journal\r\n"
                                            "AN - MAS:123\r\n"
                                            "AU - Lee, Ann\r\n"
                                            "PY - 2003\r\n"
                                            "TI - On graphs\r\n"
                                            "T2 - J. Test\r\n"
                                            "AB - We study graphs.\r\n"
                                            "DO - 10.1000/xyz\r\n"
                                            "UR - http://x.org/a.pdf\r\n"
                                            "ER - \r\n"
                                            "\r\n"));
    }

    // Saved against a named data source, a record names it too, in RIS's
    // "name of database" line just before its end; the first ten lines stay.
    void risRecordNamesItsDataSource()
    {
        const QString plain = path(u"plain.ris"_s);
        const QString named = path(u"named.ris"_s);
        // Only the first record is a pearl, so each file holds a single record and one inserted
        // line is enough to turn the plain text into the named one.
        const QList<ArticleRecord> records{fullRecord(), record(u"9"_s, u"not a pearl"_s)};
        QCOMPARE(RisExport::write(plain, 0, ChainRecords::fromList(records)), ExportOutcome::Written);
        QCOMPARE(RisExport::write(named, 0, ChainRecords::fromList(records), u"ACL Anthology Network (shipped, offline)"_s),
                 ExportOutcome::Written);
        QByteArray expected = contents(plain);
        QVERIFY(expected.endsWith("UR - http://x.org/a.pdf\r\nER - \r\n\r\n"));
        // The tail "ER - ", CR LF, CR LF is 5 + 2 + 2 = 9 bytes, so the new line lands right
        // before ER; the check above makes sure the tail has that form. This tag has two blanks
        // before its hyphen, the other tags have one.
        expected.insert(expected.size() - 9, "DB  - ACL Anthology Network (shipped, offline)\r\n");
        QCOMPARE(contents(named), expected);
    }

    // Blanks at the ends and markup characters pass through unchanged. An empty value still gets
    // its line, with the tag, the hyphen and the blank after it, so the position of a field in the
    // list does not depend on the record.
    void risWritesValuesAsStored()
    {
        ArticleRecord r = record(u"5"_s, u"  A & B <c>  "_s);
        r.IsPearl = true;
        r.FirstAuthor = u"Müller, Jörg"_s;
        const QStringList lines = RisExport::recordLines(r);
        QCOMPARE(lines.size(), 11);
        QCOMPARE(lines.at(0), u"TY - "_s);
        QCOMPARE(lines.at(4), u"TI -   A & B <c>  "_s);
        QCOMPARE(lines.at(7), u"DO - "_s);
        const QString file = path(u"utf8.ris"_s);
        QCOMPARE(RisExport::write(file, 0, ChainRecords::fromList({r})), ExportOutcome::Written);
        // The names must arrive as UTF-8. Each hex escape in the literal ends where it should
        // because the letters after them, l and r, are not hex digits.
        QVERIFY(contents(file).contains("AU - M\xC3\xBCller, J\xC3\xB6rg\r\n"));
    }

    void selection_data()
    {
        QTest::addColumn<int>("refList");
        QTest::addColumn<QStringList>("written"); // PKs in file order
        QTest::newRow("pearls") << 0 << QStringList{u"2"_s, u"4"_s};
        QTest::newRow("cited by pearls") << 1 << QStringList{u"1"_s, u"4"_s};
        QTest::newRow("citing pearls") << 2 << QStringList{u"3"_s};
        // Numbers other than 0, 1 and 2 select nothing instead of falling back to a default list;
        // 255 is the largest value that fits the quint8 parameter.
        QTest::newRow("any other value") << 3 << QStringList{};
        QTest::newRow("255") << 255 << QStringList{};
    }

    // Chain order; one flag decides, Suppressed is not consulted.
    void selection()
    {
        QFETCH(int, refList);
        QFETCH(QStringList, written);
        QList<ArticleRecord> chain{record(u"1"_s, u"a"_s), record(u"2"_s, u"b"_s), record(u"3"_s, u"c"_s),
                                   record(u"4"_s, u"d"_s), record(u"5"_s, u"e"_s)};
        // Record 4 has two flags and so appears under 0 and under 1. Record 1 shows that
        // Suppressed does not hold a record back, and record 5, which has nothing else set, that
        // it does not bring one in.
        chain[0].CitedByPearls.Linked = true;
        chain[0].Suppressed = true;
        chain[1].IsPearl = true;
        chain[2].CitesPearls.Linked = true;
        chain[3].IsPearl = chain[3].CitedByPearls.Linked = true;
        chain[4].Suppressed = true;

        const QString ris = path(u"sel.ris"_s);
        const ExportOutcome outcome = RisExport::write(ris, quint8(refList), ChainRecords::fromList(chain));
        QCOMPARE(outcome, written.isEmpty() ? ExportOutcome::NoRecordWritten : ExportOutcome::Written);
        QStringList risPKs;
        // Splitting at the line feed leaves the CR at the end of each piece, which chopped(1)
        // removes; mid(9) skips the nine characters of "AN - MAS:". From "AN - MAS:4" and its CR
        // this leaves 4.
        for (const QByteArray &line : contents(ris).split('\n'))
            if (line.startsWith("AN - MAS:"))
                risPKs.append(QString::fromUtf8(line.mid(9).chopped(1)));
        QCOMPARE(risPKs, written);

        const QString wos = path(u"sel.txt"_s);
        // Both formats have to agree on the selection, so the outcome of the RIS export is the
        // expected one here. The WOS prefix is seven characters long, hence the other offset.
        QCOMPARE(WosExport::write(wos, quint8(refList), ChainRecords::fromList(chain)), outcome);
        QStringList wosPKs;
        for (const QByteArray &line : contents(wos).split('\n'))
            if (line.startsWith("UT MAS:"))
                wosPKs.append(QString::fromUtf8(line.mid(7).chopped(1)));
        QCOMPARE(wosPKs, written);
    }

    // Selecting nothing is a completed save with an outcome of its own, not a failure: the old
    // content goes, and a file that was not there is created empty.
    void emptySelectionEmptiesTheFile()
    {
        const QString file = path(u"empty.ris"_s);
        writeFile(file, "old content");
        QCOMPARE(RisExport::write(file, 0, ChainRecords::fromList({record(u"1"_s, u"x"_s)})),
                 ExportOutcome::NoRecordWritten);
        QVERIFY(QFile::exists(file));
        QCOMPARE(contents(file), QByteArray());
        QCOMPARE(RisExport::write(path(u"new-empty.ris"_s), 0, ChainRecords()), ExportOutcome::NoRecordWritten);
        QVERIFY(QFile::exists(path(u"new-empty.ris"_s)));
    }

    void wosRecordLines()
    {
        const QString file = path(u"one.txt"_s);
        ArticleRecord conference = fullRecord();
        conference.SourceType = u"Conference"_s;
        QCOMPARE(WosExport::write(file, 0, ChainRecords::fromList({conference})), ExportOutcome::Written);
        // NR stays 0 and DE stays empty although the record has 7 references and a keyword. AU and
        // AF both carry the first author only, and PR is the number of pearls that cite the
        // record.
        QCOMPARE(contents(file), crlfLines({
                                     u"FN Thomson Reuters Web of Knowledge"_s, u"VR 1.0"_s,
                                     u"PT C"_s, u"AU Lee, Ann"_s, u"AF Lee, Ann"_s, u"TI On graphs"_s,
                                     u"SO J. Test"_s, u"LA English"_s, u"DT Article"_s, u"DE "_s, u"ID "_s,
                                     u"AB We study graphs."_s, u"C1 "_s, u"RP "_s, u"EM "_s, u"CR "_s,
                                     u"NR  0"_s, u"TC 42"_s, u"PR 3"_s, u"PY 2003"_s, u"DI 10.1000/xyz"_s,
                                     u"UT MAS:123"_s, u"ER"_s, QString(), u"EF"_s,
                                 }));
    }

    // PR follows the list number: 0 and 1 take the count of citing pearls, 3, while 2 takes the
    // count of cited pearls, 5. The count 40000 does not fit a signed 16-bit number, and a
    // negative one is written as it is.
    void wosFields_data()
    {
        QTest::addColumn<QString>("sourceType");
        QTest::addColumn<int>("citations");
        QTest::addColumn<int>("refList");
        QTest::addColumn<QString>("ptLine");
        QTest::addColumn<QString>("tcLine");
        QTest::addColumn<QString>("prLine");
        QTest::newRow("journal, pearls") << u"Journal"_s << 42 << 0 << u"PT J"_s << u"TC 42"_s << u"PR 3"_s;
        QTest::newRow("no type, cited") << QString() << 0 << 1 << u"PT "_s << u"TC 0"_s << u"PR 3"_s;
        QTest::newRow("citing list counts cited pearls") << u"Conference"_s << 40000 << 2 << u"PT C"_s
                                                         << u"TC 40000"_s << u"PR 5"_s;
        QTest::newRow("negative count") << u"Journal"_s << -1 << 0 << u"PT J"_s << u"TC -1"_s << u"PR 3"_s;
    }

    void wosFields()
    {
        QFETCH(QString, sourceType);
        QFETCH(int, citations);
        QFETCH(int, refList);
        ArticleRecord r = fullRecord();
        r.SourceType = sourceType;
        r.CitationCount = citations;
        // These are the lines of one record without the two header lines and the end mark, so TC
        // is at index 15 here but at 17 in a whole file. The 22 lines include the blank one after
        // ER.
        const QStringList lines = WosExport::recordLines(r, quint8(refList));
        QCOMPARE(lines.size(), 22);
        // QTEST compares with the data column of that name, so the expected texts need no QFETCH.
        QTEST(lines.at(0), "ptLine");
        QTEST(lines.at(15), "tcLine");
        QTEST(lines.at(16), "prLine");
    }

    // Unlike the RIS export, an empty selection does not give an empty file: the two header lines
    // and the end mark are written all the same.
    void wosWithoutSelectionHoldsHeaderAndEnd()
    {
        const QString file = path(u"none.txt"_s);
        QCOMPARE(WosExport::write(file, 0, ChainRecords::fromList({record(u"1"_s, u"x"_s)})),
                 ExportOutcome::NoRecordWritten);
        QCOMPARE(contents(file), QByteArray("FN Thomson Reuters Web of Knowledge\r\nVR 1.0\r\nEF\r\n"));
    }

    void xmlHasOneLinePerPearl()
    {
        ArticleRecord notPearl = record(u"9"_s, u"not a pearl"_s);
        ArticleRecord second = record(u"2"_s, u"Second"_s);
        second.IsPearl = true;
        const QString file = path(u"three.xml"_s);
        // The same record is passed twice and must be written twice, since the writer does not
        // look for duplicates. With the one that is no pearl left out, three of the four remain
        // between the root tags.
        QVERIFY(XmlRecordExport::SavePearl(
            file, ChainRecords::fromList({fullRecord(), notPearl, second, fullRecord()})));
        const QList<QByteArray> lines = contents(file).split('\n');
        QCOMPARE(lines.size(), 6); // five lines, each ended by CR LF
        QCOMPARE(lines.at(0), QByteArray("<WOSRECORDS>\r"));
        QCOMPARE(lines.at(1),
                 QByteArray("<RECORD><PUBTYPE>Journal</PUBTYPE><FIRSTAUTHOR>Lee, Ann</FIRSTAUTHOR>"
                            "<AUTHORS>Kim, Bo, </AUTHORS><YEAR>2003</YEAR><TITLE>On graphs</TITLE>"
                            "<SOURCE>J. Test</SOURCE><ABSTRACT>We study graphs.</ABSTRACT>"
                            "<TIMESCITED>42</TIMESCITED><UT>123</UT><RECID>77</RECID>"
                            "<LINKID>http://x.org/a.pdf</LINKID><DOI>10.1000/xyz</DOI></RECORD>\r"));
        QVERIFY(lines.at(2).contains("<UT>2</UT>"));
        // A missing value keeps its element, with nothing inside, so the elements of a record do
        // not vary with its content.
        QVERIFY(lines.at(2).contains("<ABSTRACT></ABSTRACT>"));
        QCOMPARE(lines.at(4), QByteArray("</WOSRECORDS>\r"));
        QCOMPARE(lines.at(5), QByteArray());
        QVERIFY(isWellFormed(file));
    }

    // The root element is written even without a record; a file with no element at all would not
    // be well-formed XML.
    void xmlWithoutPearls()
    {
        const QString file = path(u"none.xml"_s);
        QVERIFY(XmlRecordExport::SavePearl(file, ChainRecords::fromList({record(u"1"_s, u"x"_s)})));
        QCOMPARE(contents(file), QByteArray("<WOSRECORDS>\r\n</WOSRECORDS>\r\n"));
        QVERIFY(isWellFormed(file));
    }

    void xmlEscapes_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("escaped");
        QTest::addColumn<QString>("readBack"); // what an XML parser reads
        QTest::newRow("ampersand") << u"R&D"_s << u"R&amp;D"_s << u"R&D"_s;
        QTest::newRow("angle brackets") << u"a<b>c"_s << u"a&lt;b&gt;c"_s << u"a<b>c"_s;
        // Text that already looks escaped is escaped once more, so that a parser gives back the
        // literal "&amp;" of the title and not a bare ampersand.
        QTest::newRow("markup") << u"<i>x</i> &amp;"_s << u"&lt;i&gt;x&lt;/i&gt; &amp;amp;"_s
                                << u"<i>x</i> &amp;"_s;
        QTest::newRow("quotes stay") << u"\"q\" 'a'"_s << u"\"q\" 'a'"_s << u"\"q\" 'a'"_s;
        // XML 1.0 allows the tab but not U+0001 or U+001F, not even as a character reference, so
        // those two can only be dropped. The value read back then differs from the one stored.
        QTest::newRow("control characters dropped") << u"a\u0001b\u001Fc\td"_s << u"abc\td"_s << u"abc\td"_s;
        QTest::newRow("non-ASCII kept") << u"Ж ω 日本 😀"_s << u"Ж ω 日本 😀"_s << u"Ж ω 日本 😀"_s;
        // Half a surrogate pair has no UTF-8 form, so U+FFFD takes its place; the noncharacter in
        // the next row is not allowed in XML and is dropped instead.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + u"x"_s << u"\uFFFDx"_s << u"\uFFFDx"_s;
        QTest::newRow("noncharacter dropped") << u"a\uFFFEb"_s << u"ab"_s << u"ab"_s;
    }

    // Element values are escaped, so any title or abstract gives a
    // well-formed document that reads back to the value.
    void xmlEscapes()
    {
        QFETCH(QString, value);
        QFETCH(QString, escaped);
        QFETCH(QString, readBack);
        QCOMPARE(XmlRecordExport::escaped(value), escaped);

        ArticleRecord r = fullRecord();
        r.Title = value;
        r.Abstract = value;
        const QString file = path(u"escaped.xml"_s);
        QVERIFY(XmlRecordExport::SavePearl(file, ChainRecords::fromList({r})));
        QVERIFY(isWellFormed(file));

        QXmlStreamReader xml(contents(file));
        QString title;
        // readElementText() moves the reader to the end tag of the title, and the loop then goes
        // on to the end of the document, so that an error after the title is noticed as well.
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"TITLE"_s)
                title = xml.readElementText();
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(title, readBack);
    }

    void failedWrites_data()
    {
        QTest::addColumn<QString>("target");
        // A folder as the target, a parent that does not exist and a parent that is a file: each
        // must be reported, and no missing folder is created on the way.
        QTest::newRow("folder") << m_files.path();
        QTest::newRow("missing folder") << path(u"no/such/folder/out.ris"_s);
        QTest::newRow("below a file") << path(u"plain-file/out.ris"_s);
    }

    void failedWrites()
    {
        QFETCH(QString, target);
        // Has to exist before the exports, or the row below a file would only repeat the case of
        // the missing folder.
        writeFile(path(u"plain-file"_s), "x");
        const ChainRecords chain = ChainRecords::fromList({fullRecord()});
        QCOMPARE(RisExport::write(target, 0, chain), ExportOutcome::WriteFailed);
        QCOMPARE(WosExport::write(target, 0, chain), ExportOutcome::WriteFailed);
        QVERIFY(!XmlRecordExport::SavePearl(target, chain));
        // A failure outranks an empty selection: with no record to write, the result is still
        // WriteFailed and not NoRecordWritten.
        QCOMPARE(RisExport::write(target, 0, ChainRecords()), ExportOutcome::WriteFailed);
        QVERIFY(QFileInfo(m_files.path()).isDir());
        QCOMPARE(contents(path(u"plain-file"_s)), QByteArray("x"));
    }

#ifdef Q_OS_LINUX
    void failedWritesKeepTheEarlierFile_data()
    {
        QTest::addColumn<bool>("fullFileSystem"); // otherwise a file-size limit of 4 KiB
        QTest::addColumn<int>("records");
        // 1000 records fail while the lines are written; 60 records (a few
        // KiB) stay buffered, so their write fails only inside the commit.
        QTest::newRow("file-size limit, fails while writing") << false << 1000;
        QTest::newRow("file-size limit, fails in the commit") << false << 60;
        QTest::newRow("full file system, fails while writing") << true << 1000;
        QTest::newRow("full file system, fails in the commit") << true << 60;
    }

    // A write that fails (a full disk, or a limit on the size of the files
    // the process writes) fails every export and leaves the earlier file as
    // it was, with no temporary file beside it. Runs in a child process: the
    // limit, the ignored SIGXFSZ and the mount stay there.
    void failedWritesKeepTheEarlierFile()
    {
        QFETCH(bool, fullFileSystem);
        QFETCH(int, records);
        // The row's name becomes the name of its folder, with hyphens for blanks, so that no row
        // finds the files or the mount point of another.
        const QString dir = path(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        QVERIFY(QDir().mkpath(dir));
        const QString report = ChildProcessCheck::run([&]() -> QString {
            const QString file = dir + u"/kept.ris"_s;
            if (fullFileSystem) {
                const QString problem = mountFullFileSystem(dir, file, "earlier pearls");
                if (!problem.isEmpty())
                    return problem;
            } else {
                writeFile(file, "earlier pearls");
                // By default this signal ends the process when a write passes the limit. Ignored,
                // it lets the write return an error, which is what the exporters have to handle.
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limited{};
                getrlimit(RLIMIT_FSIZE, &limited);
                // Only the soft limit is lowered, to 4096 bytes; the earlier file, 14 bytes long,
                // was written before and fits well below it.
                limited.rlim_cur = 4096;
                if (setrlimit(RLIMIT_FSIZE, &limited) != 0)
                    return u"cannot limit the file size"_s;
            }
            QStringList wrong;
            // The three exports aim at the same file one after the other, each with a chain whose
            // records are all selected. Faults are collected, so one report names every format
            // that went wrong.
            if (RisExport::write(file, 0, generatedChain(records)) != ExportOutcome::WriteFailed)
                wrong << u"the RIS export did not fail"_s;
            if (WosExport::write(file, 0, generatedChain(records)) != ExportOutcome::WriteFailed)
                wrong << u"the WOS export did not fail"_s;
            if (XmlRecordExport::SavePearl(file, generatedChain(records)))
                wrong << u"the XML export did not fail"_s;
            if (contents(file) != "earlier pearls")
                wrong << u"the earlier file holds "_s + QString::number(contents(file).size()) + u" bytes"_s;
            // The pattern matches the target and names that extend it, hidden ones included, but
            // not the filler of the small file system.
            const QStringList left = QDir(dir).entryList({u"kept.ris*"_s}, QDir::Files | QDir::Hidden);
            if (left != QStringList{u"kept.ris"_s})
                wrong << u"files left: "_s + left.join(u", "_s);
            return wrong.join(u"; "_s);
        });
        // The child can only hand back text, so the skip is recognised by its prefix here, in the
        // test function itself, and the rest of the text is shown as the reason.
        if (report.startsWith(QLatin1String(ChildProcessCheck::kSkipPrefix)))
            QSKIP(qPrintable(report.mid(qsizetype(strlen(ChildProcessCheck::kSkipPrefix)))));
        QVERIFY2(report.isEmpty(), qPrintable(report));
    }

    void savingBesideAReadOnlyFolder_data()
    {
        QTest::addColumn<bool>("folderWritable");
        QTest::addColumn<int>("fileMode"); // permissions of the earlier file; -1: none there
        QTest::addColumn<bool>("writeFails"); // a file-size limit stops the write part way
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("inPlace"); // the earlier file itself was written (same inode)
        QTest::newRow("writable folder: through a temporary file") << true << 0644 << false << true << false;
        // The folder would allow replacing the file, but its own read-only mode is respected, so
        // the save must fail.
        QTest::newRow("writable folder, read-only file") << true << 0444 << false << false << false;
        QTest::newRow("writable folder, new file") << true << -1 << false << true << false;
        QTest::newRow("read-only folder, writable file: in place") << false << 0644 << false << true << true;
        QTest::newRow("read-only folder, read-only file") << false << 0444 << false << false << false;
        QTest::newRow("read-only folder, new file") << false << -1 << false << false << false;
        // Writing in place has no temporary file to throw away, so the exporter has to put the
        // earlier bytes back itself after the write stops part way.
        QTest::newRow("in place, write fails: earlier bytes back") << false << 0644 << true << false << false;
        QTest::newRow("writable folder, write fails") << true << 0644 << true << false << false;
    }

    // A Pearl List in a folder the user may not write to (shared, synced)
    // can still be saved when the file itself is writable; everything else
    // goes through a temporary file beside the target. The check runs as an
    // unprivileged user, since permissions do not stop root.
    void savingBesideAReadOnlyFolder()
    {
        QFETCH(bool, folderWritable);
        QFETCH(int, fileMode);
        QFETCH(bool, writeFails);
        QFETCH(bool, written);
        QFETCH(bool, inPlace);
        // Owner and mode of the folder change below, so each row gets a new one.
        const QString folder = path(u"folder-"_s + QString::number(++m_folders));
        const QString file = folder + u"/pearls.ris"_s;
        QVERIFY(QDir().mkpath(folder));
        if (fileMode >= 0) {
            // The bytes go in before the mode is set, since a file of mode 0444 could no longer be
            // opened for writing by an ordinary user.
            writeFile(file, "earlier pearls");
            QCOMPARE(chmod(QFile::encodeName(file).constData(), mode_t(fileMode)), 0);
        }
        // Must come before the folder's mode is set. For root the helper adds 0711 to a folder's
        // mode, and 0555 with 0711 added is 0755, which would make the read-only folder writable
        // again.
        QVERIFY(handToUnprivilegedUser(m_files.path()) && handToUnprivilegedUser(folder)
                && (fileMode < 0 || handToUnprivilegedUser(file)));
        QCOMPARE(chmod(QFile::encodeName(folder).constData(), folderWritable ? 0755 : 0555), 0);
        // Also runs when a check below leaves the function early. Without write permission on the
        // folder an ordinary user could not delete its files when the temporary folder is removed.
        const auto writableAgain = qScopeGuard([&] { chmod(QFile::encodeName(folder).constData(), 0755); });

        const QString report = ChildProcessCheck::runUnprivileged([&]() -> QString {
            if (access(QFile::encodeName(folder).constData(), R_OK | X_OK) != 0)
                return QString::fromLatin1(ChildProcessCheck::kSkipPrefix)
                       + u"the temporary folder cannot be reached by an unprivileged user"_s;
            // Taken before the export; it is 0 when there is no earlier file, and the comparison
            // below is then left out.
            const ino_t earlierInode = inodeOf(file);
            if (writeFails) {
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limited{};
                getrlimit(RLIMIT_FSIZE, &limited);
                limited.rlim_cur = 4096;
                setrlimit(RLIMIT_FSIZE, &limited);
            }
            // A thousand records need far more than the 4096 bytes allowed, so the write is cut
            // off part way; a single record is enough for the other rows.
            const ExportOutcome outcome = RisExport::write(file, 0, generatedChain(writeFails ? 1000 : 1));
            QStringList wrong;
            if ((outcome == ExportOutcome::Written) != written)
                wrong << u"written: "_s + QString::number(outcome == ExportOutcome::Written);
            const QByteArray now = contents(file);
            if (written && !now.startsWith("TY - \r\nAN - MAS:1\r\n"))
                wrong << u"the file holds: "_s + QString::fromLocal8Bit(now.left(40));
            if (!written && fileMode >= 0 && now != "earlier pearls")
                wrong << u"the earlier file now holds: "_s + QString::fromLocal8Bit(now.left(40));
            if (!written && fileMode < 0 && QFile::exists(file))
                wrong << u"a file was made"_s;
            // A temporary file that replaces the target brings its own inode, while writing in
            // place keeps the old one. The content alone could not tell the two apart.
            if (written && fileMode >= 0 && (inodeOf(file) == earlierInode) != inPlace)
                wrong << (inPlace ? u"not written in place"_s : u"written in place"_s);
            const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
            if (left.size() > 1)
                wrong << u"files left: "_s + left.join(u", "_s);
            return wrong.join(u"; "_s);
        });
        if (report.startsWith(QLatin1String(ChildProcessCheck::kSkipPrefix)))
            QSKIP(qPrintable(report.mid(qsizetype(strlen(ChildProcessCheck::kSkipPrefix)))));
        QVERIFY2(report.isEmpty(), qPrintable(report));
    }
#endif

    // Counts and indexes are 32-bit: every record of a chain past 32,767 is written.
    void chainsBeyond32767RecordsExportCompletely()
    {
        const qint32 count = 40000;
        const QString ris = path(u"big.ris"_s);
        QCOMPARE(RisExport::write(ris, 0, generatedChain(count)), ExportOutcome::Written);
        const QByteArray risText = contents(ris);
        // The line break before ER is part of the pattern, so the letters count only at the start
        // of a line. The text checked next is the whole last record, which shows that the end was
        // not cut off.
        QCOMPARE(risText.count("\r\nER - \r\n"), qsizetype(count));
        QVERIFY(risText.endsWith("AN - MAS:40000\r\nAU - \r\nPY - \r\nTI - Title 40000\r\nT2 - \r\nAB - \r\n"
                                 "DO - \r\nUR - \r\nER - \r\n\r\n"));

        const QString wos = path(u"big.txt"_s);
        // List 2 is used here, so the selection of citing records is also run over the whole
        // chain.
        QCOMPARE(WosExport::write(wos, 2, generatedChain(count)), ExportOutcome::Written);
        QCOMPARE(contents(wos).count("\r\nER\r\n"), qsizetype(count));

        const QString xml = path(u"big.xml"_s);
        QVERIFY(XmlRecordExport::SavePearl(xml, generatedChain(count)));
        QCOMPARE(contents(xml).count("<RECORD>"), qsizetype(count));
        QVERIFY(contents(xml).contains("<UT>40000</UT>"));
    }

private:
    QString path(const QString &name) const { return m_files.path(name); }

    static QByteArray contents(const QString &file) { return TestFiles::contents(file); }
    static void writeFile(const QString &file, const QByteArray &bytes) { TestFiles::writeFile(file, bytes); }

    // Prefers xmllint, a parser independent of Qt, and falls back to the Qt reader with a warning.
    // In the fallback the loop also stops at an error, since atEnd() is then true, and hasError()
    // decides.
    static bool isWellFormed(const QString &file)
    {
        const QString xmllint = QStandardPaths::findExecutable(u"xmllint"_s);
        if (xmllint.isEmpty()) {
            qWarning("xmllint not found; only the Qt reader checks the file");
            QXmlStreamReader xml(contents(file));
            while (!xml.atEnd())
                xml.readNext();
            return !xml.hasError();
        }
        QProcess lint;
        lint.start(xmllint, {u"--noout"_s, file});
        // False both when the program could not be started and when it is still running after 10
        // seconds.
        if (!lint.waitForFinished(10000))
            return false;
        if (lint.exitCode() != 0)
            qWarning("%s", lint.readAllStandardError().constData());
        return lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0;
    }

#ifdef Q_OS_LINUX
    static ino_t inodeOf(const QString &file)
    {
        struct stat status{};
        // A missing file gives 0. The word struct above is needed because the function stat() has
        // the same name as the type.
        return stat(QFile::encodeName(file).constData(), &status) == 0 ? status.st_ino : 0;
    }

    // As root, gives the entry to the user unprivileged checks run as, so
    // that they meet the permissions set here; the test's own folder must be
    // passable for them.
    static bool handToUnprivilegedUser(const QString &entry)
    {
        // An ordinary user cannot give files away and does not need to, since permissions already
        // apply to the process itself.
        if (geteuid() != 0)
            return true;
        const QByteArray name = QFile::encodeName(entry);
        struct stat status{};
        if (stat(name.constData(), &status) != 0)
            return false;
        // Adds to the mode without taking anything away: full access for the owner and passage for
        // everyone else. A temporary folder of mode 0700 becomes 0711.
        if (S_ISDIR(status.st_mode) && chmod(name.constData(), status.st_mode | 0711) != 0)
            return false;
        // The group argument of -1 leaves the group as it is.
        return chown(name.constData(), ChildProcessCheck::unprivilegedUserId(), gid_t(-1)) == 0;
    }
#endif

    // Holds the one temporary folder of all tests in this class, which is removed with the test
    // object.
    TestFiles m_files;
    int m_folders = 0;
};

// Runs the tests with a QCoreApplication, so no display is needed. The include after it brings in
// the meta-object code of a Q_OBJECT class declared in a source file.
QTEST_GUILESS_MAIN(TestBibliographyExports)
#include "tst_bibliographyexports.moc"
