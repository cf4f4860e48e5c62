// Cancelling long operations of the main window: a pearl being added,
// between its pages, and a Pearl List loading, between its records. The
// chain keeps what was merged until then, consistent, and the user is told
// what was not done. Against the substitute service serving the corpus.

#include "CorpusWindow.h"
#include "ScriptedFileDialog.h"

#include "chain/MASCitationChain.h"
#include "service/ResultSet.h"

#include <QFile>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using UiTest::CorpusWindow;

namespace {

const QString kSample = QStringLiteral(QUARLEN_SOURCE_DIR "/data/hot-start-acl.ris");
// J93-2004: 8 references and 770 citing papers, so the citing ones come in pages.
const QString kPennTreebank = u"109320040"_s;

// The service IDs of one page of the pearl's references or citing articles.
QSet<QString> pagePKs(bool citing, const QString &pk, qint32 start)
{
    ScriptedInteraction quiet;
    ResultSet page(quiet);
    const QString id = ServiceSettings::applicationID();
    const bool answered = citing ? page.RequestMASCitingArticles(id, pk, start, 100)
                                 : page.RequestMASCitedArticles(id, pk, start, 100);
    QSet<QString> pks;
    if (answered) {
        for (const ArticleRecord &record : page.DecodeResults())
            pks.insert(record.PK);
    }
    return pks;
}

// The articles linked to the pearl in one direction.
QSet<QString> linkedPKs(const MASCitationChain &chain, qint32 pearl, bool citing)
{
    const QString entry = PearlLink::entryFor(pearl);
    QSet<QString> pks;
    for (qint32 i = 1; i <= chain.IndexSize(); ++i) {
        const ArticleRecord record = chain.GetRecord(i);
        if ((citing ? record.CitesPearls : record.CitedByPearls).PearlIndexes.contains(entry))
            pks.insert(record.PK);
    }
    return pks;
}

// Every link's count and flag agree with its list of pearls; empty when so.
QString inconsistentLink(const MASCitationChain &chain)
{
    for (qint32 i = 1; i <= chain.IndexSize(); ++i) {
        const ArticleRecord record = chain.GetRecord(i);
        for (const PearlLink *link : {&record.CitedByPearls, &record.CitesPearls}) {
            const qint32 entries = qint32(link->PearlIndexes.count(u';')) / 2;
            if (entries != link->LinkCount || link->Linked != (link->LinkCount > 0))
                return u"record %1 (%2)"_s.arg(i).arg(link->PearlIndexes);
        }
    }
    return {};
}

// The chain as a text to compare: every record's ID, pearl flag and links.
QString chainText(const MASCitationChain &chain)
{
    QString text;
    for (qint32 i = 1; i <= chain.IndexSize(); ++i) {
        const ArticleRecord r = chain.GetRecord(i);
        text += u"%1 %2 %3 %4 %5 %6\n"_s.arg(r.PK).arg(r.IsPearl).arg(r.CitedByPearls.LinkCount)
                    .arg(r.CitedByPearls.PearlIndexes, r.CitesPearls.PearlIndexes).arg(r.CitesPearls.LinkCount);
    }
    return text + chain.EventHistory();
}

} // namespace

class tst_FormMainCancel : public QObject
{
    Q_OBJECT

    std::unique_ptr<SubstituteService> m_service;
    std::unique_ptr<CorpusWindow> m_window;

    FormMain &form() { return *m_window->form; }
    const UiTest::WindowControls &ui() const { return m_window->ui(); }

