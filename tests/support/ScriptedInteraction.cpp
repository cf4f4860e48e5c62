/*
 * Answers the code under test without a user: each call leaves a record, and a message takes its
 * reply from the scripted queue or, when that is empty, from its button set.
 */
#include "ScriptedInteraction.h"

#include <QCoreApplication>

void ScriptedInteraction::setCaption(const QString &caption)
{
    m_caption = caption;
    captions.append(caption);
}

void ScriptedInteraction::processPendingEvents()
{
    ++processEventsCalls;
    if (runQtEvents)
        QCoreApplication::processEvents();
    // The hook runs after the count has gone up, so a hook that calls back in here must end the
    // recursion itself.
    if (onProcessEvents)
        onProcessEvents();
}

UserInteraction::Answer ScriptedInteraction::showMessage(const QString &text, const QString &title,
                                                         Icon icon, Buttons buttons, const QString &detailedText)
{
    Answer answer = Answer::Ok;
    if (!m_answers.isEmpty()) {
        answer = m_answers.dequeue();
    } else {
        switch (buttons) {
        case Buttons::Ok: answer = Answer::Ok; break;
        case Buttons::YesNo: answer = Answer::Yes; break;
        case Buttons::RetryCancel: answer = Answer::Cancel; break;
        }
    }
    messages.append({text, title, icon, buttons, answer, detailedText});
    return answer;
}

void ScriptedInteraction::scriptAnswers(const QList<Answer> &answers)
{
    for (Answer a : answers)
        m_answers.enqueue(a);
}
