// The "Network" tab in the main window: a click on an article in the picture
// is a row click of the list showing it, a selection in a list is
// highlighted in the picture, the Article menu pops up over the picture, the
// picture follows pearls added from the service, and it is saved.

#include "CorpusWindow.h"
#include "TestDesktop.h"

#include "ui/network/NetworkPanel.h"
#include "ui/network/NetworkView.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

NetworkPanel *networkOf(FormMain &form)
{
    return form.findChild<NetworkPanel *>();
}

void showNetwork(FormMain &form)
{
    auto *tabs = UiTest::controls(form).SSTab1;
    tabs->setCurrentWidget(networkOf(form));
    QTRY_VERIFY_WITH_TIMEOUT(!networkOf(form)->layoutPending(), 20000);
}

void clickArticle(NetworkPanel &panel, qint32 chainIndex, Qt::MouseButton button = Qt::LeftButton)
{
    panel.view()->fitToView();
    const QPoint at = panel.view()->mapFromScene(panel.positionOf(chainIndex));
    if (button == Qt::LeftButton)
        QTest::mouseClick(panel.view()->viewport(), button, {}, at);
    else
        QTest::mouseRelease(panel.view()->viewport(), button, {}, at);
}

// Pearls 1 and 2; 3 cited by both; 4 cites pearl 2.
void buildChain(MASCitationChain &chain)
{
    UiTest::add(chain, {u"11"_s, u"Pearl One"_s, u"Adams, A"_s, u"2001"_s, 57, {}});
    UiTest::add(chain, {u"12"_s, u"Pearl Two"_s, u"Brown, B"_s, u"2003"_s, 9, {}});
    UiTest::add(chain, {u"13"_s, u"Cited By Both"_s, u"Clark, C"_s, u"1999"_s, 120, {}});
    UiTest::add(chain, {u"14"_s, u"Citing Two"_s, u"Dunn, D"_s, u"2010"_s, 3, {}});
    ChainBuilder::setPearl(chain, 1);
    ChainBuilder::setPearl(chain, 2);
    ChainBuilder::linkCitedBy(chain, 3, 1);
    ChainBuilder::linkCitedBy(chain, 3, 2);
    ChainBuilder::linkCites(chain, 4, 2);
}

} // namespace

