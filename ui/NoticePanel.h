#pragma once

#include <QFrame>

class QHBoxLayout;
class QLabel;

// A borderless coloured panel with one centred line naming the work that
// runs while it is shown.
class NoticePanel : public QFrame
{
    Q_OBJECT

public:
    NoticePanel(const QString &text, const QString &labelName, QWidget *parent);

    QLabel *label() const { return m_label; }

    // Gives the panel a "Cancel" button for the work it names.
    void addCancelButton();

Q_SIGNALS:
    void cancelClicked();

private:
    QLabel *m_label;
};
