#pragma once

#include <QString>

// DOIs as bibliography files and services write them: bare ("10.1000/xyz"),
// as a resolver link ("https://doi.org/10.1000/xyz", also dx.doi.org and
// http) or with a "doi:" label. DOIs ignore letter case.
namespace DOIText {

// The DOI without blanks around it and without a resolver prefix or label;
// its letter case is kept.
QString bare(const QString &text);

// Whether two texts name the same DOI; an empty DOI names none.
bool same(const QString &a, const QString &b);

} // namespace DOIText
