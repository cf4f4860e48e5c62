// Times the main window's list work on large chains and prints the figures:
//  - RefreshChainLists for 100,000 records, about a third in each list,
//    beside the same rebuild done with QTreeWidget items, and the autosave
//    of the session that follows it;
//  - one row click's bold marking over a list of 30,000 rows.
// Runs headless (offscreen) unless a platform is chosen.

#include "chain/MASCitationChain.h"
#include "support/ChainBuilder.h"
#include "ui/ChainListModel.h"
#include "ui/DetailListView.h"
#include "support/TestSettings.h"
#include "ui/FormMain.h"
#include "ui/WindowOperationGuard.h"
#include "common/RunSpread.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>
#include <functional>
#include <optional>

namespace {

// Median and spread of repeated runs, in milliseconds.
using Timing = RunSpread;

Timing timeMs(int runs, const std::function<void()> &work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        QCoreApplication::processEvents(); // the views' delayed layout and painting
        times.append(clock.nsecsElapsed() / 1e6);
    }
    return RunSpread::of(times);
}

QString spread(const Timing &t)
{
    return QStringLiteral("%1 ms (%2..%3)").arg(t.median, 0, 'f', 1).arg(t.min, 0, 'f', 1).arg(t.max, 0, 'f', 1);
}

template<typename T>
T *control(const QObject &form, const char *name)
{
    auto *found = form.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("the window has no control %s", name);
    return found;
}

ChainListModel &rowsOf(const QObject &form, const char *listName)
{
    return *qobject_cast<ChainListModel *>(control<DetailListView>(form, listName)->rows());
}

int boldRows(const ChainListModel &rows)
{
    int bold = 0;
    for (int row = 0; row < rows.rowCount(); ++row)
        bold += rows.isBold(row) ? 1 : 0;
    return bold;
}

