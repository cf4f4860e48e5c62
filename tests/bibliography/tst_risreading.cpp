/*
 * Reads RIS text from temporary files and fixtures and compares the records found with expected
 * ones. A line reader opens the file and deals with line ends and the byte-order mark; a record
 * reader on top of it fills one reference per record until it reports the end. The load check uses
 * the same line reader to look for a record and can hand it over for the load itself. Large and
 * random input tests that memory use and running time stay bounded. The tests share a folder for
 * their files, and temporary copies are directed elsewhere where a test needs to watch them.
 */
#include "bibliography/RisFileCheck.h"
#include "bibliography/RisLineReader.h"
#include "bibliography/RisRecordReader.h"
#include "bibliography/RisReference.h"
#include "TestFiles.h"
#include "support/ChildProcessCheck.h"
#include "support/ScriptedInteraction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// One record as "author|title|ID line".
QString summary(const RisReference &reference)
{
    return reference.FirstAuthor + u'|' + reference.Title + u'|' + reference.IDLine;
}

// Reads a whole file into one summary per record. A file that cannot be opened gives a marker
// instead of an empty list, so it cannot pass for a file without records.
QStringList readRecords(const QString &fileName, int *linesInRecords = nullptr)
{
    RisLineReader lines;
    if (lines.open(fileName) != RisLineReader::OpenResult::Opened)
        return {u"<not opened>"_s};
    RisRecordReader records(lines);
    QStringList out;
    // One object is filled again for every record, so leftovers would show. In the BT row the
    // third record has a title and the fourth only BT lines; a title left behind would keep
    // "first" from being taken.
    RisReference reference;
    int counted = 0;
    // The callback is called for lines inside records and is counted here; the count is handed out
    // only to callers who asked for it.
    while (records.readNext(reference, [&counted] { ++counted; }))
        out.append(summary(reference));
    if (linesInRecords)
        *linesInRecords = counted;
    return out;
}

// Points QTemporaryFile (through QDir::tempPath()) at `dir` while alive.
class TempPathOverride
{
public:
    // The old value is saved in the initialiser list, before the body overwrites the variable. An
    // object of this class has to exist before the reader opens its file, since the copy is made
    // then.
    explicit TempPathOverride(const QString &dir) : m_old(qgetenv("TMPDIR")) { qputenv("TMPDIR", dir.toLocal8Bit()); }
    ~TempPathOverride() { qputenv("TMPDIR", m_old); }
    // A copy would put the old value back a second time, possibly while another override is in
    // force.
    Q_DISABLE_COPY_MOVE(TempPathOverride)

private:
    QByteArray m_old;
};

} // namespace

