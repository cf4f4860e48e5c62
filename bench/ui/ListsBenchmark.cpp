// Times the main window's list work on large chains and prints the figures:
//  - RefreshChainLists for 100,000 records, about a third in each list,
//    beside the same rebuild done with QTreeWidget items;
//  - one row click's bold marking over a list of 30,000 rows.
// Runs headless (offscreen) unless a platform is chosen.

#include "chain/MASCitationChain.h"
#include "support/ChainBuilder.h"
#include "ui/ChainListModel.h"
#include "ui/DetailListView.h"
#include "ui/FormMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

double medianMs(int runs, const std::function<void()> &work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        QCoreApplication::processEvents(); // the views' delayed layout and painting
        times.append(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

ArticleRecord article(QRandomGenerator &random, qint32 n)
{
    ArticleRecord record;
    record.PK = QString::number(100000 + n);
    record.Title = QStringLiteral("A study of item %1 in citation networks").arg(n);
    record.FirstAuthor = QStringLiteral("Author%1, A.").arg(random.bounded(5000));
    record.CoAuthors = QStringLiteral("Other, B., ");
    record.Year = QString::number(1970 + random.bounded(50));
    record.SourceName = QStringLiteral("Journal %1").arg(random.bounded(300));
    record.CitationCount = qint32(random.bounded(20000));
    return record;
}

// 1, 4, 7, ... are pearls; 2, 5, 8, ... are cited by one to three pearls;
// 3, 6, 9, ... cite one to three pearls.
void buildThirds(MASCitationChain &chain, qint32 size)
{
    QRandomGenerator random(42);
    for (qint32 i = 1; i <= size; ++i)
        ChainBuilder::append(chain, article(random, i));
    const qint32 pearls = (size + 2) / 3;
    for (qint32 i = 1; i <= size; ++i) {
        if (i % 3 == 1) {
            ChainBuilder::setPearl(chain, i);
            continue;
        }
        const int links = 1 + random.bounded(3);
        for (int l = 0; l < links; ++l) {
            const qint32 pearl = 1 + 3 * qint32(random.bounded(pearls));
            if (i % 3 == 2)
                ChainBuilder::linkCitedBy(chain, i, pearl);
            else
                ChainBuilder::linkCites(chain, i, pearl);
        }
    }
}

// The same rebuild as RefreshChainLists, with one QTreeWidgetItem per row.
class ItemLists
{
public:
    explicit ItemLists(const FormMain &form)
    {
        m_window.resize(1280, 400);
        const QList<DetailListView *> models = {form.CitedList, form.PearlList, form.CitingList};
        const ChainListKind kinds[] = {ChainListKind::Cited, ChainListKind::Pearl, ChainListKind::Citing};
        for (int i = 0; i < 3; ++i) {
            auto *tree = new QTreeWidget(&m_window);
            tree->setGeometry(models[i]->geometry());
            tree->setFont(models[i]->font());
            tree->setRootIsDecorated(false);
            tree->setUniformRowHeights(true);
            tree->setHeaderLabels(ChainListModel::columnTitles(kinds[i]));
            m_trees[i] = tree;
        }
        m_window.show();
    }

    void rebuild(const MASCitationChain &chain)
    {
        const ChainListKind kinds[] = {ChainListKind::Cited, ChainListKind::Pearl, ChainListKind::Citing};
        QList<QTreeWidgetItem *> items[3];
        for (QTreeWidget *tree : m_trees) {
            tree->setSortingEnabled(false);
            tree->clear();
        }
        QStringList cells;
        const qint32 size = chain.IndexSize();
        for (qint32 index = 1; index <= size; ++index) {
            const ArticleRecord record = chain.GetRecord(index);
            for (int i = 0; i < 3; ++i) {
                if (!ChainListModel::lists(kinds[i], record))
                    continue;
                const ChainRow row = ChainRow::of(kinds[i], index, record);
                cells.clear();
                for (int column = 0; column < ChainListModel::ColumnCount; ++column)
                    cells.append(ChainListModel::cellText(row, column));
                auto *item = new QTreeWidgetItem(cells);
                if (ChainListModel::greys(kinds[i], record)) {
                    for (int column = 0; column < ChainListModel::ColumnCount; ++column)
                        item->setForeground(column, QColor(100, 100, 100));
                }
                items[i].append(item);
            }
        }
        for (int i = 0; i < 3; ++i) {
            m_trees[i]->addTopLevelItems(items[i]);
            m_trees[i]->setSortingEnabled(true);
            m_trees[i]->sortByColumn(0, Qt::AscendingOrder);
        }
    }

private:
    QWidget m_window;
    QTreeWidget *m_trees[3] = {};
};

void clickRow(DetailListView *list, int row)
{
    const QModelIndex index = list->viewIndex(row, 2);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Quarlen"));
    QCoreApplication::setApplicationName(QStringLiteral("Quarlen Search"));

    constexpr int Runs = 7;

    // Rebuild of 100,000 records.
    {
        FormMain form;
        form.Form_Load();
        buildThirds(form.Chain(), 100000);
        ItemLists items(form);

        const double modelMs = medianMs(Runs, [&] { form.RefreshChainLists(); });
        const double itemMs = medianMs(Runs, [&] { items.rebuild(form.Chain()); });
        std::printf("RefreshChainLists, 100000 records (%d cited, %d pearl, %d citing rows)\n",
                    form.CitedRows->rowCount(), form.PearlRows->rowCount(), form.CitingRows->rowCount());
        std::printf("  model reset:       %8.1f ms\n", modelMs);
        std::printf("  QTreeWidget items: %8.1f ms\n", itemMs);
        std::printf("  ratio:             %8.1fx   (target >= 20x)\n", itemMs / modelMs);
    }

    // Row clicks with 30,000 rows to mark.
    {
        FormMain form;
        form.Form_Load();
        MASCitationChain &chain = form.Chain();
        // Pearls 1 and 2; 30,000 cited articles, every other one cited by pearl 1.
        QRandomGenerator random(7);
        for (qint32 i = 1; i <= 30002; ++i)
            ChainBuilder::append(chain, article(random, i));
        ChainBuilder::setPearl(chain, 1);
        ChainBuilder::setPearl(chain, 2);
        for (qint32 i = 3; i <= 30002; ++i)
            ChainBuilder::linkCitedBy(chain, i, i % 2 == 0 ? 1 : 2);
        form.RefreshChainLists();

        int pearl = 0;
        const double clickMs = medianMs(Runs * 2, [&] {
            clickRow(form.PearlList, pearl);
            pearl = 1 - pearl; // alternate, so half the rows change each time
        });
        std::printf("Pearl row click, bold marks over %d cited rows: %6.1f ms   (target < 50 ms)\n",
                    form.CitedRows->rowCount(), clickMs);
    }

    // The other direction: an article click walks a 30,000-row pearl list.
    {
        FormMain form;
        form.Form_Load();
        MASCitationChain &chain = form.Chain();
        QRandomGenerator random(9);
        for (qint32 i = 1; i <= 30001; ++i)
            ChainBuilder::append(chain, article(random, i));
        for (qint32 i = 1; i <= 30000; ++i)
            ChainBuilder::setPearl(chain, i);
        for (qint32 pearl = 1; pearl <= 30000; pearl += 97)
            ChainBuilder::linkCitedBy(chain, 30001, pearl);
        form.RefreshChainLists();

        const double clickMs = medianMs(Runs * 2, [&] { clickRow(form.CitedList, 0); });
        std::printf("Cited row click, bold marks over %d pearl rows: %6.1f ms   (target < 50 ms)\n",
                    form.PearlRows->rowCount(), clickMs);
    }
    return 0;
}
