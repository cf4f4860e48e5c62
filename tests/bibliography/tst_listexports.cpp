/*
 * Sends four awkward records through the CSV, BibTeX and RIS list writers and compares what a
 * reader gets back with the records themselves. listOf() turns records into rows with display
 * cells and a count of linked pearls, ListExport::write() saves them, and a helper for each format
 * parses the file. The helpers return an empty list on failure, so the row counts are compared
 * before any row is touched. Tests that write use a temporary folder of their own. The CSV and
 * BibTeX checks need python3 and bib2xml on the machine.
 */
#include "bibliography/ArticleAuthors.h"
#include "bibliography/BibTeXExport.h"
#include "bibliography/ListExport.h"
#include "bibliography/RisLineReader.h"
#include "bibliography/RisReference.h"
#include "TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QXmlStreamReader>
#include <QtTest>

using namespace Qt::StringLiterals;

using Format = ListExport::Format;

namespace {

// The order has to match the cells that listOf() fills in, since the CSV test compares them
// position by position.
const QStringList kChainColumns = {u"Cited By"_s, u"Cited"_s, u"Author"_s, u"Year"_s, u"Title"_s,
                                   u"Source"_s, u"PK"_s, u"GI"_s};
// Holds DOI and Abstract already, so the CSV export must not add those two a second time.
const QStringList kSearchColumns = {u"Rel"_s, u"Cited"_s, u"Author"_s, u"Year"_s, u"Title"_s,
                                    u"Source"_s, u"PK"_s, u"DOI"_s, u"Abstract"_s};

// Texts that break careless writers: accents, CJK, braces, quotes, commas,
// line breaks, and every character BibTeX or LaTeX treats specially.
QList<ArticleRecord> trickyRecords()
{
    ArticleRecord a;
    a.PK = u"101"_s;
    a.SourceType = u"Journal"_s;
    a.Year = u"2004"_s;
    a.Title = u"Über \"Graphen\" {und} 中文, O'Brien's 50% & $x$ #1 a_b ~ @home\r\nzweite Zeile"_s;
    a.Abstract = u"First line, with \"quotes\";\nsecond line\\backslash {braced}"_s;
    a.FirstAuthor = u"Müller, Jörg"_s;
    // Names follow one another as last name, first name, with a comma after each part. One last
    // name contains the word "and", which BibTeX reads as the separator between authors, so an
    // unprotected name would come back as two.
    a.CoAuthors = u"王, 小明, van der Berg, Anne, O'Neil, Séan, Barnes and Noble, Inc, "_s;
    a.SourceName = u"Proc. \"ACL\", Ltd & Co"_s;
    a.Keywords = u"graphs,n-grams,"_s;
    a.DOI = u"10.1000/xyz_(1)"_s;
    a.FullVersionURL = u"http://example.org/a%20b.pdf"_s;
    a.CitationCount = 57;
    // Each index stands between semicolons of its own, so two neighbours leave an empty part
    // between them: this text splits into an empty part, 3, an empty part, 17 and an empty part.
    // Comparisons therefore skip empty parts.
    a.CitedByPearls = PearlLink{true, 2, 0, u";3;;17;"_s};

    ArticleRecord b;
    b.PK = u"102"_s;
    b.SourceType = u"Conference"_s;
    b.Year = u"1999"_s;
    b.Title = u"深度学习的图方法"_s;
    b.FirstAuthor = u"李, 四"_s;
    b.SourceName = u"會議論文集"_s;
    b.FullVersionURL = u"n/a"_s;
    // The only record with a link in the citing direction; in the citing list the other three
    // count 0 linked pearls.
    b.CitesPearls = PearlLink{true, 1, 0, u";3;"_s};
    b.CitedByPearls = PearlLink{true, 1, 0, u";17;"_s};

    ArticleRecord c;
    // Has placeholder texts for key and year, no source type and no links. The BibTeX and RIS
    // tests expect its year to be left out, while CSV shows the cells as they are.
    c.PK = u"null"_s;
    c.Year = u"n/a"_s;
    c.Title = u"No source, no year"_s;
    c.FirstAuthor = u"Solo, Han"_s;
    c.FullVersionURL = u"n/a"_s;

    // Would share the first record's key.
    ArticleRecord d = c;
    // Same first author, year and first title word as the first record, so a key built from these
    // needs something more to stay unique. Counted by citing pearls, the four records have 2, 1, 0
    // and 3 links.
    d.PK = u"104"_s;
    d.SourceType = u"Journal"_s;
    d.Year = u"2004"_s;
    d.Title = u"Über andere Dinge"_s;
    d.FirstAuthor = u"Müller, Jörg"_s;
    d.CitedByPearls = PearlLink{true, 3, 0, u";3;;17;;20;"_s};
    return {a, b, c, d};
}

ExportList listOf(const QStringList &columns, const QList<ArticleRecord> &records, bool citing)
{
    ExportList list;
    list.columns = columns;
    qint32 index = 0;
    for (const ArticleRecord &r : records) {
        ExportRow row;
        row.record = r;
        // The direction decides which links count, and this number is also what the export's
        // minimum is compared with.
        row.linkedPearls = citing ? r.CitesPearls.LinkCount : r.CitedByPearls.LinkCount;
        // Numbers are padded with zeros, so 2 links become 002 and 57 citations 0057. The last
        // cell is the row number, counted from 1.
        row.cells = {QString::number(row.linkedPearls).rightJustified(3, u'0'),
                     QString::number(r.CitationCount).rightJustified(4, u'0'), r.FirstAuthor, r.Year, r.Title,
                     r.SourceName, r.PK, QString::number(++index)};
        // The new list is complete before it is assigned, so cells.at(1) still means the padded
        // citation count of the chain form. The row number moves to the front and has been counted
        // up already.
        if (columns == kSearchColumns)
            row.cells = {QString::number(index), row.cells.at(1), r.FirstAuthor, r.Year, r.Title, r.SourceName,
                         r.PK, r.DOI, r.Abstract};
        list.rows.append(row);
    }
    return list;
}

// The rows Python's csv module reads from the file.
QList<QStringList> readCsvWithPython(const QString &file)
{
    QProcess python;
    // An empty newline setting keeps CR LF inside a field as it was written, and the strict
    // settings turn bad UTF-8 or bad quoting into an error. JSON output is plain ASCII by default,
    // so the result does not depend on the encoding of the console.
    python.start(u"python3"_s,
                 {u"-c"_s, u"import csv, json, sys\n"
                           "with open(sys.argv[1], newline='', encoding='utf-8', errors='strict') as f:\n"
                           "    print(json.dumps(list(csv.reader(f, strict=True))))\n"_s,
                  file});
    // The first part is false when python3 cannot be started or runs longer than 30 seconds. An
    // exception in the script gives a nonzero exit code.
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        qWarning("python3: %s", python.readAllStandardError().constData());
        return {};
    }
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells.append(cell.toString());
        rows.append(cells);
    }
    return rows;
}

