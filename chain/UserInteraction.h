#pragma once

#include <QString>

// Everything the domain code (chain, service, bibliography) asks of the user
// and of the window it runs for. The main window implements it with real
// widgets; tests implement it with a scripted fake. Parameters of this type
// are named CallingForm, after the window they stand for.
class UserInteraction
{
public:
    enum class Icon { None, Information, Warning, Error };
    enum class Buttons { Ok, YesNo, RetryCancel };
    enum class Answer { Ok, Yes, No, Retry, Cancel };

    // The title every message box without a title of its own carries.
    static QString applicationTitle() { return QStringLiteral("Quarlen Search"); }

    virtual ~UserInteraction() = default;

    virtual QString caption() const = 0;
    virtual void setCaption(const QString &caption) = 0;

    // Lets the window handle its pending events and returns.
    virtual void processPendingEvents() = 0;

    // A modal message box; an empty title means applicationTitle(). A
    // detailed text, when given, is kept out of the box's own text and shown
    // on request (so a long list neither hides the message nor stalls it).
    virtual Answer showMessage(const QString &text, const QString &title, Icon icon, Buttons buttons,
                               const QString &detailedText = QString()) = 0;
};
