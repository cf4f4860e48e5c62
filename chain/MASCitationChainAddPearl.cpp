/*
 * Adds one pearl: finds or appends its record, fetches its details when it has no title, then asks
 * page by page for the articles it cites and those citing it, merging each page as it comes in.
 * AddPearl guards a single add, while ImportRIS, already busy, calls addPearlHoldingBusy directly.
 * Window events are processed between pages, so requestCancel can arrive mid-run; it just sets a
 * flag that the run checks before each page. Stale counts must go up before the first merge,
 * because a link made in this run is recognised by its count of 0.
 */
#include "chain/MASCitationChain.h"

#include "chain/UserInteraction.h"
#include "service/ResultSet.h"

#include <QElapsedTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Both the size above which the user is asked and the cap a Yes sets. The question's text spells
// out 500 itself, so the two have to change together.
constexpr qint32 kCitingLimit = 500;
constexpr qint32 kCaptionTitleLength = 64;
// Most pages of a run sent and not yet in.
constexpr qint64 kPagesInFlight = 2;

const auto kNoResponse = u"Cannot retrieve document summary record: No response from server"_s;

void showAlreadyPearl(UserInteraction &CallingForm)
{
    CallingForm.showMessage(u"Record already in Pearl list"_s, UserInteraction::applicationTitle(),
                            UserInteraction::Icon::Information, UserInteraction::Buttons::Ok);
}

} // namespace

bool MASCitationChain::AddPearl(qint32 &IndexNum, const QString &PK, const QString &AK, qint32 &MaxCiting,
                                UserInteraction &CallingForm)
{
    Q_UNUSED(AK) // callers pass the cluster ID they know; a run has no use for it
    if (m_busy)
        return false;
    // A request left over from an earlier run would otherwise stop this one at its first page.
    resetCancel();
    const bool added = addPearlHoldingBusy(IndexNum, PK, MaxCiting, CallingForm);
    // Set when the run really left something out, unlike m_cancelRequested, which a cancel during
    // the last citing page also sets.
    if (m_cancelled)
        CallingForm.showMessage(u"Adding the pearl was cancelled. "_s + m_cancelNote,
                                UserInteraction::applicationTitle(), UserInteraction::Icon::Information,
                                UserInteraction::Buttons::Ok);
    return added;
}

// ImportRIS calls this once per file and not between pearls, so a cancel during one pearl also
// ends the load of the records after it.
void MASCitationChain::resetCancel()
{
    m_cancelRequested = false;
    m_cancelled = false;
    m_cancelNote.clear();
}

void MASCitationChain::requestCancel()
{
    // Ignored when idle, as there is no run to stop.
    if (m_busy)
        m_cancelRequested = true;
}