    // Escape, or the Cancel button of the notice shown at that moment.
    void cancel(bool button)
    {
        if (!button) {
            QTest::keyClick(&form(), Qt::Key_Escape);
            return;
        }
        for (NoticePanel *notice : {ui().MessageFrame[2], ui().MessageFrame[3]}) {
            if (notice->isVisible())
                notice->findChild<QPushButton *>()->click();
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        UiTest::isolateSettings();
        m_service = UiTest::startCorpusService();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    }
    void init() { m_window = std::make_unique<CorpusWindow>(); }
    void cleanup() { m_window.reset(); }
    void cleanupTestCase() { m_service.reset(); }

    void cancelAnAddBetweenPages_data()
    {
        QTest::addColumn<bool>("button");
        QTest::newRow("Escape") << false;
        QTest::newRow("Cancel button") << true;
    }

    // Cancelled once the first page of citing articles is merged: the pearl
    // has all its references, the first hundred citing articles and nothing
    // more, with links and counts that agree and its ADD line.
    void cancelAnAddBetweenPages()
    {
        QFETCH(bool, button);
        m_window->search({}, u"Building A Large Annotated Corpus Of English"_s);
        const int row = m_window->searchRowOf(kPennTreebank);
        QVERIFY(row >= 0);
        bool cancelled = false;
        connect(&form(), &QWidget::windowTitleChanged, this, [&](const QString &caption) {
            if (!cancelled && caption.contains(u"seconds remaining"_s)) {
                cancelled = true;
                cancel(button);
            }
        });
        m_window->messages.scriptAnswers({UserInteraction::Answer::Yes}); // the 500 most cited
        m_window->chooseForSearchRow(row, ui().mAddPearl);
        QVERIFY(cancelled);

        const MASCitationChain &chain = form().Chain();
        const qint32 pearl = chain.FindIndex(kPennTreebank, {}, {});
        QVERIFY(pearl > 0);
        QVERIFY(chain.GetRecord(pearl).IsPearl);
        QCOMPARE(linkedPKs(chain, pearl, false), pagePKs(false, kPennTreebank, 1));
        const QSet<QString> firstPage = pagePKs(true, kPennTreebank, 1);
        QCOMPARE(firstPage.size(), 100);
        QCOMPARE(linkedPKs(chain, pearl, true), firstPage);
        QCOMPARE(inconsistentLink(chain), QString());
        QVERIFY(chain.EventHistory().startsWith(u"<EVENT type=\"ADD\" ut=\"109320040\""_s));
        QVERIFY(chain.wasCancelled());

        const QList<ScriptedInteraction::Message> &messages = m_window->messages.messages;
        QCOMPARE(messages.size(), 2); // the question on the citing articles, then the note
        QVERIFY2(messages.last().text.startsWith(u"Adding the pearl was cancelled."_s), qPrintable(messages.last().text));
        QVERIFY(messages.last().text.contains(u"citing it from number 101 on"_s));
        QVERIFY(!form().operationRunning());
        QVERIFY(ui().CitedList->isEnabled() && ui().PearlList->isEnabled() && ui().CitingList->isEnabled());
        QVERIFY(!ui().MessageFrame[2]->isVisible() && !ui().MessageFrame[3]->isVisible());
        QCOMPARE(ui().PearlRows->rowCount(), 1);
    }

    // Cancelled when the first pearl is complete: the chain equals the one a
    // Pearl List of only the records read until then gives.
    void cancelALoadBetweenRecords()
    {
        UiTest::ScriptedFileDialog files(form());
        bool cancelled = false;
        connect(&form().Chain(), &MASCitationChain::CitingAdded, this, [&] {
            if (!cancelled) {
                cancelled = true;
                cancel(false);
            }
        });
        files.answers.enqueue(kSample);
        ui().mImportRIS->trigger();
        QVERIFY(cancelled);
        const MASCitationChain &chain = form().Chain();
        QVERIFY(chain.wasCancelled());
        QCOMPARE(inconsistentLink(chain), QString());
        const QString cancelledChain = chainText(chain);
        const QString note = m_window->messages.messages.last().text;
        QCOMPARE(note, u"Loading the Pearl List was cancelled. Not loaded: its records from number 2 on."_s);

        // The same list cut after its first record.
        QFile sample(kSample);
        QVERIFY(sample.open(QIODevice::ReadOnly));
        const QByteArray whole = sample.readAll();
        const qsizetype firstEnd = whole.indexOf("ER  - ");
        QVERIFY(firstEnd > 0);
        const QTemporaryDir dir;
        const QString first = dir.filePath(u"first.ris"_s);
        QFile cut(first);
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(whole.left(whole.indexOf('\n', firstEnd) + 1));
        cut.close();
        files.answers.enqueue(first);
        ui().mImportRIS->trigger();
        QVERIFY(!chain.wasCancelled());
        QCOMPARE(chainText(chain), cancelledChain);
        QCOMPARE(ui().PearlRows->rowCount(), 1);
    }
};

QTEST_MAIN(tst_FormMainCancel)
#include "tst_formmaincancel.moc"
