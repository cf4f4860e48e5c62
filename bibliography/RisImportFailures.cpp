#include "bibliography/RisImportFailures.h"

#include "chain/UserInteraction.h"

using namespace Qt::StringLiterals;

void RisImportFailures::add(const QString &author, const QString &title)
{
    ++m_count;
    m_list += author.toUpper() + u", "_s + title + u"; "_s;
}

QString RisImportFailures::messageText() const
{
    return u"Import of the following "_s + QString::number(m_count) + u" articles failed: "_s + m_list;
}

void RisImportFailures::report(UserInteraction &CallingForm) const
{
    if (isEmpty())
        return;
    CallingForm.showMessage(messageText(), u"ZRM Import"_s, UserInteraction::Icon::Information,
                            UserInteraction::Buttons::Ok);
}
