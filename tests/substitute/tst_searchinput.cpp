/*
 * Runs three text helpers over tables of awkward input and compares the results. Setup fills a
 * small in-memory FTS5 table that the search test reads and does not change. A search row passes
 * its text through FullTextMatch::expression() for the title column and, only when that gives an
 * expression, runs it by titleMatches(), so the test judges the rows found and not the wording of
 * the expression. The query string and log tests need no database.
 */
#include "support/TestSettings.h"
#include "substitute/corpus/FullTextMatch.h"
#include "substitute/http/QueryParameters.h"
#include "substitute/http/RequestLog.h"
#include "substitute/sqlite/SqliteDatabase.h"

#include <QStandardPaths>
#include <QtTest>

// What the service makes of outside input before it reaches SQL: query
// strings, free text turned into FTS5 expressions, and the logged target.
class SearchInputTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void decodesQueryStrings_data();
    void decodesQueryStrings();
    void matchesKeysWithoutCase();
    void hostileTextNeverWidensOrFails_data();
    void hostileTextNeverWidensOrFails();
    void limitsTheNumberOfWords();
    void masksTheApplicationId_data();
    void masksTheApplicationId();

private:
    std::vector<std::int64_t> titleMatches(const std::string &expression);
    std::unique_ptr<SqliteDatabase> m_db;
};

void SearchInputTest::initTestCase()
{
    isolateTestSettings();
    m_db = std::make_unique<SqliteDatabase>(":memory:", SqliteDatabase::Mode::Create);
    // The body column holds decoys: "near" in row 1, "parsing" in row 3 and "title" in row 4,
    // whose titles lack those words. A search that slips out of the title column can then return
    // rows it should not.
    m_db->execute("CREATE VIRTUAL TABLE t USING fts5(title, body, tokenize = 'unicode61 remove_diacritics 2');"
                  "INSERT INTO t(rowid, title, body) VALUES"
                  " (1, 'Statistical parsing of English', 'near'),"
                  " (2, 'Machine translation or parsing', ''),"
                  " (3, 'Daumé and the art of domain adaptation', 'parsing'),"
                  " (4, 'R&D: a-b testing', 'title');");
}

std::vector<std::int64_t> SearchInputTest::titleMatches(const std::string &expression)
{
    // MATCH on the table searches every column, so keeping to the title is up to the expression
    // itself. Binding keeps the expression out of the SQL text, though FTS5 still parses it. The
    // order by rowid lets the lists be compared directly.
    auto statement = m_db->prepare("SELECT rowid FROM t WHERE t MATCH ?1 ORDER BY rowid");
    statement.bind(1, expression);
    std::vector<std::int64_t> rows;
    while (statement.step())
        rows.push_back(statement.integer(0));
    return rows;
}

void SearchInputTest::decodesQueryStrings_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value"); // "<none>": key absent
    QTest::newRow("plain") << QByteArray("a=1&b=2") << QByteArray("b") << QByteArray("2");
    QTest::newRow("%20 and +") << QByteArray("q=penn%20tree+bank") << QByteArray("q") << QByteArray("penn tree bank");
    QTest::newRow("utf-8 escapes") << QByteArray("q=Kl%C3%A4ger") << QByteArray("q") << QByteArray("Kl\xc3\xa4ger");
    QTest::newRow("escaped key") << QByteArray("%41ppId=x") << QByteArray("AppId") << QByteArray("x");
    // %zz is no hex pair and %4 is cut short, so both stay as written.
    QTest::newRow("invalid escape kept") << QByteArray("q=100%&r=%zz%4") << QByteArray("r") << QByteArray("%zz%4");
    // Each invalid byte becomes one U+FFFD, the bytes EF BF BD, so the three bytes of the
    // surrogate below give three. The literal is split before the a because \xbda would be read as
    // a single hex escape.
    QTest::newRow("not utf-8") << QByteArray("q=%FF%FEa") << QByteArray("q") << QByteArray("\xef\xbf\xbd\xef\xbf\xbd" "a");
    QTest::newRow("cut-short utf-8") << QByteArray("q=%E2%82") << QByteArray("q") << QByteArray("\xef\xbf\xbd\xef\xbf\xbd");
    QTest::newRow("encoded surrogate") << QByteArray("q=%ED%A0%80") << QByteArray("q")
                                       << QByteArray("\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
    QTest::newRow("control characters") << QByteArray("q=a%00b%0Ac") << QByteArray("q") << QByteArray("a b c");
    QTest::newRow("first one counts") << QByteArray("k=1&K=2") << QByteArray("k") << QByteArray("1");
    QTest::newRow("key without value") << QByteArray("flag&x=1") << QByteArray("flag") << QByteArray("");
    QTest::newRow("empty pairs") << QByteArray("&&x=1&&") << QByteArray("x") << QByteArray("1");
    QTest::newRow("absent") << QByteArray("x=1") << QByteArray("y") << QByteArray("<none>");
}

void SearchInputTest::decodesQueryStrings()
{
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    const QueryParameters parameters(query.toStdString());
    const auto got = parameters.value(key.toStdString());
    QCOMPARE(QByteArray::fromStdString(got.value_or("<none>")), value);
}

void SearchInputTest::matchesKeysWithoutCase()
{
    const QueryParameters parameters("APPID=1&fulltextquery=x&StartIdx=3");
    QCOMPARE(parameters.value("AppId").value_or(""), std::string("1"));
    QCOMPARE(parameters.value("FullTextQuery").value_or(""), std::string("x"));
    QCOMPARE(parameters.value("startidx").value_or(""), std::string("3"));
}

