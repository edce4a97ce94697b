#pragma once

#include "gui/Program.h"
#include "gui/clock/ClockWindow.h"
#include "gui/events/EventEditor.h"
#include "gui/events/EventsWindow.h"
#include "gui/info/InfoWindow.h"
#include "gui/settings/SetupDialog.h"

#include <QApplication>
#include <QColor>
#include <QList>
#include <QPalette>
#include <QWidget>

#include <utility>

// A dark desktop palette as a dark colour scheme of the desktop gives it (qt6ct's "darker"):
// light text on dark windows, fields and buttons, grey disabled text.
inline QPalette DarkPalette() {
    QPalette palette;
    const std::pair<QPalette::ColorRole, QColor> colours[] = {
        {QPalette::WindowText, QColor(0xffffff)},    {QPalette::Button, QColor(0x424245)},
        {QPalette::Light, QColor(0x979797)},         {QPalette::Midlight, QColor(0x5e5c5b)},
        {QPalette::Dark, QColor(0x302f2e)},          {QPalette::Mid, QColor(0x4a4947)},
        {QPalette::Text, QColor(0xffffff)},          {QPalette::BrightText, QColor(0xffffff)},
        {QPalette::ButtonText, QColor(0xffffff)},    {QPalette::Base, QColor(0x3d3d3d)},
        {QPalette::Window, QColor(0x222020)},        {QPalette::Shadow, QColor(0xe7e4e0)},
        {QPalette::Highlight, QColor(0x12608a)},     {QPalette::HighlightedText, QColor(0xf9f9f9)},
        {QPalette::Link, QColor(0x0986d3)},          {QPalette::LinkVisited, QColor(0xa70b06)},
        {QPalette::AlternateBase, QColor(0x5c5b5a)}, {QPalette::ToolTipBase, QColor(0x3f3f36)},
        {QPalette::ToolTipText, QColor(0xffffff)}};
    for (const auto& [role, colour] : colours)
        palette.setColor(role, colour);
    for (const auto role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, QColor(0x808080));
    return palette;
}

// The light palette of the style, as a desktop without a colour scheme has it.
inline QPalette LightPalette() {
    return QApplication::style()->standardPalette();
}

// The application palette for the life of the object.
class ScopedApplicationPalette {
public:
    explicit ScopedApplicationPalette(const QPalette& palette) : saved_(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    ~ScopedApplicationPalette() { QApplication::setPalette(saved_); }
    ScopedApplicationPalette(const ScopedApplicationPalette&) = delete;
    ScopedApplicationPalette& operator=(const ScopedApplicationPalette&) = delete;

private:
    QPalette saved_;
};

// The windows whose texts a user reads, shown as the program shows them. The Murphy window is
// not among them: its colours are fixed by its design.
inline QList<QWidget*> ShowTextWindows(Program& program) {
    program.QelTimer()->show();
    program.Eventi()->Eventi1Click();
    program.InputForm()->EnterNewEvent();
    program.Setup()->show();
    program.infoForm()->ShowInfo();
    const QList<QWidget*> windows = {program.QelTimer(), program.Eventi(), program.InputForm(),
                                     program.Setup(), program.infoForm()};
    // Showing lays a window out at once; the windows fit themselves to their contents once
    // the layout requests that follow have been handled. (The main window's activation may
    // hide the info window again, as it does for the user: its colours and places stay.)
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return windows;
}

inline void HideAll(const QList<QWidget*>& windows) {
    for (QWidget* window : windows)
        window->hide();
}
