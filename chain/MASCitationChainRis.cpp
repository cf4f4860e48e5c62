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

bool isUsablePK(const QString &PK)
{
    return !PK.isEmpty() && PK != kUnresolved && PK != u"null"_s;
}

// IDs of one data source name other articles in another, so a saved ID counts
// only when the file names the source in use, or names none (files saved
// before sources were named) and the article fetched by that ID has the title
// saved with it.
bool savedIDHolds(const RisReference &reference, const QString &ApplicationID, UserInteraction &CallingForm)
{
    if (!reference.DataSource.isEmpty())
        return reference.DataSource.compare(ServiceSettings::dataSourceName().trimmed(), Qt::CaseInsensitive) == 0;
    const QString PK = reference.serviceID();
    if (!isUsablePK(PK))
        return false;
    ResultSet results(CallingForm);
    if (!results.RequestMASRetrieve(ApplicationID, PK))
        return false;
    const ArticleRecord fetched = results.DecodeResults().constFirst();
    return isUsablePK(fetched.PK) && CandidateTitleMatch::sameTitle(fetched.Title, reference.Title);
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
        for (const RisReference &reference : std::as_const(references)) {
            CallingForm.processPendingEvents();
            if (m_cancelRequested) {
                notLoadedFrom = qint32(&reference - references.constData()) + 1;
                break;
            }
            addReferenceAsPearl(reference, false, failures, handedOver, MaxCiting, CallingForm);
        }
        reportCancel(notLoadedFrom, CallingForm);
        failures.report(CallingForm);
        return;
    }

    RisRecordReader records(lines);
    RisReference reference;
    qint32 notLoadedFrom = 0; // the first record left after a cancel
    while (records.readNext(reference, [&CallingForm] { CallingForm.processPendingEvents(); })) {
        if (m_cancelRequested) {
            notLoadedFrom = records.recordsRead();
            break;
        }
        addReferenceAsPearl(reference, true, failures, handedOver, MaxCiting, CallingForm);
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

void MASCitationChain::addReferenceAsPearl(const RisReference &Reference, bool FromRis,
                                           RisImportFailures &Failures, qint32 &HandedOver, qint32 &MaxCiting,
                                           UserInteraction &CallingForm)
{
    QString author = Reference.FirstAuthor;
    QString PK;
    if (Reference.hasServiceID() && savedIDHolds(Reference, ApplicationID(), CallingForm)) {
        PK = Reference.serviceID();
    } else {
        if (!Reference.DOI.isEmpty())
            PK = findPKFromDOI(Reference.DOI, CallingForm);
        if (!isUsablePK(PK) && (FromRis || !Reference.Title.isEmpty())) {
            author = Reference.surname();
            PK = FindPKFromRef(Reference.Title, author, true, CallingForm);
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
    // Its result is not examined: a refused add (say, a second reference
    // to a pearl already in the list) has its own message.
    qint32 IndexNum = 0;
    addPearlHoldingBusy(IndexNum, PK, MaxCiting, CallingForm);
}

QString MASCitationChain::FindPKFromRef(const QString &Title, QString &FirstAuthor, bool Quiet,
                                        UserInteraction &CallingForm)
{
    FirstAuthor.remove(u'.');
    QString PK;
    ResultSet results(CallingForm);
    if (results.RequestMASSearch(ApplicationID(), 1, 10, QString(), Title, FirstAuthor, QString(),
                                 QString(), 0, 0))
        PK = CandidateTitleMatch::firstAcceptedPK(Title, results.DecodeResults());
    if (PK.isEmpty() || PK == u"null"_s)
        PK = kUnresolved;
    if (PK == kUnresolved && !Quiet)
        CallingForm.showMessage(u"Failed to resolve Article ID for "_s + FirstAuthor + u". "_s + Title,
                                u"ZRM"_s, UserInteraction::Icon::Warning, UserInteraction::Buttons::Ok);
    return PK;
}

QString MASCitationChain::findPKFromDOI(const QString &DOI, UserInteraction &CallingForm)
{
    const QString doi = DOIText::bare(DOI);
    if (doi.isEmpty())
        return kUnresolved;
    ResultSet results(CallingForm);
    if (!results.RequestMASSearch(ApplicationID(), 1, 10, QString(), QString(), QString(), QString(), QString(),
                                  0, 0, doi))
        return kUnresolved;
    // A service that does not know the DOI key answers some other search;
    // only an article carrying the DOI is taken.
    for (const ArticleRecord &candidate : results.DecodeResults()) {
        if (isUsablePK(candidate.PK) && DOIText::same(candidate.DOI, doi))
            return candidate.PK;
    }
    return kUnresolved;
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