// One entry as bibutils reads it from BibTeX, through its MODS XML.
struct BibEntry
{
    QString key;
    QStringList genres; // bibutils' and MARC's, of the entry and its host
    QString title;
    QString host;
    QList<ArticleAuthor> authors;
    QString year;
    QString doi;
    QString abstract;
};

QList<BibEntry> readBibTeXWithBibutils(const QString &file)
{
    QProcess bib2xml;
    // The input is declared as UTF-8, and -nt keeps a title whole instead of splitting it into
    // title and subtitle, which the comparison could not match.
    bib2xml.start(u"bib2xml"_s, {u"-i"_s, u"utf8"_s, u"-un"_s, u"-nt"_s, file});
    if (!bib2xml.waitForFinished(30000) || bib2xml.exitCode() != 0)
        return {};
    QList<BibEntry> entries;
    QXmlStreamReader xml(bib2xml.readAllStandardOutput());
    // Above 0 while the reader is inside a relatedItem, which describes the journal or
    // proceedings. Titles found there belong to the host, and names there are not authors of the
    // entry.
    int hostDepth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == u"relatedItem"_s)
            --hostDepth;
        if (!xml.isStartElement())
            continue;
        // The view points into the reader and is no longer valid after the next read, so each
        // branch finishes its comparisons before it takes the element's text.
        const QStringView name = xml.name();
        if (name == u"mods"_s) {
            entries.append(BibEntry{});
            entries.last().key = xml.attributes().value(u"ID"_s).toString();
        } else if (entries.isEmpty()) {
            // Elements before the first entry, such as the one around the whole collection, have
            // no entry to go to, and last() needs a list that is not empty.
            continue;
        } else if (name == u"relatedItem"_s) {
            ++hostDepth;
        } else if (name == u"title"_s) {
            (hostDepth > 0 ? entries.last().host : entries.last().title) = xml.readElementText();
        } else if (name == u"name"_s && hostDepth == 0) {
            // Opens an empty author that the name parts after it fill in.
            entries.last().authors.append(ArticleAuthor{});
        } else if (name == u"namePart"_s && hostDepth == 0) {
            const bool family = xml.attributes().value(u"type"_s) == u"family"_s;
            ArticleAuthor &author = entries.last().authors.last();
            QString &part = family ? author.last : author.first;
            // Parts of the same kind are joined with a blank, so given names that arrive one by
            // one become a single text again.
            part += (part.isEmpty() ? QString() : u" "_s) + xml.readElementText();
        } else if (name == u"genre"_s) {
            entries.last().genres.append(xml.readElementText());
        } else if (name == u"dateIssued"_s) {
            entries.last().year = xml.readElementText();
        } else if (name == u"identifier"_s && xml.attributes().value(u"type"_s) == u"doi"_s) {
            entries.last().doi = xml.readElementText();
        } else if (name == u"abstract"_s) {
            entries.last().abstract = xml.readElementText();
        }
    }
    // A document that breaks off gives no entries at all, so a partial result cannot pass for a
    // short list.
    return xml.hasError() ? QList<BibEntry>{} : entries;
}