// Reading RIS files: line ends, the byte-order mark, the temporary copy, the
// record table, and the checks made before a load.
class TestRisReading : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TestFiles::prepareApplication();
        QVERIFY(m_files.isValid());
    }

    // The expected text is "author|title|ID line", so "|one|" is a record with just a title.
    void records_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");

        const QByteArray basic = "TY - JOUR\r\nAU - Lee, Ann\r\nTI - On graphs\r\nER - \r\n\r\n";
        const QStringList basicRecord{u"Lee, Ann|On graphs|"_s};
        QTest::newRow("crlf") << basic << basicRecord;
        QTest::newRow("lf only") << QByteArray(basic).replace("\r\n", "\n") << basicRecord;
        QTest::newRow("cr only") << QByteArray(basic).replace("\r\n", "\r") << basicRecord;
        // If the mark were left in front of the first TY, that line would not be a tag and the
        // only record would be lost.
        QTest::newRow("bom crlf") << QByteArray("\xEF\xBB\xBF" + basic) << basicRecord;
        QTest::newRow("bom lf") << QByteArray("\xEF\xBB\xBF" + QByteArray(basic).replace("\r\n", "\n"))
                                << basicRecord;
        // The file's lines end in CRLF, so a single line feed is part of the value and reaches the
        // title as "a\nb".
        QTest::newRow("lf inside a crlf file stays in the line")
            << QByteArray("TY - \r\nTI - a\nb\r\nER - \r\n") << QStringList{u"|a\nb|"_s};
        QTest::newRow("lines outside records ignored")
            << QByteArray("TI - stray\r\nAU - Nobody\r\nTY - \r\nTI - one\r\nER - \r\nTI - between\r\n"
                          "AN - MAS:9\r\nTY - \r\nTI - two\r\nER - \r\nTI - after\r\n")
            << QStringList{u"|one|"_s, u"|two|"_s};
        // "ty" does not open a record, and "er" does not close one. The second record therefore
        // runs on and still takes its author from the line "AU - b".
        QTest::newRow("lower-case tags not recognised")
            << QByteArray("ty - \r\nTI - x\r\nER - \r\nTY - \r\nti - lower\r\nTI - upper\r\nau - a\r\ner - \r\n"
                          "AU - b\r\nER - \r\n")
            << QStringList{u"b|upper|"_s};
        QTest::newRow("record without ER at the end") << QByteArray("TY - \r\nTI - last") << QStringList{u"|last|"_s};
        // The last line shows that the record is really closed: if "ER  -" were missed, "outside"
        // would replace the title.
        QTest::newRow("ER without trailing blank ends the record")
            << QByteArray("TY  - JOUR\nTI  - one\nER  -\nTI  - outside\n") << QStringList{u"| one|"_s};
        // The first record is not opened by the bare "TY", so x is lost. The bare "ER" does not
        // close the second, so y still belongs to it.
        QTest::newRow("a two-character line is no tag")
            << QByteArray("TY\r\nTI - x\r\nTY - \r\nER\r\nTI - y\r\nER - \r\n") << QStringList{u"|y|"_s};
        QTest::newRow("first author line wins")
            << QByteArray("TY - \r\nA1 - First, A\r\nAU - Second, B\r\nA1 - Third, C\r\nER - \r\n")
            << QStringList{u"First, A||"_s};
        // An empty value does not count as the first author, otherwise "Real, R" would be ignored.
        QTest::newRow("empty author line leaves room for the next")
            << QByteArray("TY - \r\nAU - \r\nAU - Real, R\r\nER - \r\n") << QStringList{u"Real, R||"_s};
        // The three tags fill the same field and the last one wins, whichever of them it is.
        QTest::newRow("later TI/T1/CT replaces")
            << QByteArray("TY - \r\nTI - first\r\nT1 - second\r\nER - \r\nTY - \r\nT1 - a\r\nCT - b\r\nER - \r\n")
            << QStringList{u"|second|"_s, u"|b|"_s};
        // A BT line fills an empty title but never replaces one, while a later TI line replaces
        // what BT has set. The fourth record shows that a second BT comes too late.
        QTest::newRow("BT only while no title")
            << QByteArray("TY - \r\nBT - book\r\nER - \r\n"
                          "TY - \r\nTI - title\r\nBT - book\r\nER - \r\n"
                          "TY - \r\nBT - book\r\nTI - title\r\nER - \r\n"
                          "TY - \r\nBT - first\r\nBT - second\r\nER - \r\n")
            << QStringList{u"|book|"_s, u"|title|"_s, u"|title|"_s, u"|first|"_s};
        // The value starts after five characters whatever the prefix. "AU  - Lee, Ann" has six
        // before the name, so a blank stays in front.
        QTest::newRow("six-character prefixes keep a blank")
            << QByteArray("TY  - JOUR\r\nAU  - Lee, Ann\r\nTI  - On graphs\r\nER  - \r\n")
            << QStringList{u" Lee, Ann| On graphs|"_s};
        // The open record goes on and takes the author as well, which gives one record and not
        // two.
        QTest::newRow("TY inside a record is just a line")
            << QByteArray("TY - \r\nTI - first\r\nTY - \r\nAU - B, b\r\nER - \r\n")
            << QStringList{u"B, b|first|"_s};
        // The whole line is kept, with its tag, and each AN line replaces the one before, even
        // when the earlier one carried an ID.
        QTest::newRow("last AN line counts")
            << QByteArray("TY - \r\nAN - MAS:1\r\nAN - other\r\nER - \r\nTY - \r\nAN - x\r\nAN - MAS:2\r\nER - \r\n")
            << QStringList{u"||AN - other"_s, u"||AN - MAS:2"_s};
        QTest::newRow("values are not trimmed")
            << QByteArray("TY - \r\nTI -   spaced  \r\nER - \r\n") << QStringList{u"|  spaced  |"_s};
        QTest::newRow("only blank lines") << QByteArray("\n\n\n") << QStringList{};
        QTest::newRow("utf-8 text") << QByteArray("TY - \nAU - M\xC3\xBCller, J\xC3\xB6rg\nTI - \xCF\x89 and \xD0\x96\nER - \n")
                                    << QStringList{u"Müller, Jörg|ω and Ж|"_s};
    }

    void records()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        QCOMPARE(readRecords(write(bytes)), expected);
    }

    // Neither the lines x and y outside the records nor the TY lines that open them call the
    // callback.
    void processesEventsAfterEveryLineInsideRecords()
    {
        int lines = 0;
        readRecords(write("x\r\nTY - \r\nTI - a\r\nAU - b\r\nER - \r\ny\r\nTY - \r\nTI - c"), &lines);
        QCOMPARE(lines, 4); // TI, AU, ER of the first record; TI of the second
    }

    // Bytes from the alphabet of RIS structure in random order: the reader
    // ends, and never finds more records than "TY " lines.
    void randomBytesEndWithoutHanging()
    {
        // The set has a zero byte and the single bytes of the byte-order mark, so broken marks and
        // invalid UTF-8 turn up as well.
        static const char alphabet[] = "TYER AN-\r\n\r\n\0\xEF\xBB\xBFx";
        // The fixed seed gives the same 300 files in each run, so a failure can be repeated.
        QRandomGenerator random(20240607);
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes;
            const int size = random.bounded(1, 3000);
            // sizeof counts the closing zero of the literal, which is taken off below. The zero
            // byte inside the set can still be drawn.
            for (int i = 0; i < size; ++i)
                bytes += alphabet[random.bounded(int(sizeof alphabet) - 1)];
            RisLineReader lines;
            if (lines.open(write(bytes)) != RisLineReader::OpenResult::Opened)
                continue;
            RisRecordReader reader(lines);
            RisReference reference;
            int records = 0;
            // The limit stops a reader that hands out records without moving on. The count then
            // exceeds the number of "TY " in the bytes and the check fails instead of looping on.
            while (reader.readNext(reference) && records <= size)
                ++records;
            QVERIFY(records <= bytes.count("TY "));
        }
    }

    // The ID is recognised by the exact start "AN - MAS:", in this spelling and with a single
    // blank behind AN.
    void serviceID_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("carriesID");
        QTest::addColumn<QString>("id");
        QTest::newRow("written by the export") << u"AN - MAS:123"_s << true << u"123"_s;
        // An empty ID still counts as an ID line. An import can therefore list such a record as
        // failed without searching for it.
        QTest::newRow("empty ID") << u"AN - MAS:"_s << true << u""_s;
        QTest::newRow("six-character prefix") << u"AN  - MAS:123"_s << false << QString();
        QTest::newRow("other accession number") << u"AN - 2019-65183-001"_s << false << QString();
        QTest::newRow("lower case") << u"AN - mas:7"_s << false << QString();
        QTest::newRow("no AN line") << QString() << false << QString();
    }

    // An empty and a missing ID compare equal as text, so hasServiceID() is what tells "AN - MAS:"
    // from a record without the line.
    void serviceID()
    {
        QFETCH(QString, line);
        QFETCH(bool, carriesID);
        QFETCH(QString, id);
        RisReference reference;
        reference.IDLine = line;
        QCOMPARE(reference.hasServiceID(), carriesID);
        QCOMPARE(reference.serviceID(), id);
    }

    // The name is what stands before the first comma, or the whole text without one. Dots and a
    // leading blank stay; cleaning them off is left to the search.
    void surname_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("surname");
        QTest::newRow("last, first") << u"St. Clair, J."_s << u"St. Clair"_s;
        QTest::newRow("six-character prefix") << u" Lee, Ann"_s << u" Lee"_s;
        QTest::newRow("no comma") << u"Aristotle"_s << u"Aristotle"_s;
        QTest::newRow("no author") << QString() << QString();
        QTest::newRow("comma without blank") << u"Shi,Yu "_s << u"Shi"_s;
    }

    void surname()
    {
        QFETCH(QString, author);
        QFETCH(QString, surname);
        RisReference reference;
        reference.FirstAuthor = author;
        QCOMPARE(reference.surname(), surname);
    }

    // The DOI and the name of the source a record's ID belongs to, in both
    // prefix forms; as the export writes them and as other tools do.
    void doiAndSource_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("doi");
        QTest::addColumn<QString>("source");
        QTest::newRow("as the export writes them")
            << QByteArray("DO - 10.1000/xyz\r\nUR - \r\nDB  - ACL Anthology Network (shipped, offline)\r\n")
            << u"10.1000/xyz"_s << u"ACL Anthology Network (shipped, offline)"_s;
        QTest::newRow("five-character prefixes") << QByteArray("DO - 10.1/a\r\nDB - http://127.0.0.1:1/json.svc/search\r\n")
                                                 << u"10.1/a"_s << u"http://127.0.0.1:1/json.svc/search"_s;
        // These two values are trimmed, so both prefix forms give the same text. Author and title
        // are not.
        QTest::newRow("blanks around the values") << QByteArray("DO  -  10.1/a \r\nDB  -  Scopus  \r\n")
                                                  << u"10.1/a"_s << u"Scopus"_s;
        // The DOI is taken from the first DO line that has a value, 10.1/a. For the source each DB
        // line replaces the one before.
        QTest::newRow("first DOI, last source")
            << QByteArray("DO  - \r\nDO  - 10.1/a\r\nDO  - 10.1/b\r\nDB  - Embase\r\nDB  - Medline\r\n")
            << u"10.1/a"_s << u"Medline"_s;
        QTest::newRow("lower-case tags are other tags") << QByteArray("do  - 10.1/a\r\ndb  - x\r\n") << QString()
                                                        << QString();
        QTest::newRow("neither") << QByteArray("PY  - 2001\r\n") << QString() << QString();
    }

    void doiAndSource()
    {
        QFETCH(QByteArray, lines);
        RisLineReader reader;
        // The lines under test stand between an AN and a TI line and the ER line, so the checks at
        // the end also show that the new tags leave the other fields alone.
        QCOMPARE(reader.open(write("TY  - JOUR\r\nAN - MAS:5\r\nTI  - x\r\n" + lines + "ER  - \r\n")),
                 RisLineReader::OpenResult::Opened);
        RisRecordReader records(reader);
        RisReference reference;
        QVERIFY(records.readNext(reference));
        QTEST(reference.DOI, "doi");
        QTEST(reference.DataSource, "source");
        QCOMPARE(reference.serviceID(), u"5"_s);
        // The title keeps the blank of its six-character prefix, in contrast to the DOI above.
        QCOMPARE(reference.Title, u" x"_s);
    }

    // A file with line feeds only is read through a converted copy in the temporary folder. The
    // folder here belongs to the test alone, so whatever is found in it comes from the reader.
    void lfFileIsReadThroughAPrivateCopyThatIsRemoved()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString file = write("TY - \nTI - one\nER - \n");
        {
            // Declared before the reader and so destroyed after it: the folder stays in force
            // until the copy is gone.
            TempPathOverride override(tmp.path());
            RisLineReader lines;
            QCOMPARE(lines.open(file), RisLineReader::OpenResult::Opened);
            QVERIFY(lines.readsTemporaryCopy());
            // (On Linux the copy may have no name in the folder at all.)
            for (const QFileInfo &copy : QDir(tmp.path()).entryInfoList(QDir::Files | QDir::Hidden))
                QCOMPARE(copy.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
                         QFile::Permissions());
            QCOMPARE(lines.readLine(), u"TY - "_s);
            // the reader is destroyed part way through the file
        }
        // Hidden entries are counted too, because a leftover with a leading dot would otherwise go
        // unnoticed.
        QVERIFY(QDir(tmp.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

        // the same for a whole load check
        TempPathOverride override(tmp.path());
        QCOMPARE(RisFileCheck::problemOf(file), RisFileCheck::Problem::None);
        // A file that is refused goes through a copy as well, and that one must be removed like
        // the copy of a file that is accepted.
        QCOMPARE(RisFileCheck::problemOf(write("\n\n")), RisFileCheck::Problem::NoRecord);
        QVERIFY(QDir(tmp.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        // 21 is the size as written: 6 bytes for "TY - " with its line feed, 9 for "TI - one" and
        // 6 for "ER - ".
        QCOMPARE(QFile(file).size(), qint64(21)); // the original is never changed
    }

    // One row is read directly and one through the converted copy, because going back to the start
    // has to skip the byte-order mark in both.
    void checkedReaderReadsFromTheStart_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray file = "\xEF\xBB\xBFTY - \r\nTI - one\r\nER - \r\nTY - \r\nTI - two\r\n";
        QTest::newRow("crlf, byte-order mark") << file;
        QTest::newRow("lf only, byte-order mark") << QByteArray(file).replace("\r\n", "\n");
    }

    // The window checks the file through the reader it then loads from; the
    // file may be gone meanwhile.
    void checkedReaderReadsFromTheStart()
    {
        QFETCH(QByteArray, bytes);
        const QString file = write(bytes);
        RisLineReader lines;
        ScriptedInteraction form;
        // The check has to read up to the first TY line. If it left the reader there, the first
        // record would be missing below.
        QVERIFY(RisFileCheck::openLoadable(lines, file, form));
        QVERIFY(form.messages.isEmpty());
        // With the file gone, a reader that opened it a second time by name would fail.
        QVERIFY(QFile::remove(file));
        RisRecordReader reader(lines);
        RisReference reference;
        QStringList read;
        while (reader.readNext(reference))
            read.append(summary(reference));
        QCOMPARE(read, (QStringList{u"|one|"_s, u"|two|"_s}));
        // The end of the file and a read error both end the loop above, and this tells them apart.
        QVERIFY(!lines.readFailed());
    }

    // The reader can split at CRLF directly, so such a file costs no disk space in the temporary
    // folder.
    void crlfFileNeedsNoCopy()
    {
        RisLineReader lines;
        QCOMPARE(lines.open(write("TY - \r\nTI - one\r\n")), RisLineReader::OpenResult::Opened);
        QVERIFY(!lines.readsTemporaryCopy());
    }

    // The folder does not exist, so creating the copy fails. That must not fail the load: the
    // reader then has to manage with the original file, which has line feeds only.
    void lfFileStillLoadsWhenNoCopyCanBeWritten()
    {
        const QString file = write("TY - \nTI - one\nER - \nTY - \nTI - two\n");
        TempPathOverride override(m_files.path(u"no/such/folder"_s));
        QCOMPARE(readRecords(file), (QStringList{u"|one|"_s, u"|two|"_s}));
    }

    // The order of the cases matters to the user: a file that cannot be opened, one without
    // content and one without a record are different problems.
    void loadCheck_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<RisFileCheck::Problem>("problem");
        QTest::newRow("missing") << m_files.path(u"missing.ris"_s) << RisFileCheck::Problem::CannotOpen;
        QTest::newRow("folder") << m_files.path() << RisFileCheck::Problem::CannotOpen;
#ifdef Q_OS_UNIX
        // The device can be opened like a file but never ends and never brings a line end, so it
        // has to be refused before it is read.
        QTest::newRow("endless device") << u"/dev/zero"_s << RisFileCheck::Problem::CannotOpen;
#endif
        QTest::newRow("empty") << write("") << RisFileCheck::Problem::Empty;
        // The mark is not content, so the file counts as empty. Line ends are content, so blank
        // lines give NoRecord.
        QTest::newRow("only a byte-order mark") << write("\xEF\xBB\xBF") << RisFileCheck::Problem::Empty;
        QTest::newRow("blank lines") << write("\r\n\r\n") << RisFileCheck::Problem::NoRecord;
        QTest::newRow("lower-case ty") << write("ty - JOUR\r\nTI - x\r\n") << RisFileCheck::Problem::NoRecord;
        QTest::newRow("TY after a byte-order mark") << write("\xEF\xBB\xBFTY - \n") << RisFileCheck::Problem::None;
        const QString link = m_files.path(u"link.ris"_s);
        // The target is written first and the link then points at it. The check has to judge the
        // file behind the link.
        QFile::link(write("TY - \r\n"), link);
        QTest::newRow("symbolic link to a file") << link << RisFileCheck::Problem::None;
        // The search for a TY line goes on past the first lines; leading text does not make a file
        // unloadable.
        QTest::newRow("TY later on") << write("x\ny\nTY  - JOUR\n") << RisFileCheck::Problem::None;
        QTest::newRow("corrupted export without TY")
            << TestFiles::fixture(u"12_jabref_corrupted_no_TY.ris"_s) << RisFileCheck::Problem::NoRecord;
        QTest::newRow("Web of Science plain text")
            << TestFiles::fixture(u"15_NOT_RIS_wos_plaintext_isi_format.txt"_s) << RisFileCheck::Problem::NoRecord;
    }

    // Each file is judged twice, once for the bare result and once with the form. A loadable file
    // stays silent and any problem gives exactly one message that names the file.
    void loadCheck()
    {
        QFETCH(QString, file);
        QFETCH(RisFileCheck::Problem, problem);
        QCOMPARE(RisFileCheck::problemOf(file), problem);

        ScriptedInteraction form;
        QCOMPARE(RisFileCheck::confirmLoadable(file, form), problem == RisFileCheck::Problem::None);
        if (problem == RisFileCheck::Problem::None) {
            QVERIFY(form.messages.isEmpty());
        } else {
            QCOMPARE(form.messages.size(), 1);
            QCOMPARE(form.messages.first().title, u"Load Pearl List"_s);
            QCOMPARE(form.messages.first().buttons, UserInteraction::Buttons::Ok);
            QVERIFY(form.messages.first().text.contains(QDir::toNativeSeparators(file)));
        }
    }

    // The pieces "\xC3\xA9" and "a" below are written apart because a is a hexadecimal digit and
    // would be read as part of the escape before it.
    void longLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        // Longer than the chunks the reader reads, with two-byte characters
        // across every chunk border.
        const QByteArray longTitle = QByteArray("\xC3\xA9" "a").repeated(1500000);
        // 1,500,000 repeats of three bytes make 4,500,000 bytes but 3,000,000 characters. A
        // character torn at a border would change the decoded text.
        const QString longTitleText = QString::fromUtf8(longTitle);
        const QByteArray longAbstract = QByteArray("AB - ") + QByteArray("\xC3\xA9").repeated(400000);
        QTest::newRow("long title kept whole")
            << QByteArray("TY - \r\nTI - " + longTitle + "\r\nER - \r\n") << QStringList{u'|' + longTitleText + u'|'};
        QTest::newRow("long title, line feeds only")
            << QByteArray("TY - \nTI - " + longTitle + "\nER - \n") << QStringList{u'|' + longTitleText + u'|'};
        // The line carries no field of interest, but it has to be skipped up to its real end. If
        // its rest were taken for a new line, the record could go wrong.
        QTest::newRow("long ignored line inside a record")
            << QByteArray("TY - \r\n" + longAbstract + "\r\nTI - after\r\nER - \r\n") << QStringList{u"|after|"_s};
        QTest::newRow("long line outside records")
            << QByteArray("TI - " + longTitle + "\r\nTY - \r\nTI - inside\r\n") << QStringList{u"|inside|"_s};
        QTest::newRow("long TY line starts a record")
            << QByteArray("TY - " + longTitle + "\nTI - x\n") << QStringList{u"|x|"_s};
        // "TY - " with CRLF takes 7 bytes and "AB - " takes 5, which are the 12 subtracted. The
        // text before the line end is then exactly 65536 bytes long, so the carriage return is the
        // first byte after a 64 KiB border.
        QTest::newRow("carriage return at a chunk border")
            << QByteArray("TY - \r\nAB - " + QByteArray(64 * 1024 - 12, 'a') + "\r\nTI - t\r\nER - \r\n")
            << QStringList{u"|t|"_s};
    }

    void longLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        QCOMPARE(readRecords(write(bytes)), expected);
    }

