/*
 * Turns the measurement flags into a heading layout and then into a numbered column table. kKinds
 * gives each of the 20 column kinds its title, a sample text that sizes it, the flag that shows it
 * and the table field that receives its column number. BuildHeadingLayout places the shown columns
 * and their group headings. ColumnTableFromLayout then numbers columns and groups from 1 in kind
 * order, and BuildColumnTable runs both steps on the program-wide state.
 */
#include "HeadingLayout.h"

#include "Helpers.h"

// Set by BuildColumnTable on each build, even when the layout does not fit.
int MaxShots = 0;

namespace {

struct KindInfo {
  const char* title;
  const char* sample;
  bool TMeasurementFlags::*flag;
  int TColumnTable::*field;  // nullptr: the horizontal impact, found before ColVert
};

// Indexed by ColumnKind, so the row order is the column order. Horz and Vert share one flag. The
// two Vel13 rows share ColVel, which ends at kind 18's column when both are counted.
const KindInfo kKinds[20] = {
    {"Rnd", "400", &TMeasurementFlags::RoundNumber, &TColumnTable::ColRnd},
    {"Time", "23:60:60", &TMeasurementFlags::TimeOfDayFired, &TColumnTable::ColTime},
    {"Vel13", "1234", &TMeasurementFlags::InstrumentalVelocity, &TColumnTable::ColVel},
    {"Prf", "-12", &TMeasurementFlags::ProofDifference, &TColumnTable::ColPrf},
    {"TOF2T", "123456", &TMeasurementFlags::TimeOfFlight, &TColumnTable::ColTOF},
    {"Vel-T", "1234", &TMeasurementFlags::DownrangeVelocity, &TColumnTable::ColVelT},
    {"BC", "0.123", &TMeasurementFlags::BallisticCoefficient, &TColumnTable::ColBC},
    {"Horz", "-12.34", &TMeasurementFlags::TargetCoordinates, nullptr},
    {"Vert", "-12.34", &TMeasurementFlags::TargetCoordinates, &TColumnTable::ColVert},
    {"PeakA", "12345", &TMeasurementFlags::PeakPressA, &TColumnTable::ColPeakA},
    {"TimeA", "12345", &TMeasurementFlags::TimeToPeakA, &TColumnTable::ColTimeA},
    {"RiseA", "123", &TMeasurementFlags::RiseTimeA, &TColumnTable::ColRiseA},
    {"AreaA", "12345", &TMeasurementFlags::AreaUnderCurveA, &TColumnTable::ColAreaA},
    {"PeakB", "12345", &TMeasurementFlags::PeakPressB, &TColumnTable::ColPeakB},
    {"TimeB", "12345", &TMeasurementFlags::TimeToPeakB, &TColumnTable::ColTimeB},
    {"RiseB", "123", &TMeasurementFlags::RiseTimeB, &TColumnTable::ColRiseB},
    {"AreaB", "12345", &TMeasurementFlags::AreaUnderCurveB, &TColumnTable::ColAreaB},
    {"Epoch Time", "1234567", &TMeasurementFlags::BurstEpochTime, &TColumnTable::ColEpoch},
    {"Vel13", "1234", &TMeasurementFlags::BurstInstVelocity, &TColumnTable::ColVel},
    {"Rate of Fire", "2345", &TMeasurementFlags::BurstRateOfFire, &TColumnTable::ColRate},
};

// "-" + text + "-" until the text is as wide as the columns r..s less the width of "--".
std::string DashFilled(const std::string& text, const THeadingRecord& l, int r, int s,
                       const TextWidthFn& width) {
  // E.g. columns spanning 100..220 with "--" 10 wide leave 110, and dash pairs are added until the
  // text reaches that width.
  const int available = l.ColumnRight[s] - l.ColumnLeft[r] - width("--");
  std::string t = text;
  // Each round adds two dashes; the bound keeps a measuring function that returns nothing for
  // dashes from looping for ever.
  for (int guard = 0; width(t) < available && guard < 1000; ++guard) t = "-" + t + "-";
  return t;
}

// The group is kept at its leftmost kind's index, so ColumnTableFromLayout ties it to that
// column's number.
void StoreGroup(THeadingRecord& l, int r, int s, const std::string& text) {
  l.GroupUsed[r] = true;
  l.GroupText[r] = text;
  l.GroupLeft[r] = l.ColumnLeft[r];
  l.GroupRight[r] = l.ColumnRight[s];
}

// A group over two or more of the kinds first..last that are shown: r the leftmost, s the
// rightmost (a later kind replaces an earlier one only when strictly further out).
void PressureGroup(THeadingRecord& l, int first, int last, const TextWidthFn& width) {
  int r = -1, s = -1;
  for (int k = first; k <= last; ++k) {
    if (!l.ColumnUsed[k]) continue;
    if (r < 0 || l.ColumnLeft[k] < l.ColumnLeft[r]) r = k;
    if (s < 0 || l.ColumnRight[k] > l.ColumnRight[s]) s = k;
  }
  if (r < 0) return;
  StoreGroup(l, r, s, DashFilled("Pressure", l, r, s, width));
}

}  // namespace

