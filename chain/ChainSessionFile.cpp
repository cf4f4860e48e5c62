#include "chain/ChainSessionFile.h"

#include "substitute/sqlite/SqliteDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringEncoder>
#include <QTemporaryFile>

#include <xxhash.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// "QSes": tells a session apart from any other SQLite file.
constexpr qint32 kApplicationId = 0x51536573;

constexpr std::string_view kSchema = R"sql(
CREATE TABLE session (
    key TEXT PRIMARY KEY NOT NULL,
    value TEXT NOT NULL
) WITHOUT ROWID;
CREATE TABLE article (
    chain_index INTEGER PRIMARY KEY,
    pk TEXT NOT NULL,
    cluster_id TEXT NOT NULL,
    citation_count INTEGER NOT NULL,
    reference_count INTEGER NOT NULL,
    source_type TEXT NOT NULL,
    year TEXT NOT NULL,
    title TEXT NOT NULL,
    abstract TEXT NOT NULL,
    first_author TEXT NOT NULL,
    co_authors TEXT NOT NULL,
    source_name TEXT NOT NULL,
    keywords TEXT NOT NULL,
    doi TEXT NOT NULL,
    full_version_url TEXT NOT NULL,
    cited_by_linked INTEGER NOT NULL,
    cited_by_count INTEGER NOT NULL,
    cited_by_stale INTEGER NOT NULL,
    cited_by_pearls TEXT NOT NULL,
    cites_linked INTEGER NOT NULL,
    cites_count INTEGER NOT NULL,
    cites_stale INTEGER NOT NULL,
    cites_pearls TEXT NOT NULL,
    is_pearl INTEGER NOT NULL,
    suppressed INTEGER NOT NULL
);
CREATE TABLE list_sort (
    position INTEGER PRIMARY KEY,
    list TEXT NOT NULL,
    sort_column INTEGER NOT NULL,
    descending INTEGER NOT NULL
);
)sql";

constexpr std::string_view kArticleColumns =
    "chain_index, pk, cluster_id, citation_count, reference_count, source_type, year, title, abstract, "
    "first_author, co_authors, source_name, keywords, doi, full_version_url, "
    "cited_by_linked, cited_by_count, cited_by_stale, cited_by_pearls, "
    "cites_linked, cites_count, cites_stale, cites_pearls, is_pearl, suppressed";

// Keys of the session table.
constexpr std::string_view kEventHistory = "event_history";
constexpr std::string_view kPearlListFile = "pearl_list_file";
constexpr std::string_view kDataSource = "data_source";
constexpr std::string_view kRecordCount = "record_count";
constexpr std::string_view kChecksum = "checksum";

// The checksum of everything a session stores, fed in one fixed order with
// the lengths of texts, so that no two different sessions feed alike. A
// 64-bit XXH3 finds any damage short of a deliberate forgery, many times
// faster than the disk delivers the file.
//
// XXH3's streaming form gives the same digest however its input is cut, but
// costs a call per piece; a record feeds some forty small pieces, so they
// are gathered and fed a few thousand bytes at a time.
class Checksum
{
public:
    Checksum() : m_state(XXH3_createState())
    {
        if (!m_state || XXH3_64bits_reset(m_state.get()) != XXH_OK)
            throw std::bad_alloc();
    }

    void addText(std::string_view text)
    {
        addInteger(qint64(text.size()));
        add(text.data(), text.size());
    }
    void addInteger(qint64 value)
    {
        unsigned char bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<unsigned char>(quint64(value) >> (8 * i));
        add(bytes, sizeof bytes);
    }
    std::string text()
    {
        flush();
        return std::to_string(XXH3_64bits_digest(m_state.get()));
    }

private:
    static constexpr std::size_t kGathered = 4096;

    void add(const void *data, std::size_t size)
    {
        if (m_gatheredSize + size > kGathered)
            flush();
        if (size >= kGathered) {
            XXH3_64bits_update(m_state.get(), data, size);
            return;
        }
        std::memcpy(m_gathered + m_gatheredSize, data, size);
        m_gatheredSize += size;
    }
    void flush()
    {
        XXH3_64bits_update(m_state.get(), m_gathered, m_gatheredSize);
        m_gatheredSize = 0;
    }