// The window as a cold start leaves it: enabled, the new-session dialog gone.
void startColdSession(FormMain &form)
{
    form.Form_Load();
    control<QPushButton>(form, "Start")->click();
    QCoreApplication::processEvents();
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
        const QList<DetailListView *> models = {control<DetailListView>(form, "CitedList"),
                                                control<DetailListView>(form, "PearlList"),
                                                control<DetailListView>(form, "CitingList")};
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
                for (int column = 0; column < ChainListModel::kColumnCount; ++column)
                    cells.append(ChainListModel::cellText(row, column));
                auto *item = new QTreeWidgetItem(cells);
                if (ChainListModel::greys(kinds[i], record)) {
                    for (int column = 0; column < ChainListModel::kColumnCount; ++column)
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
    // Settings and data folder of its own: the windows' autosaves go there,
    // and a run that was killed leaves no run lock to the next one.
    isolateTestSettings();

    constexpr int Runs = 7;
    bool measured = true;

    // Rebuild of 100,000 records: the two ways take turns, run after run.
    {
        FormMain form;
        startColdSession(form);
        buildThirds(form.Chain(), 100000);
        ItemLists items(form);

        // Inside an operation the autosave waits for its end: the lists'
        // rebuild is timed alone, the autosave when the operation ends.
        const QString autosaveFile = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                                         .filePath(QStringLiteral("autosave.qsession"));
        QList<double> model;
        QList<double> item;
        QList<double> autosave;
        int autosaved = 0;
        for (int run = 0; run < Runs; ++run) {
            std::optional<WindowOperationGuard> operation(std::in_place, form);
            model.append(timeMs(1, [&] { form.RefreshChainLists(); }).median);
            QFile::remove(autosaveFile);
            autosave.append(timeMs(1, [&] { operation.reset(); }).median);
            autosaved += QFileInfo(autosaveFile).size() > 0 ? 1 : 0;
            item.append(timeMs(1, [&] { items.rebuild(form.Chain()); }).median);
        }
        QList<double> ratios;
        for (int run = 0; run < Runs; ++run)
            ratios.append(item.at(run) / model.at(run));
        const Timing modelMs = RunSpread::of(model);
        const Timing itemMs = RunSpread::of(item);
        const Timing ratio = RunSpread::of(ratios);
        const int cited = rowsOf(form, "CitedList").rowCount();
        const int pearls = rowsOf(form, "PearlList").rowCount();
        const int citing = rowsOf(form, "CitingList").rowCount();
        std::printf("RefreshChainLists, 100000 records (%d cited, %d pearl, %d citing rows), %d interleaved runs\n",
                    cited, pearls, citing, Runs);
        std::printf("  model reset:       %s\n", qPrintable(spread(modelMs)));
        std::printf("  QTreeWidget items: %s\n", qPrintable(spread(itemMs)));
        std::printf("  ratio:             %.1fx (%.1f..%.1f)   (target >= 20x)\n", ratio.median, ratio.min, ratio.max);
        std::printf("  then the autosave: %s; %d of %d runs wrote it\n", qPrintable(spread(RunSpread::of(autosave))),
                    autosaved, Runs);
        if (autosaved != Runs) {
            std::printf("  FAILED: not every run wrote the autosave\n");
            measured = false;
        }
        if (cited + pearls + citing == 0) {
            std::printf("  FAILED: the rebuild listed no rows\n");
            measured = false;
        }
    }

    // Row clicks with 30,000 rows to mark.
    {
        FormMain form;
        startColdSession(form);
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

        auto *pearlList = control<DetailListView>(form, "PearlList");
        const ChainListModel &cited = rowsOf(form, "CitedList");
        int pearl = 0;
        int clicks = 0;
        int marked = 0;
        const Timing clickMs = timeMs(Runs * 2, [&] {
            clickRow(pearlList, pearl);
            ++clicks;
            if (form.SelectedIndex() == rowsOf(form, "PearlList").chainIndexAt(pearl) && boldRows(cited) == 15000)
                ++marked;
            pearl = 1 - pearl; // alternate, so half the rows change each time
        });
        std::printf("Pearl row click, bold marks over %d cited rows: %s   (target < 50 ms); %d of %d clicks "
                    "marked the 15000 linked rows\n",
                    cited.rowCount(), qPrintable(spread(clickMs)), marked, clicks);
        if (marked != clicks) {
            std::printf("  FAILED: not every click selected its pearl and marked its rows\n");
            measured = false;
        }
    }

    // The other direction: an article click walks a 30,000-row pearl list.
    {
        FormMain form;
        startColdSession(form);
        MASCitationChain &chain = form.Chain();
        QRandomGenerator random(9);
        for (qint32 i = 1; i <= 30001; ++i)
            ChainBuilder::append(chain, article(random, i));
        for (qint32 i = 1; i <= 30000; ++i)
            ChainBuilder::setPearl(chain, i);
        qint32 linkedPearls = 0;
        for (qint32 pearl = 1; pearl <= 30000; pearl += 97, ++linkedPearls)
            ChainBuilder::linkCitedBy(chain, 30001, pearl);
        form.RefreshChainLists();

        auto *citedList = control<DetailListView>(form, "CitedList");
        const ChainListModel &pearls = rowsOf(form, "PearlList");
        int clicks = 0;
        int marked = 0;
        const Timing clickMs = timeMs(Runs * 2, [&] {
            clickRow(citedList, 0);
            ++clicks;
            if (form.SelectedIndex() == 30001 && boldRows(pearls) == linkedPearls)
                ++marked;
        });
        std::printf("Cited row click, bold marks over %d pearl rows: %s   (target < 50 ms); %d of %d clicks "
                    "marked the %d linked pearls\n",
                    pearls.rowCount(), qPrintable(spread(clickMs)), marked, clicks, linkedPearls);
        if (marked != clicks) {
            std::printf("  FAILED: not every click selected its article and marked its pearls\n");
            measured = false;
        }
    }
    return measured ? 0 : 1;
}
