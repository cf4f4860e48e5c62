// The Pearl List file commands: loading an RIS bibliography as the pearls of
// a new chain, and saving the pearls as RIS (or as XML records).

#include "ui/FormMain.h"

#include "bibliography/ChainRecords.h"
#include "bibliography/RisFileCheck.h"
#include "bibliography/XmlRecordExport.h"
#include "chain/MASCitationChain.h"
#include "ui/BusyPointer.h"
#include "ui/WindowOperationGuard.h"
#include "ui/WindowSettings.h"

#include <QFileDialog>
#include <QFileInfo>

using namespace Qt::StringLiterals;

QString FormMain::showReq(Desktop::FileMode mode)
{
    const QString chosen = m_desktop->chooseFile(*m_req, mode, m_reqFileName);
    if (!chosen.isEmpty())
        m_reqFileName = chosen;
    return chosen;
}

void FormMain::mImportRIS_Click()
{
    ImportRIS();
}

void FormMain::ImportRIS()
{
    m_req->setWindowTitle(u"Load Pearl List"_s);
    m_reqFileName.clear();
    const QString FileName = showReq(Desktop::FileMode::Open);
    if (FileName.isEmpty() || m_chain->isBusy())
        return;

    WindowOperationGuard operation(*this);
    // Opened and checked before the chain is cleared, and kept open for the
    // load, so that a file that cannot be loaded (or goes away meanwhile)
    // costs the user nothing.
    RisLineReader lines;
    if (!RisFileCheck::openLoadable(lines, FileName, *this))
        return;

    BusyPointer busy;
    m_chain->Clear();
    m_chain->ImportRIS(lines, FileName, m_maxCiting, *this);
    rememberPearlListFolder(FileName);

    RefreshChainLists();
    // The selection is set before the summary, so that the Article menu
    // follows the article shown rather than an index of the old chain.
    m_selectedIndex = 1;
    ShowArticleSummary(1);
    setChainListsEnabled(true);
}

void FormMain::mExportRIS_Click()
{
    m_req->setWindowTitle(u"Save Pearl List As"_s);
    m_reqFileName = m_pearlListFileName;
    QString FileName = m_pearlListFileName;
    if (FileName.isEmpty())
        FileName = showReq(Desktop::FileMode::Save);
    if (FileName.isEmpty())
        return;

    BusyPointer busy;
    savePearlListTo(FileName);
}

void FormMain::mExportRISAs_Click()
{
    m_req->setWindowTitle(u"Save Pearl List As"_s);
    m_reqFileName = m_pearlListFileName;
    const QString FileName = showReq(Desktop::FileMode::Save);
    if (FileName.isEmpty())
        return;

    savePearlListTo(FileName);
}

void FormMain::savePearlListTo(const QString &FileName)
{
    // An empty Pearl List and a file that cannot be written both fail; the
    // remembered file and the unsaved state then stay as they were.
    if (!m_chain->ExportRIS(FileName, 0)) {
        showMessage(u"Export failed"_s, applicationTitle(), Icon::Error, Buttons::Ok);
        return;
    }
    m_pearlListFileName = FileName;
    m_unsaved = false;
    rememberPearlListFolder(FileName);
}

void FormMain::rememberPearlListFolder(const QString &fileName)
{
    WindowSettings::rememberPearlListFile(fileName);
    m_req->setDirectory(QFileInfo(fileName).absolutePath());
}

bool FormMain::SavePearl(const QString & /*FileName*/)
{
    // The file written is the one the user chooses in the dialog.
    const QString chosen = showReq(Desktop::FileMode::Save);
    if (chosen.isEmpty())
        return false;
    if (!XmlRecordExport::SavePearl(chosen, ChainRecords::of(*m_chain))) {
        showMessage(u"Export failed"_s, applicationTitle(), Icon::Error, Buttons::Ok);
        return false;
    }
    return true;
}
