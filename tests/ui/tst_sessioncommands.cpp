// The Article and Session commands: adding pearls from the search list and
// the chain lists with the lists filling in three steps, removing and
// deleting, "New Pearl List", the close question, the links handed to the
// browser, the Settings dialog, and what the window allows while an
// operation runs.

#include "CorpusWindow.h"
#include "ScriptedFileDialog.h"

#include "chain/MASCitationChain.h"
#include "ui/NoticePanel.h"
#include "ui/SettingsDialog.h"
#include "ui/WindowOperationGuard.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;
using Answer = UserInteraction::Answer;
using UiTest::CorpusWindow;

namespace {

// A search for this topic fills 100 rows. commandsWhileAdding relies on that to tell its results
// from those of a title search, which would leave one row.
const QString kTopic = u"statistical machine translation"_s;
// "Bidirectional Phrase-based Statistical Machine Translation": 6 references, 1 citing paper.
const QString kSmallPearl = u"40911170"_s;
const QString kCloseQuestion = u"Save Bibliography before closing?"_s;
const QString kNewQuestion = u"This action will erase the current session. Proceed?"_s;

// The lists and notices as the window left them after one chain event.
struct Step
{
    QString event;
    int cited;
    int pearls;
    int citing;
    // The two notices are frames 2 and 3 of the window's message frames: one stands in while the
    // references are awaited, the other while the citing articles are.
    bool citedNotice;
    bool citingNotice;
    // Taken from the cited list alone, so it stands for all three lists during an add.
    bool listsEnabled;
};

// Joins the message texts for the failure output of QVERIFY2, so that an unexpected message shows
// its wording in the test log.
QString texts(const QList<ScriptedInteraction::Message> &messages)
{
    QStringList all;
    for (const ScriptedInteraction::Message &m : messages)
        all.append(m.text);
    return all.join(u" | "_s);
}

// Counts exact matches of the whole text. Other messages do not disturb the count, but any change
// to the wording of the question brings it to 0.
int countOf(const QList<ScriptedInteraction::Message> &messages, const QString &text)
{
    return int(std::count_if(messages.cbegin(), messages.cend(),
                             [&](const ScriptedInteraction::Message &m) { return m.text == text; }));
}

} // namespace

