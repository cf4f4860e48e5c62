#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Answers of the academic search service in its compact JSON shape, for the
// scripted server of the import tests.
namespace ServiceAnswer {

struct Publication
{
    QString ID;
    QString Title;
    QString AuthorLastName;
    QString AuthorFirstName;
    QString DOI;
    int CitationCount = 0;
    int ReferenceCount = 0;
};

QByteArray publications(const QList<Publication> &results);

} // namespace ServiceAnswer
