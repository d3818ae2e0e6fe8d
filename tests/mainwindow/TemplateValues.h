// A template with a value in every number field of the window, as the records hold them
// (English units): values whose metric texts are rounded, and the -1 placeholder of the two
// transducer offsets. And the number of bytes two records differ in.
#pragma once

#include <cstddef>

#include "Records.h"

inline void SetTemplateValues(TTestRecord& r) {
  r.MuzlToScr1 = 3.0;
  r.Scr1ToScr3 = 4.0;
  r.MuzlToTrgt = 300.0;
  r.TrgtSize = 48.0;
  r.Temp = 59.0;
  r.Humid = 50.0;
  r.Alt = 500.0;
  r.Baro = 29.92;
  TGunRecord& g = r.Gun;
  g.OffsetA = -1.0;
  g.OffsetB = -1.0;
  g.PCPressA = 0.9871;
  g.PCPressB = 1.2345;
  g.PressVoltA = 10000.0;
  g.PressVoltB = 10000.0;
  g.VelCrctn = 1.5;
  g.PressCrctn = 120.0;
  TLoadRecord& l = r.Load;
  l.BullWgt = 150.0;
  l.BC = 0.512;
  l.PowderWgt = 40.0;
}

template <class R>
std::size_t DifferingBytes(const R& a, const R& b) {
  const auto x = RecordBytes(a), y = RecordBytes(b);
  std::size_t n = 0;
  for (std::size_t i = 0; i < x.size(); ++i) n += x[i] != y[i];
  return n;
}