// Returns false just for a refusal before anything is requested: a bad index, an unusable PK or a
// record that is already a pearl. Once the run starts the result is true, even when pages fail or
// the user cancels, because the pearl is in the chain by then.
bool MASCitationChain::addPearlHoldingBusy(qint32 &IndexNum, const QString &PK, qint32 &MaxCiting,
                                           UserInteraction &CallingForm)
{
    // With an index given, PK is not looked up, yet the service is still asked by PK, so the
    // caller has to pass the one belonging to that record.
    if (IndexNum != 0) {
        if (!isValidIndex(IndexNum))
            return false;
        if (recordAt(IndexNum).IsPearl) {
            showAlreadyPearl(CallingForm);
            return false;
        }
    } else {
        if (PK == u"N/A" || PK.isEmpty() || PK == u"null")
            return false;
        IndexNum = FindIndex(PK, QString(), QString());
        // A record found here that is not yet a pearl, say one merged as a reference of another
        // pearl, is promoted in place and keeps its links.
        if (IndexNum != 0 && recordAt(IndexNum).IsPearl) {
            showAlreadyPearl(CallingForm);
            return false;
        }
        if (IndexNum == 0) {
            ArticleRecord fresh;
            fresh.PK = PK;
            fresh.IsPearl = true;
            IndexNum = appendRecord(fresh);
        }
    }

    // The window processes its events below; a caller's IndexNum may be one
    // of its own variables, so the run keeps its own copy.
    const BusyScope busy(*this);
    const qint32 pearl = IndexNum;
    // Must precede every merge of the run: linkForRun takes a set link with count 0 as already
    // made in this run.
    raiseStaleCounts();

    if (recordAt(pearl).Title.isEmpty()) {
        CallingForm.setCaption(u"Retrieving Pearl meta-data"_s);
        CallingForm.processPendingEvents();
        ResultSet retrieval(CallingForm);
        if (retrieval.RequestMASRetrieve(m_applicationID, PK))
            StorePearlRecord(retrieval, pearl);
        else
            CallingForm.showMessage(kNoResponse, u"Retrieving target document data"_s,
                                    UserInteraction::Icon::Error, UserInteraction::Buttons::Ok);
    }

    // Set after the retrieval, since StorePearlRecord replaces the whole record, flag included.
    recordAt(pearl).IsPearl = true;
    Q_EMIT PearlAdded();

    CallingForm.setCaption(u"Retrieving articles CITED BY "_s + recordAt(pearl).Title);
    const qint64 referenceCount = recordAt(pearl).ReferenceCount;
    // An upper estimate of the records to come; a negative count is taken as 0, and the sum is
    // made in 64 bits.
    reserveRecords(std::max<qint64>(referenceCount, 0) + std::max<qint64>(recordAt(pearl).CitationCount, 0));
    ResultSet cited(CallingForm);
    ResultSet citing(CallingForm);
    // The run's pages in the order they are asked for: every page of
    // references, then the citing pages. A page is asked for with the next
    // one already sent, and the one after goes out as soon as it is in, so
    // the service prepares two pages while one is merged and no more than
    // kPagesInFlight are ever awaited. Citing pages up to the limit are
    // wanted whatever the limit question's answer; those beyond it go out
    // once the answer is in.
    const qint64 referencePages = referenceCount >= 1 ? (referenceCount - 1) / kPageSize + 1 : 0;
    qint64 citingBound = std::min<qint64>(recordAt(pearl).CitationCount, kCitingLimit);
    qint64 pagesSent = 0;
    const auto sendPagesThrough = [&](qint64 position) {
        // pagesSent carries over between calls, so asking for a position already sent does
        // nothing. After a cancel no further page goes out.
        for (; pagesSent <= position && !m_cancelRequested; ++pagesSent) {
            if (pagesSent < referencePages) {
                cited.sendCitedArticlesAhead(m_applicationID, PK, static_cast<qint32>(pagesSent * kPageSize + 1),
                                             kPageSize);
                continue;
            }
            const qint64 start = (pagesSent - referencePages) * kPageSize + 1;
            // Leaves pagesSent where it is, so once citingBound has been raised a later call
            // resumes with this same page.
            if (start > citingBound)
                return;
            citing.sendCitingArticlesAhead(m_applicationID, PK, static_cast<qint32>(start), kPageSize);
        }
    };
    sendPagesThrough(kPagesInFlight - 1);
    qint64 citedLeft = 0; // the first reference not fetched after a cancel
    for (qint64 start = 1; start <= referenceCount; start += kPageSize) {
        // Checked before a page is asked for, so a page already received is still merged.
        if (m_cancelRequested) {
            citedLeft = start;
            break;
        }
        const qint64 position = (start - 1) / kPageSize;
        // Changes nothing when the previous round has already sent these pages; the call after the
        // answer then sends one more to refill the window.
        sendPagesThrough(position + kPagesInFlight - 1);
        const bool answered = cited.RequestMASCitedArticles(m_applicationID, PK, static_cast<qint32>(start), kPageSize);
        sendPagesThrough(position + kPagesInFlight);
        if (answered) {
            CallingForm.setCaption(CallingForm.caption() + u'.');
            CallingForm.processPendingEvents();
            MergeCitedArticles(cited, pearl);
        } else {
            CallingForm.showMessage(kNoResponse, u"Retrieving cited document data"_s,
                                    UserInteraction::Icon::Error, UserInteraction::Buttons::Ok);
        }
    }
    Q_EMIT CitedAdded();

    const QString title = recordAt(pearl).Title;
    // citedLeft is still 0 when the cancel came during the last page of references; the note then
    // names the citing articles alone. MaxCiting keeps the caller's value on this path, and
    // CitingAdded is emitted although no citing page was merged.
    if (m_cancelRequested) {
        m_cancelled = true;
        m_cancelNote = u"Not retrieved for \""_s + title + u"\": "_s
            + (citedLeft > 0 ? u"its references from number "_s + QString::number(citedLeft)
                                   + u" on, and the articles citing it."_s
                             : u"the articles citing it."_s);
        Q_EMIT CitingAdded();
        appendEvent(u"ADD"_s, recordAt(pearl));
        return true;
    }
    CallingForm.setCaption(u"Retrieving articles CITING "_s + title);
    const qint32 citationCount = recordAt(pearl).CitationCount;
    // MaxCiting is purely a result here: the value passed in is overwritten before it is read.
    MaxCiting = citationCount;
    if (citationCount > kCitingLimit) {
        const QString question = title + u" has a large citation count ("_s + QString::number(citationCount)
            + u" times). This may take some time to download. Click YES to limit the number of retrieved "
              "records to the 500 most cited"_s;
        // Any answer other than Yes retrieves the full count. Exactly 500 citations raise no
        // question.
        if (CallingForm.showMessage(question, u"ZRM"_s, UserInteraction::Icon::None,
                                    UserInteraction::Buttons::YesNo)
            == UserInteraction::Answer::Yes)
            MaxCiting = kCitingLimit;
    }

    const qint64 bound = MaxCiting;
    // Lets the sender go past the first 500: with 1200 citations and the answer No, the bound
    // rises from 500 to 1200, and with Yes it stays at 500.
    citingBound = bound;
    const QString captionTitle = title.left(kCaptionTitleLength);
    for (qint64 start = 1; start <= bound; start += kPageSize) {
        if (m_cancelRequested) {
            m_cancelled = true;
            m_cancelNote = u"Not retrieved for \""_s + title + u"\": the articles citing it from number "_s
                + QString::number(start) + u" on."_s;
            break;
        }
        // Started before the request, so the time covers waiting as well as merging.
        QElapsedTimer clock;
        clock.start();
        const qint64 position = referencePages + (start - 1) / kPageSize;
        sendPagesThrough(position + kPagesInFlight - 1);
        const bool answered = citing.RequestMASCitingArticles(m_applicationID, PK, static_cast<qint32>(start), kPageSize);
        sendPagesThrough(position + kPagesInFlight);
        if (!answered)
            continue;
        CallingForm.processPendingEvents();
        MergeCitingArticles(citing, pearl);
        // Were kPageSize 50, a page from 101 of 500 taking 2 seconds would give 399 / 50 * 2 =
        // 15.96, shown as 16.
        const double elapsed = double(clock.nsecsElapsed()) / 1e9;
        CallingForm.setCaption(u"Retrieving articles CITING "_s + captionTitle + u"... ["_s
                               + remainingSecondsText(bound, start, elapsed) + u" seconds remaining]"_s);
    }
    Q_EMIT CitingAdded();

    appendEvent(u"ADD"_s, recordAt(pearl));
    return true;
}

void MASCitationChain::StorePearlRecord(const ResultSet &Results, qint32 IndexNum)
{
    const QList<ArticleRecord> decoded = Results.DecodeResults();
    // An empty or "no article" answer leaves the record as it was, with the PK it was created
    // with.
    if (decoded.isEmpty() || isNoArticle(decoded.first()))
        return;
    replaceRecord(IndexNum, decoded.first());
}

void MASCitationChain::MergeCitedArticles(const ResultSet &Results, qint32 IndexNum)
{
    mergeArticles(Results.DecodeResults(), IndexNum, Direction::CitedByPearl);
}

void MASCitationChain::MergeCitingArticles(const ResultSet &Results, qint32 IndexNum)
{
    mergeArticles(Results.DecodeResults(), IndexNum, Direction::CitesPearl);
}
