#pragma once

#include <QString>

struct ArticleRecord;

// The text of the "Article Summary" box: ten labelled lines joined by CR LF,
// each field as the record holds it.
QString articleSummaryText(const ArticleRecord &record);