#ifdef Q_OS_LINUX
    // The expected number of records is worked out from the block size, in step with the loop that
    // writes blocks until the file size is reached.
    void memoryStaysBoundedForLargeFiles_data()
    {
        QTest::addColumn<QByteArray>("block"); // repeated to make the file
        QTest::addColumn<qint64>("records");
        const QByteArray record = "TY  - JOUR\nAU  - Lee, Ann\nTI  - On graphs\nAB  - " + QByteArray(900, 'a')
                                  + "\nER  - \n";
        // A record has 956 bytes and a block of 64 has 61184. The file size divided by that gives
        // 548, and the started block makes 549, so 35136 records are expected.
        const qint64 blocks = kLargeFileSize / (64 * record.size()) + 1;
        QTest::newRow("line feeds only") << record.repeated(64) << blocks * 64;
        const QByteArray crlfRecord = QByteArray(record).replace("\n", "\r\n");
        QTest::newRow("carriage returns") << crlfRecord.repeated(64) << (kLargeFileSize / (64 * crlfRecord.size()) + 1) * 64;
        // The whole file is a single line, so a reader that collects a line before judging it
        // would hold all of it.
        QTest::newRow("no line end at all") << QByteArray(64 * 1024, 'x') << qint64(0);
        // The block has 17 bytes of text before the b's and ends without a line feed. The TY of
        // the next block therefore continues the AB line and does not start a line, which leaves
        // one record however often the block is repeated.
        QTest::newRow("one record without its end, long lines")
            << QByteArray("TY  - JOUR\nAB  - " + QByteArray(64 * 1024 - 18, 'b')) << qint64(1);
    }

    // A file of 32 MiB is checked and read with a few MiB of memory: the
    // file is never held, neither its lines nor its converted copy. (Run in
    // a child process, whose memory peak is this reading alone.)
    void memoryStaysBoundedForLargeFiles()
    {
        QFETCH(QByteArray, block);
        QFETCH(qint64, records);
        // A quarter of the file size: enough for buffers, too little to hold the file or its copy.
        constexpr qint64 kAllowedKiB = 8 * 1024;
        const QString file = m_files.path(u"large.ris"_s);
        {
            // The inner block closes the file, so everything is written out before the child
            // process reads it.
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            for (qint64 written = 0; written < kLargeFileSize; written += block.size())
                QCOMPARE(out.write(block), qint64(block.size()));
        }
        // The lambda has its own variable called records for what it counts, so the expected
        // number needs another name.
        const qint64 expected = records;
        const QString report = ChildProcessCheck::run([&]() -> QString {
            // Created before any reading, so that the check and the load that follows both count
            // towards the growth.
            const ChildProcessCheck::MemoryPeak peak;
            const RisFileCheck::Problem problem = RisFileCheck::problemOf(file);
            RisLineReader lines;
            if (lines.open(file) != RisLineReader::OpenResult::Opened)
                return u"not opened"_s;
            RisRecordReader reader(lines);
            RisReference reference;
            qint64 records = 0;
            while (reader.readNext(reference))
                ++records;
            // The findings are collected and returned as text, so that one failure does not hide
            // the others. An empty text means success.
            QStringList wrong;
            if (problem != (expected > 0 ? RisFileCheck::Problem::None : RisFileCheck::Problem::NoRecord))
                wrong << u"the check found problem "_s + QString::number(int(problem));
            if (records != expected)
                wrong << QString::number(records) + u" records read, not "_s + QString::number(expected);
            if (peak.growthKiB() > kAllowedKiB)
                wrong << u"memory peak "_s + QString::number(peak.growthKiB()) + u" KiB above the start"_s;
            return wrong.join(u"; "_s);
        });
        // Removed before the check, because a failing check leaves the function at once and the
        // large file would stay behind.
        QFile::remove(file);
        QVERIFY2(report.isEmpty(), qPrintable(report));
    }
