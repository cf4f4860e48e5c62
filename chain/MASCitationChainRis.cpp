// Bibliography files through the chain: loading a Pearl List (each record of
// an RIS file, BibTeX file or DOI list resolved to a service ID and added as
// a pearl), and the RIS and
// tagged Web of Science exports of one of the chain's lists.
#include "chain/MASCitationChain.h"

#include "bibliography/CandidateTitleMatch.h"
#include "bibliography/DoiListSeeds.h"
#include "bibliography/PearlListFormat.h"
#include "bibliography/ChainRecords.h"
#include "bibliography/RisExport.h"
#include "bibliography/RisFileCheck.h"
#include "bibliography/RisImportFailures.h"
#include "bibliography/RisLineReader.h"
#include "bibliography/RisRecordReader.h"
#include "bibliography/WosExport.h"
#include "chain/UserInteraction.h"
#include "service/DOIText.h"
#include "service/ResultSet.h"
#include "service/ServiceSettings.h"

using namespace Qt::StringLiterals;

namespace {

const QString kUnresolved = u"N/A"_s;
// Candidates a lookup's search asks for.
constexpr qint32 kCandidates = 10;

bool isUsablePK(const QString &PK)
{
    return !PK.isEmpty() && PK != kUnresolved && PK != u"null"_s;
}

bool namesSourceInUse(const RisReference &reference)
{
    return reference.DataSource.compare(ServiceSettings::dataSourceName().trimmed(), Qt::CaseInsensitive) == 0;
}

// IDs of one data source name other articles in another, so a saved ID counts
// only when the file names the source in use, or names none (files saved
// before sources were named) and the article fetched by that ID has the title
// saved with it.
bool savedIDHolds(const RisReference &reference, const QString &ApplicationID, ResultSet &Lookups)
{
    if (!reference.DataSource.isEmpty())
        return namesSourceInUse(reference);
    const QString PK = reference.serviceID();
    if (!isUsablePK(PK))
        return false;
    if (!Lookups.RequestMASRetrieve(ApplicationID, PK))
        return false;
    const ArticleRecord fetched = Lookups.DecodeResults().constFirst();
    return isUsablePK(fetched.PK) && CandidateTitleMatch::sameTitle(fetched.Title, reference.Title);
}

// What a lookup searches for: a title and first author's surname, or a DOI.
struct SearchTerms
{
    QString Title;
    QString Author;
    QString DOI;
};

// A lookup's search, sent and waited for, or sent ahead; both ask the same.
bool requestSearch(ResultSet &Lookups, const QString &AppID, const SearchTerms &Terms)
{
    return Lookups.RequestMASSearch(AppID, 1, kCandidates, QString(), Terms.Title, Terms.Author, QString(),
                                    QString(), 0, 0, Terms.DOI);
}

void sendSearchAhead(ResultSet &Lookups, const QString &AppID, const SearchTerms &Terms)
{
    Lookups.sendSearchAhead(AppID, 1, kCandidates, QString(), Terms.Title, Terms.Author, QString(), QString(), 0, 0,
                            Terms.DOI);
}

// The service ID of the article carrying DOI; "N/A" when there is none.
QString pkFromDOI(const QString &DOI, const QString &AppID, ResultSet &Lookups)
{
    const QString doi = DOIText::bare(DOI);
    if (doi.isEmpty())
        return kUnresolved;
    if (!requestSearch(Lookups, AppID, {QString(), QString(), doi}))
        return kUnresolved;
    // A service that does not know the DOI key answers some other search;
    // only an article carrying the DOI is taken.
    for (const ArticleRecord &candidate : Lookups.DecodeResults()) {
        if (isUsablePK(candidate.PK) && DOIText::same(candidate.DOI, doi))
            return candidate.PK;
    }
    return kUnresolved;
}

// A title search names the author without dots.
QString withoutDots(QString author)
{
    return author.remove(u'.');
}

// The first accepted candidate of a title search; "N/A" when there is none.
// The author loses its dots, in the caller's text too.
QString pkFromTitle(const QString &Title, QString &FirstAuthor, const QString &AppID, ResultSet &Lookups)
{
    FirstAuthor = withoutDots(FirstAuthor);
    QString PK;
    if (requestSearch(Lookups, AppID, {Title, FirstAuthor, QString()}))
        PK = CandidateTitleMatch::firstAcceptedPK(Title, Lookups.DecodeResults());
    return PK.isEmpty() || PK == u"null"_s ? kUnresolved : PK;
}

// Sends ahead the first request the lookup of Reference makes (see
// addReferenceAsPearl), so that the service answers it while the pearl
// before it is added. The lookup takes it over when it asks for it.
void sendLookupAhead(const RisReference &Reference, bool FromRis, const QString &AppID, ResultSet &Lookups)
{
    if (Reference.hasServiceID()) {
        if (!Reference.DataSource.isEmpty() && namesSourceInUse(Reference))
            return; // taken without asking the service
        if (Reference.DataSource.isEmpty() && isUsablePK(Reference.serviceID())) {
            Lookups.sendRetrieveAhead(AppID, Reference.serviceID());
            return;
        }
    }
    const QString doi = DOIText::bare(Reference.DOI);
    if (!doi.isEmpty()) {
        sendSearchAhead(Lookups, AppID, {QString(), QString(), doi});
    } else if (FromRis || !Reference.Title.isEmpty()) {
        sendSearchAhead(Lookups, AppID, {Reference.Title, withoutDots(Reference.surname()), QString()});
    }
}

} // namespace

