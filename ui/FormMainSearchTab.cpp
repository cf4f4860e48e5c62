// The "Search" tab: the topic search controls on Frame2 and the search
// result list SearchResult (its columns are set up at start-up, its header
// clicks sort like the chain lists).

#include "ui/FormMain.h"

void FormMain::BuildSearchTab() {}
void FormMain::SearchResult_ItemClick(int) {}
void FormMain::SearchResult_MouseUp(Qt::MouseButton, const QPoint &) {}
void FormMain::RunSearch() {}
void FormMain::AddSearchResultAsPearl() {}