    struct Free
    {
        void operator()(XXH3_state_t *state) const { XXH3_freeState(state); }
    };
    std::unique_ptr<XXH3_state_t, Free> m_state;
    unsigned char m_gathered[kGathered];
    std::size_t m_gatheredSize = 0;
};

// UTF-8 of one text at a time in a buffer that is kept, so that writing a
// record's texts allocates nothing. The text stays in the buffer until the
// next one is encoded, so SQLite may take it without a copy.
class Utf8Buffer
{
public:
    std::string_view encode(const QString &text)
    {
        const qsizetype needed = m_encoder.requiredSpace(text.size());
        if (m_buffer.size() < needed)
            m_buffer.resize(needed);
        char *end = m_encoder.appendToBuffer(m_buffer.data(), text);
        return {m_buffer.constData(), std::size_t(end - m_buffer.constData())};
    }

private:
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    QByteArray m_buffer;
};

std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string nativePath(const QString &FileName)
{
    return QFile::encodeName(FileName).toStdString();
}

QString shown(const QString &FileName)
{
    return QDir::toNativeSeparators(FileName);
}

// Thrown while reading: the file is a session but not a sound one.
struct Damaged
{
};

void require(bool condition)
{
    if (!condition)
        throw Damaged{};
}

// A link as the chain keeps it: Linked exactly when LinkCount >= 1, and
// exactly LinkCount entries ";n;" naming distinct indexes 1..count.
bool isSoundLink(const PearlLink &link, qint32 count)
{
    if (link.Linked != (link.LinkCount >= 1) || link.LinkCount < 0)
        return false;
    const QString &text = link.PearlIndexes;
    // A set, and no more entries than the count allows, so that a hostile
    // file with long entry lists costs time in proportion to its size.
    QSet<qint32> seen;
    qsizetype pos = 0;
    while (pos < text.size()) {
        if (text.at(pos) != u';')
            return false;
        const qsizetype end = text.indexOf(u';', pos + 1);
        if (end < 0)
            return false;
        const QStringView digits = QStringView(text).mid(pos + 1, end - pos - 1);
        bool ok = false;
        const qint32 index = digits.toInt(&ok);
        if (!ok || index < 1 || index > count || digits != QString::number(index) || seen.contains(index))
            return false;
        seen.insert(index);
        if (seen.size() > link.LinkCount)
            return false;
        pos = end + 1;
    }
    return seen.size() == link.LinkCount;
}

bool isFlag(qint64 value)
{
    return value == 0 || value == 1;
}

