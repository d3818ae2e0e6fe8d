// The look every form of the three programs shares: the Fusion style and the desktop font of
// the original (8 points sans serif, metric-compatible Liberation fonts).
#pragma once

class QApplication;

void ApplyDesktopLook(QApplication& app);
