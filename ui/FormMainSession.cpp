// Sessions: saving and opening the whole chain with the window's state, the
// autosave after every chain operation and its offer after a run that did
// not end normally; and the exports of any list for other programs.

#include "ui/FormMain.h"

#include "bibliography/ListExport.h"
#include "chain/ChainSessionFile.h"
#include "chain/MASCitationChain.h"
#include "service/ServiceSettings.h"
#include "ui/BusyPointer.h"
#include "ui/ChainListsPanel.h"
#include "ui/DetailListView.h"
#include "ui/ListSortProxy.h"
#include "ui/ListViewModel.h"
#include "ui/SearchTab.h"
#include "ui/SessionRecovery.h"
#include "ui/WindowCommands.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace {

// Saves the chain with the window's state to a session file, restores it, and writes any list out
// for other programs. currentSession() gathers the state for both the user's save and the
// autosave, and openSessionFile() puts it back for both Open Session and the restore offered at
// the start. Exports take a list as it is shown, sorted order included, through exportListOf() and
// shownList(). The save, open and export commands need the dialogs that buildSessionCommands()
// creates, so it has to run before them.
constexpr ChainListKind kChainLists[] = {ChainListKind::Cited, ChainListKind::Pearl, ChainListKind::Citing};

// These names are stored in session files and compared again on opening. Changing one would make
// the sort saved under the old name match no list.
QString sortName(ChainListKind kind)
{
    switch (kind) {
    case ChainListKind::Cited: return u"CitedList"_s;
    case ChainListKind::Pearl: return u"PearlList"_s;
    case ChainListKind::Citing: return u"CitingList"_s;
    }
    return QString();
}

// The Export List item that chooses which rows of the chain lists go out.
QString exportRowsText(qint32 minLinked)
{
    if (minLinked <= 0)
        return u"Rows to Export: All..."_s;
    // The second argument is the plural ending: 1 gives "at Least 1 Pearl..." and 3 gives "at
    // Least 3 Pearls...".
    return u"Rows to Export: Linked to at Least %1 Pearl%2..."_s.arg(minLinked).arg(minLinked == 1 ? u""_s : u"s"_s);
}

// A list as it shows itself: its column titles, then its rows in the order
// shown, each with its cells; `complete` adds what else a row carries.
template<typename Complete>
ExportList shownList(const DetailListView &view, Complete complete)
{
    const ListViewModel &model = *view.rows();
    const ListSortProxy &proxy = *view.sortProxy();
    ExportList exported;
    exported.columns = model.columnTitles();
    for (int shown = 0; shown < proxy.rowCount(); ++shown) {
        // Turns the position shown into the model's row. If sorting puts model row 4 at the top,
        // position 0 gives row 4, and both the cells and `complete` must use 4 to describe the
        // same article.
        const int row = view.rowAt(proxy.index(shown, 0));
        ExportRow out;
        for (int column = 0; column < exported.columns.size(); ++column)
            out.cells.append(model.cellText(row, column));
        complete(row, out);
        exported.rows.append(out);
    }
    return exported;
}

} // namespace

void FormMain::buildSessionCommands()
{
    using Kind = WindowCommands::Kind;
    QMenu *session = m_commands->mSession();
    // Everything is inserted in front of this one action, so the order of creation is the order in
    // the menu: Save Session, Open Session, Export List, a separator, then the settings.
    QAction *before = m_commands->mSettings();
    m_saveSession = m_commands->addCommand(session, "mSaveSession", u"Save Session"_s, Kind::Operation, before);
    m_openSession = m_commands->addCommand(session, "mOpenSession", u"Open Session"_s, Kind::Operation, before);
    connect(m_saveSession, &QAction::triggered, this, &FormMain::mSaveSession_Click);
    connect(m_openSession, &QAction::triggered, this, &FormMain::mOpenSession_Click);

    QMenu *exports = new QMenu(u"Export List"_s, session);
    exports->setObjectName(u"mExportList"_s);
    session->insertMenu(before, exports);
    session->insertSeparator(before);
    const struct
    {
        ExportedList list;
        const char *name;
        QString text;
    } lists[] = {
        {ExportedList::Pearls, "Pearls", u"Pearl List"_s},
        {ExportedList::Cited, "Cited", u"Cited List"_s},
        {ExportedList::Citing, "Citing", u"Citing List"_s},
        {ExportedList::Search, "Search", u"Search Results"_s},
    };
    const struct
    {
        ListExport::Format format;
        const char *name;
        QString text;
    } formats[] = {
        {ListExport::Format::Csv, "Csv", u"CSV"_s},
        {ListExport::Format::BibTeX, "BibTeX", u"BibTeX"_s},
        {ListExport::Format::Ris, "Ris", u"RIS"_s},
    };
    // Four lists times three formats give twelve items, with names such as mExportPearlsCsv.
    for (const auto &list : lists) {
        for (const auto &format : formats) {
            const QByteArray name = QByteArray("mExport") + list.name + format.name;
            QAction *item = m_commands->addCommand(exports, name.constData(),
                                                   list.text + u" as "_s + format.text + u"..."_s, Kind::Operation);
            connect(item, &QAction::triggered, this,
                    [this, l = list.list, f = format.format] { exportList(l, f); });
        }
    }
    exports->addSeparator();
    // Choosing the number does not touch the chain, so this command is not tied to operations as
    // the exports are. Its text is renewed by mExportMinLinked_Click().
    m_exportMinLinkedItem = m_commands->addCommand(exports, "mExportMinLinked", exportRowsText(0), Kind::Plain);
    connect(m_exportMinLinkedItem, &QAction::triggered, this, &FormMain::mExportMinLinked_Click);

    m_sessionDialog = new QFileDialog(this);
    m_sessionDialog->setObjectName(u"SessionReq"_s);
    m_sessionDialog->setDefaultSuffix(u"qsession"_s);
    m_sessionDialog->setNameFilters({u"Quarlen Search session (*.qsession)"_s});
    // No suffix or filter is set here, because they depend on the format; exportList() sets them
    // each time.
    m_exportDialog = new QFileDialog(this);
    m_exportDialog->setObjectName(u"ExportReq"_s);
}

