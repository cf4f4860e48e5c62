/*
 * Builds a coloured strip around one centred label, hidden until its owner shows it. The
 * constructor creates the horizontal layout that addCancelButton later extends, so the button
 * lands to the right of the label.
 */
#include "ui/NoticePanel.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QPushButton>

NoticePanel::NoticePanel(const QString &text, const QString &labelName, QWidget *parent)
    : QFrame(parent), m_label(new QLabel(text, this))
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(255, 192, 128));
    colours.setColor(QPalette::WindowText, QColor(64, 64, 64));
    setPalette(colours);

    m_label->setObjectName(labelName);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_label, 1);
    hide();
}

void NoticePanel::addCancelButton()
{
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // The name is built from the panel's own name at this moment, so the panel has to be named
    // before this call.
    cancel->setObjectName(objectName() + QStringLiteral("Cancel"));
    cancel->setFocusPolicy(Qt::NoFocus); // Escape cancels from the keyboard
    layout()->addWidget(cancel);
    connect(cancel, &QPushButton::clicked, this, &NoticePanel::cancelClicked);
}