void writeSession(SqliteDatabase &db, const ChainSession &session)
{
    db.execute("PRAGMA page_size = 65536");
    db.execute("PRAGMA cache_size = -65536");
    db.execute("PRAGMA locking_mode = EXCLUSIVE");
    db.execute("PRAGMA journal_mode = OFF");   // a new file: on failure it is thrown away whole
    db.execute("PRAGMA synchronous = OFF");    // synced once, before it is renamed into place
    db.execute("PRAGMA application_id = " + std::to_string(kApplicationId));
    db.execute("PRAGMA user_version = " + std::to_string(ChainSessionFile::kFormatVersion));
    db.execute("BEGIN");
    db.execute(kSchema);

    Checksum checksum;
    // A buffer for each text of a record: each is bound without a copy and
    // must stay as it is until the row is written.
    std::deque<Utf8Buffer> utf8;
    SqliteStatement insert = db.prepare(std::string("INSERT INTO article (") + std::string(kArticleColumns)
                                        + ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    qint64 index = 0;
    for (const ArticleRecord &r : session.records) {
        ++index;
        int column = 0;
        std::size_t textColumn = 0;
        auto integer = [&](qint64 value) {
            insert.bind(++column, std::int64_t(value));
            checksum.addInteger(value);
        };
        auto text = [&](const QString &value) {
            if (textColumn == utf8.size())
                utf8.emplace_back();
            const std::string_view bytes = utf8[textColumn++].encode(value);
            insert.bindStatic(++column, bytes);
            checksum.addText(bytes);
        };
        auto link = [&](const PearlLink &value) {
            integer(value.Linked ? 1 : 0);
            integer(value.LinkCount);
            integer(value.StaleCount);
            text(value.PearlIndexes);
        };
        integer(index);
        text(r.PK);
        text(r.ClusterID);
        integer(r.CitationCount);
        integer(r.ReferenceCount);
        text(r.SourceType);
        text(r.Year);
        text(r.Title);
        text(r.Abstract);
        text(r.FirstAuthor);
        text(r.CoAuthors);
        text(r.SourceName);
        text(r.Keywords);
        text(r.DOI);
        text(r.FullVersionURL);
        link(r.CitedByPearls);
        link(r.CitesPearls);
        integer(r.IsPearl ? 1 : 0);
        integer(r.Suppressed ? 1 : 0);
        insert.run();
        insert.reset();
    }

    SqliteStatement sort = db.prepare("INSERT INTO list_sort (position, list, sort_column, descending) "
                                      "VALUES (?,?,?,?)");
    qint64 position = 0;
    for (const SessionListSort &s : session.listSorts) {
        const QByteArray list = s.list.toUtf8();
        sort.bind(1, std::int64_t(++position)).bind(2, view(list)).bind(3, std::int64_t(s.column));
        sort.bind(4, std::int64_t(s.descending ? 1 : 0));
        sort.run();
        sort.reset();
        checksum.addInteger(position);
        checksum.addText(view(list));
        checksum.addInteger(s.column);
        checksum.addInteger(s.descending ? 1 : 0);
    }

    SqliteStatement value = db.prepare("INSERT INTO session (key, value) VALUES (?,?)");
    auto put = [&](std::string_view key, std::string_view text) {
        value.bind(1, key).bind(2, text);
        value.run();
        value.reset();
    };
    auto putText = [&](std::string_view key, const QString &text) {
        const QByteArray bytes = text.toUtf8();
        put(key, view(bytes));
        checksum.addText(view(bytes));
    };
    putText(kEventHistory, session.eventHistory);
    putText(kPearlListFile, session.pearlListFileName);
    putText(kDataSource, session.dataSource);
    const std::string count = std::to_string(session.records.size());
    put(kRecordCount, count);
    checksum.addText(count);
    put(kChecksum, checksum.text());
    db.execute("COMMIT");
}

// The permissions a saved session gets: those of the file it replaces, or
// those of any new file (0666 less the umask). A temporary file is made
// readable by its owner only, which would keep a shared session from the
// others it was shared with once it is saved again.
mode_t savedFileMode(const QString &FileName)
{
    struct stat earlier{};
    if (::stat(nativePath(FileName).c_str(), &earlier) == 0)
        return earlier.st_mode & 0777;
    // The umask is read rather than set and set back, which would change it
    // for a moment for every thread.
    mode_t mask = 022;
    QFile status(u"/proc/self/status"_s);
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    mask = mode_t(value) & 0777;
                break;
            }
        }
    }
    return 0666 & ~mask;
}

bool syncToDisk(const QString &FileName)
{
    QFile file(FileName);
    return file.open(QIODevice::ReadWrite) && ::fsync(file.handle()) == 0;
}

enum class Header { Session, Truncated, Foreign };

// SQLite's files begin with this text; a shorter file that begins like it
// is a session cut short, anything else is no session at all.
Header headerOf(QFile &file)
{
    static const QByteArray kMagic("SQLite format 3\0", 16);
    const QByteArray head = file.read(100);
    if (head.size() >= kMagic.size())
        return head.startsWith(kMagic) ? (head.size() == 100 ? Header::Session : Header::Truncated)
                                       : Header::Foreign;
    return !head.isEmpty() && kMagic.startsWith(head) ? Header::Truncated : Header::Foreign;
}

qint64 pragma(SqliteDatabase &db, std::string_view name)
{
    SqliteStatement statement = db.prepare(std::string("PRAGMA ") + std::string(name));
    return statement.step() ? statement.integer(0) : 0;
}

