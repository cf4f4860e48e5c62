// The Pearl List file commands: loading a list of references and saving the
// pearls as RIS.

#include "ui/FormMain.h"

void FormMain::mImportRIS_Click() {}
void FormMain::mExportRIS_Click() {}
void FormMain::mExportRISAs_Click() {}
