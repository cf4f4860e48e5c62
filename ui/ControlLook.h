#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QWidget>

// Fonts and colours of the windows' controls, as their tables name them.
namespace ControlLook {

inline QFont namedFont(const char *family, double pointSize, bool bold = false)
{
    QFont font(QString::fromLatin1(family));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

// Fills the widget's `role` with `colour`.
inline void setBackground(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette colours = widget->palette();
    colours.setColor(role, colour);
    widget->setPalette(colours);
    widget->setAutoFillBackground(true);
}

} // namespace ControlLook
