/*
 * Decides whether a file can be loaded and turns the answer into a message. The result of opening
 * comes first, then a search for a TY line, and only when there is none are BibTeX and DOIs tried.
 * confirmLoadable works with a reader of its own, while openLoadable uses the caller's, which is
 * left open and rewound for the load.
 */
#include "bibliography/RisFileCheck.h"

#include "bibliography/PearlListFormat.h"
#include "bibliography/RisRecordReader.h"
#include "chain/UserInteraction.h"

#include <QDir>

using namespace Qt::StringLiterals;

RisFileCheck::Problem RisFileCheck::problemOf(RisLineReader::OpenResult openResult)
{
    switch (openResult) {
    case RisLineReader::OpenResult::Opened: return Problem::None;
    case RisLineReader::OpenResult::CannotOpen: return Problem::CannotOpen;
    case RisLineReader::OpenResult::CannotRead: return Problem::CannotRead;
    case RisLineReader::OpenResult::Empty: return Problem::Empty;
    }
    // A value outside the enumeration counts as unreadable, not as loadable.
    return Problem::CannotRead;
}

RisFileCheck::Problem RisFileCheck::problemOf(const QString &FileName)
{
    RisLineReader lines;
    const Problem openProblem = problemOf(lines.open(FileName));
    if (openProblem != Problem::None)
        return openProblem;
    return problemOf(lines, FileName);
}

RisFileCheck::Problem RisFileCheck::problemOf(RisLineReader &lines, const QString &FileName)
{
    Problem problem = Problem::NoRecord;
    while (!lines.atEnd()) {
        // With an empty tag list readLine keeps no line whole but cuts longer ones to the tag
        // length, so a huge line takes little memory and the tag can still be compared.
        if (RisReference::tagOf(lines.readLine(QList<QByteArray>())) == u"TY "_s) {
            problem = Problem::None;
            break;
        }
    }
    // readFailed() has to be asked before rewind(), which resets it. A failed read also makes
    // atEnd() true, so without this test a broken read would pass for a file without records.
    if (lines.readFailed() || !lines.rewind())
        return Problem::CannotRead;
    // Pearl Lists may also be BibTeX files or lists of DOIs; the file was
    // just read through for "TY " lines.
    if (problem == Problem::NoRecord && PearlListFormat::ofOtherThanRis(FileName) != PearlListFormat::Format::None)
        problem = Problem::None;
    return problem;
}

QString RisFileCheck::messageTitle()
{
    return u"Load Pearl List"_s;
}

QString RisFileCheck::messageText(Problem problem, const QString &FileName)
{
    const QString name = QDir::toNativeSeparators(FileName);
    switch (problem) {
    case Problem::None: return QString();
    case Problem::CannotOpen: return u"The file "_s + name + u" cannot be opened."_s;
    case Problem::CannotRead: return u"The file "_s + name + u" cannot be read."_s;
    case Problem::Empty: return u"The file "_s + name + u" is empty."_s;
    case Problem::NoRecord:
        return u"The file "_s + name
               + u" holds no RIS record (no line begins with \"TY \"), no BibTeX entry and no DOI."_s;
    }
    return QString();
}

void RisFileCheck::report(Problem problem, const QString &FileName, UserInteraction &CallingForm)
{
    if (problem == Problem::None)
        return;
    // A file that cannot be opened or read is shown as an error; one that is empty or holds
    // nothing to load is only a warning.
    const bool unreadable = problem == Problem::CannotOpen || problem == Problem::CannotRead;
    CallingForm.showMessage(messageText(problem, FileName), messageTitle(),
                            unreadable ? UserInteraction::Icon::Error : UserInteraction::Icon::Warning,
                            UserInteraction::Buttons::Ok);
}

bool RisFileCheck::confirmLoadable(const QString &FileName, UserInteraction &CallingForm)
{
    // The reader used for this check is gone when the call returns, so a later load has to open
    // the file again.
    const Problem problem = problemOf(FileName);
    report(problem, FileName, CallingForm);
    return problem == Problem::None;
}

bool RisFileCheck::openLoadable(RisLineReader &lines, const QString &FileName, UserInteraction &CallingForm)
{
    Problem problem = problemOf(lines.open(FileName));
    // The content is examined only after a successful open, so an open problem is reported as it
    // is.
    if (problem == Problem::None)
        problem = problemOf(lines, FileName);
    // Called without a condition, since report() shows nothing for Problem::None.
    report(problem, FileName, CallingForm);
    return problem == Problem::None;
}
