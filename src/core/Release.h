#pragma once

#include <QString>

// The program's name and release as it shows them and stores them: in the info window, in the
// settings file and in the event file's header, which later releases read to tell their own
// files from others.
inline constexpr char ProgramRelease[] = "Quelbin 2.37.0";

// The program's maker, 12 characters, written to the event file's header and the settings file
// and shown in the info window. Built afresh at each call from a form that does not show it as
// plain text.
QString MakerText();
