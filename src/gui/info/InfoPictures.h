#pragma once

#include <QPixmap>
#include <QSize>

// The info window's two pictures, drawn when the window is built so that the program carries
// no image files.
inline constexpr QSize ClockPictureSize{252, 194};
inline constexpr QSize CakePictureSize{204, 194};

// An alarm clock with the program's name beneath it.
QPixmap DrawClockPicture();
// A birthday cake with its candles lit.
QPixmap DrawCakePicture();
