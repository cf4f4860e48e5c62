/*
 * Fills the final tables from the staged works in schema s, leaving out the ids in temp.removed.
 * build() first lists the kept ids in ascending order, and from then on a work is a 32-bit place
 * in that list. The stages depend on each other: links give the citation counts, those give the
 * ranks and the totals of venues, authors and keywords, and only then can the last pass write each
 * paper with its finished answer text. The arrays in State carry results from stage to stage, and
 * a venue, author or keyword ID is an index into its array plus one.
 */
#include "substitute/snapshot/SnapshotDatabaseBuilder.h"

#include "substitute/corpus/AuthorIndexes.h"
#include "substitute/corpus/PublicationText.h"
#include "substitute/sqlite/SqliteRowBatch.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace
{
// The largest 32-bit number, 4294967295. checkCount() keeps the number of works below it, so no
// real place equals it.
constexpr std::uint32_t kNone = ~std::uint32_t(0);

// One use of an author or a keyword on a work. The order by place and position is the order in
// which the last pass reads the staged rows, and the two are matched one to one there.
struct Authorship
{
    std::uint32_t paper; // place in the kept works
    std::uint32_t position;
    std::uint32_t id; // author or keyword
    bool operator<(const Authorship &o) const { return paper != o.paper ? paper < o.paper : position < o.position; }
};

struct Counted
{
    std::int64_t publications = 0;
    std::int64_t citations = 0;
    std::int64_t h = 0;
    std::int64_t g = 0;
};
} // namespace

struct SnapshotDatabaseBuilder::State
{
    std::vector<std::int64_t> ids; // the kept works, ascending; a work's place is its index here
    // These are by place; venueOf holds a venue ID, or 0 for a work without a venue.
    std::vector<std::uint32_t> citations, references, venueOf;
    std::vector<std::string> venueTexts; // by venue ID, from 1
    std::vector<int> venueKinds;
    std::vector<std::string> venueNames;
    std::vector<Authorship> authorships, keywordUses;
    std::vector<Counted> authors, keywords; // by ID, from 1

    // The place of a work, or kNone when it is not kept.
    std::uint32_t placeOf(std::int64_t id) const
    {
        // A binary search, which works only while ids is sorted.
        const auto it = std::lower_bound(ids.begin(), ids.end(), id);
        return it != ids.end() && *it == id ? std::uint32_t(it - ids.begin()) : kNone;
    }
};

SnapshotDatabaseBuilder::SnapshotDatabaseBuilder(SqliteDatabase &db, std::function<void(const char *)> stageDone)
    : m_db(db)
    , m_stageDone(std::move(stageDone))
    , m_state(std::make_unique<State>())
{
}

SnapshotDatabaseBuilder::~SnapshotDatabaseBuilder() = default;

