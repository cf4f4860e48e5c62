#pragma once

#include "chain/UserInteraction.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <functional>

// A UserInteraction for tests: records every caption and message, answers
// messages from a script, and runs an optional hook whenever the code under
// test lets the window process its events.
class ScriptedInteraction : public UserInteraction
{
public:
    struct Message
    {
        QString text;
        QString title;
        Icon icon;
        Buttons buttons;
        Answer answer;
        QString detailedText;
    };

    QString caption() const override { return m_caption; }
    void setCaption(const QString &caption) override;
    void processPendingEvents() override;
    Answer showMessage(const QString &text, const QString &title, Icon icon, Buttons buttons,
                       const QString &detailedText = QString()) override;

    // Answers given to the next messages, in order. When the script is empty
    // a message gets the first button of its set (Ok, Yes or Retry), except
    // RetryCancel, which gets Cancel so that a stuck test ends.
    void scriptAnswers(const QList<Answer> &answers);

    // Runs inside processPendingEvents(), e.g. to try re-entrant calls.
    std::function<void()> onProcessEvents;

    // When set, processPendingEvents() also runs the Qt event loop once.
    bool runQtEvents = true;

    QList<QString> captions;
    QList<Message> messages;
    int processEventsCalls = 0;

private:
    QString m_caption;
    QQueue<Answer> m_answers;
};