int MaxShotsFor(const TMeasurementFlags& flags) {
  // The burst rate-of-fire flag alone decides the limit.
  return flags.BurstRateOfFire ? kMaxShotsBurst : kMaxShotsNormal;
}

bool ColumnKindShown(const TMeasurementFlags& flags, int kind) {
  return kind >= 0 && kind < 20 && flags.*(kKinds[kind].flag);
}

bool BuildHeadingLayout(THeadingRecord& l, const TMeasurementFlags& flags, const TextWidthFn& width,
                        const std::string& labelDist0, int& margin) {
  // Cleared first, so a layout that does not fit returns with Valid false.
  l = THeadingRecord{};
  std::array<std::string, kColumnKinds> sample{};

  // The content width is the wider of all shown titles run together and all samples run together,
  // plus two spaces.
  std::string titles, samples;
  int count = 0;
  for (int k = 0; k < 20; ++k) {
    if (!ColumnKindShown(flags, k)) continue;
    l.ColumnUsed[k] = true;
    l.ColumnTitle[k] = kKinds[k].title;
    sample[k] = kKinds[k].sample;
    titles += l.ColumnTitle[k];
    samples += sample[k];
    ++count;
  }
  titles += "  ";
  samples += "  ";
  const int w = std::max(width(titles), width(samples));
  const int curve = flags.PressCurveA || flags.PressCurveB ? kCurveStripWidth : 0;

  // The free width is shared among the columns and held to 15..25, or 15 with fewer than two
  // columns. E.g. w 400, curve 115 and 8 columns give 245 / 8 = 30, held to 25, for a total of
  // 715.
  int spacing = count >= 2 ? (kHeadingWidth - (w + curve)) / count : 0;
  if (spacing > kMaxColumnSpacing) spacing = kMaxColumnSpacing;
  if (spacing < kMinColumnSpacing) spacing = kMinColumnSpacing;

  const int total = w + curve + spacing * count;
  if (total > kHeadingWidth) return false;

  // Curve A puts all spare width before the heading, otherwise half of it goes there. 2 is taken
  // off for the columns' start at x = 2, so a total of 715 gives 43, or 20 without curve A.
  int m = flags.PressCurveA ? kHeadingWidth - total : (kHeadingWidth - total) / 2;
  m -= 2;
  margin = m < 0 ? 0 : m;

  int x = 2;
  int last = -1;
  // Each column is as wide as the wider of its title and sample, followed by the spacing. The last
  // column's right edge then takes in its trailing spacing.
  for (int k = 0; k < kColumnKinds; ++k) {
    if (!l.ColumnUsed[k]) continue;
    l.ColumnLeft[k] = x;
    l.ColumnRight[k] = x + std::max(width(l.ColumnTitle[k]), width(sample[k]));
    x = l.ColumnRight[k] + spacing;
    last = k;
  }
  if (last >= 0) l.ColumnRight[last] = x;

  if (flags.TimeOfFlight) {
    l.GroupUsed[KindTOF] = true;
    l.GroupText[KindTOF] = LeftChars("123 " + labelDist0, 13);
    l.GroupLeft[KindTOF] = l.ColumnLeft[KindTOF];
    l.GroupRight[KindTOF] = l.ColumnRight[KindTOF];
  }
  // Spans from whichever kind starts further left to whichever ends further right.
  auto pair = [&](int a, int b, const char* text) {
    const int r = l.ColumnLeft[b] < l.ColumnLeft[a] ? b : a;
    const int s = l.ColumnRight[b] > l.ColumnRight[a] ? b : a;
    StoreGroup(l, r, s, DashFilled(text, l, r, s, width));
  };
  if (flags.InstrumentalVelocity && flags.ProofDifference) pair(KindVel, KindPrf, "Muzzle");
  if (flags.TargetCoordinates) pair(KindHorz, KindVert, "Target");
  // Each flag adds 0 or 1, so a pressure group needs two or more of a channel's four details.
  if (flags.PeakPressA + flags.TimeToPeakA + flags.RiseTimeA + flags.AreaUnderCurveA >= 2)
    PressureGroup(l, KindPeakA, KindAreaA, width);
  if (flags.PeakPressB + flags.TimeToPeakB + flags.RiseTimeB + flags.AreaUnderCurveB >= 2)
    PressureGroup(l, KindPeakB, KindAreaB, width);

  l.Valid = true;
  return true;
}

