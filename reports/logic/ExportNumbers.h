// Numbers of the spreadsheet export: a value goes into a numeric cell as it is shown, that is
// formatted with a precision (significant digits) and a number of decimals and read back from
// that text, at double precision so that the cell holds exactly the number shown.
#pragma once

#include <string>
#include <string_view>

#include "Records.h"

// The number at the start of the text (up to the first blank), with the locale's decimal
// separator (LocaleDecimalChar, "." when unset), at double precision; the default for a text
// that gives no finite number. The same texts count as numbers as for TextToDouble.
double ExactTextToDouble(std::string_view text, double def);

// x in fixed-point notation with at most `precision` significant digits and at most `decimals`
// decimals (fewer when the precision runs out first), halves rounded away from zero, the
// locale's decimal separator; scientific notation when the whole part has more digits than the
// precision.
std::string FixedText(double x, int precision, int decimals);

// The value as shown: FixedText read back with ExactTextToDouble, x itself if that fails.
double ShownValue(double x, int precision, int decimals);

// The value cut (not rounded) to three decimals, by its decimal digits: 0.4567 gives 0.456 and
// 0.457 stays 0.457.
double CutToThousandths(double x);

// The time of day of a TDateTime as "hh:nn:ss" (seconds cut, not rounded).
std::string TimeOfDayText(TDateTime t);