ChainSession readSession(SqliteDatabase &db)
{
    ChainSession session;
    Checksum checksum;

    SqliteStatement articles = db.prepare(std::string("SELECT ") + std::string(kArticleColumns)
                                          + " FROM article ORDER BY chain_index");
    qint64 expected = 0;
    while (articles.step()) {
        int column = 0;
        auto integer = [&] {
            const qint64 value = articles.integer(column++);
            checksum.addInteger(value);
            return value;
        };
        auto text = [&] {
            const std::string_view bytes = articles.text(column++);
            checksum.addText(bytes);
            return fromUtf8(bytes);
        };
        auto link = [&] {
            PearlLink value;
            const qint64 linked = integer();
            const qint64 count = integer();
            const qint64 stale = integer();
            require(isFlag(linked) && count >= 0 && count <= 32767 && stale >= 0 && stale <= 255);
            value.Linked = linked == 1;
            value.LinkCount = qint16(count);
            value.StaleCount = quint8(stale);
            value.PearlIndexes = text();
            return value;
        };
        require(integer() == ++expected);
        ArticleRecord r;
        r.PK = text();
        r.ClusterID = text();
        const qint64 citations = integer();
        const qint64 references = integer();
        require(citations == qint32(citations) && references == qint32(references));
        r.CitationCount = qint32(citations);
        r.ReferenceCount = qint32(references);
        r.SourceType = text();
        r.Year = text();
        r.Title = text();
        r.Abstract = text();
        r.FirstAuthor = text();
        r.CoAuthors = text();
        r.SourceName = text();
        r.Keywords = text();
        r.DOI = text();
        r.FullVersionURL = text();
        r.CitedByPearls = link();
        r.CitesPearls = link();
        const qint64 pearl = integer();
        const qint64 suppressed = integer();
        require(isFlag(pearl) && isFlag(suppressed));
        r.IsPearl = pearl == 1;
        r.Suppressed = suppressed == 1;
        session.records.append(std::move(r));
    }
    require(expected < std::numeric_limits<qint32>::max());
    const qint32 count = qint32(session.records.size());
    for (const ArticleRecord &r : std::as_const(session.records))
        require(isSoundLink(r.CitedByPearls, count) && isSoundLink(r.CitesPearls, count));

    SqliteStatement sorts = db.prepare("SELECT position, list, sort_column, descending FROM list_sort "
                                       "ORDER BY position");
    while (sorts.step()) {
        SessionListSort s;
        checksum.addInteger(sorts.integer(0));
        const std::string_view list = sorts.text(1);
        checksum.addText(list);
        s.list = fromUtf8(list);
        const qint64 column = sorts.integer(2);
        const qint64 descending = sorts.integer(3);
        require(column == qint32(column) && isFlag(descending));
        checksum.addInteger(column);
        checksum.addInteger(descending);
        s.column = qint32(column);
        s.descending = descending == 1;
        session.listSorts.append(s);
    }

    SqliteStatement value = db.prepare("SELECT value FROM session WHERE key = ?");
    auto get = [&](std::string_view key) {
        value.bind(1, key);
        require(value.step());
        std::string text(value.text(0));
        value.reset();
        return text;
    };
    auto getText = [&](std::string_view key) {
        const std::string text = get(key);
        checksum.addText(text);
        return fromUtf8(text);
    };
    session.eventHistory = getText(kEventHistory);
    session.pearlListFileName = getText(kPearlListFile);
    session.dataSource = getText(kDataSource);
    const std::string recordCount = get(kRecordCount);
    checksum.addText(recordCount);
    require(recordCount == std::to_string(session.records.size()));
    require(get(kChecksum) == checksum.text());
    return session;
}

// Everything the file's schema holds (tables, views, triggers, indexes), as
// one text.
std::string schemaOf(SqliteDatabase &db)
{
    SqliteStatement rows = db.prepare("SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_schema "
                                      "ORDER BY type, name");
    std::string schema;
    while (rows.step()) {
        for (int column = 0; column < 4; ++column) {
            schema += rows.text(column);
            schema += '\0';
        }
    }
    return schema;
}

