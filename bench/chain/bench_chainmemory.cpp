// Memory of a chain of 1,000,000 records built from real decoded answers:
// the pages of J93-2004 and of a few topic searches, fetched once from the
// local substitute service, decoded again and again as AddPearl decodes its
// pages, each record made unique by its PK and title and appended. The PKs
// and titles are made unique in the answer's text, before it is decoded, so
// that records hold their texts as decoded records do. Prints
// the heap bytes per chain record (records, their texts and the chain's
// index) beside the bytes of the texts' characters.

#include "BenchService.h"
#include "chain/MASCitationChain.h"
#include "service/ResultSet.h"
#include "service/ServiceSettings.h"
#include "support/ChainBuilder.h"
#include "support/ScriptedInteraction.h"
#include "support/SubstituteService.h"
#include "support/TestSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <malloc.h>

#include <cstdio>

namespace {

constexpr qint32 kRecords = 1000000;
const QString kTreebank = QStringLiteral("109320040"); // J93-2004

qint64 heapInUse()
{
    return qint64(mallinfo2().uordblks);
}

qint64 textBytes(const ArticleRecord &r)
{
    const qint64 characters = r.PK.size() + r.ClusterID.size() + r.SourceType.size() + r.Year.size()
        + r.Title.size() + r.Abstract.size() + r.FirstAuthor.size() + r.CoAuthors.size() + r.SourceName.size()
        + r.Keywords.size() + r.DOI.size() + r.FullVersionURL.size() + r.CitedByPearls.PearlIndexes.size()
        + r.CitesPearls.PearlIndexes.size();
    return 2 * characters;
}

// The answers of J93-2004's pages and of topic searches, as received.
QStringList realAnswers()
{
    ScriptedInteraction ui;
    ResultSet results(ui);
    const QString appID = ServiceSettings::applicationID();
    QStringList answers;
    const auto keep = [&](bool answered) {
        if (answered)
            answers.append(results.Data());
    };
    keep(results.RequestMASCitedArticles(appID, kTreebank, 1, 100));
    for (qint32 start = 1; start <= 770; start += 100)
        keep(results.RequestMASCitingArticles(appID, kTreebank, start, 100));
    for (const QString &topic : {QStringLiteral("translation"), QStringLiteral("parsing"), QStringLiteral("grammar"),
                                 QStringLiteral("semantic"), QStringLiteral("speech")})
        keep(results.RequestMASSearch(appID, 1, 100, QString(), topic, QString(), QString(), QString(), 0, 0));
    return answers;
}

// The answer with every ID and title starting with "<n>x", so that the
// records of each decoding are new to the chain.
QString madeUnique(const QString &answer, qint64 n)
{
    const QString prefix = QString::number(n) + u'x';
    QString unique = answer;
    unique.replace(QStringLiteral("\"ID\":"), QStringLiteral("\"ID\":") + prefix);
    unique.replace(QStringLiteral("\"Title\":\""), QStringLiteral("\"Title\":\"") + prefix);
    return unique;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    isolateTestSettings();
    SubstituteService service(QStringLiteral(QUARLEN_BINARY_DIR));
    if (!useBenchService(service))
        return 2;

    const QStringList answers = realAnswers();
    ScriptedInteraction ui;
    ResultSet results(ui);
    qint64 pageRecords = 0;
    for (const QString &answer : answers) {
        results.setData(answer);
        pageRecords += results.DecodeResults().size();
    }
    if (answers.size() < 10 || pageRecords < 1000) {
        std::fprintf(stderr, "only %lld answers with %lld records came\n", qlonglong(answers.size()),
                     qlonglong(pageRecords));
        return 2;
    }

    QElapsedTimer timer;
    timer.start();
    const qint64 before = heapInUse();
    qint64 text = 0;
    {
        MASCitationChain chain;
        for (qint64 n = 0; chain.Count() < kRecords; ++n) {
            results.setData(madeUnique(answers.at(n % answers.size()), n));
            for (const ArticleRecord &record : results.DecodeResults()) {
                if (chain.Count() == kRecords)
                    break;
                text += textBytes(record);
                ChainBuilder::append(chain, record);
            }
        }
        results.setData(QString());
        const qint64 after = heapInUse();
        const double perRecord = double(after - before) / chain.Count();
        std::printf("Chain of %d records from %lld real answers (%lld records), built in %.1f s\n",
                    int(chain.Count()), qlonglong(answers.size()), qlonglong(pageRecords),
                    double(timer.elapsed()) / 1000);
        std::printf("  heap per record %.0f B (records, texts and index), of which text characters %.0f B;"
                    " sizeof(ArticleRecord) %d B\n",
                    perRecord, double(text) / chain.Count(), int(sizeof(ArticleRecord)));
        std::printf("target (under 900 B per record): %s\n", perRecord < 900 ? "met" : "MISSED");
    }
    return 0;
}
