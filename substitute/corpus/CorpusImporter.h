#pragma once

#include "substitute/corpus/CorpusText.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

// Builds the service's database from the corpus folder: the ACL Anthology
// Network metadata and links (aan/) and the Semantic Scholar sample records
// (s2ag-sample/). The database is written beside the target and renamed into
// place, so a half-built file never stands under the target's name.
class CorpusImporter
{
public:
    struct Paper
    {
        std::int64_t id = 0;
        QString sourceKey;
        QString title;
        QString abstract;
        int year = 0;
        QString doi;
        int type = 1;
        int venueKind = 0; // 0: no venue known
        QString venueName;
        QString venueShortName;
        QStringList fullVersionUrls;
        QList<CorpusText::PersonName> authors;
        QStringList keywords;
    };

    struct Summary
    {
        int aanPapers = 0;
        int semanticScholarPapers = 0;
        int linksRead = 0;
        int linksInside = 0;
        int selfCitations = 0;
        QStringList unknownEntities;
    };

    explicit CorpusImporter(QString corpusDir);

    // Throws std::runtime_error with a plain message on any failure.
    Summary importInto(const std::string &databasePath);

    // Parsing, exposed for the tests.
    static QList<Paper> parseAanMetadata(std::string_view fileBytes);
    static Paper parseSemanticScholarRecord(std::string_view jsonLine);

private:
    QString m_corpusDir;
};
