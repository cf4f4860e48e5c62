#pragma once

#include "chain/ArticleRecord.h"

#include <QList>
#include <QString>

// The authors of a record, from FirstAuthor ("Last, First") and CoAuthors
// ("Last, First, " for every further author), in the service's order.
struct ArticleAuthor
{
    QString last;
    QString first;

    // "Last, First"; "Last" alone when there is no first name.
    QString text() const;
};

namespace ArticleAuthors {

QList<ArticleAuthor> of(const ArticleRecord &record);

} // namespace ArticleAuthors