class tst_NetworkTab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        UiTest::isolateSettings();
        m_service = UiTest::startCorpusService();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    }
    void init() { m_window = std::make_unique<UiTest::CorpusWindow>(); }
    void cleanup() { m_window.reset(); }
    void cleanupTestCase() { m_service.reset(); }

    void clickInPictureIsRowClick()
    {
        buildChain(chain());
        form().RefreshChainLists();
        showNetwork(form());
        NetworkPanel &panel = *networkOf(form());
        QCOMPARE(panel.network().nodes().size(), 4);

        // A cited article: selected, summarised, its pearls bold, its row
        // highlighted; the picture stays in front.
        clickArticle(panel, 3);
        QCOMPARE(form().SelectedIndex(), 3);
        QVERIFY(ui().MetaData->toPlainText().contains(u"TITLE: Cited By Both"_s));
        QCOMPARE(UiTest::boldIndexes(*ui().PearlRows), (QList<qint32>{1, 2}));
        QCOMPARE(ui().CitedList->rowAt(ui().CitedList->currentIndex()), UiTest::rowOf(*ui().CitedRows, 3));
        QCOMPARE(ui().SSTab1->currentWidget(), &panel);
        QCOMPARE(panel.highlightedArticle(), 3);

        // A pearl: the articles it is linked to turn bold in the outer lists.
        clickArticle(panel, 2);
        QCOMPARE(form().SelectedIndex(), 2);
        QCOMPARE(UiTest::boldIndexes(*ui().CitedRows), QList<qint32>{3});
        QCOMPARE(UiTest::boldIndexes(*ui().CitingRows), QList<qint32>{4});
        QVERIFY(!ui().mAddPearl->isEnabled());
        QVERIFY(ui().mRemovePearl->isEnabled());
    }

    void listSelectionIsHighlighted()
    {
        buildChain(chain());
        form().RefreshChainLists();
        showNetwork(form());
        UiTest::clickRow(ui().CitingList, UiTest::rowOf(*ui().CitingRows, 4));
        QCOMPARE(networkOf(form())->highlightedArticle(), 4);
    }

    void rightClickPopsUpTheArticleMenu()
    {
        buildChain(chain());
        form().RefreshChainLists();
        showNetwork(form());
        NetworkPanel &panel = *networkOf(form());
        clickArticle(panel, 1, Qt::RightButton);
        QCOMPARE(form().SelectedIndex(), 1);
        QCOMPARE(m_window->popupItems.size(), 1);
        // Over a pearl, as over the pearl list: no "Add to Pearl".
        QVERIFY(!m_window->popupItems.first().contains(ui().mAddPearl->text()));
        QVERIFY(ui().mAddPearl->isVisible());

        clickArticle(panel, 3, Qt::RightButton);
        QCOMPARE(m_window->popupItems.size(), 2);
        QVERIFY(m_window->popupItems.last().contains(ui().mAddPearl->text()));
    }

    // A pearl added from a topic search against the service: the picture
    // shows it with its references and citing articles, and a delete from
    // all lists takes the article out of the picture.
    void followsPearlsAndDeletes()
    {
        showNetwork(form());
        // "Bidirectional Phrase-based Statistical Machine Translation": 6 references, 1 citing paper.
        m_window->search(u"statistical machine translation"_s);
        const int row = m_window->searchRowOf(u"40911170"_s);
        QVERIFY(row >= 0);
        m_window->chooseForSearchRow(row, ui().mAddPearl);
        QVERIFY(chain().IndexSize() > 1);
        ui().SSTab1->setCurrentWidget(networkOf(form()));
        NetworkPanel &panel = *networkOf(form());
        QTRY_VERIFY_WITH_TIMEOUT(!panel.layoutPending(), 20000);
        int linked = 0;
        for (qint32 index = 1; index <= chain().IndexSize(); ++index) {
            const ArticleRecord record = chain().GetRecord(index);
            linked += record.IsPearl || record.CitedByPearls.Linked || record.CitesPearls.Linked ? 1 : 0;
        }
        QCOMPARE(panel.network().nodes().size(), linked);
        QCOMPARE(panel.network().edges().size(), linked - 1);

        const qint32 article = panel.network().nodes().constLast().chainIndex;
        QVERIFY(!chain().GetRecord(article).IsPearl);
        clickArticle(panel, article);
        QCOMPARE(form().SelectedIndex(), article);
        ui().mDeleteArticle->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!panel.layoutPending(), 20000);
        QCOMPARE(panel.network().nodeOf(article), -1);
    }

    void savesThePicture()
    {
        buildChain(chain());
        form().RefreshChainLists();
        showNetwork(form());
        QTemporaryDir dir;
        QStringList asked;
        UiTest::desktopOf(form()).fileChooser = [&](QFileDialog &, Desktop::FileMode, const QString &) {
            asked.append(dir.filePath(u"chain"_s));
            return asked.last();
        };
        form().findChild<QPushButton *>(u"NetworkExport"_s)->click();
        QCOMPARE(asked.size(), 1);
        QVERIFY(QFile::exists(dir.filePath(u"chain.svg"_s)));

        // A folder that does not exist: a message, nothing written.
        UiTest::desktopOf(form()).fileChooser = [&](QFileDialog &, Desktop::FileMode, const QString &) {
            return dir.filePath(u"missing/chain.png"_s);
        };
        const qsizetype before = m_window->messages.messages.size();
        form().findChild<QPushButton *>(u"NetworkExport"_s)->click();
        QCOMPARE(m_window->messages.messages.size(), before + 1);
        QCOMPARE(m_window->messages.messages.last().icon, UserInteraction::Icon::Error);
    }

private:
    FormMain &form() { return *m_window->form; }
    MASCitationChain &chain() { return form().Chain(); }
    const UiTest::WindowControls &ui() const { return m_window->ui(); }

    std::unique_ptr<SubstituteService> m_service;
    std::unique_ptr<UiTest::CorpusWindow> m_window;
};

QTEST_MAIN(tst_NetworkTab)
#include "tst_networktab.moc"
