// The Session and Article menu commands, the chain's progress events while a
// pearl is added, and the question asked before the window closes.
//
// Not built yet: every command does nothing for now.

#include "ui/FormMain.h"

void FormMain::mNew_Click() {}
void FormMain::mEndSession_Click() {}
void FormMain::mAddPearl_Click() {}
void FormMain::mRemovePearl_Click() {}
void FormMain::mGoToSource_Click() {}
void FormMain::mGetPrePrint_Click() {}
void FormMain::mDeleteArticle_Click() {}

void FormMain::Chain_PearlAdded() {}
void FormMain::Chain_CitedAdded() {}
void FormMain::Chain_CitingAdded() {}

void FormMain::QueryUnload() {}
