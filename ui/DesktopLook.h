// The look every form of the three programs shares: the Fusion style and the classic desktop
// font (8 points sans serif, metric-compatible Liberation fonts).
#pragma once

class QApplication;

void ApplyDesktopLook(QApplication& app);