// One service is started for the whole run and each test row gets a window of its own. A test
// fills the chain by a real search and add, or by hand through ChainBuilder, then works the
// window's own actions and clicks. The outcome is read from the list models, the scripted messages
// and the list of opened links, so no real dialog or browser is needed.
class tst_SessionCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<SubstituteService> m_service;
    // Declared after the service, so it is destroyed before it even if cleanup() has not run.
    std::unique_ptr<CorpusWindow> m_window;
    // Filled by the lambdas from recordSteps(). A test that makes a second add must clear it
    // first, as coldStart() does, or the steps of both adds are counted together.
    QList<Step> m_steps;

    FormMain &form() { return *m_window->form; }
    const UiTest::WindowControls &ui() const { return m_window->ui(); }
    MASCitationChain &chain() { return m_window->form->Chain(); }

    // Records the window's state after each of its chain handlers has run.
    void recordSteps()
    {
        // The records show the window after its own handlers only because Qt calls directly
        // connected slots in the order they were connected. The captured name is a string literal,
        // so the pointer stays valid as long as the connection does.
        auto record = [this](const char *event) {
            return [this, event] {
                // The values must follow the order of the fields in Step, since they are matched
                // by position. isVisible() is true only while the parents of a frame are visible
                // too, so the window has to be on screen.
                m_steps.append({QString::fromLatin1(event), ui().CitedRows->rowCount(), ui().PearlRows->rowCount(),
                                ui().CitingRows->rowCount(), ui().MessageFrame[2]->isVisible(),
                                ui().MessageFrame[3]->isVisible(), ui().CitedList->isEnabled()});
            };
        };
        connect(&chain(), &MASCitationChain::PearlAdded, this, record("PearlAdded"));
        connect(&chain(), &MASCitationChain::CitedAdded, this, record("CitedAdded"));
        connect(&chain(), &MASCitationChain::CitingAdded, this, record("CitingAdded"));
    }

    // Pearls 2 and 4; 1 cited by 2, 3 cited by 2 and 4, 5 cites 4.
    void buildTwoPearls()
    {
        // Indexes in the chain start at 1, so article n sits at index n only if the chain was
        // empty before. The tests use these numbers directly, for example index 1 for "Article 1".
        for (int n = 1; n <= 5; ++n)
            UiTest::add(chain(), {QString::number(100 + n), u"Article %1"_s.arg(n), u"Au"_s, u"2001"_s, n, {}});
        ChainBuilder::setPearl(chain(), 2);
        ChainBuilder::setPearl(chain(), 4);
        ChainBuilder::linkCitedBy(chain(), 1, 2);
        ChainBuilder::linkCitedBy(chain(), 3, 2);
        ChainBuilder::linkCitedBy(chain(), 3, 4);
        ChainBuilder::linkCites(chain(), 5, 4);
        // ChainBuilder changes the chain without the window's commands, so the lists must be
        // rebuilt before a test looks for a row. They then hold pearls 2 and 4, cited articles 1
        // and 3, and citing article 5.
        form().RefreshChainLists();
    }

    // The article as the only one in the chain, listed as cited by itself,
    // and clicked, so that the Article commands act on it.
    void selectArticle(const ArticleRecord &record)
    {
        ChainBuilder::append(chain(), record);
        // The index is fixed at 1, so this works only on an empty chain. The link to itself gives
        // the article a row to click without a second article and without making it a pearl.
        ChainBuilder::linkCitedBy(chain(), 1, 1);
        form().RefreshChainLists();
        clickChainArticle(ui().CitedList, *ui().CitedRows, 1);
    }

    // Looks the row up by chain index, so tests need not know how a list is sorted. The closing
    // comparison makes sure that the click moved the window's selection before a command is tried
    // on it.
    void clickChainArticle(DetailListView *list, const ChainListModel &rows, qint32 index)
    {
        const int row = UiTest::rowOf(rows, index);
        QVERIFY(row >= 0);
        UiTest::clickRow(list, row);
        QCOMPARE(form().SelectedIndex(), index);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Comes before the service is started and before any test writes a setting, because the
        // tests change ServiceSettings freely.
        UiTest::isolateSettings();
        m_service = UiTest::startCorpusService();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    }
    void init()
    {
        ServiceSettings::setDOIResolverURL({});
        ServiceSettings::setGoogleScholarURL({});
        m_window = std::make_unique<CorpusWindow>();
        m_steps.clear();
    }
    // The window goes first, while the service it talks to still runs; the service is stopped only
    // after the last test.
    void cleanup() { m_window.reset(); }
    void cleanupTestCase() { m_service.reset(); }

    // A topic search, a right click on a result, "Add to Pearl"; then one of
    // its references added from the cited list.
    void coldStart()
    {
        // Must be connected before the add, which runs to its end inside chooseForSearchRow().
        recordSteps();
        m_window->search(kTopic);
        const int row = m_window->searchRowOf(kSmallPearl);
        QVERIFY(row >= 0);
        m_window->chooseForSearchRow(row, ui().mAddPearl);

        // Found by its ID alone. A valid index is above 0, so the check below fails if the article
        // never entered the chain.
        const qint32 pearl = chain().FindIndex(kSmallPearl, {}, {});
        QVERIFY(pearl > 0);
        QCOMPARE(m_steps.size(), 3);
        // No click in the chain lists may select an article while it is added.
        for (const Step &step : std::as_const(m_steps))
            QVERIFY2(!step.listsEnabled, qPrintable(step.event));
        // The final row counts are read first and the earlier steps compared with them, so the
        // test does not fix the numbers. With 6 cited rows and 1 citing row, the steps would read
        // 0/1/0, then 6/1/0, then 6/1/1.
        const int cited = ui().CitedRows->rowCount();
        const int citing = ui().CitingRows->rowCount();
        QVERIFY(cited > 0 && citing > 0);
        // The pearl first, then its references, then the articles citing it.
        QCOMPARE(m_steps[0].event, u"PearlAdded"_s);
        QCOMPARE(QList<int>({m_steps[0].cited, m_steps[0].pearls, m_steps[0].citing}), QList<int>({0, 1, 0}));
        // The notice stands over the list that is filled next: the cited one after the pearl is
        // in, the citing one after the references are in, and neither after the last step.
        QVERIFY(m_steps[0].citedNotice && !m_steps[0].citingNotice);
        QCOMPARE(QList<int>({m_steps[1].cited, m_steps[1].pearls, m_steps[1].citing}), QList<int>({cited, 1, 0}));
        QVERIFY(!m_steps[1].citedNotice && m_steps[1].citingNotice);
        QCOMPARE(QList<int>({m_steps[2].cited, m_steps[2].pearls, m_steps[2].citing}),
                 QList<int>({cited, 1, citing}));
        QVERIFY(!m_steps[2].citedNotice && !m_steps[2].citingNotice);
        QCOMPARE(form().SelectedIndex(), pearl);
        QVERIFY(ui().MetaData->toPlainText().contains(u"ID: "_s + kSmallPearl));
        QCOMPARE(ui().PearlStatus->text(), u"1 items in the pearl list"_s);
        QVERIFY(form().Unsaved());

        // A reference of the pearl becomes the second pearl; the lists are
        // disabled while it is added.
        // The least cited one, so that its add stays short.
        qint32 reference = 0;
        // A reference of 0 means none chosen yet, and testing that first avoids looking up record
        // 0. The strict comparison keeps the first of equals: counts of 5, 2 and 2 choose the
        // second row. Articles with an empty PK are passed over.
        for (int r = 0; r < ui().CitedRows->rowCount(); ++r) {
            const qint32 index = ui().CitedRows->chainIndexAt(r);
            const ArticleRecord candidate = chain().GetRecord(index);
            if (!candidate.PK.isEmpty()
                && (reference == 0 || candidate.CitationCount < chain().GetRecord(reference).CitationCount))
                reference = index;
        }
        QVERIFY(reference > 0);
        clickChainArticle(ui().CitedList, *ui().CitedRows, reference);
        QVERIFY(ui().mAddPearl->isEnabled());
        // Drops the three steps of the first add, so that the size check below counts those of the
        // second alone.
        m_steps.clear();
        // Set before the right click, because the pop-up opens and is answered during that click.
        // It is cleared afterwards so that a later pop-up does not repeat the choice.
        m_window->popupChoice = ui().mAddPearl;
        UiTest::clickRow(ui().CitedList, UiTest::rowOf(*ui().CitedRows, reference), Qt::RightButton);
        m_window->popupChoice = nullptr;

        QCOMPARE(m_steps.size(), 3);
        for (const Step &step : std::as_const(m_steps))
            QVERIFY2(!step.listsEnabled, qPrintable(step.event));
        QVERIFY(chain().GetRecord(reference).IsPearl);
        QCOMPARE(ui().PearlRows->rowCount(), 2);
        QCOMPARE(form().SelectedIndex(), reference);
        QVERIFY(ui().CitedList->isEnabled() && ui().PearlList->isEnabled() && ui().CitingList->isEnabled());
        QCOMPARE(form().focusWidget(), ui().PearlList);
        // The selected article is a pearl now, so the two commands have changed places: adding is
        // off and removing is on.
        QVERIFY(!ui().mAddPearl->isEnabled());
        QVERIFY(ui().mRemovePearl->isEnabled());
        QCOMPARE(form().windowTitle(), FormMain::windowCaption());
        QVERIFY(!ui().MessageFrame[2]->isVisible() && !ui().MessageFrame[3]->isVisible());
        QVERIFY2(m_window->messages.messages.isEmpty(), qPrintable(texts(m_window->messages.messages)));
    }

    void addingAPearlAgainIsRefused()
    {
        buildTwoPearls();
        clickChainArticle(ui().PearlList, *ui().PearlRows, 4);
        const QList<ArticleRecord> before = ChainBuilder::records(chain());
        // The command is off for a selected pearl, and trigger() does nothing on a disabled
        // action. Enabling it by hand reaches the check inside the command itself.
        ui().mAddPearl->setEnabled(true);
        ui().mAddPearl->trigger();
        QCOMPARE(m_window->messages.messages.size(), 1);
        QCOMPARE(m_window->messages.messages.constFirst().text, u"Record already in Pearl list"_s);
        QCOMPARE(ChainBuilder::records(chain()), before);
        QVERIFY(ui().CitedList->isEnabled());
    }

    void removePearl()
    {
        buildTwoPearls();
        clickChainArticle(ui().PearlList, *ui().PearlRows, 4);
        ui().mRemovePearl->trigger();
        QVERIFY(!chain().GetRecord(4).IsPearl);
        QCOMPARE(ui().PearlRows->rowCount(), 1);
        QCOMPARE(form().SelectedIndex(), 2); // the lowest pearl left
        // Article 5 is in the citing list only because it cites 4, so it must leave with that
        // pearl.
        QCOMPARE(UiTest::rowOf(*ui().CitingRows, 5), -1);

        clickChainArticle(ui().PearlList, *ui().PearlRows, 2);
        ui().mRemovePearl->trigger();
        QCOMPARE(ui().PearlRows->rowCount(), 0);
        // With no pearl left there is nothing to move the selection to, and it becomes 0.
        QCOMPARE(form().SelectedIndex(), 0);
    }

    void removeNonPearlDoesNothing()
    {
        buildTwoPearls();
        clickChainArticle(ui().CitedList, *ui().CitedRows, 3);
        const QString history = chain().EventHistory();
        const QList<ArticleRecord> before = ChainBuilder::records(chain());
        // Forces the command on for an article that is no pearl. The chain, its event history and
        // the selection must all stay as they were, so not even an entry for a removal may be
        // written.
        ui().mRemovePearl->setEnabled(true);
        ui().mRemovePearl->trigger();
        QCOMPARE(ChainBuilder::records(chain()), before);
        QCOMPARE(chain().EventHistory(), history);
        QCOMPARE(form().SelectedIndex(), 3);
    }

    void deleteFromAllLists()
    {
        buildTwoPearls();
        clickChainArticle(ui().CitedList, *ui().CitedRows, 3);
        ui().mDeleteArticle->trigger();
        // The record is marked and kept, not taken out of the chain, so index 3 can still be read
        // and the other articles keep their indexes.
        QVERIFY(chain().GetRecord(3).Suppressed);
        QCOMPARE(UiTest::rowOf(*ui().CitedRows, 3), -1);
        // The cited list held 1 and 3, so the selection goes to the article left in it, and the
        // details shown must follow.
        QCOMPARE(form().SelectedIndex(), 1);
        QVERIFY(ui().MetaData->toPlainText().contains(u"TITLE: Article 1"_s));
    }

    void deletePearlIsRefused()
    {
        buildTwoPearls();
        clickChainArticle(ui().PearlList, *ui().PearlRows, 2);
        // A pearl is not deleted: one warning is shown, and both the record and the selection
        // stay.
        ui().mDeleteArticle->trigger();
        QCOMPARE(m_window->messages.messages.size(), 1);
        QCOMPARE(m_window->messages.messages.constFirst().icon, UserInteraction::Icon::Warning);
        QVERIFY(!chain().GetRecord(2).Suppressed);
        QCOMPARE(form().SelectedIndex(), 2);
    }

    void newPearlListAnsweredNo()
    {
        buildTwoPearls();
        const QList<ArticleRecord> before = ChainBuilder::records(chain());
        // The answer must be in place before the command, since the question is asked and answered
        // inside trigger().
        m_window->messages.scriptAnswers({Answer::No});
        ui().mNew->trigger();
        QCOMPARE(m_window->messages.messages.size(), 1);
        const ScriptedInteraction::Message &asked = m_window->messages.messages.constFirst();
        QCOMPARE(asked.text, kNewQuestion);
        QCOMPARE(asked.title, u"Start New Session"_s);
        QCOMPARE(asked.icon, UserInteraction::Icon::None);
        QCOMPARE(asked.buttons, UserInteraction::Buttons::YesNo);
        QCOMPARE(ChainBuilder::records(chain()), before);
        QVERIFY(ui().CitedList->isEnabled());
    }

    void newPearlListAnsweredYes()
    {
        UiTest::ScriptedFileDialog files(form());
        QTemporaryDir dir;
        buildTwoPearls();
        // Queued before the export, which takes the path as if it had been chosen in the file
        // dialog.
        files.answers.enqueue(dir.filePath(u"pearls.ris"_s));
        ui().mExportRISAs->trigger();
        // The export sets the file name and marks the session as saved. Without this start, the
        // empty name and the unsaved state checked after "New Pearl List" would prove nothing.
        QVERIFY(!form().PearlListFileName().isEmpty());
        QVERIFY(!form().Unsaved());

        ui().mNew->trigger();
        QCOMPARE(chain().Count(), 0);
        QCOMPARE(chain().EventHistory(), QString());
        QCOMPARE(form().SelectedIndex(), 0);
        QCOMPARE(ui().PearlRows->rowCount() + ui().CitedRows->rowCount() + ui().CitingRows->rowCount(), 0);
        QCOMPARE(ui().PearlStatus->text(), u"0 items in the pearl list"_s);
        QVERIFY(ui().MetaData->toPlainText().contains(u"CITED: 0 times"_s));
        QVERIFY(!ui().CitedList->isEnabled() && !ui().PearlList->isEnabled() && !ui().CitingList->isEnabled());
        QCOMPARE(form().PearlListFileName(), QString());
        QVERIFY(form().Unsaved());

        // The empty record shown is no pearl: "Add to Pearl" is offered, adds
        // nothing, says nothing, and gives the lists back.
        QVERIFY(ui().mAddPearl->isEnabled());
        ui().mAddPearl->trigger();
        QCOMPARE(chain().Count(), 0);
        // Counts the messages of the whole test up to here, not just those of the last command.
        QCOMPARE(m_window->messages.messages.size(), 1);
        QVERIFY(ui().CitedList->isEnabled() && ui().PearlList->isEnabled() && ui().CitingList->isEnabled());

        // The rebuild left the session unsaved.
        m_window->messages.scriptAnswers({Answer::No});
        form().close();
        QCOMPARE(countOf(m_window->messages.messages, kCloseQuestion), 1);
    }

    void closeQuestion_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("saveDialogs");
        // The answer is Yes although no question is due: if one were asked by mistake, it would
        // lead on to a save dialog and both counts would show it.
        QTest::newRow("nothing changed") << false << Answer::Yes << 0 << 0;
        QTest::newRow("changed, No") << true << Answer::No << 1 << 0;
        // Yes brings up one save dialog. No file name is queued for it, and the window closes all
        // the same.
        QTest::newRow("changed, Yes") << true << Answer::Yes << 1 << 1;
    }
    void closeQuestion()
    {
        QFETCH(bool, changed);
        QFETCH(Answer, answer);
        QFETCH(int, questions);
        QFETCH(int, saveDialogs);
        UiTest::ScriptedFileDialog files(form());
        if (changed)
            buildTwoPearls();
        m_window->messages.scriptAnswers({answer});
        form().close();
        QVERIFY(!form().isVisible());
        QCOMPARE(countOf(m_window->messages.messages, kCloseQuestion), questions);
        // Without a question the message list may be empty, and constFirst() needs at least one
        // entry.
        if (questions) {
            const ScriptedInteraction::Message &asked = m_window->messages.messages.constFirst();
            QCOMPARE(asked.title, u"Quarlen Search"_s);
            QCOMPARE(asked.buttons, UserInteraction::Buttons::YesNo);
        }
        QCOMPARE(files.shown.size(), saveDialogs);
        // A second close of the closed window asks nothing more.
        form().close();
        QCOMPARE(countOf(m_window->messages.messages, kCloseQuestion), questions);
    }

    void closeAfterSaveAsksNothing()
    {
        UiTest::ScriptedFileDialog files(form());
        QTemporaryDir dir;
        buildTwoPearls();
        // The session has no file yet, so the plain export asks for one as well and takes this
        // path.
        files.answers.enqueue(dir.filePath(u"saved.ris"_s));
        ui().mExportRIS->trigger();
        QVERIFY(!form().Unsaved());
        ui().mEndSession->trigger();
        QVERIFY(!form().isVisible());
        QVERIFY(!UiTest::WindowControls::newSession(form())->isVisible());
        QCOMPARE(countOf(m_window->messages.messages, kCloseQuestion), 0);
    }

    void chainArticleLinks_data()
    {
        QTest::addColumn<QString>("doi");
        QTest::addColumn<QString>("fullVersion");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("source");   // Navigate to Source
        QTest::addColumn<QString>("archived"); // Navigate to Archived Version
        const QString pdf = u"https://aclanthology.org/D09-1117.pdf"_s;
        const QString search = u"https://scholar.google.com/scholar?q=allintitle:Deep+Learning+for+Search"_s;
        // The DOI wins for the source, then the full text, then a title search. The archived
        // version starts at the full text and leaves the DOI out, so this row opens two different
        // links.
        QTest::newRow("DOI and full text") << u"10.1000/xyz"_s << pdf << u"Deep Learning for Search"_s
                                           << u"https://doi.org/10.1000/xyz"_s << pdf;
        // A full text of "n/a" counts as none, just like the empty one further down, so the
        // archived version falls back to the title search.
        QTest::newRow("DOI, full text n/a") << u"10.1000/xyz"_s << u"n/a"_s << u"Deep Learning for Search"_s
                                            << u"https://doi.org/10.1000/xyz"_s << search;
        QTest::newRow("full text only") << QString() << pdf << u"Deep Learning for Search"_s << pdf << pdf;
        QTest::newRow("title only") << QString() << u"n/a"_s << u"Deep Learning for Search"_s << search << search;
        QTest::newRow("empty full text") << QString() << QString() << u"Deep Learning for Search"_s << search
                                         << search;
        // Each space becomes a plus sign while the title's own plus signs and ampersand stay: "C++
        // & Co" turns into "C+++&+Co". The percent sign must be written as %25, or it would be
        // read as the start of an escape.
        QTest::newRow("title kept but for spaces")
            << QString() << u"n/a"_s << u"C++ & Co: 100%"_s
            << u"https://scholar.google.com/scholar?q=allintitle:C+++&+Co:+100%25"_s
            << u"https://scholar.google.com/scholar?q=allintitle:C+++&+Co:+100%25"_s;
        // With no DOI, full text or title, both commands open nothing and show no message.
        QTest::newRow("nothing to open") << QString() << u"n/a"_s << QString() << QString() << QString();
    }
    void chainArticleLinks()
    {
        QFETCH(QString, doi);
        QFETCH(QString, fullVersion);
        QFETCH(QString, title);
        QFETCH(QString, source);
        QFETCH(QString, archived);
        ArticleRecord record;
        record.PK = u"77"_s;
        record.DOI = doi;
        record.FullVersionURL = fullVersion;
        record.Title = title;
        selectArticle(record);

        ui().mGoToSource->trigger();
        ui().mGetPrePrint->trigger();
        // Built in the order of the two commands above. An empty address stands for a command that
        // opens nothing, so it is left out instead of being expected as an empty link.
        QStringList expected;
        for (const QString &url : {source, archived}) {
            if (!url.isEmpty())
                expected.append(url);
        }
        QStringList opened;
        // The fully encoded form is compared, so that the test sees the address as it is sent and
        // not as it would be displayed.
        for (const QUrl &url : std::as_const(m_window->openedUrls))
            opened.append(url.toString(QUrl::FullyEncoded));
        QCOMPARE(opened, expected);
        QVERIFY2(m_window->messages.messages.isEmpty(), qPrintable(texts(m_window->messages.messages)));
    }

    void linkSettingsAreUsed()
    {
        // One address ends in a slash and the other does not, which is how the two are joined: the
        // DOI is appended directly, while the search brings its own "/scholar".
        ServiceSettings::setDOIResolverURL(u"https://dx.doi.example/"_s);
        ServiceSettings::setGoogleScholarURL(u"http://scholar.example"_s);
        ArticleRecord withDoi;
        withDoi.DOI = u"10.5/a"_s;
        withDoi.FullVersionURL = u"n/a"_s;
        withDoi.Title = u"Two words"_s;
        selectArticle(withDoi);
        ui().mGoToSource->trigger();
        ui().mGetPrePrint->trigger();
        QCOMPARE(m_window->openedUrls,
                 QList<QUrl>({QUrl(u"https://dx.doi.example/10.5/a"_s),
                              QUrl(u"http://scholar.example/scholar?q=allintitle:Two+words"_s)}));
    }

    // A search row opens its DOI, else a title search; the pop-up offers
    // "Navigate to Source" only.
    void searchRowLinks_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("url");
        // Both titles must match exactly one article, because the test expects a single row and
        // uses row 0.
        QTest::newRow("DOI") << u"duncan starr johnson"_s << u"https://doi.org/10.1126/science.86.2219.29.a"_s;
        QTest::newRow("title search")
            << u"Bidirectional Phrase-based"_s
            << u"https://scholar.google.com/scholar?q=allintitle:Bidirectional+Phrase-based+Statistical+Machine+Translation"_s;
    }
    void searchRowLinks()
    {
        QFETCH(QString, title);
        QFETCH(QString, url);
        m_window->search({}, title);
        QCOMPARE(ui().SearchResultRows->rowCount(), 1);
        m_window->chooseForSearchRow(0, ui().mGoToSource);
        // While a search row is selected the chain selection is -1. That differs from 0, which
        // stands for an emptied chain, and the link must come from the search row.
        QCOMPARE(form().SelectedIndex(), -1);
        QCOMPARE(m_window->openedUrls, QList<QUrl>({QUrl(url)}));
    }

    void nothingSelectedOpensNothing()
    {
        ui().mGoToSource->trigger();
        ui().mGetPrePrint->trigger();
        m_window->search({}, u"duncan starr johnson"_s);
        QCOMPARE(ui().SearchResultRows->rowCount(), 1);
        m_window->popupChoice = ui().mGoToSource;
        // With one row in the list, the bottom right corner lies below it, so the click hits no
        // article. The two pixels keep the point inside the viewport.
        QTest::mouseClick(ui().SearchResult->viewport(), Qt::RightButton, {},
                          ui().SearchResult->viewport()->rect().bottomRight() - QPoint(2, 2));
        QCOMPARE(form().SelectedIndex(), -1);
        QVERIFY(m_window->openedUrls.isEmpty());
        QVERIFY2(m_window->messages.messages.isEmpty(), qPrintable(texts(m_window->messages.messages)));
    }

    void unsafeLinksRefused_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("reason");
        // The second column is a part of the message that must name the reason, so a link refused
        // for some other reason fails the row too. Many links end in .pdf to show that the ending
        // does not help them through.
        QTest::newRow("file") << u"file:///etc/passwd"_s << u"scheme \"file\""_s;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << u"scheme \"javascript\""_s;
        QTest::newRow("smb") << u"smb://server/share/paper.pdf"_s << u"scheme \"smb\""_s;
        QTest::newRow("custom scheme") << u"quarlen-helper://run?x=1.pdf"_s << u"scheme \"quarlen-helper\""_s;
        QTest::newRow("data") << u"data:text/html,<script>x</script>.pdf"_s << u"scheme \"data\""_s;
        QTest::newRow("tab") << u"https://example.org/a\tb.pdf"_s << u"control characters"_s;
        QTest::newRow("line feed") << u"https://example.org/\nfile:///x.pdf"_s << u"control characters"_s;
        // The _s literal keeps its full length, so the NUL and the text after it are both part of
        // the string.
        QTest::newRow("NUL") << u"https://example.org/\u0000.pdf"_s << u"control characters"_s;
        // U+0085 lies above the ASCII range, so a test for characters below the space alone would
        // miss it.
        QTest::newRow("C1 control") << u"https://example.org/\u0085.pdf"_s << u"control characters"_s;
        QTest::newRow("no host") << u"http:///paper.pdf"_s << u"no host"_s;
        QTest::newRow("no scheme") << u"//example.org/paper.pdf"_s << u"no scheme"_s;
        QTest::newRow("relative") << u"paper.pdf"_s << u"no scheme"_s;
        // A port cannot exceed 65535, so the address as a whole does not parse.
        QTest::newRow("bad port") << u"http://example.org:99999999/p.pdf"_s << u"not a valid web address"_s;
    }
    void unsafeLinksRefused()
    {
        QFETCH(QString, link);
        QFETCH(QString, reason);
        ArticleRecord record;
        record.PK = u"9"_s;
        // A title is present, so a title search would be possible. The refused link must still end
        // the command and not fall back to that search.
        record.Title = u"Some title"_s;
        record.FullVersionURL = link;
        selectArticle(record);
        ui().mGoToSource->trigger();

        QVERIFY(m_window->openedUrls.isEmpty());
        QCOMPARE(m_window->messages.messages.size(), 1);
        const ScriptedInteraction::Message &message = m_window->messages.messages.constFirst();
        QVERIFY2(message.text.startsWith(u"The link cannot be opened: "_s), qPrintable(message.text));
        QVERIFY2(message.text.contains(reason), qPrintable(message.text));
        QCOMPARE(message.icon, UserInteraction::Icon::Warning);
        // The part after the blank line must hold no control characters, so a tab or NUL in the
        // link may not reach the message as it is. A further line break there would fail as well.
        for (const QChar c : message.text.mid(message.text.indexOf(u"\n\n"_s) + 2))
            QVERIFY(c.category() != QChar::Other_Control);
    }

    void unsafeResolverSettingRefused()
    {
        // Written straight to the settings, past the checks of the dialog. The setting and the DOI
        // form the script link only once joined, so the check has to look at the finished address.
        ServiceSettings::setDOIResolverURL(u"javascript:alert('"_s);
        ArticleRecord record;
        record.DOI = u"10.1/x')"_s;
        selectArticle(record);
        ui().mGoToSource->trigger();
        QVERIFY(m_window->openedUrls.isEmpty());
        QCOMPARE(m_window->messages.messages.size(), 1);
    }

    void settingsDialog()
    {
        SettingsDialog dialog;
        QCOMPARE(dialog.SearchServiceURLField->text(), m_service->searchServiceURL());
        QCOMPARE(dialog.DOIResolverField->text(), QString()); // the default, shown in grey
        QCOMPARE(dialog.DOIResolverField->placeholderText(), u"https://doi.org/"_s);

        dialog.SearchServiceURLField->setText(u"file:///tmp/answers"_s);
        dialog.accept();
        // A refused accept() leaves the result at Rejected, names the field at fault and saves
        // nothing.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(dialog.Problem->text().contains(u"Search service URL"_s));
        QCOMPARE(ServiceSettings::searchServiceURL(), m_service->searchServiceURL());

        // The spaces around the address must be gone when it is saved. The other two addresses are
        // brought to the form the links need: the resolver gains a final slash, the scholar
        // address loses its own.
        dialog.SearchServiceURLField->setText(u" "_s + m_service->searchServiceURL() + u" "_s);
        dialog.DOIResolverField->setText(u"https://resolver.example/doi"_s);
        dialog.GoogleScholarField->setText(u"https://scholar.example/"_s);
        dialog.ApplicationIDField->setText(u"ABC"_s);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(ServiceSettings::searchServiceURL(), m_service->searchServiceURL());
        QCOMPARE(ServiceSettings::doiResolverURL(), u"https://resolver.example/doi/"_s);
        QCOMPARE(ServiceSettings::googleScholarURL(), u"https://scholar.example"_s);
        QCOMPARE(ServiceSettings::applicationID(), u"ABC"_s);

        // init() does not reset the application ID, so it is put back here for the tests that
        // follow.
        ServiceSettings::setApplicationID(SubstituteService::defaultApplicationID());
    }

    // Through the Session menu: the window and the chain take the new ID.
    void settingsCommand()
    {
        const QList<QAction *> items = ui().mSession->actions();
        const qsizetype at = items.indexOf(ui().mSettings);
        QCOMPARE(ui().mSettings->text(), u"Settings..."_s);
        // Testing for a position above 0 first also stops a missing item, which gives -1, before
        // the list is read at the next two places.
        QVERIFY(at > 0 && items.at(at + 1)->isSeparator() && items.at(at + 2) == ui().mEndSession);

        // The command returns only after the dialog is closed, so the dialog must be worked from
        // inside its own event loop. A zero timer set beforehand fires there, then looks for the
        // visible dialog among the top-level windows.
        QTimer::singleShot(0, this, [] {
            SettingsDialog *dialog = nullptr;
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (auto *shown = qobject_cast<SettingsDialog *>(window); shown && shown->isVisible())
                    dialog = shown;
            }
            QVERIFY(dialog);
            dialog->ApplicationIDField->setText(u"NEWID"_s);
            dialog->accept();
        });
        ui().mSettings->trigger();
        QCOMPARE(form().ApplicationID(), u"NEWID"_s);
        QCOMPARE(chain().ApplicationID(), u"NEWID"_s);
        ServiceSettings::setApplicationID(SubstituteService::defaultApplicationID());
    }

    // With articles in the lists the data source stays: their IDs would name
    // other articles in another one. An empty chain may change it.
    void settingsKeepTheSourceOfTheArticles()
    {
        const auto tryOpenAlex = [this](bool &refused) {
            QTimer::singleShot(0, this, [&refused] {
                for (QWidget *window : QApplication::topLevelWidgets()) {
                    auto *dialog = qobject_cast<SettingsDialog *>(window);
                    if (!dialog || !dialog->isVisible())
                        continue;
                    dialog->OpenAlexSource->setChecked(true);
                    dialog->accept();
                    // A refusal shows as a dialog that is still open and asks to save first. It
                    // must then be rejected, or the command would not return. The flag may be held
                    // by reference because the command ends before the caller's variable does.
                    refused = dialog->isVisible() && dialog->Problem->text().contains(u"save the Pearl List"_s);
                    if (dialog->isVisible())
                        dialog->reject();
                }
            });
            ui().mSettings->trigger();
        };
        const QString testService = ServiceSettings::dataSourceName();
        UiTest::add(chain(), {u"109320040"_s, u"Building a large annotated corpus"_s, {}, {}, 0, {}});
        bool refused = false;
        tryOpenAlex(refused);
        QVERIFY(refused);
        QCOMPARE(ServiceSettings::dataSourceName(), testService);

        chain().Clear();
        // The flag is still true from the first try, so it can turn false only if the timer really
        // ran and the dialog accepted the new source.
        tryOpenAlex(refused);
        QVERIFY(!refused);
        QCOMPARE(ServiceSettings::dataSource(), ServiceSettings::DataSource::OpenAlex);
        // Goes back to the source the other tests use, as init() does not reset it.
        ServiceSettings::setDataSource(ServiceSettings::DataSource::OtherService);
    }

    // Everything tried from inside the event processing of a running add:
    // refused while it runs, nothing lost, the close carried out once after.
    void commandsWhileAdding()
    {
        // Stands ready without answers, so that a file dialog opened by mistake during the add is
        // recorded.
        UiTest::ScriptedFileDialog files(form());
        m_window->search(kTopic);
        const int row = m_window->searchRowOf(kSmallPearl);
        QVERIFY(row >= 0);
        UiTest::clickRow(ui().SearchResult, row);

        bool tried = false;
        QStringList enabledMeanwhile;
        // Fires at the first event processing after this point. The check of operationRunning()
        // proves that this is inside the add and not before it.
        QTimer::singleShot(0, this, [&] {
            tried = true;
            QVERIFY(form().operationRunning());
            for (QAction *item : {ui().mNew, ui().mImportRIS, ui().mExportRIS, ui().mExportRISAs,
                                  ui().mSettings, ui().mAddPearl, ui().mRemovePearl, ui().mDeleteArticle}) {
                // The names are collected and compared after the add, so one failure lists all the
                // commands that were left on. Each is triggered as well, to show that nothing
                // happens.
                if (item->isEnabled())
                    enabledMeanwhile.append(item->objectName());
                item->trigger();
            }
            if (ui().Search->isEnabled())
                enabledMeanwhile.append(u"Search"_s);
            // A search that ran now would show this one article.
            ui().ASQField[1]->setText(u"duncan starr johnson"_s);
            ui().Search->click();
            // The Return key is a second way to start a search besides the button, so it must be
            // held back too.
            QTest::keyClick(ui().ASQField[0], Qt::Key_Return);
            QVERIFY(ui().mGoToSource->isEnabled());
            QVERIFY(ui().mEndSession->isEnabled());
            // Three requests to close, by two routes, have to end in a single close once the add
            // is done.
            form().close();
            ui().mEndSession->trigger();
            form().close();
            QVERIFY(form().isVisible());
        });
        m_window->messages.scriptAnswers({Answer::No});
        m_window->chooseForSearchRow(row, ui().mAddPearl);

        QVERIFY(tried);
        QCOMPARE(enabledMeanwhile, QStringList());
        QVERIFY(files.shown.isEmpty());
        // The add is whole: one pearl with its lists, asked nothing meanwhile.
        const qint32 pearl = chain().FindIndex(kSmallPearl, {}, {});
        QVERIFY(pearl > 0 && chain().GetRecord(pearl).IsPearl);
        QCOMPARE(ui().PearlRows->rowCount(), 1);
        QVERIFY(ui().CitedRows->rowCount() > 0 && ui().CitingRows->rowCount() > 0);
        QCOMPARE(chain().EventHistory().count(u"ADD"_s), 1);
        // Still the 100 rows of the topic search, so neither the button nor the Return key ran the
        // title search.
        QCOMPARE(ui().SearchResultRows->rowCount(), 100);
        QVERIFY2(m_window->messages.messages.isEmpty(), qPrintable(texts(m_window->messages.messages)));
        // Commands follow their own rules again: the selection is a pearl now.
        QVERIFY(!ui().mAddPearl->isEnabled());
        QVERIFY(ui().mRemovePearl->isEnabled() && ui().mNew->isEnabled() && ui().Search->isEnabled());

        // The close comes right after, asking once.
        QTRY_VERIFY(!form().isVisible());
        QCOMPARE(m_window->messages.messages.size(), 1);
        QCOMPARE(m_window->messages.messages.constFirst().text, kCloseQuestion);
        // Gives a leftover close request the chance to ask again before the count is checked once
        // more.
        QCoreApplication::processEvents();
        QCOMPARE(m_window->messages.messages.size(), 1);
    }

    // A close while the search waits for the service.
    void closeWhileSearching()
    {
        // Makes the session unsaved, as the close asks nothing otherwise.
        buildTwoPearls();
        QTimer::singleShot(0, this, [&] { form().close(); });
        m_window->messages.scriptAnswers({Answer::No});
        m_window->search(kTopic);
        // The search must finish first: its rows are all there and no question has been asked by
        // the time it returns.
        QCOMPARE(ui().SearchResultRows->rowCount(), 100);
        QVERIFY2(m_window->messages.messages.isEmpty(), qPrintable(texts(m_window->messages.messages)));
        QTRY_VERIFY(!form().isVisible());
        QCOMPARE(countOf(m_window->messages.messages, kCloseQuestion), 1);
    }

    void guardsNest()
    {
        // Switched on before the guards, so that its state at the end shows whether they bring
        // back the old state or keep the change made meanwhile.
        ui().mAddPearl->setEnabled(true);
        {
            const WindowOperationGuard outer(form());
            {
                const WindowOperationGuard inner(form());
                QVERIFY(!ui().mNew->isEnabled());
            }
            // The end of the inner guard must not end the operation, since the outer one still
            // holds it.
            QVERIFY(form().operationRunning());
            QVERIFY(!ui().mNew->isEnabled() && !ui().Search->isEnabled());
            // A rule that changes a command meanwhile takes effect afterwards.
            ui().mAddPearl->setEnabled(false);
            // The request is remembered but has no effect yet: the command reads as disabled now
            // and is enabled once the outer guard is gone. The one for "Add to Pearl" works the
            // other way, so that command stays off.
            ui().mDeleteArticle->setEnabled(true);
            QVERIFY(!ui().mDeleteArticle->isEnabled());
        }
        QVERIFY(!form().operationRunning());
        QVERIFY(ui().mNew->isEnabled() && ui().Search->isEnabled());
        QVERIFY(!ui().mAddPearl->isEnabled());
        QVERIFY(ui().mDeleteArticle->isEnabled());
        QVERIFY(!ui().mRemovePearl->isEnabled()); // disabled at start-up, and still
    }
};

// Creates the QApplication that the widgets need and runs the private slots as tests. The moc
// output is included below because the Q_OBJECT class is defined in a source file, not in a
// header.
QTEST_MAIN(tst_SessionCommands)
#include "tst_sessioncommands.moc"
