#pragma once

#include "chain/ArticleRecord.h"
#include "chain/ChainIndex.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class ResultSet;
class RisImportFailures;
class RisLineReader;
class UserInteraction;
struct RisReference;

// The citation chain: every article the program knows of, addressed by a
// 1-based chain index that stays valid until the next Clear(). Records are
// never removed or reordered.
//
// The chain is not re-entrant. While AddPearl() or ImportRIS() runs (both let
// the window process its events), every other operation that changes the
// chain is refused and returns its "nothing done" result.
class MASCitationChain : public QObject
{
    Q_OBJECT

public:
    explicit MASCitationChain(QObject *parent = nullptr); // takes the application ID setting

    QString ApplicationID() const;
    void setApplicationID(const QString &ID);
    QString EventHistory() const;
    QString CCType() const;
    qint32 Count() const;

    // Refused (returns false, changes nothing) while an operation is running.
    bool Clear();

    // Loads a Pearl List: an RIS file, or a BibTeX file or a list of DOIs
    // (told apart by their content), every reference resolved alike.
    void ImportRIS(const QString &FileName, qint32 &MaxCiting, UserInteraction &CallingForm);
    // The same for a file opened (and maybe checked) before and kept open
    // since, read from its first line: what was checked is what is loaded.
    void ImportRIS(RisLineReader &lines, const QString &FileName, qint32 &MaxCiting,
                   UserInteraction &CallingForm);
    bool ExportRIS(const QString &FileName, quint8 RefList);
    bool ExportWOS(const QString &FileName, quint8 RefList);

    QString FindDOI(qint32 Index) const;
    qint32 FindIndex(const QString &PK, const QString &AK, const QString &Title) const;
    bool RemovePearl(qint32 IndexNum);
    bool SuppressDoc(qint32 IndexNum, UserInteraction &CallingForm);
    // Takes back a SuppressDoc: the article shows in the cited and citing
    // lists again, and a RESTORE line is appended to the event history.
    // False when the index names no record or the record is not suppressed.
    bool restoreSuppressed(qint32 IndexNum);
    QString FindPKFromRef(const QString &Title, QString &FirstAuthor, bool Quiet,
                          UserInteraction &CallingForm);
    // The service ID of the article carrying DOI (any letter case, with or
    // without a resolver prefix), found by the service's DOI search; "N/A"
    // when the service knows no such article or the request fails.
    QString findPKFromDOI(const QString &DOI, UserInteraction &CallingForm);
    QString FindPK(qint32 IndexNum, bool Quiet, bool NoRECID) const;
    bool AddPearl(qint32 &IndexNum, const QString &PK, const QString &AK, qint32 &MaxCiting,
                  UserInteraction &CallingForm);

    qint32 TitleIndex(const QString &Title) const;
    qint32 ClusterIDIndex(qint32 ClusterID) const;
    qint32 IndexSize() const;
    QStringList IndexItemStrArr(qint32 Index) const;
    QString Reference(qint32 Index) const;
    QString LastFieldValue(qint32 Field) const;

    // A copy of the record at Index; the empty record outside 1..Count().
    ArticleRecord GetRecord(qint32 Index) const;

    // True while AddPearl() or ImportRIS() is running.
    bool isBusy() const;

    // Asks the running AddPearl() or ImportRIS() to stop where it next lets
    // the window process its events: before the next page of references or
    // citing articles, before the next record of a Pearl List. What was
    // merged until then stays, with its links, counts and event line, and
    // the user is told what was not done. Nothing happens when none runs.
    void requestCancel();
    // Whether the last AddPearl() or ImportRIS() stopped at a cancel.
    bool wasCancelled() const { return m_cancelled; }

    // Replaces the whole chain with records and an event history saved
    // earlier, links, flags and stale counts as they were, so that the chain
    // goes on growing as if it had never been closed. No request is made.
    // Refused (false, nothing changed) while an operation is running.
    bool restore(QList<ArticleRecord> Records, const QString &History);

Q_SIGNALS:
    // Clear() emptied the chain: every chain index held elsewhere is void.
    void cleared();
    void PearlAdded();
    void CitedAdded();
    void CitingAdded();

private:
    friend class ChainBuilder; // tests and benchmarks build chains without the network

    bool m_cancelRequested = false;
    bool m_cancelled = false;
    QString m_cancelNote; // what the cancelled add did not do
    // Starts an operation that can be cancelled.
    void resetCancel();
    // Tells the user what a cancelled load did not do, from the record
    // NotLoadedFrom on (0: every record was read); false when nothing was cancelled.
    bool reportCancel(qint32 NotLoadedFrom, UserInteraction &CallingForm);

