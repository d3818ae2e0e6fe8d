// The artwork of the equipment pictures: the gun, the muzzle screens, the acoustic target and the
// dimension lines under the distance labels, at the x positions the labels are centred on
// (muzzle 89, screen 1 at 192, screen 2 at 238, screen 3 at 283, target 569..677).
#pragma once

#include <QImage>

// Page p of the setup's equipment pictures (0 gun only, 1 three screens, 2 and 6 downrange
// screens, 3 three screens and target, 5 two screens, 7 two screens and target), width x height.
QImage SetupEquipmentPicture(int page, int width, int height);

// The testing page's picture of the same equipment (the page p of the setup's pictures), drawn
// within its narrower page: gun, screens, the bullet's path and the two dimension lines under
// the distance labels, every element inside the width (the target has a panel of its own there,
// the downrange screens no room).
QImage TestingEquipmentPicture(int page, int width, int height);
