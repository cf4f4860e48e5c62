#pragma once

#include "bibliography/RisLineReader.h"

#include <QString>

class UserInteraction;

// Whether a file can be loaded as a Pearl List, and the message that says
// why not. The window checks a chosen file before it clears the chain, so
// that picking an unreadable file does not cost the user the chain; the
// import reports the same problems should the file change in between.
namespace RisFileCheck {

enum class Problem {
    None,
    CannotOpen,
    CannotRead,
    Empty,
    NoRecord, // no line begins with "TY ", and it is no BibTeX file or DOI list either
};

// Reads the whole file (as the import would) looking for a "TY " line, and
// failing that, for BibTeX entries or DOIs.
Problem problemOf(const QString &FileName);
Problem problemOf(RisLineReader::OpenResult openResult);
// The same for an open reader, which is then back at its first line.
Problem problemOf(RisLineReader &lines, const QString &FileName);

QString messageTitle(); // "Load Pearl List"
QString messageText(Problem problem, const QString &FileName);

// Shows the problem's message box; nothing for Problem::None.
void report(Problem problem, const QString &FileName, UserInteraction &CallingForm);

// True when the file can be loaded; otherwise shows why not and returns false.
bool confirmLoadable(const QString &FileName, UserInteraction &CallingForm);
// The same, reading through `lines`, which keeps the file open and is left
// at its first line for the load: an RIS file checked this way cannot vanish
// or change before it is loaded. (BibTeX files and DOI lists are read again
// by name; one changed in between loads as it then is, or fails with a
// message.)
bool openLoadable(RisLineReader &lines, const QString &FileName, UserInteraction &CallingForm);

} // namespace RisFileCheck
