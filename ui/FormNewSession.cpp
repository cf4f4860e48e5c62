#include "ui/FormNewSession.h"

#include "service/ServiceSettings.h"
#include "ui/ControlLook.h"
#include "ui/FormMain.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSessionManager>
#include <utility>

using namespace Qt::StringLiterals;
using ControlLook::namedFont;
using ControlLook::setBackground;

// Resource initialisers live at global scope; the logo sits in the static
// library, so nothing else would pull it into the program.
static void initLogoResource()
{
    Q_INIT_RESOURCE(logo);
}

namespace {

// The client area holds Frame1 at (136,56), 377 x 105, with a margin.
constexpr int kClientWidth = 521;
constexpr int kClientHeight = 168;

const QColor Grey(192, 192, 192);
const QColor Orange(255, 192, 128);
const QColor ButtonGrey(224, 224, 224);

QLabel *makeLabel(const char *name, const QString &text, const QRect &place, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

QRadioButton *makeOption(const char *name, const QString &caption, const QRect &place, QWidget *parent)
{
    auto *option = new QRadioButton(caption, parent);
    option->setObjectName(QString::fromLatin1(name));
    option->setGeometry(place);
    option->setFont(namedFont("Arial", 9.75));
    // Buttons fill with the Button colour.
    option->setBackgroundRole(QPalette::Window);
    setBackground(option, QPalette::Window, Orange);
    return option;
}

} // namespace

FormNewSession::FormNewSession(FormMain &owner) : QDialog(&owner), m_owner(owner)
{
    initLogoResource();
    setObjectName(u"FormNewSession"_s);
    setWindowTitle(u"New Session"_s);
    // A tool window: small caption with a close button, no minimise or
    // maximise button, no task bar entry.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kClientHeight);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Grey);
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    setAutoFillBackground(true);

    Label1 = makeLabel("Label1", u"Quarlen"_s, {8, 8, 113, 49}, namedFont("Arial Narrow", 26.25, true), this);
    Label1->setAlignment(Qt::AlignCenter);

    Image1 = new QLabel(this);
    Image1->setObjectName(u"Image1"_s);
    Image1->setGeometry(8, 56, 121, 104);
    Image1->setPixmap(QPixmap(u":/ui/logo.png"_s));
    Image1->setScaledContents(true);

    // The credit names the data source the requests go to. Another
    // service's address can be long: the line keeps its one line, and the
    // whole address is in its tool tip.
    const QString credit = u"v1.00 - Powered by "_s + ServiceSettings::dataSourceName();
    Label2 = makeLabel("Label2", credit, {136, 24, 361, 17}, namedFont("Arial Narrow", 9.75), this);
    Label2->setText(QFontMetrics(Label2->font()).elidedText(credit, Qt::ElideMiddle, Label2->width()));
    Label2->setToolTip(credit);

    Frame1 = new QGroupBox(u"How do you want to start?"_s, this);
    Frame1->setObjectName(u"Frame1"_s);
    Frame1->setGeometry(136, 56, 377, 105);
    Frame1->setFont(namedFont("Arial", 12, true));
    setBackground(Frame1, QPalette::Window, Orange);

    // One group: QRadioButtons with the same parent exclude each other.
    NewType[0] = makeOption("NewType0", u"New Topic Search (Cold Start)"_s, {8, 32, 257, 17}, Frame1);
    NewType[1] = makeOption("NewType1", u"Import Bibliography (Hot Start)"_s, {8, 56, 265, 17}, Frame1);
    NewType[0]->setChecked(true);

    Start = new QPushButton(u"Start"_s, Frame1);
    Start->setObjectName(u"Start"_s);
    Start->setGeometry(256, 16, 113, 81);
    Start->setFont(namedFont("Arial", 15.75, true));
    QPalette buttonColours = Start->palette();
    buttonColours.setColor(QPalette::Button, ButtonGrey);
    Start->setPalette(buttonColours);
    Start->setDefault(true);
    connect(Start, &QPushButton::clicked, this, &FormNewSession::Start_Click);
    // The manager itself is not needed: the dialog holds no data to save.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, &FormNewSession::sessionEnding);
}

void FormNewSession::Form_Load()
{
    const QScreen *screen = m_owner.screen() ? m_owner.screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect place = frameGeometry();
        place.moveCenter(screen->availableGeometry().center());
        move(place.topLeft());
    }
    // The disabled owner disables its child windows with it; this one is
    // the window that takes the input meanwhile.
    setEnabled(true);
    show();
    activateWindow();
    Start->setFocus(Qt::OtherFocusReason);
}

void FormNewSession::Start_Click()
{
    hide();
    if (NewType[0]->isChecked())
        m_owner.startColdSession();
    else
        m_owner.startHotSession();
}

void FormNewSession::reject()
{
    // Escape would close the dialog; the session has not started yet.
}

void FormNewSession::closeEvent(QCloseEvent *event)
{
    // The window system delivers the user's close requests as spontaneous
    // events; the program's own close() does not. QDialog's handler is not
    // called: it would go through reject().
    if (event->spontaneous() && !m_sessionEnding)
        event->ignore();
    else
        event->accept();
}

void FormNewSession::sessionEnding()
{
    if (std::exchange(m_sessionEnding, true))
        return;
    qGuiApp->installEventFilter(this);
}

bool FormNewSession::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
        // The user is back at work: the session did not end after all.
        m_sessionEnding = false;
        qGuiApp->removeEventFilter(this);
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}
