#pragma once

class QPainter;

// The two language flags, drawn into a 300 x 200 box at the painter's origin
// (scale the painter for another size). Drawn, not read from pictures: reading
// a picture at start made Qt load every image format plugin it has.
namespace flags {

void drawLao(QPainter& p);
void drawUnion(QPainter& p);

}  // namespace flags
