// A number edit that shows a stored value remembers that value together with the text it shows.
// While the edit still holds exactly that text, reading it gives the stored value back unchanged
// to the bit: the display text is rounded, and converting it back would drift (3.00 ft shown as
// 0.91 m reads back as 2.98556 ft, a velocity of 750 ft/s shown as 229 m/s as 751.31). Once the
// text is anything else, the edit has no stored value and its text is read and converted as
// usual.
#pragma once

#include <optional>

class QLineEdit;
class QString;

// Shows the text and remembers the stored value it was made from.
void ShowStoredValue(QLineEdit* edit, const QString& text, double stored);
// The stored value the edit was shown from, while its text is unchanged.
std::optional<double> UneditedStoredValue(const QLineEdit* edit);
// A text the program puts into the edit (a check's reformatted text, a value of its own): the
// stored value stays only while both the edit's text and the new one are the text shown.
void SetEditText(QLineEdit* edit, const QString& text);
// The text of one edit, and its stored value while it is unedited, into another.
void CopyShownValue(const QLineEdit* from, QLineEdit* to);
