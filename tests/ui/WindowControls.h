/*
 * Resolves the main window's widgets, menus and actions into typed pointers in one pass, so that
 * tests can drive them directly. The first controls() call for a form runs every lookup and parks
 * the result in a child object of that form; later calls return the same structure, so the
 * pointers are a snapshot from that first call. A name that finds nothing ends the test program at
 * once, which lets tests use the looked-up controls without null checks. newSession() is separate:
 * it searches afresh on each call, needs no WindowControls object and can return null.
 */
#pragma once

// The main window's controls for tests, found by the object names the
// window gives them, once per window.

#include "ui/ChainListModel.h"
#include "ui/DetailListView.h"
#include "ui/FormMain.h"
#include "ui/FormNewSession.h"
#include "ui/NoticePanel.h"
#include "ui/TextListModel.h"

#include <QAction>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <array>

namespace UiTest {

struct WindowControls
{
    explicit WindowControls(const QObject &form)
    {
        find(form, CitedList, "CitedList");
        find(form, PearlList, "PearlList");
        find(form, CitingList, "CitingList");
        find(form, SearchResult, "SearchResult");
        // The models come from the lists, so the four list lookups above have to run first.
        // qobject_cast gives null if a list holds another kind of model; find() does not cover
        // these four pointers.
        CitedRows = qobject_cast<ChainListModel *>(CitedList->rows());
        PearlRows = qobject_cast<ChainListModel *>(PearlList->rows());
        CitingRows = qobject_cast<ChainListModel *>(CitingList->rows());
        SearchResultRows = qobject_cast<TextListModel *>(SearchResult->rows());
        find(form, CitedStatus, "CitedStatus");
        find(form, PearlStatus, "PearlStatus");
        find(form, CitingStatus, "CitingStatus");
        // The index becomes part of the object name: i = 2 looks up "MessageFrame2" and stores it
        // in MessageFrame[2].
        for (int i = 0; i < 4; ++i)
            find(form, MessageFrame[i], QStringLiteral("MessageFrame%1").arg(i));
        find(form, SSTab1, "SSTab1");
        find(form, SummaryFrame, "SummaryFrame");
        find(form, MetaData, "MetaData");
        find(form, Frame2, "Frame2");
        for (int i = 0; i < 2; ++i)
            find(form, IDNum[i], QStringLiteral("IDNum%1").arg(i));
        find(form, Req, "Req");
        find(form, mSession, "mSession");
        find(form, mArticle, "mArticle");
        find(form, mNew, "mNew");
        find(form, mImportRIS, "mImportRIS");
        find(form, mExportRIS, "mExportRIS");
        find(form, mExportRISAs, "mExportRISAs");
        find(form, mSettings, "mSettings");
        find(form, mEndSession, "mEndSession");
        find(form, mAddPearl, "mAddPearl");
        find(form, mRemovePearl, "mRemovePearl");
        find(form, mGoToSource, "mGoToSource");
        find(form, mGetPrePrint, "mGetPrePrint");
        find(form, mDeleteArticle, "mDeleteArticle");
        find(form, editMenu, "editMenu");
        find(form, undo, "undo");
        find(form, Label3, "Label3");
        find(form, Label4, "Label4");
        find(form, Label5, "Label5");
        find(form, Label6, "Label6");
        find(form, Label7, "Label7");
        for (int i = 0; i < 5; ++i)
            find(form, ASQField[i], QStringLiteral("ASQField%1").arg(i));
        find(form, Search, "Search");
    }

    // The new-session dialog exists only after Form_Load().
    static FormNewSession *newSession(const QObject &form) { return form.findChild<FormNewSession *>(); }

    // All these pointers are borrowed: the objects belong to the window, and nothing here deletes
    // them.
    ChainListModel *CitedRows = nullptr;
    ChainListModel *PearlRows = nullptr;
    ChainListModel *CitingRows = nullptr;
    TextListModel *SearchResultRows = nullptr;
    DetailListView *CitedList = nullptr;
    DetailListView *PearlList = nullptr;
    DetailListView *CitingList = nullptr;
    DetailListView *SearchResult = nullptr;
    QLabel *CitedStatus = nullptr;
    QLabel *PearlStatus = nullptr;
    QLabel *CitingStatus = nullptr;
    // 0 missing fields, 1 topic search, 2 cited articles, 3 citing articles
    std::array<NoticePanel *, 4> MessageFrame{};
    QTabWidget *SSTab1 = nullptr;
    QFrame *SummaryFrame = nullptr;
    QPlainTextEdit *MetaData = nullptr;
    QFrame *Frame2 = nullptr;
    std::array<QLineEdit *, 2> IDNum{};
    QFileDialog *Req = nullptr;
    QMenu *mSession = nullptr;
    QMenu *mArticle = nullptr;
    QAction *mNew = nullptr;
    QAction *mImportRIS = nullptr;
    QAction *mExportRIS = nullptr;
    QAction *mExportRISAs = nullptr;
    QAction *mSettings = nullptr;
    QAction *mEndSession = nullptr;
    QAction *mAddPearl = nullptr;
    QAction *mRemovePearl = nullptr;
    QAction *mGoToSource = nullptr;
    QAction *mGetPrePrint = nullptr;
    QAction *mDeleteArticle = nullptr;
    QMenu *editMenu = nullptr;
    QAction *undo = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label7 = nullptr;
    // CorpusWindow::search() fills 0 with the text, 1 with the title, 2 with the author and 3 with
    // the first year; it leaves 4 as it is.
    std::array<QLineEdit *, 5> ASQField{};
    QPushButton *Search = nullptr;

private:
    // T is deduced from the member passed in, so the declared type is part of the search: an
    // object with the right name but another class counts as not found. The search covers all
    // descendants of the form, not just its direct children.
    template<typename T>
    static void find(const QObject &form, T *&control, const QString &name)
    {
        control = form.findChild<T *>(name);
        if (!control)
            qFatal("the window has no %s named %s", T::staticMetaObject.className(), qPrintable(name));
    }
    // Takes the plain literals and forwards them as a QString, which selects the overload above.
    template<typename T>
    static void find(const QObject &form, T *&control, const char *name)
    {
        find(form, control, QString::fromLatin1(name));
    }
};

// The controls of a window, looked up on first use and kept with it.
inline const WindowControls &controls(const FormMain &form)
{
    // A local class cannot carry Q_OBJECT, so the holder is searched for as a plain QObject by
    // name and then identified with dynamic_cast.
    struct Holder : QObject
    {
        explicit Holder(const FormMain &form) : found(form) {}
        WindowControls found;
    };
    auto *holder = dynamic_cast<Holder *>(
        form.findChild<QObject *>(QStringLiteral("WindowControlsHolder"), Qt::FindDirectChildrenOnly));
    if (!holder) {
        // The lookups run inside this constructor, before the holder joins the form, so they never
        // meet the holder itself.
        holder = new Holder(form);
        holder->setObjectName(QStringLiteral("WindowControlsHolder"));
        // Parenting needs a non-const form, though callers may have only a const one. The form
        // then deletes the holder, so the returned reference must not outlive the window.
        holder->setParent(const_cast<FormMain *>(&form));
    }
    return holder->found;
}

} // namespace UiTest