ChainSession FormMain::currentSession() const
{
    ChainSession session = ChainSession::of(*m_chain);
    session.pearlListFileName = m_pearlListFileName;
    session.dataSource = ServiceSettings::dataSourceName();
    for (const ChainListKind kind : kChainLists) {
        const ListSortProxy *proxy = list(kind)->sortProxy();
        // The sort order is kept as a flag, true for 1; openSessionFile() turns it back into 1 or
        // 0, so the two places must agree.
        session.listSorts.append({sortName(kind), proxy->sortKey(), proxy->sortOrder() == 1});
    }
    return session;
}

void FormMain::mSaveSession_Click()
{
    if (operationRunning())
        return;
    m_sessionDialog->setWindowTitle(ChainSessionFile::saveTitle());
    const QString FileName = m_desktop->chooseFile(*m_sessionDialog, Desktop::FileMode::Save, m_sessionFileName);
    if (FileName.isEmpty())
        return;
    // Created only after the file dialog has closed, so the user does not choose a file under a
    // busy pointer.
    const BusyPointer busy;
    QString error;
    if (!ChainSessionFile::save(FileName, currentSession(), error)) {
        showMessage(error, ChainSessionFile::saveTitle(), Icon::Error, Buttons::Ok);
        return;
    }
    // Remembered only after a successful write; the next save or open dialog then starts from this
    // name.
    m_sessionFileName = FileName;
}

void FormMain::mOpenSession_Click()
{
    if (operationRunning())
        return;
    m_sessionDialog->setWindowTitle(ChainSessionFile::openTitle());
    const QString FileName = m_desktop->chooseFile(*m_sessionDialog, Desktop::FileMode::Open, m_sessionFileName);
    if (FileName.isEmpty())
        return;
    // The name is remembered here and not in openSessionFile(), which also opens the autosave;
    // that file must not become the one suggested for the user's own saves.
    if (openSessionFile(FileName, ChainSessionFile::openTitle()))
        m_sessionFileName = FileName;
}

bool FormMain::openSessionFile(const QString &FileName, const QString &title)
{
    const BusyPointer busy;
    QString error;
    // Read and checked whole before the chain is touched: a file that
    // cannot be opened leaves the current session as it is.
    const std::optional<ChainSession> session = ChainSessionFile::read(FileName, error);
    if (!session) {
        showMessage(error + u" The current session is unchanged."_s, title, Icon::Error, Buttons::Ok);
        return false;
    }
    // A refusal returns before the undo list, file name, sorts or selection have been changed.
    if (!session->restoreInto(*m_chain))
        return false;
    // The deletes still to undo were made in the chain just replaced.
    setUndoDeletes({});
    m_pearlListFileName = session->pearlListFileName;
    // Sorts are matched by list name: an unknown name is ignored, and a list the session does not
    // mention keeps its present sort.
    for (const SessionListSort &sort : session->listSorts) {
        for (const ChainListKind kind : kChainLists) {
            if (sort.list == sortName(kind))
                list(kind)->setSort(sort.column, sort.descending ? 1 : 0);
        }
    }
    RefreshChainLists();
    // Chosen before the summary is shown, because ShowArticleSummary() sets the Article commands
    // from the selection. It is 0 if the session has no pearl.
    m_selectedIndex = firstPearlIndex();
    ShowArticleSummary(m_selectedIndex);
    setChainListsEnabled(true);
    // What was opened is saved; the Pearl List file is as the session had it.
    m_unsaved = false;
    const QString source = ServiceSettings::dataSourceName();
    // Names that differ only in letter case count as the same source, and a session that records
    // no source opens without this notice.
    if (!session->dataSource.isEmpty() && session->dataSource.compare(source, Qt::CaseInsensitive) != 0)
        showMessage(u"This session was grown from "_s + session->dataSource + u"; the data source now is "_s + source
                        + u". Pearls added now come from it, and its IDs may name other articles."_s,
                    title, Icon::Information, Buttons::Ok);
    return true;
}