// What TeX makes of a text: typewriter quotes become typographic ones (as
// bibutils, like TeX itself, reads them); line breaks are blanks.
QString asTeXReadsIt(const QString &text)
{
    // Turns each run of white space into one blank and trims the ends, so "@home", CR LF, "zweite
    // Zeile" is expected as "@home zweite Zeile".
    QString out = text.simplified();
    out.replace(u'"', u'”');
    out.replace(u'\'', u'’');
    return out;
}

// Drops full stops so that "J." and "J" compare as equal; both sides of a comparison have to go
// through it.
QString givenNames(const QString &first)
{
    QString out = first;
    out.remove(u'.');
    return out.simplified();
}

// Records of a full RIS file as the project's RIS line reader gives them:
// tag (two letters) and value pairs, one list per record.
QList<QList<QPair<QString, QString>>> readRis(const QString &file)
{
    RisLineReader reader;
    if (reader.open(file) != RisLineReader::OpenResult::Opened)
        return {};
    QList<QList<QPair<QString, QString>>> records;
    while (!reader.atEnd()) {
        const QString line = reader.readLine();
        if (line.isEmpty())
            continue;
        // Two letters, two blanks, a hyphen and a blank make six characters. A line of exactly
        // that length, as ER has, is accepted and gives an empty value.
        if (line.size() < 6 || line.mid(2, 4) != u"  - "_s)
            return {}; // not the two-blank tag form
        const QString tag = line.left(2);
        if (tag == u"TY"_s)
            records.append(QList<QPair<QString, QString>>{});
        // A value ahead of the first TY belongs to no record, so the whole file is rejected.
        if (records.isEmpty())
            return {};
        records.last().append({tag, line.mid(6)});
    }
    return records;
}

// Keeps file order and repeated tags, as AU and KW need. A tag that is absent gives an empty list,
// which joins to an empty string.
QStringList valuesOf(const QList<QPair<QString, QString>> &record, const QString &tag)
{
    QStringList values;
    for (const auto &[t, v] : record) {
        if (t == tag)
            values.append(v);
    }
    return values;
}

} // namespace

