#pragma once
#include <QIcon>
#include <functional>

class QPainter;

// An icon drawn by the program in 16, 24 and 32 pixels, so it looks the same
// on every desktop whatever its icon theme. `draw` paints one size on a
// transparent, antialiased pixmap, in units of a 16-pixel grid times `scale`
// (1 for 16 pixels, 2 for 32).
QIcon drawnIcon(const std::function<void(QPainter &painter, qreal scale)> &draw);
