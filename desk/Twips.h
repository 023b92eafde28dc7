#pragma once
// Window measures are kept in twips (1/1440 inch) and turned into pixels at
// the widget's logical resolution.

#include <QWidget>

namespace Twips {

inline int ToPixelsX(int twips, const QWidget* w) { return twips * w->logicalDpiX() / 1440; }
inline int ToPixelsY(int twips, const QWidget* w) { return twips * w->logicalDpiY() / 1440; }

}  // namespace Twips