// The list exports for other programs, each read back by a reader that is
// not ours where there is one: Python's csv module, bibutils, the project's
// RIS reader.
class TestListExports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestFiles::prepareApplication(); }

    // Three tests call this to share their rows. It does not run on its own, since Qt Test treats
    // a slot whose name ends in _data as the data for the slot without that ending.
    void lists_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<bool>("citing");
        QTest::newRow("pearl list") << kChainColumns << false;
        QTest::newRow("cited list") << kChainColumns << false;
        QTest::newRow("citing list") << kChainColumns << true;
        QTest::newRow("search list") << kSearchColumns << false;
    }

    void csvReadByPython_data() { lists_data(); }
    void csvReadByPython()
    {
        QFETCH(QStringList, columns);
        QFETCH(bool, citing);
        TestFiles files;
        const QString file = files.path(u"list.csv"_s);
        const ExportList list = listOf(columns, trickyRecords(), citing);
        QCOMPARE(ListExport::write(file, Format::Csv, list), ExportOutcome::Written);

        const QList<QStringList> rows = readCsvWithPython(file);
        // One row more than the list, for the header.
        QCOMPARE(rows.size(), list.rows.size() + 1);
        // Expected header: the list's own columns, then those of the six extra ones it lacks. That
        // makes 8 + 6 = 14 for a chain list and 9 + 4 = 13 for the search list.
        QStringList header = columns;
        for (const QString &extra : {u"DOI"_s, u"Authors"_s, u"Abstract"_s, u"Source Type"_s,
                                     u"Cited By Pearls"_s, u"Cites Pearls"_s}) {
            if (!columns.contains(extra))
                header.append(extra);
        }
        QCOMPARE(rows.first(), header);
        for (qsizetype i = 0; i < list.rows.size(); ++i) {
            const ExportRow &row = list.rows.at(i);
            const QStringList &cells = rows.at(i + 1);
            QCOMPARE(cells.size(), header.size());
            // The columns of the list come through as the cells show them, zeros in front
            // included; the columns after them come from the record.
            QCOMPARE(cells.mid(0, columns.size()), row.cells);
            // Looks cells up by title, because DOI and Abstract sit at different places in the two
            // kinds of list.
            auto cell = [&](const QString &title) { return cells.at(header.indexOf(title)); };
            QCOMPARE(cell(u"DOI"_s), row.record.DOI);
            QCOMPARE(cell(u"Abstract"_s), row.record.Abstract);
            QCOMPARE(cell(u"Source Type"_s), row.record.SourceType);
            QStringList authors;
            for (const ArticleAuthor &author : ArticleAuthors::of(row.record))
                authors.append(author.text());
            QCOMPARE(cell(u"Authors"_s), authors.join(u"; "_s));
            // Both sides are split before they are compared, so ";3;;17;" and "3;17" would count
            // as equal: the indexes and their order matter, not the separators around them.
            QCOMPARE(cell(u"Cited By Pearls"_s).split(u';', Qt::SkipEmptyParts),
                     row.record.CitedByPearls.PearlIndexes.split(u';', Qt::SkipEmptyParts));
            QCOMPARE(cell(u"Cites Pearls"_s).split(u';', Qt::SkipEmptyParts),
                     row.record.CitesPearls.PearlIndexes.split(u';', Qt::SkipEmptyParts));
        }
        // Line breaks inside a field are quoted, not the end of a row.
        QVERIFY(TestFiles::contents(file).contains("\"Über \"\"Graphen\"\" {und} 中文, O'Brien's 50% & $x$ "
                                                   "#1 a_b ~ @home\r\nzweite Zeile\""));
    }

    void bibtexReadByBibutils_data() { lists_data(); }
    void bibtexReadByBibutils()
    {
        QFETCH(QStringList, columns);
        QFETCH(bool, citing);
        TestFiles files;
        const QString file = files.path(u"list.bib"_s);
        const ExportList list = listOf(columns, trickyRecords(), citing);
        QCOMPARE(ListExport::write(file, Format::BibTeX, list), ExportOutcome::Written);

        const QList<BibEntry> entries = readBibTeXWithBibutils(file);
        QCOMPARE(entries.size(), list.rows.size());
        QSet<QString> keys;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const BibEntry &entry = entries.at(i);
            const ArticleRecord &r = list.rows.at(i).record;
            // An entry without a key or with a repeated one fails here; the first and the last
            // record are the pair that puts this to the test.
            QVERIFY2(!entry.key.isEmpty() && !keys.contains(entry.key), qPrintable(entry.key));
            keys.insert(entry.key);
            QCOMPARE(entry.title, asTeXReadsIt(r.Title));
            QCOMPARE(entry.host, asTeXReadsIt(r.SourceName));
            // A record of neither type has no genre to expect, so the check is left out for it.
            const QString genre = r.SourceType == u"Journal"_s      ? u"journal article"_s
                                  : r.SourceType == u"Conference"_s ? u"conference publication"_s
                                                                    : QString();
            if (!genre.isEmpty())
                QVERIFY2(entry.genres.contains(genre), qPrintable(entry.genres.join(u", "_s)));
            QCOMPARE(entry.year, r.Year == u"n/a"_s ? QString() : r.Year);
            QCOMPARE(entry.doi, r.DOI);
            QCOMPARE(entry.abstract, asTeXReadsIt(r.Abstract));
            const QList<ArticleAuthor> authors = ArticleAuthors::of(r);
            QCOMPARE(entry.authors.size(), authors.size());
            for (qsizetype k = 0; k < authors.size(); ++k) {
                // Names go through the same quote rule as titles, so "O'Neil" is expected with a
                // typographic apostrophe.
                QCOMPARE(entry.authors.at(k).last, asTeXReadsIt(authors.at(k).last));
                QCOMPARE(givenNames(entry.authors.at(k).first), asTeXReadsIt(givenNames(authors.at(k).first)));
            }
        }
    }

    void bibtexEntryTypes_data()
    {
        QTest::addColumn<QString>("sourceType");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("sourceField");
        QTest::newRow("journal") << u"Journal"_s << u"@article{"_s << u"  journal = {"_s;
        QTest::newRow("conference") << u"Conference"_s << u"@inproceedings{"_s << u"  booktitle = {"_s;
        // Without a known type the source name is still kept, in a field that a misc entry has.
        QTest::newRow("neither") << QString() << u"@misc{"_s << u"  howpublished = {"_s;
    }

    void bibtexEntryTypes()
    {
        QFETCH(QString, sourceType);
        QFETCH(QString, entry);
        QFETCH(QString, sourceField);
        // The third record has neither a source type nor a source name, so both can be set here
        // without traces of other values.
        ArticleRecord r = trickyRecords().at(2);
        r.SourceType = sourceType;
        r.SourceName = u"Somewhere"_s;
        TestFiles files;
        const QString file = files.path(u"one.bib"_s);
        QCOMPARE(ListExport::write(file, Format::BibTeX, listOf(kChainColumns, {r}, false)),
                 ExportOutcome::Written);
        const QString text = QString::fromUtf8(TestFiles::contents(file));
        QVERIFY2(text.contains(entry), qPrintable(text));
        // The closing brace and the comma are part of the text looked for, so the value must end
        // right after the name.
        QVERIFY2(text.contains(sourceField + u"Somewhere},"_s), qPrintable(text));
    }

    void bibtexEscapes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        // BibTeX counts braces even after a backslash, so a lone one has to become a command to
        // keep the field balanced. The empty pair after the command keeps TeX from reading the
        // next letter as part of its name.
        QTest::newRow("braces") << u"{a} }b{"_s << u"\\textbraceleft{}a\\textbraceright{} \\textbraceright{}b\\textbraceleft{}"_s;
        QTest::newRow("comment and specials") << u"50% & #1 $x_y$"_s << u"50\\% \\& \\#1 \\$x\\_y\\$"_s;
        QTest::newRow("backslash") << u"a\\b"_s << u"a$\\backslash$b"_s;
        QTest::newRow("tilde and caret") << u"~^"_s << u"\\textasciitilde{}\\textasciicircum{}"_s;
        // A run of line breaks, here two CR LF pairs, becomes one blank, so a value stays on one
        // line.
        QTest::newRow("line breaks") << u"a\r\n\r\nb\nc"_s << u"a b c"_s;
        QTest::newRow("unicode kept") << u"Ünïcödé 中文"_s << u"Ünïcödé 中文"_s;
    }

    void bibtexEscapes()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(BibTeXExport::escaped(text), escaped);
    }

    void risReadByProjectReader_data() { lists_data(); }
    void risReadByProjectReader()
    {
        QFETCH(QStringList, columns);
        QFETCH(bool, citing);
        TestFiles files;
        const QString file = files.path(u"list.ris"_s);
        const ExportList list = listOf(columns, trickyRecords(), citing);
        QCOMPARE(ListExport::write(file, Format::Ris, list), ExportOutcome::Written);

        const auto records = readRis(file);
        QCOMPARE(records.size(), list.rows.size());
        for (qsizetype i = 0; i < records.size(); ++i) {
            const auto &record = records.at(i);
            const ArticleRecord &r = list.rows.at(i).record;
            QCOMPARE(record.first().first, u"TY"_s);
            QCOMPARE(record.last().first, u"ER"_s);
            const QString type = r.SourceType == u"Journal"_s      ? u"JOUR"_s
                                 : r.SourceType == u"Conference"_s ? u"CONF"_s
                                                                   : u"GEN"_s;
            // Comparing with a list of one also shows that the tag occurs exactly once in the
            // record.
            QCOMPARE(valuesOf(record, u"TY"_s), QStringList{type});
            QStringList authors;
            for (const ArticleAuthor &author : ArticleAuthors::of(r))
                authors.append(author.text());
            QCOMPARE(valuesOf(record, u"AU"_s), authors);
            QCOMPARE(valuesOf(record, u"TI"_s), QStringList{r.Title.simplified()});
            // Joining lets a missing line and an empty value pass alike when the record has no
            // source; the year, abstract and DOI are treated the same way below.
            QCOMPARE(valuesOf(record, u"T2"_s).join(QString()), r.SourceName);
            QCOMPARE(valuesOf(record, u"PY"_s).join(QString()), r.Year == u"n/a"_s ? QString() : r.Year);
            QCOMPARE(valuesOf(record, u"AB"_s).join(QString()), r.Abstract.simplified());
            QCOMPARE(valuesOf(record, u"DO"_s).join(QString()), r.DOI);
            // One KW line for each keyword; the comma at the end of "graphs,n-grams," must not
            // give a third, empty one.
            QCOMPARE(valuesOf(record, u"KW"_s), r.Keywords.split(u',', Qt::SkipEmptyParts));
        }
        // The Pearl List reader finds the DOI in the two-blank form too.
        RisLineReader reader;
        QCOMPARE(reader.open(file), RisLineReader::OpenResult::Opened);
        RisReference reference;
        while (!reader.atEnd()) {
            const QString line = reader.readLine();
            // Stops at the end of the first record, before a later one can change the reference.
            // The tag is compared with three characters here, blank included.
            if (RisReference::tagOf(line) == u"ER "_s)
                break;
            reference.applyLine(line);
        }
        QCOMPARE(reference.DOI, list.rows.first().record.DOI);
    }

    // Only the rows linked to at least k pearls, in every format.
    void rowsLinkedToAtLeast_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<qint32>("minLinked");
        QTest::addColumn<QStringList>("pks");
        // Order of the rows in the list. Their link counts of 2, 1, 0 and 3 give the expected
        // keys: a minimum of 2, for example, keeps 101 and 104.
        const QStringList all = {u"101"_s, u"102"_s, u"null"_s, u"104"_s};
        for (const auto &[format, name] : {std::pair{Format::Csv, "CSV"}, std::pair{Format::BibTeX, "BibTeX"},
                                           std::pair{Format::Ris, "RIS"}}) {
            QTest::addRow("%s, all", name) << int(format) << 0 << all;
            QTest::addRow("%s, k=1", name) << int(format) << 1 << QStringList{u"101"_s, u"102"_s, u"104"_s};
            QTest::addRow("%s, k=2", name) << int(format) << 2 << QStringList{u"101"_s, u"104"_s};
            QTest::addRow("%s, k=3", name) << int(format) << 3 << QStringList{u"104"_s};
        }
    }

    void rowsLinkedToAtLeast()
    {
        QFETCH(int, format);
        QFETCH(qint32, minLinked);
        QFETCH(QStringList, pks);
        TestFiles files;
        const QString file = files.path(u"linked"_s);
        const ExportList list = listOf(kChainColumns, trickyRecords(), false);
        QCOMPARE(ListExport::write(file, Format(format), list, minLinked), ExportOutcome::Written);
        QStringList written;
        switch (Format(format)) {
        case Format::Csv:
            // The first row is the header, and the key's column is found by its title.
            for (const QStringList &row : readCsvWithPython(file).mid(1))
                written.append(row.at(kChainColumns.indexOf(u"PK"_s)));
            break;
        case Format::BibTeX:
            // The parsed entry holds no PK, so the row is found through its title. This works
            // because the four titles differ; an entry that matches none adds nothing, and the
            // comparison at the end then fails.
            for (const BibEntry &entry : readBibTeXWithBibutils(file)) {
                for (const ExportRow &row : list.rows) {
                    if (asTeXReadsIt(row.record.Title) == entry.title)
                        written.append(row.record.PK);
                }
            }
            break;
        case Format::Ris:
            for (const auto &record : readRis(file)) {
                for (const ExportRow &row : list.rows) {
                    if (valuesOf(record, u"TI"_s) == QStringList{row.record.Title.simplified()})
                        written.append(row.record.PK);
                }
            }
            break;
        }
        QCOMPARE(written, pks);
    }

    void nothingToWrite_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("content");
        // With no row left, what frames the data still has to be written: the header row with its
        // extra columns for CSV and the encoding line for BibTeX. RIS has no such frame, so its
        // file is empty.
        QTest::newRow("CSV: the header row") << int(Format::Csv)
                                             << QByteArray("Cited By,Cited,Author,Year,Title,Source,PK,GI,DOI,"
                                                           "Authors,Abstract,Source Type,Cited By Pearls,"
                                                           "Cites Pearls\r\n");
        QTest::newRow("BibTeX") << int(Format::BibTeX) << QByteArray("% Encoding: UTF-8\r\n\r\n");
        QTest::newRow("RIS: empty") << int(Format::Ris) << QByteArray();
    }

    void nothingToWrite()
    {
        QFETCH(int, format);
        QFETCH(QByteArray, content);
        TestFiles files;
        const QString file = files.path(u"none"_s);
        const ExportList list = listOf(kChainColumns, trickyRecords(), false);
        // The highest link count is 3, so a minimum of 4 leaves out every row although the list
        // itself has four.
        QCOMPARE(ListExport::write(file, Format(format), list, 4), ExportOutcome::NoRecordWritten);
        QCOMPARE(TestFiles::contents(file), content);
    }

    void unwritableTargetFails_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("CSV") << int(Format::Csv);
        QTest::newRow("BibTeX") << int(Format::BibTeX);
        QTest::newRow("RIS") << int(Format::Ris);
    }

    void unwritableTargetFails()
    {
        QFETCH(int, format);
        TestFiles files;
        const ExportList list = listOf(kChainColumns, trickyRecords(), false);
        // First the folder itself is the target, then a file in folders that do not exist.
        QCOMPARE(ListExport::write(files.path(), Format(format), list), ExportOutcome::WriteFailed);
        QCOMPARE(ListExport::write(files.path(u"no/such/folder/x"_s), Format(format), list),
                 ExportOutcome::WriteFailed);
    }
};

QTEST_GUILESS_MAIN(TestListExports)
#include "tst_listexports.moc"
