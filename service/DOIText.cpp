/*
 * Strips one leading resolver prefix or label from a DOI, and compares two DOIs in that stripped
 * form.
 */
#include "service/DOIText.h"

#include <QRegularExpression>

QString DOIText::bare(const QString &text)
{
    static const QRegularExpression prefix(
        QStringLiteral(R"(^(?:(?:https?://)?(?:dx\.)?doi\.org/|doi:\s*))"),
        QRegularExpression::CaseInsensitiveOption);
    QString doi = text.trimmed();
    const QRegularExpressionMatch match = prefix.match(doi);
    if (match.hasMatch())
        doi.remove(0, match.capturedLength());
    // The pattern takes blanks after "doi:" but not after "doi.org/", so those are trimmed here.
    return doi.trimmed();
}

bool DOIText::same(const QString &a, const QString &b)
{
    const QString left = bare(a);
    return !left.isEmpty() && left.compare(bare(b), Qt::CaseInsensitive) == 0;
}