void MASCitationChain::ImportRIS(const QString &FileName, qint32 &MaxCiting, UserInteraction &CallingForm)
{
    if (m_busy)
        return;
    RisLineReader lines;
    const RisFileCheck::Problem openProblem = RisFileCheck::problemOf(lines.open(FileName));
    if (openProblem != RisFileCheck::Problem::None) {
        RisFileCheck::report(openProblem, FileName, CallingForm);
        return;
    }
    ImportRIS(lines, FileName, MaxCiting, CallingForm);
}

void MASCitationChain::ImportRIS(RisLineReader &lines, const QString &FileName, qint32 &MaxCiting,
                                 UserInteraction &CallingForm)
{
    if (m_busy)
        return;
    BusyScope busy(*this);
    resetCancel();

    RisImportFailures failures;
    qint32 handedOver = 0;
    // A BibTeX file's entries come with the answer: they were read to tell it.
    QList<RisReference> references;
    const PearlListFormat::Format format = PearlListFormat::of(lines, FileName, &references);
    if (format == PearlListFormat::Format::BibTeX || format == PearlListFormat::Format::DoiList) {
        if (format == PearlListFormat::Format::DoiList && !DoiListSeeds::read(FileName, references))
            RisFileCheck::report(RisFileCheck::Problem::CannotRead, FileName, CallingForm);
        qint32 notLoadedFrom = 0;
        ResultSet lookups(CallingForm);
        for (qsizetype i = 0; i < references.size(); ++i) {
            CallingForm.processPendingEvents();
            if (m_cancelRequested) {
                notLoadedFrom = qint32(i) + 1;
                break;
            }
            const RisReference *next = i + 1 < references.size() ? &references.at(i + 1) : nullptr;
            addReferenceAsPearl(references.at(i), false, next, lookups, failures, handedOver, MaxCiting, CallingForm);
        }
        reportCancel(notLoadedFrom, CallingForm);
        failures.report(CallingForm);
        return;
    }

    RisRecordReader records(lines);
    const auto readNext = [&records, &CallingForm](RisReference &reference) {
        return records.readNext(reference, [&CallingForm] { CallingForm.processPendingEvents(); });
    };
    // One record is read ahead, so that its lookup can be sent ahead.
    RisReference reference;
    RisReference next;
    bool nextRead = readNext(next);
    qint32 notLoadedFrom = 0; // the first record left after a cancel
    ResultSet lookups(CallingForm);
    while (nextRead) {
        std::swap(reference, next);
        const qint32 number = records.recordsRead();
        nextRead = readNext(next);
        if (m_cancelRequested) {
            notLoadedFrom = number;
            break;
        }
        addReferenceAsPearl(reference, true, nextRead ? &next : nullptr, lookups, failures, handedOver, MaxCiting,
                            CallingForm);
    }

    // After a cancel, what was not read is no problem of the file.
    const bool cancelled = reportCancel(notLoadedFrom, CallingForm);
    if (!cancelled && lines.readFailed())
        RisFileCheck::report(RisFileCheck::Problem::CannotRead, FileName, CallingForm);
    else if (!cancelled && records.recordsRead() == 0)
        RisFileCheck::report(RisFileCheck::Problem::NoRecord, FileName, CallingForm);
    failures.report(CallingForm);
}