// A file from another program may hold views, virtual tables or generated
// columns under a session's table names, whose SQL would run on reading:
// one that never ends would hang the window. So a session is read only
// from the tables it is saved in, exactly as they were made.
bool holdsSessionTablesOnly(SqliteDatabase &db)
{
    static const std::string kSessionSchema = [] {
        SqliteDatabase made(":memory:", SqliteDatabase::Mode::Create);
        made.execute(kSchema);
        return schemaOf(made);
    }();
    return schemaOf(db) == kSessionSchema;
}

// Brings the tables of an older format up to the current one. There is no
// older format yet; each new format adds its step here.
void upgrade(SqliteDatabase &db, qint64 fromVersion)
{
    Q_UNUSED(db)
    require(fromVersion == ChainSessionFile::kFormatVersion);
}

} // namespace

QString ChainSessionFile::openTitle()
{
    return u"Open Session"_s;
}

QString ChainSessionFile::saveTitle()
{
    return u"Save Session"_s;
}

bool ChainSessionFile::save(const QString &FileName, const ChainSession &session, QString &errorText)
{
    const QFileInfo target(FileName);
    auto failed = [&](const QString &reason) {
        errorText = u"The session cannot be saved to "_s + shown(FileName) + u": "_s + reason;
        return false;
    };
    if (target.isDir())
        return failed(u"it is a folder."_s);

    QTemporaryFile file(target.absoluteFilePath() + u".saving-XXXXXX"_s);
    if (!file.open())
        return failed(file.errorString() + u'.');
    // Best effort: some file systems (FAT, some network shares) refuse it,
    // and a session is better saved private than not saved.
    (void)::fchmod(file.handle(), savedFileMode(target.absoluteFilePath()));
    file.close();
    try {
        SqliteDatabase db(nativePath(file.fileName()), SqliteDatabase::Mode::Create);
        writeSession(db, session);
    } catch (const SqliteError &error) {
        return failed(QString::fromStdString(error.what()) + u'.');
    }
    if (!syncToDisk(file.fileName()))
        return failed(u"the file cannot be written to disk."_s);
    if (std::rename(nativePath(file.fileName()).c_str(), nativePath(target.absoluteFilePath()).c_str()) != 0)
        return failed(u"the file cannot be replaced."_s);
    file.setAutoRemove(false);
    errorText.clear();
    return true;
}

std::optional<ChainSession> ChainSessionFile::read(const QString &FileName, QString &errorText)
{
    auto refused = [&](const QString &text) -> std::optional<ChainSession> {
        errorText = text;
        return std::nullopt;
    };
    const QString damaged = u"The session file "_s + shown(FileName)
        + u" is damaged or incomplete and cannot be opened."_s;
    const QString foreign = u"The file "_s + shown(FileName) + u" is not a Quarlen Search session."_s;

    QFile file(FileName);
    if (!QFileInfo(FileName).isFile() || !file.open(QIODevice::ReadOnly))
        return refused(u"The file "_s + shown(FileName) + u" cannot be opened."_s);
    switch (headerOf(file)) {
    case Header::Session: break;
    case Header::Truncated: return refused(damaged);
    case Header::Foreign: return refused(foreign);
    }
    file.close();

    try {
        SqliteDatabase db(nativePath(FileName), SqliteDatabase::Mode::ReadOnly);
        if (pragma(db, "application_id") != kApplicationId)
            return refused(foreign);
        const qint64 version = pragma(db, "user_version");
        if (version > kFormatVersion)
            return refused(u"The session "_s + shown(FileName) + u" was saved by a newer version of "
                           "Quarlen Search (session format "_s + QString::number(version)
                           + u"; this version opens format "_s + QString::number(kFormatVersion)
                           + u" and older)."_s);
        if (version < 1)
            return refused(damaged);
        upgrade(db, version);
        if (!holdsSessionTablesOnly(db))
            return refused(damaged);
        std::optional<ChainSession> session = readSession(db);
        errorText.clear();
        return session;
    } catch (const SqliteError &) {
        return refused(damaged);
    } catch (const Damaged &) {
        return refused(damaged);
    }
}
