#pragma once

#include <QWidget>
#include <array>

struct ArticleRecord;
class NoticePanel;
class QFrame;
class QLineEdit;
class QPlainTextEdit;

// The "Article Summary" tab: the summary of one article in the text box
// MetaData, the notice shown while the article's missing fields are looked
// up, and the two hidden fields that keep the shown article's PK and
// ClusterID for "Add to Pearl".
class SummaryPane : public QWidget
{
    Q_OBJECT

public:
    explicit SummaryPane(QWidget *parent = nullptr);

    // Writes the record's PK and ClusterID into the hidden fields and its
    // summary into the box.
    void showArticle(const ArticleRecord &record);
    QString shownPK() const;
    QString shownClusterID() const;

    // While the missing fields are looked up: the notice shown, the box disabled.
    void setLookingUp(bool lookingUp);

private:
    QFrame *m_summaryFrame = nullptr;
    QPlainTextEdit *m_metaData = nullptr;
    NoticePanel *m_lookingUp = nullptr;
    std::array<QLineEdit *, 2> m_idNum{};
};
