// Bibliography files through the chain: loading an RIS Pearl List (each
// record resolved to a service ID and added as a pearl), and the RIS and
// tagged Web of Science exports of one of the chain's lists.
#include "chain/MASCitationChain.h"

#include "bibliography/CandidateTitleMatch.h"
#include "bibliography/ChainRecords.h"
#include "bibliography/RisExport.h"
#include "bibliography/RisFileCheck.h"
#include "bibliography/RisImportFailures.h"
#include "bibliography/RisLineReader.h"
#include "bibliography/RisRecordReader.h"
#include "bibliography/WosExport.h"
#include "chain/UserInteraction.h"
#include "service/ResultSet.h"

using namespace Qt::StringLiterals;

namespace {

const QString Unresolved = u"N/A"_s;

} // namespace

void MASCitationChain::ImportRIS(const QString &FileName, qint32 &MaxCiting, UserInteraction &CallingForm)
{
    if (m_busy)
        return;
    BusyScope busy(*this);

    RisLineReader lines;
    const RisFileCheck::Problem openProblem = RisFileCheck::problemOf(lines.open(FileName));
    if (openProblem != RisFileCheck::Problem::None) {
        RisFileCheck::report(openProblem, FileName, CallingForm);
        return;
    }

    RisRecordReader records(lines);
    RisReference reference;
    RisImportFailures failures;
    qint32 handedOver = 0;
    while (records.readNext(reference, [&CallingForm] { CallingForm.processPendingEvents(); })) {
        QString author = reference.FirstAuthor;
        QString PK;
        if (reference.hasServiceID()) {
            PK = reference.serviceID();
        } else {
            author = reference.surname();
            PK = FindPKFromRef(reference.Title, author, true, CallingForm);
        }
        if (PK.isEmpty() || PK == Unresolved) {
            failures.add(author, reference.Title);
            continue;
        }
        ++handedOver;
        CallingForm.setCaption(u"Import item #"_s + QString::number(handedOver));
        // Its result is not examined: a refused add (say, a second reference
        // to a pearl already in the list) has its own message.
        qint32 IndexNum = 0;
        addPearlHoldingBusy(IndexNum, PK, MaxCiting, CallingForm);
    }

    if (lines.readFailed())
        RisFileCheck::report(RisFileCheck::Problem::CannotRead, FileName, CallingForm);
    else if (records.recordsRead() == 0)
        RisFileCheck::report(RisFileCheck::Problem::NoRecord, FileName, CallingForm);
    failures.report(CallingForm);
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
        PK = Unresolved;
    if (PK == Unresolved && !Quiet)
        CallingForm.showMessage(u"Failed to resolve Article ID for "_s + FirstAuthor + u". "_s + Title,
                                u"ZRM"_s, UserInteraction::Icon::Warning, UserInteraction::Buttons::Ok);
    return PK;
}

bool MASCitationChain::ExportRIS(const QString &FileName, quint8 RefList)
{
    return RisExport::write(FileName, RefList, ChainRecords::of(*this)) == ExportOutcome::Written;
}

bool MASCitationChain::ExportWOS(const QString &FileName, quint8 RefList)
{
    return WosExport::write(FileName, RefList, ChainRecords::of(*this)) == ExportOutcome::Written;
}