bool BuildHeadingLayout(THeadingRecord& layout, const TextWidthFn& width) {
  return BuildHeadingLayout(layout, MeasurementFlags, width, Units.LabelDist0, ColumnTable.Margin);
}

// Numbering starts at 1, and a kind's column is counted before its group, so GroupColumn is the
// group's leftmost column. Items past kMaxColumns or kMaxGroups are dropped, and sample texts are
// shifted right by the margin.
TColumnTable ColumnTableFromLayout(const THeadingRecord& l, int margin, std::vector<THeadingText>* texts) {
  TColumnTable t;
  t.Margin = margin;
  int right = 0;
  for (int k = 0; k < kColumnKinds; ++k) {
    if (l.ColumnUsed[k] && t.ColumnCount < kMaxColumns) {
      if (texts) texts->push_back({l.ColumnLeft[k] + margin, kTitleRow, l.ColumnTitle[k]});
      ++t.ColumnCount;
      t.ColumnTitle[t.ColumnCount] = l.ColumnTitle[k];
      t.ColumnX[t.ColumnCount] = l.ColumnLeft[k];
      right = std::max(right, l.ColumnRight[k]);
      // Horz has no field; it is found as the column just before ColVert.
      if (k < 20 && kKinds[k].field) t.*(kKinds[k].field) = t.ColumnCount;
    }
    if (l.GroupUsed[k] && t.GroupCount < kMaxGroups) {
      if (texts) texts->push_back({l.GroupLeft[k] + margin, kGroupRow, l.GroupText[k]});
      ++t.GroupCount;
      t.GroupText[t.GroupCount] = l.GroupText[k];
      t.GroupX[t.GroupCount] = l.GroupLeft[k];
      t.GroupColumn[t.GroupCount] = t.ColumnCount;
      if (k == KindTOF) t.TOFGroup = t.GroupCount;
    }
  }
  // The slot after the last column holds the rightmost edge, closing the last column.
  t.ColumnX[t.ColumnCount + 1] = right;
  return t;
}

bool BuildColumnTable(const TextWidthFn& width, std::vector<THeadingText>* texts) {
  MaxShots = MaxShotsFor(MeasurementFlags);
  // On failure ColumnTable keeps its contents, while HeadingLayout has been cleared.
  int margin = ColumnTable.Margin;
  if (!BuildHeadingLayout(HeadingLayout, MeasurementFlags, width, Units.LabelDist0, margin)) return false;
  ColumnTable = ColumnTableFromLayout(HeadingLayout, margin, texts);
  return true;
}

bool ColumnTableConsistent(const TColumnTable& t) {
  if (t.ColumnCount < 0 || t.ColumnCount > kMaxColumns) return false;
  if (t.GroupCount < 0 || t.GroupCount > kMaxGroups) return false;
  for (int c = 1; c <= t.ColumnCount; ++c)
    if (t.ColumnX[c + 1] <= t.ColumnX[c]) return false;
  for (int k = 0; k < 20; ++k) {
    if (!kKinds[k].field) continue;
    const int c = t.*(kKinds[k].field);
    if (c == 0) continue;
    // Each nonzero column field must name a column that bears its kind's title.
    if (!t.HasColumn(c) || t.ColumnTitle[c] != kKinds[k].title) return false;
  }
  if (t.ColVert != 0 && (t.ColVert < 2 || t.ColumnTitle[t.ColVert - 1] != "Horz")) return false;
  for (int g = 1; g <= t.GroupCount; ++g) {
    if (!t.HasColumn(t.GroupColumn[g])) return false;
    // Groups must lie over existing columns, in strictly rising column order.
    if (g > 1 && t.GroupColumn[g] <= t.GroupColumn[g - 1]) return false;
  }
  if (t.TOFGroup != 0 && (t.TOFGroup > t.GroupCount || t.GroupColumn[t.TOFGroup] != t.ColTOF)) return false;
  return true;
}
