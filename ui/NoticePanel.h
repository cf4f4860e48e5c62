#pragma once

#include <QFrame>

class QLabel;

// A borderless coloured panel with one centred line naming the work that
// runs while it is shown.
class NoticePanel : public QFrame
{
    Q_OBJECT

public:
    NoticePanel(const QString &text, const QString &labelName, QWidget *parent);

    QLabel *label() const { return m_label; }

private:
    QLabel *m_label;
};