// Meant to run once for each builder: the lists in State are appended to and rows are inserted
// without clearing anything first.
SnapshotDatabaseBuilder::Counts SnapshotDatabaseBuilder::build()
{
    State &s = *m_state;
    Counts counts;

    // Indexes are made after their tables are filled, each in one sorted pass.
    std::vector<std::string> indexes;
    {
        // Indexes that SQLite makes itself, for a UNIQUE or PRIMARY KEY constraint, have no sql
        // and cannot be dropped, so they are left alone.
        auto list = m_db.prepare("SELECT name, sql FROM main.sqlite_master WHERE type = 'index'"
                                 " AND tbl_name = 'paper' AND sql IS NOT NULL");
        std::vector<std::string> names;
        while (list.step()) {
            names.emplace_back(list.text(0));
            indexes.emplace_back(list.text(1));
        }
        // Dropped after the query has been read to its end, since SQLite refuses to drop an index
        // while a SELECT is running on the same connection.
        for (const std::string &name : names)
            m_db.execute("DROP INDEX main.\"" + name + "\"");
    }

    {
        // placeOf() needs this order, and it lets places stand in for IDs wherever they are
        // compared below.
        auto kept = m_db.prepare("SELECT id FROM s.work WHERE id NOT IN (SELECT id FROM temp.removed) ORDER BY id");
        while (kept.step())
            s.ids.push_back(kept.integer(0));
    }
    const std::size_t n = s.ids.size();
    counts.works = n;
    // Places, links and their counts are 32-bit numbers.
    const auto checkCount = [](std::size_t count, const char *what) {
        if (count >= kNone)
            throw std::runtime_error(std::string("more ") + what + " than one database can be built from");
    };
    checkCount(n, "works");

    // The links inside the set: a reference to a merged work goes to the
    // work it was merged into, one to a deleted work or one outside the
    // set is dropped, and each pair is kept once.
    std::vector<std::uint64_t> links; // citing place << 32 | cited place
    {
        // Without merged or deleted ids (a lab's subset), no lookups.
        auto anyRemoved = m_db.prepare("SELECT EXISTS (SELECT 1 FROM temp.removed)");
        const bool lookUp = anyRemoved.step() && anyRemoved.integer(0);
        // The third column says whether the reference may be kept. A cited id that is not in
        // temp.removed stays as it is with 1, one with an into_id is replaced by it with 1, and
        // one without an into_id gets 0. The replacement is made once, so into_id has to name a
        // kept work for the link to count.
        auto refs = m_db.prepare(lookUp ? "SELECT r.citing, coalesce(m.into_id, r.cited), m.id IS NULL OR m.into_id IS NOT NULL"
                                          " FROM s.work_reference r LEFT JOIN temp.removed m ON m.id = r.cited"
                                        : "SELECT citing, cited, 1 FROM s.work_reference");
        std::uint64_t staged = 0;
        std::int64_t lastCiting = 0;
        std::uint32_t citing = kNone;
        while (refs.step()) {
            ++staged;
            // Successive rows of one citing work share a single search; the result is right in any
            // order of rows.
            if (refs.integer(0) != lastCiting) {
                lastCiting = refs.integer(0);
                citing = s.placeOf(lastCiting);
            }
            if (citing == kNone || !refs.integer(2))
                continue;
            const std::uint32_t cited = s.placeOf(refs.integer(1));
            // Citing place 2 and cited place 5 make 8589934597; shifting right by 32 gives back 2
            // and cutting to 32 bits gives 5. Sorting these numbers groups the links by citing
            // work, then cited work, and puts duplicates side by side for unique().
            if (cited != kNone)
                links.push_back(std::uint64_t(citing) << 32 | cited);
        }
        checkCount(links.size(), "links");
        std::sort(links.begin(), links.end());
        links.erase(std::unique(links.begin(), links.end()), links.end());
        counts.links = links.size();
        // Counts all staged rows that gave no link of their own: besides references out of the set
        // also duplicates and those made by removed works.
        counts.referencesOutside = staged - links.size();
    }
    s.citations.assign(n, 0);
    s.references.assign(n, 0);
    std::vector<std::uint32_t> linkStart(n + 1, 0); // a citing paper's links, in the sorted list
    for (const std::uint64_t l : links) {
        ++s.references[l >> 32];
        ++s.citations[std::uint32_t(l)];
    }
    // Running sums: reference counts of 2, 0 and 3 give the starts 0, 2, 2 and 5, so the third
    // paper's links are at 2 to 4 and the second has none.
    for (std::size_t i = 0; i < n; ++i)
        linkStart[i + 1] = linkStart[i] + s.references[i];

    // Ranks: a paper's citing papers and its references, each by citation
    // count descending, then ID. The papers are ranked once for both.
    {
        std::vector<std::uint32_t> order(n), rankOf(n);
        std::iota(order.begin(), order.end(), 0u);
        // Equal counts fall back to the place, which makes the order repeatable. Citation counts
        // 1, 4, 4 give the order 1, 2, 0, and rankOf becomes 2, 0, 1.
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return s.citations[a] != s.citations[b] ? s.citations[a] > s.citations[b] : a < b;
        });
        for (std::uint32_t r = 0; r < n; ++r)
            rankOf[order[r]] = r;
        // Visited in that order, each citing paper is the next one of all it
        // cites; its place in cited_by follows from the counts before it.
        std::vector<std::uint32_t> citedByStart(n + 1, 0), citingOf(links.size());
        for (std::size_t i = 0; i < n; ++i)
            citedByStart[i + 1] = citedByStart[i] + s.citations[i];
        // A write position for each cited paper, starting at its slice of citingOf. The last entry
        // of citedByStart is the total and starts no slice.
        std::vector<std::uint32_t> nextCiting(citedByStart.begin(), citedByStart.end() - 1);
        for (const std::uint32_t paper : order) {
            // Because the citing papers come in rank order, each slice fills up in rank order and
            // needs no sort. It is filled exactly, as its length was counted from the same links.
            for (std::uint32_t l = linkStart[paper]; l < linkStart[paper + 1]; ++l)
                citingOf[nextCiting[std::uint32_t(links[l])]++] = paper;
        }
        // Each table in the order of its key.
        SqliteRowBatch<3> citedBy(m_db, "INSERT INTO cited_by(cited, citing_rank, citing)");
        for (std::uint32_t paper = 0; paper < n; ++paper) {
            for (std::uint32_t c = citedByStart[paper]; c < citedByStart[paper + 1]; ++c)
                citedBy.add({s.ids[paper], std::int64_t(c - citedByStart[paper] + 1), s.ids[citingOf[c]]});
        }
        citedBy.finish();
        citingOf = {};
        SqliteRowBatch<3> references(m_db, "INSERT INTO link(citing, cited_rank, cited)");
        std::vector<std::pair<std::uint32_t, std::uint32_t>> cited; // (rank, place)
        for (std::uint32_t paper = 0; paper < n; ++paper) {
            cited.clear();
            for (std::uint32_t l = linkStart[paper]; l < linkStart[paper + 1]; ++l)
                cited.emplace_back(rankOf[std::uint32_t(links[l])], std::uint32_t(links[l]));
            // No two papers share a rank, so the pairs sort by rank alone; the place is carried
            // along to find the ID.
            std::sort(cited.begin(), cited.end());
            for (std::size_t i = 0; i < cited.size(); ++i)
                references.add({s.ids[paper], std::int64_t(i + 1), s.ids[cited[i].second]});
        }
        references.finish();
    }
    links = {};
    linkStart = {};
    m_stageDone("links");

    // Venues by kind and name, numbered in that order.
    s.venueOf.assign(n, 0);
    {
        auto works = m_db.prepare("SELECT venue_kind, venue_name, id, year FROM s.work WHERE venue_kind > 0"
                                  " ORDER BY venue_kind, venue_name");
        auto insert = m_db.prepare("INSERT INTO venue VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        std::int64_t kind = 0, startYear = 0, endYear = 0, publications = 0, citations = 0;
        std::string name;
        // Writes out the group gathered so far and resets its totals. The query keeps the works of
        // a venue together, so a change of kind or name closes a group; the first call finds no
        // publications and does nothing.
        const auto finish = [&] {
            if (!publications)
                return;
            const auto id = std::int64_t(s.venueTexts.size() + 1);
            const std::string shortName = name.find(' ') == std::string::npos ? name : std::string();
            insert.bind(1, id).bind(2, kind).bind(3, name).bind(4, shortName).bind(5, startYear)
                .bind(6, endYear).bind(7, publications).bind(8, citations);
            insert.run();
            std::string text;
            PublicationText::appendVenue(text, {id, int(kind), name, shortName, startYear, endYear, publications,
                                                citations});
            s.venueTexts.push_back(std::move(text));
            s.venueKinds.push_back(int(kind));
            s.venueNames.push_back(name);
            startYear = endYear = publications = citations = 0;
        };
        while (works.step()) {
            const std::uint32_t place = s.placeOf(works.integer(2));
            // Passed over before the test for a new group, so a group opens only with a kept work
            // and none is empty.
            if (place == kNone)
                continue;
            if (works.integer(0) != kind || works.text(1) != name) {
                finish();
                kind = works.integer(0);
                name = works.text(1);
            }
            const std::int64_t year = works.integer(3);
            // A year of 0 does not lower the start: years 0, 2010 and 2005 give 2005 to 2010.
            if (year && (!startYear || year < startYear))
                startYear = year;
            endYear = publications ? std::max(endYear, year) : year;
            ++publications;
            citations += s.citations[place];
            // The ID that finish() will give this group later, since one text is added for each
            // group that closes.
            s.venueOf[place] = std::uint32_t(s.venueTexts.size() + 1);
        }
        finish();
    }

    // Authors by their names, keywords by theirs, numbered in that order.
    // Every use counts: an author named twice on a paper counts it twice.
    std::vector<std::int64_t> paperCitations;
    {
        auto uses = m_db.prepare("SELECT last_name, first_name, work_id, position FROM s.work_author"
                                 " ORDER BY last_name, first_name");
        auto insert = m_db.prepare("INSERT INTO author VALUES(?1, ?2, ?3, '', ?4, ?5, ?6, ?7)");
        std::string last, first;
        const auto finish = [&] {
            if (paperCitations.empty())
                return;
            Counted c;
            c.publications = std::int64_t(paperCitations.size());
            c.citations = std::accumulate(paperCitations.begin(), paperCitations.end(), std::int64_t(0));
            std::tie(c.h, c.g) = AuthorIndexes::hAndG(paperCitations);
            const auto id = std::int64_t(s.authors.size() + 1);
            insert.bind(1, id).bind(2, last).bind(3, first).bind(4, c.publications).bind(5, c.citations)
                .bind(6, c.h).bind(7, c.g);
            insert.run();
            s.authors.push_back(c);
            paperCitations.clear();
        };
        while (uses.step()) {
            const std::uint32_t place = s.placeOf(uses.integer(2));
            if (place == kNone)
                continue;
            if (uses.text(0) != last || uses.text(1) != first || paperCitations.empty()) {
                finish();
                last = uses.text(0);
                first = uses.text(1);
            }
            paperCitations.push_back(s.citations[place]);
            // The running group's ID, as for venues; the author row itself is written when the
            // group closes.
            s.authorships.push_back({place, std::uint32_t(uses.integer(3)), std::uint32_t(s.authors.size() + 1)});
        }
        finish();
        // Back from the order of names to that of works and positions, for the last pass.
        std::sort(s.authorships.begin(), s.authorships.end());
    }
    {
        auto uses = m_db.prepare("SELECT name, work_id, position FROM s.work_keyword ORDER BY name");
        auto insert = m_db.prepare("INSERT INTO keyword VALUES(?1, ?2, ?3, ?4)");
        std::string name;
        Counted c;
        const auto finish = [&] {
            if (!c.publications)
                return;
            const auto id = std::int64_t(s.keywords.size() + 1);
            insert.bind(1, id).bind(2, name).bind(3, c.publications).bind(4, c.citations);
            insert.run();
            s.keywords.push_back(c);
            c = Counted();
        };
        while (uses.step()) {
            const std::uint32_t place = s.placeOf(uses.integer(1));
            if (place == kNone)
                continue;
            if (uses.text(0) != name || !c.publications) {
                finish();
                name = uses.text(0);
            }
            ++c.publications;
            c.citations += s.citations[place];
            s.keywordUses.push_back({place, std::uint32_t(uses.integer(2)), std::uint32_t(s.keywords.size() + 1)});
        }
        finish();
        std::sort(s.keywordUses.begin(), s.keywordUses.end());
    }
    m_stageDone("venues, authors and keywords");

    // One pass over the works beside their authors and keywords, all in the
    // order of the works' IDs. The text index gathers its words in memory up
    // to a bounded size and merges its segments once, at the end.
    m_db.execute("INSERT INTO paper_text(paper_text, rank) VALUES('automerge', 0);"
                 "INSERT INTO paper_text(paper_text, rank) VALUES('hashsize', 67108864)");
    {
        auto works = m_db.prepare("SELECT id, title, abstract, year, doi, type, full_version_urls FROM s.work"
                                  " ORDER BY id");
        auto authorRows = m_db.prepare("SELECT work_id, position, last_name, first_name FROM s.work_author"
                                       " ORDER BY work_id, position");
        auto keywordRows = m_db.prepare("SELECT work_id, position, name FROM s.work_keyword ORDER BY work_id, position");
        auto insertPaper = m_db.prepare("INSERT INTO paper VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
        SqliteRowBatch<3> insertAuthor(m_db, "INSERT INTO paper_author(paper_id, position, author_id)");
        SqliteRowBatch<3> insertKeyword(m_db, "INSERT INTO paper_keyword(paper_id, position, keyword_id)");
        auto insertText = m_db.prepare("INSERT INTO paper_text(rowid, title, abstract, keywords, authors, venue)"
                                       " VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        auto insertAnswer = m_db.prepare("INSERT INTO paper_answer VALUES(?1, ?2)");
        // The author and keyword statements run one row ahead: the flag tells whether a row is
        // waiting, and its columns may be read only while it is set.
        bool moreAuthors = authorRows.step(), moreKeywords = keywordRows.step();
        std::size_t nextAuthorship = 0, nextKeywordUse = 0;
        std::string authorTexts, authorNames, keywordTexts, keywordNames, answer, sourceKey;
        std::uint32_t place = 0;
        while (works.step() && place < n) {
            const std::int64_t id = works.integer(0);
            // Both lists ascend, so an id that differs from the next kept one belongs to a removed
            // work, and place must not move.
            if (id != s.ids[place])
                continue; // merged away or deleted
            authorTexts.clear();
            authorNames.clear();
            // Rows with a smaller id belong to works that were not kept. They are stepped past
            // without using up an authorship, since s.authorships holds kept works only.
            while (moreAuthors && authorRows.integer(0) <= id) {
                if (authorRows.integer(0) == id) {
                    const Authorship &a = s.authorships.at(nextAuthorship++);
                    // A mismatch in paper or position would attach a wrong author ID, so the build
                    // stops instead.
                    if (a.paper != place || a.position != std::uint32_t(authorRows.integer(1)))
                        throw std::logic_error("authors out of step with their works");
                    const Counted &c = s.authors[a.id - 1];
                    const std::string_view last = authorRows.text(2), first = authorRows.text(3);
                    if (!authorTexts.empty()) {
                        authorTexts += ',';
                        authorNames += "; ";
                    }
                    PublicationText::appendAuthor(authorTexts, {a.id, last, first, {}, c.publications, c.citations,
                                                                c.h, c.g});
                    // The name as written, first name first, for the text index.
                    const std::size_t at = authorNames.size();
                    authorNames.append(first).append(" ").append(last);
                    // Trims the blank left by a missing first or last name. With "A B; " already
                    // there and only a last name "Lee", at is 5, begin 6 and end 8, and the result
                    // is "A B; Lee". For a name of blanks alone, end would lie in the earlier
                    // text, so everything from at on is cut.
                    const std::size_t begin = authorNames.find_first_not_of(' ', at);
                    const std::size_t end = authorNames.find_last_not_of(' ');
                    // The tail goes first, because cutting the head would shift end.
                    authorNames.erase(begin == std::string::npos ? at : end + 1);
                    if (begin != std::string::npos)
                        authorNames.erase(at, begin - at);
                    insertAuthor.add({id, authorRows.integer(1), std::int64_t(a.id)});
                }
                moreAuthors = authorRows.step();
            }
            keywordTexts.clear();
            keywordNames.clear();
            while (moreKeywords && keywordRows.integer(0) <= id) {
                if (keywordRows.integer(0) == id) {
                    const Authorship &k = s.keywordUses.at(nextKeywordUse++);
                    if (k.paper != place || k.position != std::uint32_t(keywordRows.integer(1)))
                        throw std::logic_error("keywords out of step with their works");
                    const Counted &c = s.keywords[k.id - 1];
                    const std::string_view name = keywordRows.text(2);
                    if (!keywordTexts.empty()) {
                        keywordTexts += ',';
                        keywordNames += "; ";
                    }
                    PublicationText::appendKeyword(keywordTexts, {k.id, name, c.publications, c.citations});
                    keywordNames += name;
                    insertKeyword.add({id, keywordRows.integer(1), std::int64_t(k.id)});
                }
                moreKeywords = keywordRows.step();
            }

            // Views into the current row of works; the inserts below have to use them before works
            // steps on.
            const std::string_view title = works.text(1), abstract = works.text(2), doi = works.text(4),
                                   urls = works.text(6);
            const std::uint32_t venue = s.venueOf[place];
            sourceKey = "openalex:W" + std::to_string(id);
            insertPaper.bind(1, id).bind(2, sourceKey).bind(3, title).bind(4, abstract).bind(5, works.integer(3))
                .bind(6, doi).bind(7, works.integer(5));
            if (venue)
                insertPaper.bind(8, std::int64_t(venue));
            else
                insertPaper.bindNull(8);
            insertPaper.bind(9, urls).bind(10, std::int64_t(s.citations[place]))
                .bind(11, std::int64_t(s.references[place]));
            insertPaper.run();

            // The paper's ID is the rowid of its text, so a hit in the text index leads straight
            // to the paper.
            insertText.bind(1, id).bind(2, title).bind(3, abstract).bind(4, keywordNames).bind(5, authorNames)
                .bind(6, venue ? std::string_view(s.venueNames[venue - 1]) : std::string_view(""));
            insertText.run();

            answer.clear();
            // The answer repeats the totals of its venue, authors and keywords as they stand now;
            // a later change to those tables would not reach it.
            PublicationText::Paper paper;
            paper.id = id;
            paper.title = title;
            paper.abstract = abstract;
            paper.doi = doi;
            paper.fullVersionUrls = urls;
            paper.year = works.integer(3);
            paper.type = works.integer(5);
            paper.citationCount = s.citations[place];
            paper.referenceCount = s.references[place];
            paper.venueKind = venue ? s.venueKinds[venue - 1] : 0;
            paper.venue = venue ? std::string_view(s.venueTexts[venue - 1]) : std::string_view();
            paper.authors = authorTexts;
            paper.keywords = keywordTexts;
            PublicationText::appendPublication(answer, paper);
            insertAnswer.bind(1, id).bind(2, answer);
            insertAnswer.run();
            ++place;
        }
        insertAuthor.finish();
        insertKeyword.finish();
    }
    m_stageDone("papers, text index and answers");

    // The saved statements make the dropped indexes anew, now that paper is full.
    for (const std::string &sql : indexes)
        m_db.execute(sql);
    // Merges the segments left by the pass into one, the work that automerge 0 put off.
    m_db.execute("INSERT INTO paper_text(paper_text) VALUES('optimize')");
    m_stageDone("indexes");
    return counts;
}
