#pragma once
// The program's pictures, drawn in code: the clock-face icon and the two port glyphs.

#include <QIcon>
#include <QPixmap>

namespace forms {

// A clock face of side pixels.
QPixmap ClockFace(int side);
// The window icon: the clock face at the usual icon sizes.
QIcon ProgramIcon();
// 20 x 20 glyphs of the speed buttons: a plug going into its socket, and a plug pulled out.
QIcon OpenPortGlyph();
QIcon ClosePortGlyph();

}  // namespace forms
