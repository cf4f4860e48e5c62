#pragma once

#include "chain/ArticleRecord.h"

#include <QString>

class MASCitationChain;

// Articles for the chain benchmarks: PK "<n>", a title of realistic length
// unique to n, so lookups by either key find exactly one record.
ArticleRecord syntheticArticle(qint32 n);
void growChain(MASCitationChain &chain, qint32 size);