bool MASCitationChain::reportCancel(qint32 NotLoadedFrom, UserInteraction &CallingForm)
{
    if (NotLoadedFrom == 0 && !m_cancelled)
        return false;
    m_cancelled = true;
    QString note = u"Loading the Pearl List was cancelled."_s;
    if (NotLoadedFrom > 0)
        note += u" Not loaded: its records from number "_s + QString::number(NotLoadedFrom) + u" on."_s;
    if (!m_cancelNote.isEmpty())
        note += u' ' + m_cancelNote;
    CallingForm.showMessage(note, UserInteraction::applicationTitle(), UserInteraction::Icon::Information,
                            UserInteraction::Buttons::Ok);
    return true;
}

void MASCitationChain::addReferenceAsPearl(const RisReference &Reference, bool FromRis, const RisReference *Next,
                                           ResultSet &Lookups, RisImportFailures &Failures, qint32 &HandedOver,
                                           qint32 &MaxCiting, UserInteraction &CallingForm)
{
    QString author = Reference.FirstAuthor;
    QString PK;
    if (Reference.hasServiceID() && savedIDHolds(Reference, ApplicationID(), Lookups)) {
        PK = Reference.serviceID();
    } else {
        if (!Reference.DOI.isEmpty())
            PK = pkFromDOI(Reference.DOI, ApplicationID(), Lookups);
        if (!isUsablePK(PK) && (FromRis || !Reference.Title.isEmpty())) {
            author = Reference.surname();
            PK = pkFromTitle(Reference.Title, author, ApplicationID(), Lookups);
        }
    }
    if (!isUsablePK(PK)) {
        // A DOI list names its articles by DOI alone: "DOI, 10.1000/xyz; ".
        if (!FromRis && Reference.Title.isEmpty())
            Failures.add(u"DOI"_s, Reference.DOI);
        else
            Failures.add(author, Reference.Title);
        return;
    }
    ++HandedOver;
    CallingForm.setCaption(u"Import item #"_s + QString::number(HandedOver));
    if (Next && !m_cancelRequested)
        sendLookupAhead(*Next, FromRis, ApplicationID(), Lookups);
    // Its result is not examined: a refused add (say, a second reference
    // to a pearl already in the list) has its own message.
    qint32 IndexNum = 0;
    addPearlHoldingBusy(IndexNum, PK, MaxCiting, CallingForm);
}

QString MASCitationChain::FindPKFromRef(const QString &Title, QString &FirstAuthor, bool Quiet,
                                        UserInteraction &CallingForm)
{
    ResultSet results(CallingForm);
    const QString PK = pkFromTitle(Title, FirstAuthor, ApplicationID(), results);
    if (PK == kUnresolved && !Quiet)
        CallingForm.showMessage(u"Failed to resolve Article ID for "_s + FirstAuthor + u". "_s + Title,
                                u"ZRM"_s, UserInteraction::Icon::Warning, UserInteraction::Buttons::Ok);
    return PK;
}

QString MASCitationChain::findPKFromDOI(const QString &DOI, UserInteraction &CallingForm)
{
    ResultSet results(CallingForm);
    return pkFromDOI(DOI, ApplicationID(), results);
}

bool MASCitationChain::ExportRIS(const QString &FileName, quint8 RefList)
{
    return RisExport::write(FileName, RefList, ChainRecords::of(*this), ServiceSettings::dataSourceName())
           == ExportOutcome::Written;
}

bool MASCitationChain::ExportWOS(const QString &FileName, quint8 RefList)
{
    return WosExport::write(FileName, RefList, ChainRecords::of(*this)) == ExportOutcome::Written;
}
