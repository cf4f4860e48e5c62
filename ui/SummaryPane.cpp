/*
 * Lays out a read-only text box that shows one article's summary, with a notice floating above it
 * and two hidden line edits that serve as storage. showArticle() fills the box and the hidden
 * fields together, so shownPK() and shownClusterID() name the article on view. setLookingUp() only
 * switches between notice and box and leaves the texts alone.
 */
#include "ui/SummaryPane.h"

#include "chain/ArticleRecord.h"
#include "ui/ArticleSummary.h"
#include "ui/ControlLook.h"
#include "ui/NoticePanel.h"

#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using ControlLook::namedFont;
using ControlLook::setBackground;

SummaryPane::SummaryPane(QWidget *parent) : QWidget(parent)
{
    m_summaryFrame = new QFrame(this);
    m_summaryFrame->setObjectName(u"SummaryFrame"_s);
    m_summaryFrame->setFrameShape(QFrame::NoFrame);
    setBackground(m_summaryFrame, QPalette::Window, QColor(192, 192, 192));
    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(4, 4, 4, 4);
    pageLayout->addWidget(m_summaryFrame);

    m_metaData = new QPlainTextEdit(m_summaryFrame);
    m_metaData->setObjectName(u"MetaData"_s);
    m_metaData->setReadOnly(true);
    m_metaData->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_metaData->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_metaData->setFont(namedFont("Courier New", 9.75));
    setBackground(m_metaData, QPalette::Base, QColor(255, 224, 192));
    auto *frameLayout = new QVBoxLayout(m_summaryFrame);
    frameLayout->setContentsMargins(8, 8, 8, 8);
    frameLayout->addWidget(m_metaData);

    m_lookingUp = new NoticePanel(u"Searching for missing fields..."_s, u"Label8"_s, m_summaryFrame);
    m_lookingUp->setObjectName(u"MessageFrame0"_s);
    // Placed by hand and added to no layout here, so it covers part of the text box instead of
    // taking room from it; raise() puts it above the box.
    m_lookingUp->setGeometry(376, 144, 297, 49);
    m_lookingUp->raise();

    for (int i = 0; i < 2; ++i) {
        m_idNum[i] = new QLineEdit(this);
        m_idNum[i]->setObjectName(u"IDNum%1"_s.arg(i));
        m_idNum[i]->setEnabled(false);
        m_idNum[i]->hide();
    }
}

void SummaryPane::showArticle(const ArticleRecord &record)
{
    // Slot 0 holds the PK and slot 1 the ClusterID; the two getters below rely on the same
    // positions.
    m_idNum[0]->setText(record.PK);
    m_idNum[1]->setText(record.ClusterID);
    m_metaData->setPlainText(articleSummaryText(record));
}

QString SummaryPane::shownPK() const
{
    // Empty until the first showArticle().
    return m_idNum[0]->text();
}

QString SummaryPane::shownClusterID() const
{
    return m_idNum[1]->text();
}

void SummaryPane::setLookingUp(bool lookingUp)
{
    m_lookingUp->setVisible(lookingUp);
    m_metaData->setEnabled(!lookingUp);
}
