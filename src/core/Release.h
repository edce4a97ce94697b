#pragma once

// The program's name and release as it shows them and stores them: in the info window, in the
// settings file and in the event file's header, which later releases read to tell their own
// files from others.
inline constexpr char ProgramRelease[] = "Quelbin 2.37.0";