#endif

    // The expected start " " is the blank that a six-character prefix leaves in front of the
    // title. A null text means that the titles of this file are not checked.
    void realExports_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("firstTitleStart");
        QTest::newRow("zotero") << u"01_zotero_export_crlf.ris"_s << 100 << u" "_s;
        QTest::newRow("embase bom") << u"02_embase_bom_T1_A1.ris"_s << 6 << u" "_s;
        QTest::newRow("ovid psycinfo") << u"03_ovid_psycinfo_T1_A1.ris"_s << 6 << u" The influence of self-criticism"_s;
        QTest::newRow("proquest") << u"04_proquest.ris"_s << 6 << u" "_s;
        QTest::newRow("pubmed via zotero") << u"05_pubmed_via_zotero.ris"_s << 6 << u" "_s;
        QTest::newRow("scopus") << u"06_scopus.ris"_s << 6 << u" "_s;
        QTest::newRow("ebsco") << u"07_ebsco_academic_search_premier_crlf.ris"_s << 4 << u" "_s;
        QTest::newRow("dimensions bom") << u"08_dimensions_bom.ris"_s << 17 << u" "_s;
        QTest::newRow("ovid") << u"09_ovid_synthesisr.ris"_s << 4 << u" "_s;
        QTest::newRow("jabref leading blank lines") << u"10_jabref_aip_leading_blank_lines.ris"_s << 1 << u" "_s;
        QTest::newRow("jabref empty tags") << u"11_jabref_sciencedirect_empty_tags.ris"_s << 1 << u" "_s;
        QTest::newRow("jabref corrupted") << u"12_jabref_corrupted_no_TY.ris"_s << 0 << QString();
        // no TI or T1 line: only a short title (ST), which the import ignores
        QTest::newRow("rispy bom cyrillic") << u"13_rispy_utf_chars_bom_cyrillic.ris"_s << 1 << QString();
        QTest::newRow("rispy continuations") << u"14_rispy_multiline_continuations.ris"_s << 3 << QString();
        QTest::newRow("not RIS") << u"15_NOT_RIS_wos_plaintext_isi_format.txt"_s << 0 << QString();
    }

    // Every record of a real export is read, the first one too when the
    // file starts with a byte-order mark, and it has its title.
    void realExports()
    {
        QFETCH(QString, name);
        QFETCH(int, records);
        QFETCH(QString, firstTitleStart);
        RisLineReader lines;
        QCOMPARE(lines.open(TestFiles::fixture(name)), RisLineReader::OpenResult::Opened);
        RisRecordReader reader(lines);
        RisReference reference;
        QList<RisReference> read;
        while (reader.readNext(reference))
            read.append(reference);
        QCOMPARE(read.size(), records);
        // The reader's own counter has to agree with the number of records it handed out.
        QCOMPARE(reader.recordsRead(), records);
        QVERIFY(!lines.readFailed());
        // Both files without records have a null text here, so first() is never called on an empty
        // list.
        if (!firstTitleStart.isNull()) {
            QVERIFY2(read.first().Title.startsWith(firstTitleStart), qPrintable(read.first().Title));
            // One character would be just the blank from the prefix, so a title needs more than
            // that to count as present.
            for (const RisReference &r : read)
                QVERIFY2(r.Title.size() > 1, qPrintable(name));
        }
    }

private:
    // Shared by the rows that work out the record counts and the loop that writes the file; the
    // two have to use the same size.
    static constexpr qint64 kLargeFileSize = 32 * 1024 * 1024;

    QString write(const QByteArray &bytes) { return m_files.write(bytes); }

    // Owns the folder for the written files. It is used by the data functions too, which create
    // some of their files while the rows are built.
    TestFiles m_files;
};

// Reading needs no window, so the program runs without a display. The moc output is included for
// the class declared above.
QTEST_GUILESS_MAIN(TestRisReading)
#include "tst_risreading.moc"
