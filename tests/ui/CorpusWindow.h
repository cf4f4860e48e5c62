#pragma once

// A main window after a cold start, talking to the substitute service that
// serves the shipped corpus: messages go to a script, the pop-up menu to a
// chosen command, and browser calls are captured.

#include "SessionStart.h"
#include "TestDesktop.h"
#include "UiTestSupport.h"

#include "service/ServiceSettings.h"
#include "support/ScriptedInteraction.h"
#include "support/SubstituteService.h"
#include "ui/FormMain.h"
#include "ui/SearchTab.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace UiTest {

// The service for a whole test program; settings point at it.
inline std::unique_ptr<SubstituteService> startCorpusService(const QStringList &extraArguments = {})
{
    auto service = std::make_unique<SubstituteService>(QStringLiteral(QUARLEN_BINARY_DIR), extraArguments);
    if (service->isRunning()) {
        ServiceSettings::setSearchServiceURL(service->searchServiceURL());
        ServiceSettings::setApplicationID(SubstituteService::defaultApplicationID());
    }
    return service;
}

// Closing the main window ends the program with QCoreApplication::exit(),
// after which every event loop returns at once, the waits for the service
// among them. A run of the application's own loop clears that again.
inline void rearmEventLoops()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

struct CorpusWindow
{
    std::unique_ptr<FormMain> form = std::make_unique<FormMain>();
    ScriptedInteraction messages;
    QList<QUrl> openedUrls;
    // The pop-up's visible items at each pop-up, with "-" for separators.
    QList<QStringList> popupItems;
    // The item to choose in the next pop-ups; null chooses nothing.
    QAction *popupChoice = nullptr;

    CorpusWindow()
    {
        form->Form_Load();
        startColdSession(*form);
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("the main window did not become active");
        TestDesktop &desktop = desktopOf(*form);
        desktop.messages = &messages;
        desktop.urlOpener = [this](const QUrl &url) { openedUrls.append(url); };
        desktop.popUp = [this](QMenu *menu, const QPoint &) {
            QStringList shown;
            for (const QAction *item : menu->actions()) {
                if (item->isVisible())
                    shown.append(item->isSeparator() ? QStringLiteral("-") : item->text());
            }
            popupItems.append(shown);
            if (popupChoice)
                popupChoice->trigger();
        };
    }

    const WindowControls &ui() const { return controls(*form); }

    ~CorpusWindow()
    {
        form.reset();
        rearmEventLoops();
    }

    // Fills the fields and clicks Search.
    void search(const QString &text, const QString &title = {}, const QString &author = {},
                const QString &firstYear = {})
    {
        ui().ASQField[0]->setText(text);
        ui().ASQField[1]->setText(title);
        ui().ASQField[2]->setText(author);
        ui().ASQField[3]->setText(firstYear);
        ui().Search->click();
    }

    // The result row whose "PK" cell is pk, -1 for none.
    int searchRowOf(const QString &pk) const
    {
        for (int row = 0; row < ui().SearchResultRows->rowCount(); ++row) {
            if (ui().SearchResultRows->cellText(row, SearchTab::kPKColumn) == pk)
                return row;
        }
        return -1;
    }

    // A left click on the row, then a right click that pops up the Article
    // menu and chooses `choice` there.
    void chooseForSearchRow(int row, QAction *choice)
    {
        clickRow(ui().SearchResult, row);
        popupChoice = choice;
        clickRow(ui().SearchResult, row, Qt::RightButton);
        popupChoice = nullptr;
    }
};

} // namespace UiTest
