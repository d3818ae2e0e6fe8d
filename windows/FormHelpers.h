// Small pieces the result windows and dialogs share: fonts by pixel height, colours of widgets,
// labels, and what they read from or do to the main window (the selected shot of its grid,
// releasing a toolbar button).
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
#include <string_view>

#include "Canvas.h"

class QLabel;

// A font of that pixel height, unsmoothed like the desktop's, as the forms give their fonts.
QFont PixelFont(const QString& family, int pixels, bool bold = false);
// The Arial of the forms, by its metric-compatible Liberation font.
inline QFont FormFont(int pixels, bool bold = false) {
  return PixelFont(QStringLiteral("Liberation Sans"), pixels, bold);
}

QColor ToQColor(Rgb c);
void SetBackground(QWidget* w, Rgb c);
void SetTextColor(QWidget* w, Rgb c);

// A label of the form: named, placed, aligned.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);

// The shot of the main window's selected grid row: row n of `StringGridTesting` holds shot n (row
// 0 is the title row). 0 without a main window, a grid or a selection.
int SelectedGridShot();

// Raises the main window's toolbar button of that name (`sbnSummary`, `sbnPressure`,
// `sbnTarget`) without running its click, as setting Down does not.
void ReleaseToolbarButton(const char* name);

// CR LF of the record texts as the line breaks of a widget.
QString WidgetText(std::string_view cp1252);