    // Marks the chain busy for its lifetime. Operations that let the window
    // process events hold one, so that re-entrant calls are refused; the
    // flag is released on every way out.
    // Scopes nest: the flag goes back to what it was before.
    class BusyScope
    {
    public:
        explicit BusyScope(MASCitationChain &chain) : m_chain(chain), m_wasBusy(chain.m_busy)
        {
            m_chain.m_busy = true;
        }
        ~BusyScope() { m_chain.m_busy = m_wasBusy; }
        Q_DISABLE_COPY_MOVE(BusyScope)

    private:
        MASCitationChain &m_chain;
        bool m_wasBusy;
    };

    // AddPearl without the busy check, for an operation that holds the chain
    // busy itself and adds pearls as part of its work (ImportRIS).
    // One reference of a Pearl List resolved to a service ID (its saved ID,
    // its DOI, then a title search) and added as a pearl; an unresolved one
    // goes into the failures. A reference from a file that is no RIS file
    // and has no title is not searched for by title. The lookups go through
    // Lookups; before the pearl is added, the first lookup request of the
    // Next reference (if any) is sent ahead on it.
    void addReferenceAsPearl(const RisReference &Reference, bool FromRis, const RisReference *Next,
                             ResultSet &Lookups, RisImportFailures &Failures, qint32 &HandedOver,
                             qint32 &MaxCiting, UserInteraction &CallingForm);
    bool addPearlHoldingBusy(qint32 &IndexNum, const QString &PK, qint32 &MaxCiting,
                             UserInteraction &CallingForm);

    enum class Direction { CitedByPearl, CitesPearl };

    static constexpr qint32 kPageSize = 100; // articles per reference or citing request

    void StorePearlRecord(const ResultSet &Results, qint32 IndexNum);
    void MergeCitedArticles(const ResultSet &Results, qint32 IndexNum);
    void MergeCitingArticles(const ResultSet &Results, qint32 IndexNum);
    // Takes the decoded records by value, so new ones are moved into the chain.
    void mergeArticles(QList<ArticleRecord> Decoded, qint32 PearlIndex, Direction direction);
    // The one record an answer without articles decodes to. It names no
    // article, so it is neither stored, appended nor linked.
    static bool isNoArticle(const ArticleRecord &Record);

    bool isValidIndex(qint32 Index) const { return Index >= 1 && Index <= Count(); }

    // Unchecked access by chain index (1..Count()). Through the mutable one
    // change only links and flags: PK, Title and ClusterID are indexed, so
    // a record whose keys change goes through replaceRecord().
    const ArticleRecord &recordAt(qint32 Index) const { return m_articles[Index - 1]; }
    ArticleRecord &recordAt(qint32 Index) { return m_articles[Index - 1]; }

    // Appends at Count() + 1 and returns the new index; keeps the index current.
    // titleHash, when given, is what a lookup worked out for its title.
    qint32 appendRecord(ArticleRecord Record, std::optional<size_t> titleHash = std::nullopt);
    void replaceRecord(qint32 Index, const ArticleRecord &Record);
    // Makes room for up to `More` further records at once, so that a run's
    // pages do not grow the list and its index step by step.
    void reserveRecords(qint64 More);

    // Raises the stale count of every set link, at the start of an AddPearl run.
    void raiseStaleCounts();

    // Links a PearlLink to a pearl once per AddPearl run (see StaleCount).
    static void linkForRun(PearlLink &Link, qint32 PearlIndex);
    // Adds the pearl's entry unless it is there already; true when added.
    static bool addLink(PearlLink &Link, qint32 PearlIndex);
    // Removes every entry of the pearl; true when there was one.
    static bool withdrawLink(PearlLink &Link, qint32 PearlIndex);

    void appendEvent(const QString &Type, const ArticleRecord &Record);

    // The estimate of the citing caption: pages still to come times the last
    // page's time, as a whole number; empty when it rounds to 0.
    static QString remainingSecondsText(qint64 Bound, qint64 StartIdx, double ElapsedSeconds);

    // The plain scan FindIndex stands for; the index must agree with it.
    qint32 findIndexLinear(const QString &PK, const QString &AK, const QString &Title) const;
    // titleHash, when given, gets the hash of the title if the lookup worked it out.
    qint32 findIndexHashed(const QString &PK, const QString &AK, const QString &Title,
                           std::optional<size_t> *titleHash = nullptr) const;
    // FindIndex(PK, "", Title) for a decoded article; titleHash as above,
    // for appendRecord.
    qint32 findArticle(const ArticleRecord &Article, std::optional<size_t> &titleHash) const;
    // Lowest index above `Above` whose record holds the key; 0 for none.
    qint32 lowestHolding(ChainIndex::Key Key, const QString &Value, qint32 Above) const;

    QList<ArticleRecord> m_articles;
    ChainIndex m_index{m_articles};
    QString m_eventHistory;
    QString m_applicationID;
    bool m_busy = false;
    bool m_linearLookup = false; // benchmarks compare the scan with the index
};