// During an operation only the flag is set, so the chain is not written while it is being changed.
// Several requests in one operation leave one flag and so lead to one save.
void FormMain::scheduleAutosave()
{
    m_autosavePending = true;
    if (!operationRunning())
        autosave();
}

void FormMain::autosave()
{
    // Reading the flag also clears it, so a call with nothing pending writes nothing, and one
    // request is not saved twice.
    if (!std::exchange(m_autosavePending, false) || !m_recovery)
        return;
    QString error;
    // A failed autosave keeps the previous one; the user's own saves are
    // unaffected, so it is not worth a message after every operation.
    m_recovery->save(currentSession(), error);
}

// Returns true only if a session was restored. With nothing to recover, a No, or a file that
// cannot be opened, it returns false with the chain untouched by the autosave.
bool FormMain::offerRestore()
{
    if (!m_recovery || !m_recovery->start())
        return false;
    if (showMessage(u"Quarlen Search did not end normally last time. Restore the session it was working on?"_s,
                    u"Restore Session"_s, Icon::None, Buttons::YesNo)
        != Answer::Yes)
        return false;
    setEnabled(true);
    if (!openSessionFile(m_recovery->autosaveFileName(), u"Restore Session"_s)) {
        // Undoes the enabling above, so that after a failure the window waits disabled for the
        // session to be started another way.
        setEnabled(false);
        return false;
    }
    // The restored chain is in none of the user's files, and a normal end
    // deletes the autosave: closing asks to save it, as after any change.
    m_unsaved = true;
    return true;
}

ExportList FormMain::exportListOf(ExportedList which) const
{
    if (which == ExportedList::Search) {
        return shownList(*m_searchTab->resultList(),
                         [this](int row, ExportRow &out) { out.record = m_searchTab->resultRecord(row); });
    }
    // Search has already returned above, so the last branch can only be the citing list.
    const ChainListKind kind = which == ExportedList::Pearls ? ChainListKind::Pearl
                               : which == ExportedList::Cited ? ChainListKind::Cited
                                                              : ChainListKind::Citing;
    const ChainListModel &model = rows(kind);
    return shownList(*list(kind), [&](int row, ExportRow &out) {
        // Two steps lead from row to article: the model row gives the chain index, and that gives
        // the full record, which holds more than the cells shown.
        out.record = m_chain->GetRecord(model.chainIndexAt(row));
        out.linkedPearls = model.rowAt(row).links;
    });
}

void FormMain::exportList(ExportedList which, ListExport::Format format)
{
    if (operationRunning())
        return;
    m_exportDialog->setWindowTitle(u"Export List"_s);
    // One dialog serves every format, so its suffix and filter are set anew each time; otherwise a
    // RIS export after a CSV one would still offer CSV.
    m_exportDialog->setDefaultSuffix(ListExport::extension(format));
    m_exportDialog->setNameFilters({ListExport::fileFilter(format)});
    const QString FileName = m_desktop->chooseFile(*m_exportDialog, Desktop::FileMode::Save, QString());
    if (FileName.isEmpty())
        return;
    const BusyPointer busy;
    // Search results are not linked to pearls: all of them go out.
    const qint32 minLinked = which == ExportedList::Search ? 0 : m_exportMinLinked;
    // The whole list is handed over together with the limit, and only a failed write is reported
    // to the user.
    if (ListExport::write(FileName, format, exportListOf(which), minLinked) == ExportOutcome::WriteFailed)
        showMessage(u"Export failed"_s, applicationTitle(), Icon::Error, Buttons::Ok);
}

void FormMain::mExportMinLinked_Click()
{
    const std::optional<int> chosen =
        m_desktop->askNumber(this, u"Export List"_s,
                             u"Export the rows of the pearl, cited and citing lists linked to at least this many "
                             u"pearls (0 for every row):"_s,
                             m_exportMinLinked, 0, 32767);
    // Tests for a missing answer, not for zero: 0 is a valid choice that exports every row, while
    // no answer keeps the earlier limit.
    if (!chosen)
        return;
    m_exportMinLinked = *chosen;
    m_exportMinLinkedItem->setText(exportRowsText(m_exportMinLinked));
}
