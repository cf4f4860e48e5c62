/*
 * Gathers failed records in two growing texts, one for the message and one for the details, and
 * tracks how much of the first is shown.
 */
#include "bibliography/RisImportFailures.h"

#include "chain/UserInteraction.h"

using namespace Qt::StringLiterals;

void RisImportFailures::add(const QString &author, const QString &title)
{
    ++m_count;
    const QString entry = author.toUpper() + u", "_s + title + u"; "_s;
    m_list += entry;
    // Only the blank after the semicolon is cut: "SMITH, Title; " becomes the line "SMITH,
    // Title;".
    m_lines += entry.chopped(1) + u'\n';
    // Entries are shown in file order up to the first one that does not fit.
    m_showing = m_showing && m_shown < kEntriesShown && m_shownLength + entry.size() <= kShownTextLength;
    // Once false, m_showing stays false, as the shown text is a prefix of m_list. With 3990
    // characters shown, an entry of 30 is left out, and so is a later one of 8 that would fit.
    if (m_showing) {
        ++m_shown;
        m_shownLength += entry.size();
    }
}

QString RisImportFailures::messageText() const
{
    QString text = u"Import of the following "_s + QString::number(m_count) + u" articles failed: "_s
                   + m_list.left(m_shownLength);
    if (m_shown < m_count)
        text += u"\n\n... and "_s + QString::number(m_count - m_shown)
                + u" more, all of them listed under \"Show Details...\"."_s;
    return text;
}

QString RisImportFailures::detailedText() const
{
    return m_shown < m_count ? m_lines : QString();
}

void RisImportFailures::report(UserInteraction &CallingForm) const
{
    if (isEmpty())
        return;
    CallingForm.showMessage(messageText(), u"ZRM Import"_s, UserInteraction::Icon::Information,
                            UserInteraction::Buttons::Ok, detailedText());
}
