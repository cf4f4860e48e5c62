/*
 * Turns the corpus files into a finished SQLite database: both sources are parsed into the same
 * Paper records, links are resolved to paper IDs, totals are gathered in memory, and then the
 * tables are written. The order matters. Citation counts must exist before authors, venues and
 * keywords are totalled, those need IDs before papers can point at them, and the paper rows must
 * be in place before links are ranked and each Publication is rendered. All rows are written in
 * one transaction, and an exception on the way leaves before the rename.
 */
#include "substitute/corpus/CorpusImporter.h"

#include "substitute/corpus/AuthorIndexes.h"
#include "substitute/corpus/CorpusSchema.h"
#include "substitute/corpus/PublicationBuilder.h"
#include "substitute/corpus/PublicationId.h"
#include "substitute/sqlite/SqliteDatabase.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace
{

std::string readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString() + ": "
                                 + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    // The size is passed along so that a NUL byte in the file does not end the string early.
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// A JSON null, a number or any other non-string gives an empty string, so callers can pass a null
// default for a missing key and treat both cases alike.
QString fromJsonString(const nlohmann::json &value)
{
    if (!value.is_string())
        return {};
    const auto &s = value.get_ref<const std::string &>();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

bool isJournalId(const QString &aanId)
{
    return aanId.startsWith(QLatin1Char('J')) || aanId.startsWith(QLatin1Char('Q'));
}

// A one-word venue serves as its own short name: "ACL" gives "ACL", while "Computational
// Linguistics" gives an empty string.
QString shortNameOf(const QString &venue)
{
    return venue.contains(QLatin1Char(' ')) ? QString() : venue;
}

bool looksLikeConference(const QString &venue)
{
    // Matched anywhere in the name and in any case, so "Workshops on Parsing" counts as well.
    static const QStringList words = {QStringLiteral("conference"), QStringLiteral("proceedings"),
                                      QStringLiteral("symposium"), QStringLiteral("workshop")};
    for (const QString &w : words) {
        if (venue.contains(w, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Running totals for one author, venue or keyword. An id of 0 means that no number has been given
// yet; only venues fill the years, and only authors fill citationsPerPaper.
struct Counted
{
    std::int64_t id = 0;
    int publications = 0;
    std::int64_t citations = 0;
    int startYear = 0;
    int endYear = 0;
    std::vector<int> citationsPerPaper;
};

void countYear(Counted &c, int year)
{
    if (year <= 0)
        return;
    // A startYear of 0 means unset and must not enter the minimum, or it would stay 0 for good.
    // The years 2004, 0 and 1999 give 1999 to 2004, the 0 having been skipped above as unknown.
    c.startYear = c.startYear ? std::min(c.startYear, year) : year;
    c.endYear = std::max(c.endYear, year);
}

} // namespace

CorpusImporter::CorpusImporter(QString corpusDir)
    : m_corpusDir(std::move(corpusDir))
{
}

QList<CorpusImporter::Paper> CorpusImporter::parseAanMetadata(std::string_view fileBytes)
{
    const QString text = CorpusText::decodeBytes(fileBytes);
    QList<Paper> papers;
    Paper current;
    QString rawAuthors;
    bool inRecord = false;
    // Closes the open record, whether a blank line, the next id line or the end of the text asks
    // for it. Clearing inRecord makes a second call do nothing, so a blank line followed by an id
    // line adds the paper once. A record whose id yields no publication ID is not added.
    const auto finish = [&] {
        if (!inRecord)
            return;
        inRecord = false;
        const QString aanId = current.sourceKey;
        const auto id = PublicationId::fromAanId(aanId);
        if (!id)
            return;
        current.id = *id;
        // The prefix tells the two sources apart; importInto cuts these four characters off again
        // to look up links by the bare id.
        current.sourceKey = QStringLiteral("aan:") + aanId;
        current.venueKind = isJournalId(aanId) ? CorpusSchema::journalKind
                                               : CorpusSchema::conferenceKind;
        current.fullVersionUrls = {QStringLiteral("https://aclanthology.org/%1.pdf").arg(aanId)};
        current.authors = CorpusText::splitAanAuthors(rawAuthors);
        if (current.venueName.contains(QLatin1String("POSTER"), Qt::CaseInsensitive))
            current.type = 3;
        papers.append(current);
        current = Paper();
        rawAuthors.clear();
    };
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty()) {
            finish();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1String(" = {"));
        if (equals < 0 || !line.endsWith(QLatin1Char('}')))
            continue;
        const QStringView key = line.left(equals);
        // The four characters of " = {" and the closing brace are cut away. For "id = {P05-1001}",
        // equals is 2 and the size is 15, so 8 characters are taken from position 6: "P05-1001".
        const QString value = line.mid(equals + 4, line.size() - equals - 5).toString();
        if (key == QLatin1String("id")) {
            // Records need no blank line between them: a new id also ends the one before.
            finish();
            inRecord = true;
            current.sourceKey = value.trimmed();
        } else if (key == QLatin1String("author")) {
            rawAuthors = value;
        } else if (key == QLatin1String("title")) {
            current.title = CorpusText::cleanTitle(value);
        } else if (key == QLatin1String("venue")) {
            current.venueName = CorpusText::cleanTitle(value);
            current.venueShortName = shortNameOf(current.venueName);
        } else if (key == QLatin1String("year")) {
            current.year = value.trimmed().toInt();
        }
    }
    // The last record may have no blank line after it.
    finish();
    return papers;
}

// Only corpusid is required: without it, or on malformed JSON, nlohmann::json throws, and
// importInto adds the record's number to the message. The other fields are checked for their type
// first and keep their defaults when missing or null.
CorpusImporter::Paper CorpusImporter::parseSemanticScholarRecord(std::string_view jsonLine)
{
    const auto record = nlohmann::json::parse(jsonLine);
    Paper paper;
    const std::int64_t corpusId = record.at("corpusid").get<std::int64_t>();
    paper.id = PublicationId::fromSemanticScholarCorpusId(corpusId);
    paper.sourceKey = QStringLiteral("s2:%1").arg(corpusId);
    paper.title = CorpusText::cleanPlain(fromJsonString(record.value("title", nlohmann::json())));
    if (record.contains("year") && record["year"].is_number_integer())
        paper.year = record["year"].get<int>();
    if (record.contains("externalids") && record["externalids"].is_object())
        paper.doi = fromJsonString(record["externalids"].value("DOI", nlohmann::json()));
    if (record.contains("url") && record["url"].is_string())
        paper.fullVersionUrls.append(fromJsonString(record["url"]));

    // The journal's name is used only when the record names no venue. If both are empty, venueKind
    // stays 0 and the paper belongs to no venue.
    QString venue = CorpusText::cleanPlain(fromJsonString(record.value("venue", nlohmann::json())));
    if (venue.isEmpty() && record.contains("journal") && record["journal"].is_object())
        venue = CorpusText::cleanPlain(fromJsonString(record["journal"].value("name", nlohmann::json())));
    QStringList types;
    if (record.contains("publicationtypes") && record["publicationtypes"].is_array()) {
        for (const auto &t : record["publicationtypes"])
            types.append(fromJsonString(t));
    }
    if (!venue.isEmpty()) {
        paper.venueName = venue;
        paper.venueShortName = shortNameOf(venue);
        // Either sign is enough: a record typed only as a journal article still becomes a
        // conference paper when its venue's name contains "Proceedings".
        paper.venueKind = types.contains(QStringLiteral("Conference")) || looksLikeConference(venue)
                              ? CorpusSchema::conferenceKind
                              : CorpusSchema::journalKind;
    }
    // No types at all gives 0, and a book that is neither article nor conference paper gives 2.
    // Anything else keeps the default of 1, so "Book" together with "JournalArticle" is 1.
    if (types.isEmpty())
        paper.type = 0;
    else if (types.contains(QStringLiteral("Book")) && !types.contains(QStringLiteral("JournalArticle"))
             && !types.contains(QStringLiteral("Conference")))
        paper.type = 2;

    if (record.contains("authors") && record["authors"].is_array()) {
        for (const auto &a : record["authors"]) {
            if (!a.is_object())
                continue;
            const auto person = CorpusText::splitWrittenName(fromJsonString(a.value("name", nlohmann::json())));
            // Authors are later keyed by last and first name, so one without a last name is left
            // out.
            if (!person.lastName.isEmpty())
                paper.authors.append(person);
        }
    }
    if (record.contains("s2fieldsofstudy") && record["s2fieldsofstudy"].is_array()) {
        for (const auto &f : record["s2fieldsofstudy"]) {
            if (!f.is_object())
                continue;
            const QString name = CorpusText::cleanPlain(fromJsonString(f.value("category", nlohmann::json())));
            // A category may be listed more than once. Keeping the first mention alone makes the
            // paper count once in that keyword's totals and keeps the keywords in record order.
            if (!name.isEmpty() && !paper.keywords.contains(name))
                paper.keywords.append(name);
        }
    }
    return paper;
}

CorpusImporter::Summary CorpusImporter::importInto(const std::string &databasePath)
{
    const QDir corpus(m_corpusDir);
    Summary summary;

    // Papers, keyed by ID; AAN ids kept for reading the links.
    QList<Paper> papers = parseAanMetadata(readFile(corpus.filePath(QStringLiteral("aan/acl-metadata.txt"))));
    summary.aanPapers = int(papers.size());
    // Filled before the Semantic Scholar papers are appended, so links can only resolve to papers
    // of the AAN metadata.
    QHash<QString, std::int64_t> idOfAan;
    for (const Paper &p : std::as_const(papers))
        idOfAan.insert(p.sourceKey.mid(4), p.id);

    const std::string s2 = readFile(corpus.filePath(QStringLiteral("s2ag-sample/papers/papers-sample.jsonl")));
    std::size_t lineStart = 0;
    while (lineStart < s2.size()) {
        std::size_t lineEnd = s2.find('\n', lineStart);
        // A last line without a newline runs to the end of the text; lineStart then passes the
        // size and the loop ends.
        if (lineEnd == std::string::npos)
            lineEnd = s2.size();
        const std::string_view line(s2.data() + lineStart, lineEnd - lineStart);
        if (line.find_first_not_of(" \t\r") != std::string_view::npos) {
            try {
                papers.append(parseSemanticScholarRecord(line));
                ++summary.semanticScholarPapers;
            } catch (const nlohmann::json::exception &e) {
                // The number counts records parsed so far plus this one. Blank lines are not
                // counted, so it can be lower than the line number in the file.
                throw std::runtime_error("s2ag-sample record " + std::to_string(summary.semanticScholarPapers + 1)
                                         + ": " + e.what());
            }
        }
        lineStart = lineEnd + 1;
    }
    // Sorting brings equal IDs side by side, so one pass finds them. It also fixes the order in
    // which authors, venues and keywords are numbered below, whatever the order of the source
    // files.
    std::sort(papers.begin(), papers.end(), [](const Paper &a, const Paper &b) { return a.id < b.id; });
    for (qsizetype i = 1; i < papers.size(); ++i) {
        // The ID is the key for links, counts and rows, so two papers sharing one would be mixed
        // up; the import stops instead.
        if (papers[i].id == papers[i - 1].id)
            throw std::runtime_error("two papers share the ID " + std::to_string(papers[i].id) + ": "
                                     + utf8(papers[i - 1].sourceKey) + " and " + utf8(papers[i].sourceKey));
    }

    // Links with metadata at both ends, each pair once.
    std::set<std::pair<std::int64_t, std::int64_t>> links;
    const QString linkText = CorpusText::decodeBytes(readFile(corpus.filePath(QStringLiteral("aan/acl.txt"))));
    for (QStringView line : QStringView(linkText).split(QLatin1Char('\n'))) {
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        if (comma < 0)
            continue;
        // Counts every line with a comma, repeats and unknown papers included, whereas linksInside
        // counts the distinct pairs that were kept.
        ++summary.linksRead;
        const auto citing = idOfAan.constFind(line.left(comma).trimmed().toString());
        const auto cited = idOfAan.constFind(line.mid(comma + 1).trimmed().toString());
        if (citing != idOfAan.constEnd() && cited != idOfAan.constEnd())
            links.emplace(*citing, *cited);
    }
    summary.linksInside = int(links.size());

    std::unordered_map<std::int64_t, int> citationCount, referenceCount;
    // Counted from the set, so a repeated line adds nothing. A paper citing itself stays in and
    // raises both its own counts.
    for (const auto &[citing, cited] : links) {
        ++referenceCount[citing];
        ++citationCount[cited];
        if (citing == cited)
            ++summary.selfCitations;
    }
    // Uses find rather than operator[], so asking about an uncited paper gives 0 without adding an
    // entry.
    const auto citationsOf = [&](std::int64_t id) {
        const auto it = citationCount.find(id);
        return it == citationCount.end() ? 0 : it->second;
    };

    // Shared objects: authors by name, venues by kind and name, keywords by name.
    std::map<std::pair<QString, QString>, Counted> authors;
    std::map<std::pair<int, QString>, Counted> venues;
    std::map<QString, Counted> keywords;
    std::int64_t nextAuthor = 1, nextVenue = 1, nextKeyword = 1;
    QHash<QString, QString> nativeNames;
    for (const Paper &p : std::as_const(papers)) {
        const int citations = citationsOf(p.id);
        for (const auto &a : p.authors) {
            Counted &c = authors[{a.lastName, a.firstName}];
            // The map lookup creates an empty entry on first sight, and the id of 0 marks it as
            // new. Numbers start at 1 in order of first appearance.
            if (!c.id)
                c.id = nextAuthor++;
            ++c.publications;
            c.citations += citations;
            c.citationsPerPaper.push_back(citations);
            if (!a.nativeName.isEmpty())
                nativeNames.insert(a.lastName + QChar(0) + a.firstName, a.nativeName);
        }
        if (p.venueKind) {
            Counted &c = venues[{p.venueKind, p.venueName}];
            if (!c.id)
                c.id = nextVenue++;
            ++c.publications;
            c.citations += citations;
            countYear(c, p.year);
        }
        for (const QString &k : p.keywords) {
            Counted &c = keywords[k];
            if (!c.id)
                c.id = nextKeyword++;
            ++c.publications;
            c.citations += citations;
        }
    }

    const std::string temporaryPath = databasePath + ".part";
    // An interrupted run can leave its side file behind, and this one must not build on those
    // tables. The result is ignored because usually there is nothing to remove.
    std::remove(temporaryPath.c_str());
    {
        // The inner block ends the statements and then the connection before the file is renamed.
        SqliteDatabase db(temporaryPath, SqliteDatabase::Mode::Create);
        // Without a journal a failed write cannot be rolled back, which is acceptable only because
        // this file is thrown away on failure. The page size has to be set before the first table
        // is created.
        db.execute("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA page_size = 4096");
        db.execute(CorpusSchema::definition);
        // One transaction spans all the inserts, which spares a commit for each row.
        db.execute("BEGIN");

        auto insertVenue = db.prepare("INSERT INTO venue VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        QHash<QString, QString> shortNames;
        for (const Paper &p : std::as_const(papers))
            shortNames.insert(QString::number(p.venueKind) + p.venueName, p.venueShortName);
        for (const auto &[key, c] : venues) {
            insertVenue.bind(1, c.id).bind(2, std::int64_t(key.first)).bind(3, utf8(key.second))
                .bind(4, utf8(shortNames.value(QString::number(key.first) + key.second)))
                .bind(5, std::int64_t(c.startYear)).bind(6, std::int64_t(c.endYear))
                .bind(7, std::int64_t(c.publications)).bind(8, c.citations);
            insertVenue.run();
        }
        auto insertAuthor = db.prepare("INSERT INTO author VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        for (const auto &[name, c] : authors) {
            // hAndG sorts its argument, and the map entry is const here, hence the copy. For
            // citations 5, 3, 1 the second paper still has at least 2 but the third lacks 3, so h
            // is 2; the sums 5, 8, 9 reach 1, 4, 9, so g is 3.
            std::vector<int> citations = c.citationsPerPaper;
            const auto [h, g] = AuthorIndexes::hAndG(citations);
            insertAuthor.bind(1, c.id).bind(2, utf8(name.first)).bind(3, utf8(name.second))
                .bind(4, utf8(nativeNames.value(name.first + QChar(0) + name.second)))
                .bind(5, std::int64_t(c.publications)).bind(6, c.citations)
                .bind(7, std::int64_t(h)).bind(8, std::int64_t(g));
            insertAuthor.run();
        }
        auto insertKeyword = db.prepare("INSERT INTO keyword VALUES(?1, ?2, ?3, ?4)");
        for (const auto &[name, c] : keywords) {
            insertKeyword.bind(1, c.id).bind(2, utf8(name)).bind(3, std::int64_t(c.publications))
                .bind(4, c.citations);
            insertKeyword.run();
        }

        auto insertPaper = db.prepare(
            "INSERT INTO paper VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
        auto insertPaperAuthor = db.prepare("INSERT INTO paper_author VALUES(?1, ?2, ?3)");
        auto insertPaperKeyword = db.prepare("INSERT INTO paper_keyword VALUES(?1, ?2, ?3)");
        auto insertText = db.prepare(
            "INSERT INTO paper_text(rowid, title, abstract, keywords, authors, venue) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        for (const Paper &p : std::as_const(papers)) {
            insertPaper.bind(1, p.id).bind(2, utf8(p.sourceKey)).bind(3, utf8(p.title))
                .bind(4, utf8(p.abstract)).bind(5, std::int64_t(p.year)).bind(6, utf8(p.doi))
                .bind(7, std::int64_t(p.type));
            if (p.venueKind)
                insertPaper.bind(8, venues.at({p.venueKind, p.venueName}).id);
            else
                insertPaper.bindNull(8);
            insertPaper.bind(9, utf8(p.fullVersionUrls.join(QLatin1Char('\n'))))
                .bind(10, std::int64_t(citationsOf(p.id)));
            const auto refs = referenceCount.find(p.id);
            insertPaper.bind(11, std::int64_t(refs == referenceCount.end() ? 0 : refs->second));
            insertPaper.run();

            QStringList authorText;
            for (qsizetype i = 0; i < p.authors.size(); ++i) {
                const auto &a = p.authors[i];
                // Positions start at 1 and keep the order in which the paper names its authors.
                insertPaperAuthor.bind(1, p.id).bind(2, std::int64_t(i + 1))
                    .bind(3, authors.at({a.lastName, a.firstName}).id);
                insertPaperAuthor.run();
                // Trimming drops the leading space when there is no first name.
                authorText.append((a.firstName + QLatin1Char(' ') + a.lastName).trimmed());
            }
            for (qsizetype i = 0; i < p.keywords.size(); ++i) {
                insertPaperKeyword.bind(1, p.id).bind(2, std::int64_t(i + 1))
                    .bind(3, keywords.at(p.keywords[i]).id);
                insertPaperKeyword.run();
            }
            // The rowid is the paper's ID; the reader joins search hits back to their papers by
            // it.
            insertText.bind(1, p.id).bind(2, utf8(p.title)).bind(3, utf8(p.abstract))
                .bind(4, utf8(p.keywords.join(QStringLiteral("; "))))
                .bind(5, utf8(authorText.join(QStringLiteral("; "))))
                .bind(6, utf8(p.venueShortName.isEmpty() || p.venueShortName == p.venueName
                                  ? p.venueName
                                  : p.venueName + QLatin1Char(' ') + p.venueShortName));
            insertText.run();
        }

        // Ranks: the order in which the service pages through a paper's
        // citing papers and references.
        db.execute("CREATE TEMP TABLE raw_link(citing INTEGER, cited INTEGER)");
        auto insertRaw = db.prepare("INSERT INTO raw_link VALUES(?1, ?2)");
        for (const auto &[citing, cited] : links) {
            insertRaw.bind(1, citing).bind(2, cited);
            insertRaw.run();
        }
        // Both ranks need the final citation counts, so this runs after the paper inserts. Among
        // three papers citing the same one, with counts 7, 2 and 7, the two with 7 take ranks 1
        // and 2, the lower ID first, and the third takes 3. row_number leaves no gaps or ties, so
        // a page is a plain range of ranks and needs no sorting or skipping at request time.
        db.execute(R"sql(
            CREATE TEMP TABLE ranked_link AS
            SELECT r.citing, r.cited,
                   row_number() OVER (PARTITION BY r.cited
                                      ORDER BY pc.citation_count DESC, pc.id) AS citing_rank,
                   row_number() OVER (PARTITION BY r.citing
                                      ORDER BY pd.citation_count DESC, pd.id) AS cited_rank
            FROM raw_link r
            JOIN paper pc ON pc.id = r.citing
            JOIN paper pd ON pd.id = r.cited;
            INSERT INTO link(citing, cited_rank, cited) SELECT citing, cited_rank, cited FROM ranked_link;
            INSERT INTO cited_by(cited, citing_rank, citing) SELECT cited, citing_rank, citing FROM ranked_link;
            DROP TABLE ranked_link;
            DROP TABLE raw_link;
        )sql");
        // Every paper's Publication object, once: the counts and venues it
        // shows are final now.
        {
            // The builder reads through the same connection and therefore sees the rows of the
            // transaction that is still open.
            PublicationBuilder builder(db);
            auto insertAnswer = db.prepare("INSERT INTO paper_answer VALUES(?1, ?2)");
            for (const Paper &p : std::as_const(papers)) {
                // The object is rendered to text here once, so the reader only has to copy it into
                // an answer.
                insertAnswer.bind(1, p.id).bind(2, AnswerJson::compact(builder.build(p.id)));
                insertAnswer.run();
            }
        }
        // A command to the full-text table, not a row: it merges the index into one piece, which
        // makes later searches cheaper.
        db.execute("INSERT INTO paper_text(paper_text) VALUES('optimize')");
        db.execute("PRAGMA user_version = " + std::to_string(CorpusSchema::version));
        db.execute("COMMIT");
        db.execute("ANALYZE");
        // SQLite refuses VACUUM inside a transaction, so it has to follow the COMMIT.
        db.execute("VACUUM");
    }
    // The side file lies in the target's own directory, so the rename does not have to cross file
    // systems.
    if (std::rename(temporaryPath.c_str(), databasePath.c_str()) != 0)
        throw std::runtime_error("cannot move " + temporaryPath + " to " + databasePath);
    summary.unknownEntities = CorpusText::unknownEntitiesSeen();
    return summary;
}