void SearchInputTest::hostileTextNeverWidensOrFails_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<qint64>>("rows"); // title matches
    using Rows = QList<qint64>;
    QTest::newRow("words") << QByteArray("parsing") << Rows{1, 2};
    QTest::newRow("every word must match") << QByteArray("statistical PARSING") << Rows{1};
    // The title of row 2 holds the word "or". Read as an operator, OR would also bring in row 1.
    QTest::newRow("OR is a word") << QByteArray("translation OR parsing") << Rows{2};
    // As an operator NOT would leave row 2; as a word it must be in the title, and no title has
    // it.
    QTest::newRow("NOT is a word") << QByteArray("parsing NOT english") << Rows{};
    QTest::newRow("NEAR(") << QByteArray("NEAR(parsing english)") << Rows{};
    QTest::newRow("star") << QByteArray("pars*") << Rows{};
    QTest::newRow("lone star") << QByteArray("*") << Rows{};
    QTest::newRow("lone minus") << QByteArray("-") << Rows{};
    QTest::newRow("minus before a word") << QByteArray("-english parsing") << Rows{1};
    QTest::newRow("quotes") << QByteArray("\"parsing\" \"\"\" '") << Rows{1, 2};
    QTest::newRow("column filter") << QByteArray("body:parsing") << Rows{};
    QTest::newRow("braces and colon") << QByteArray("{title body} : parsing") << Rows{};
    // In FTS5 a caret ties the word to the start of the column, which would match no row here;
    // finding both rows shows that it is dropped.
    QTest::newRow("caret") << QByteArray("^parsing") << Rows{1, 2};
    QTest::newRow("parentheses") << QByteArray("(parsing)) OR ((") << Rows{2};
    QTest::newRow("sql") << QByteArray("'; DROP TABLE t; --") << Rows{};
    QTest::newRow("punctuation splits words") << QByteArray("a-b R&D") << Rows{4};
    QTest::newRow("diacritics ignored") << QByteArray("daume") << Rows{3};
    QTest::newRow("accented query") << QByteArray("Daum\xc3\xa9") << Rows{3};
    QTest::newRow("replacement characters only") << QByteArray("\xef\xbf\xbd") << Rows{};
    QTest::newRow("long word") << QByteArray(10000, 'a') << Rows{};
    // The 5000 copies are one word, so they do not use up the limit on words.
    QTest::newRow("repeated words count once") << QByteArray("parsing ").repeated(5000) << Rows{1, 2};
}

void SearchInputTest::limitsTheNumberOfWords()
{
    QByteArray text;
    // Repeats count once, so the words w0, w1 and so on must differ to bring the text to exactly
    // the limit, which is still accepted.
    for (int i = 0; i < int(FullTextMatch::maximumWords); ++i)
        text += "w" + QByteArray::number(i) + " ";
    QCOMPARE(FullTextMatch::expression("title", text.toStdString()).outcome, FullTextMatch::Outcome::Expression);
    // The text ends in a blank, so this starts a new word; the hyphen makes it two, "one" and
    // "more".
    text += "one-more";
    QCOMPARE(FullTextMatch::expression("title", text.toStdString()).outcome, FullTextMatch::Outcome::TooManyWords);
    QCOMPARE(FullTextMatch::expression("title", "!!! ---").outcome, FullTextMatch::Outcome::NoWord);
}

void SearchInputTest::hostileTextNeverWidensOrFails()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<qint64>, rows);
    const auto match = FullTextMatch::expression("title", text.toStdString());
    // Text without a word, or with too many, leaves this list empty and runs no query, which is
    // how a lone star comes to match no rows.
    QList<qint64> got;
    if (match.outcome == FullTextMatch::Outcome::Expression) {
        try {
            for (auto row : titleMatches(match.expression))
                got.append(row);
        } catch (const SqliteError &e) {
            QFAIL(e.what());
        }
    }
    QCOMPARE(got, rows);
}

void SearchInputTest::masksTheApplicationId_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("logged");
    QTest::newRow("AppId") << QByteArray("/s?AppId=SECRET&x=1") << QByteArray("/s?AppId=***&x=1");
    QTest::newRow("other case") << QByteArray("/s?x=1&appid=SECRET") << QByteArray("/s?x=1&appid=***");
    QTest::newRow("escaped key") << QByteArray("/s?%41pp%49d=SECRET") << QByteArray("/s?%41pp%49d=***");
    // A lookup takes the first of repeated keys, but the log must mask them all.
    QTest::newRow("twice") << QByteArray("/s?AppID=A&APPID=B") << QByteArray("/s?AppID=***&APPID=***");
    QTest::newRow("no query") << QByteArray("/s") << QByteArray("/s");
    QTest::newRow("bytes escaped") << QByteArray("/s?q=\"\\\x7f") << QByteArray("/s?q=\\x22\\x5C\\x7F");
}

void SearchInputTest::masksTheApplicationId()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, logged);
    QCOMPARE(QByteArray::fromStdString(RequestLog::maskedTarget(target.toStdString())), logged);
    // A target of 10000 bytes has to be cut for the log; this check is the same for every row.
    QVERIFY(RequestLog::maskedTarget(std::string(10000, 'x')).size() < 500);
}

QTEST_GUILESS_MAIN(SearchInputTest)
#include "tst_searchinput.moc"
