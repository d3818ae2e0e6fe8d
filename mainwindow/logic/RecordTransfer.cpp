/*
 * Moves values between the setup fields, which are reached only through TSetupFields by field
 * name, and the global records CurrentTest, CurrentGun and CurrentLoad. The Show functions write
 * record values into the fields through ShowNumber, so that an unedited field can hand back the
 * exact stored number. The FieldsTo functions read the fields back through FieldValue, which
 * prefers that remembered number while it lies within the parameter's limits. Numeric values are
 * visited through the kTestValues, kGunValues and kLoadValues tables and the TestValue, GunValue
 * and LoadValue switches, which must list the same parameter numbers. ClearTestRecord and
 * StoreRawShot write CurrentTest directly, and both StoreRawShot and ShowTestRecord rerun the
 * pressure filters on normal shots.
 */
#include "RecordTransfer.h"

#include <charconv>
#include <cstring>

#include "DateTexts.h"
#include "Helpers.h"
#include "MainWindowState.h"
#include "ParameterValues.h"
#include "PressureAnalysis.h"

namespace {

// Number of characters ClearTestRecord keeps from the settings' load labels when it copies them
// into Label12 and Label13.
constexpr int kLabelCapacity = 13;
// Passed to JoinNoteLines by FieldsToLoad as the largest note length stored.
constexpr std::size_t kLoadNoteCapacity = 128;

// The eight test values, the eight gun values and the three load values, in the order of their
// transfers and checks.
constexpr int kTestValues[] = {2, 3, 5, 6, 7, 8, 9, 10};
// SetDefaultFields writes placeholders for only the first six of these; 46 and 47 keep their
// texts.
constexpr int kGunValues[] = {27, 39, 43, 38, 44, 45, 46, 47};
constexpr int kLoadValues[] = {30, 32, 34};

const char* const kFilterFields[2] = {"cbPressFilterA", "cbPressFilterB"};

// Overwrites every byte of r, reserved bytes and padding included, with zero.
template <class R>
void Zero(R& r) {
  std::memset(static_cast<void*>(&r), 0, sizeof r);
}

template <std::size_t N>
void Blank(ShortString<N>& s) {
  s.fillBlanks();
}

// A name or text field: trimmed, cut to the capacity.
template <std::size_t N>
void Put(ShortString<N>& s, TSetupFields& f, const char* field) {
  s.assign(TrimText(f.Text(field)));
}

// Returns the record field by reference, so the same switch serves both showing and storing. Any
// number not listed, 10 included, falls to Baro, so a number added to kTestValues needs its own
// case here.
LeDouble& TestValue(TTestRecord& r, int n) {
  switch (n) {
    case 2:
      return r.MuzlToScr1;
    case 3:
      return r.Scr1ToScr3;
    case 5:
      return r.MuzlToTrgt;
    case 6:
      return r.TrgtSize;
    case 7:
      return r.Temp;
    case 8:
      return r.Humid;
    case 9:
      return r.Alt;
    default:
      return r.Baro;
  }
}

// Same pattern as TestValue: 47 and any unlisted number land on PressCrctn.
LeDouble& GunValue(TGunRecord& g, int n) {
  switch (n) {
    case 27:
      return g.OffsetA;
    case 39:
      return g.OffsetB;
    case 43:
      return g.PCPressA;
    case 38:
      return g.PCPressB;
    case 44:
      return g.PressVoltA;
    case 45:
      return g.PressVoltB;
    case 46:
      return g.VelCrctn;
    default:
      return g.PressCrctn;
  }
}

// 34 and any unlisted number land on PowderWgt.
LeDouble& LoadValue(TLoadRecord& l, int n) {
  switch (n) {
    case 30:
      return l.BullWgt;
    case 32:
      return l.BC;
    default:
      return l.PowderWgt;
  }
}

// The list item carrying the filter number, or -1.
int ItemOfFilter(TSetupFields& f, int channel, int filter) {
  // Linear search, so with duplicate numbers the first item carrying the filter wins.
  std::vector<int> numbers = f.FilterNumbers(channel);
  for (std::size_t i = 0; i < numbers.size(); ++i)
    if (numbers[i] == filter) return static_cast<int>(i);
  return -1;
}

// The filter number of the selected item; 0 when nothing is selected or the number is none.
std::uint8_t SelectedFilter(TSetupFields& f, int channel) {
  const int item = f.SelectedFilterItem(channel);
  std::vector<int> numbers = f.FilterNumbers(channel);
  // Rejects both -1 (no selection) and an index past the list's end.
  if (item < 0 || static_cast<std::size_t>(item) >= numbers.size()) return 0;
  const int n = numbers[static_cast<std::size_t>(item)];
  // Keeps the stored byte within 0..8; for example numbers {0, 4, 9} with item 2 selected gives 9,
  // which is stored as 0.
  return n >= 0 && n <= 8 ? static_cast<std::uint8_t>(n) : 0;
}

// A stored filter, or the default one when it is 0 or not offered; the list shows it.
int ShowFilter(TSetupFields& f, int channel, int stored) {
  int filter = stored;
  // If the default is not offered either, ItemOfFilter returns -1 and the list is left with no
  // selection, yet the default number is still returned.
  if (filter == 0 || ItemOfFilter(f, channel, filter) < 0) filter = DefaultPressFilter;
  f.SelectFilterItem(channel, ItemOfFilter(f, channel, filter));
  return filter;
}

// Group numbers: a decimal integer that fits; anything else stores 0.
std::int16_t GroupOf(const std::string& text) {
  // Examples: " 42 " gives 42; "4x" stops parsing before x and gives 0; "+5" gives 0 because
  // from_chars takes no plus sign; "40000" parses but exceeds INT16_MAX and gives 0.
  const std::string t = TrimText(text);
  int v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return 0;
  if (v < INT16_MIN || v > INT16_MAX) return 0;
  return static_cast<std::int16_t>(v);
}

// A raw count of the instrument, read as an unsigned 32-bit value.
double Unsigned(int v) {
  // Reinterprets the bits as unsigned, so -1 becomes 4294967295.0 rather than a negative time.
  return static_cast<double>(static_cast<std::uint32_t>(v));
}

std::int16_t SampleCount(int v) {
  // The record holds 0..32767; the decoder delivers no more.
  if (v < 0) return 0;
  // For example -3 is stored as 0 and 40000 as 32767.
  if (v > 32767) return 32767;
  return static_cast<std::int16_t>(v);
}

// The channel filters over shots first..last (at most the 20 of a normal record).
void ApplyFilters(int first, int last) {
  // Shots beyond the normal record are never filtered, and a first below 1 starts at shot 1.
  if (last > kMaxNormalShots) last = kMaxNormalShots;
  for (int n = first < 1 ? 1 : first; n <= last; ++n) {
    // A curve the filter cannot take keeps its previous working copy; the shot calculation
    // reports it when the shot is computed.
    try {
      // The two calls sit in separate try blocks, so a fault on the first still lets the second
      // run for the same shot.
      ApplyPressureFilter(n, true);
    } catch (const CalculationFault&) {
    }
    try {
      ApplyPressureFilter(n, false);
    } catch (const CalculationFault&) {
    }
  }
}

// A number of a record into its field, and back: the value it was shown from while the field is
// unedited and that value lies within the parameter's limits, else the field's text converted.
void ShowValue(TSetupFields& f, int n, double v) {
  // The value travels with its text so that FieldValue can return it unchanged while the text
  // stays as shown.
  f.ShowNumber(ParameterFieldName(n), FormatParameterValue(n, v), v);
}

double FieldValue(TSetupFields& f, int n) {
  const char* field = ParameterFieldName(n);
  if (const std::optional<double> shown = f.UneditedNumber(field);
      shown && *shown >= ParamMinRange[n] && *shown <= ParamMaxRange[n]) {
    // The remembered-value path clears EntryError, since no conversion can fail here.
    EntryError = false;
    return *shown;
  }
  return StoredParameterValue(n, f.Text(field));
}

void ShowGunPart(TSetupFields& f, const TGunRecord& g) {
  f.SetText("EditGunName", g.GunName.text());
  f.SetText("EditMfgModel", g.MfgModel.text());
  f.SetText("EditCaliber", g.Caliber.text());
  f.SetText("EditSerNo", g.SerNo.text());
  f.SetText("EditXducerIDA", g.XducerIDA.text());
  f.SetText("EditXducerIDB", g.XducerIDB.text());
  // GunValue needs a non-const reference and g is const, so the values are read from a copy.
  TGunRecord copy = g;
  for (int n : kGunValues) ShowValue(f, n, GunValue(copy, n));
  // The globals take the filter actually shown, which is the default when the stored one was 0 or
  // not offered.
  PressFilterA = ShowFilter(f, 0, g.FilterA);
  PressFilterB = ShowFilter(f, 1, g.FilterB);
}

void ShowLoadPart(TSetupFields& f, const TLoadRecord& l) {
  f.SetText("EditLoadName", l.LoadName.text());
  f.SetText("EditBullMfg", l.BullMfg.text());
  f.SetText("EditBullStyle", l.BullStyle.text());
  f.SetText("EditPowder", l.Powder.text());
  f.SetText("EditLotNumber", l.LotNumber.text());
  f.SetText("EditPrimer", l.Primer.text());
  f.SetText("EditBrass", l.Brass.text());
  TLoadRecord copy = l;
  for (int n : kLoadValues) ShowValue(f, n, LoadValue(copy, n));
  f.SetNoteText(l.LoadNote.text());
  f.SetText("sbnDragTable", l.DragTable.text());
  const std::string label12 = l.Label12.text(), label13 = l.Label13.text();
  // An empty stored label shows the settings' label instead, so the label caption is never left
  // empty by an empty record.
  f.SetText("LabelLoad12", label12.empty() ? Settings.LoadLabel12 : label12);
  f.SetText("LabelLoad13", label13.empty() ? Settings.LoadLabel13 : label13);
  f.SetText("EditLoad12", l.Load12.text());
  f.SetText("EditLoad13", l.Load13.text());
}

void FieldsToGun(TSetupFields& f, TGunRecord& g) {
  // FileID and Deleted are rewritten on every store, so the record is marked as a live gun record
  // whatever it held before.
  g.FileID.assign(kGunFileID);
  g.Deleted = 0;
  Put(g.GunName, f, "EditGunName");
  Put(g.MfgModel, f, "EditMfgModel");
  Put(g.Caliber, f, "EditCaliber");
  Put(g.SerNo, f, "EditSerNo");
  Put(g.XducerIDA, f, "EditXducerIDA");
  Put(g.XducerIDB, f, "EditXducerIDB");
  for (int n : kGunValues) GunValue(g, n) = FieldValue(f, n);
  // Reads the list's current selection, not the PressFilterA and PressFilterB globals set when the
  // record was shown.
  g.FilterA = SelectedFilter(f, 0);
  g.FilterB = SelectedFilter(f, 1);
}

void FieldsToLoad(TSetupFields& f, TLoadRecord& l) {
  l.FileID.assign(kLoadFileID);
  l.Deleted = 0;
  Put(l.LoadName, f, "EditLoadName");
  Put(l.BullMfg, f, "EditBullMfg");
  Put(l.BullStyle, f, "EditBullStyle");
  Put(l.Powder, f, "EditPowder");
  Put(l.LotNumber, f, "EditLotNumber");
  Put(l.Primer, f, "EditPrimer");
  Put(l.Brass, f, "EditBrass");
  for (int n : kLoadValues) LoadValue(l, n) = FieldValue(f, n);
  Put(l.Load12, f, "EditLoad12");
  Put(l.Load13, f, "EditLoad13");
  // The labels are read back from their captions through Text, so a caption replaced by the
  // settings' label is stored as well.
  Put(l.Label12, f, "LabelLoad12");
  Put(l.Label13, f, "LabelLoad13");
  l.LoadNote.assign(JoinNoteLines(f.NoteLines(), kLoadNoteCapacity));
  Put(l.DragTable, f, "sbnDragTable");
}

void CheckField(TSetupFields& f, int n) {
  const char* field = ParameterFieldName(n);
  std::string checked;
  // When the check fails on a numeric parameter, the checked text is shown with ParamDefault[n]
  // remembered, so a later store takes the default exactly. Otherwise SetText drops any remembered
  // number and the text is converted when stored.
  if (!CheckParameterText(n, f.Text(field), checked) && IsNumericParameter(n))
    f.ShowNumber(field, checked, ParamDefault[n]);
  else
    f.SetText(field, checked);
}

}  // namespace

// Example: {"ab", "c"} gives "ab\r\nc\r\n", 7 characters. The cut ignores line ends, so it can
// leave a CR without its LF.
std::string JoinNoteLines(const std::vector<std::string>& lines, std::size_t capacity) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  if (text.size() > capacity) text.resize(capacity);
  return text;
}

const char* DateLabelCaption(bool edited) {
  return edited ? "Test Edit:" : "Test Date:";
}

void ClearTestRecord() {
  TTestRecord& r = CurrentTest;
  // Every number, flag and reserved byte 0 (this clears the omit and error flags, RefSource and
  // the shot data area, which is the same 34080 bytes in the normal and the burst layout). Left
  // as they are: the byte before the shot data, which is never written, and the omit flags of
  // rounds 419 and 420, which the clearing of shots 1..418 does not reach.
  const std::uint8_t untouched = r.Reserved15277;
  LeBool omittedPast418[kOmittedShots - kErrorFlagShots];
  std::memcpy(omittedPast418, &r.Omitted[kErrorFlagShots], sizeof omittedPast418);
  // The saves come before Zero and the restores after it; in any other order the kept bytes would
  // be wiped.
  Zero(r);
  r.Reserved15277 = untouched;
  std::memcpy(&r.Omitted[kErrorFlagShots], omittedPast418, sizeof omittedPast418);
  Blank(r.FileID);
  r.Deleted = 0;
  Blank(r.TestName);
  r.Group = 0;
  Blank(r.Reserved125);
  r.TimeBase = 0;
  // Blank and zero values are written after Zero, and the date is the moment of clearing.
  r.TestDate = MainWindowNow();
  r.ShotCount = 0;
  Blank(r.Reserved167);
  Blank(r.Operator);
  r.Note.clearBlank();
  Blank(r.TestBay);

  TGunRecord& g = r.Gun;
  Blank(g.FileID);
  Blank(g.GunName);
  Blank(g.MfgModel);
  Blank(g.Caliber);
  Blank(g.SerNo);
  g.HoleSize = 0.31;
  Blank(g.XducerIDA);
  Blank(g.XducerIDB);
  g.FilterA = static_cast<std::uint8_t>(DefaultPressFilter);
  g.FilterB = static_cast<std::uint8_t>(DefaultPressFilter);

  TLoadRecord& l = r.Load;
  Blank(l.FileID);
  for (auto* s : {&l.LoadName, &l.BullMfg, &l.BullStyle, &l.Powder, &l.LotNumber, &l.Primer, &l.Brass,
                  &l.Load12, &l.Load13})
    Blank(*s);
  l.LoadNote.clearBlank();
  Blank(l.DragTable);
  Blank(l.Label12);
  Blank(l.Label13);
  // The labels are cut to kLabelCapacity before assignment, after Blank has filled them.
  l.Label12.assign(LeftChars(Settings.LoadLabel12, kLabelCapacity));
  l.Label13.assign(LeftChars(Settings.LoadLabel13, kLabelCapacity));

  r.Equipment[2] = true;
  r.Equipment[3] = true;
  r.Measured[10] = true;
  r.Measured[11] = true;
}

bool StoreRawShot(int shot) {
  TTestRecord& r = CurrentTest;
  // A burst data set ignores the shot number and rewrites the whole burst table.
  if (RawShot.Kind == "B") {
    std::memset(static_cast<void*>(&r.Burst.BurstChannels), 0, sizeof r.Burst.BurstChannels);
    const double start = Unsigned(RawShot.BurstStart);
    for (int k = 0; k < kPressureSamples; ++k) {
      // Only rows 0 and 2 are filled; the others stay zero from the memset. Counts below
      // BurstStart give negative values, for example 900 - 1000 = -100.
      r.Burst.BurstChannels[0][k] = Unsigned(RawShot.ChannelA[static_cast<std::size_t>(k)]) - start;
      r.Burst.BurstChannels[2][k] = Unsigned(RawShot.ChannelB[static_cast<std::size_t>(k)]) - start;
    }
    return true;
  }
  // The bounds are checked before any array is touched; shot 1 uses column 0.
  if (shot < 1 || shot > kMaxNormalShots) return false;
  const int i = shot - 1;
  TNormalShotData& d = r.Normal;
  r.RefSource[i] = RawShot.RefSource;
  // Every channel of the column is zeroed first, so channels past index 7 hold 0 for this shot.
  for (int c = 0; c < kChannelCount; ++c) d.Channels[c][i] = 0.0;
  d.ShotTime[i] = MainWindowNow();
  d.FireTime[i] = Unsigned(RawShot.FireTime);
  d.ThresholdTime[i] = Unsigned(RawShot.ThresholdTime);
  // Screen and microphone values are divided by 1000000, while RefTime is stored unscaled.
  d.Channels[0][i] = RawShot.Screen1 / 1000000.0;
  d.Channels[1][i] = RawShot.Screen2 / 1000000.0;
  d.Channels[2][i] = RawShot.Screen3 / 1000000.0;
  d.Channels[3][i] = RawShot.MicA / 1000000.0;
  d.Channels[4][i] = RawShot.MicB / 1000000.0;
  d.Channels[5][i] = RawShot.MicC / 1000000.0;
  d.Channels[6][i] = RawShot.MicD / 1000000.0;
  d.Channels[7][i] = static_cast<double>(RawShot.RefTime);
  for (int k = 0; k < kPressureSamples; ++k) {
    d.RawPressA[k][i] = SampleCount(RawShot.ChannelA[static_cast<std::size_t>(k)]);
    d.RawPressB[k][i] = SampleCount(RawShot.ChannelB[static_cast<std::size_t>(k)]);
  }
  // The filters run only after the raw samples of this shot are in place.
  ApplyFilters(shot, shot);
  return true;
}

void ShowTestRecord(TSetupFields& f) {
  TTestRecord& r = CurrentTest;
  f.SetText("EditTestName", r.TestName.text());
  f.SetText("EditTestGroup", std::to_string(static_cast<int>(r.Group)));
  for (int n : kTestValues) ShowValue(f, n, TestValue(r, n));
  f.SetTimeBasePosition(r.TimeBase);
  f.SetText("EditTimeBase", TimeBaseText(r.TimeBase, EightMsAllowed));
  f.SetText("EditDate", FormatDateTime(Settings.DateFormat, r.TestDate));
  f.SetText("EditTime", HoursMinutesText(r.TestDate));
  // Remembered so that FieldsToTestRecord writes back this date instead of parsing EditDate and
  // EditTime.
  ShownTestDate = r.TestDate;
  f.SetText("LabelDateEdit", DateLabelCaption(r.Edited));
  f.SetText("EditOperator", r.Operator.text());
  f.SetText("EditTestBay", r.TestBay.text());
  ShowGunPart(f, r.Gun);
  ShowLoadPart(f, r.Load);
  // MeasurementFlags is replaced before the burst check below, so that check sees the shown
  // record's flags.
  MeasurementFlags = FlagsFromRecord(r);
  // ApplyFilters caps ShotCount at the normal maximum, and burst records are not filtered here.
  if (!MeasurementFlags.BurstRateOfFire) ApplyFilters(1, r.ShotCount);
}

void ShowGunRecord(TSetupFields& f) {
  ShowGunPart(f, CurrentGun);
}

void ShowLoadRecord(TSetupFields& f) {
  ShowLoadPart(f, CurrentLoad);
}

void FieldsToTestRecord(TSetupFields& f) {
  TTestRecord& r = CurrentTest;
  r.FileID.assign(kTestFileID);
  r.Deleted = 0;
  Put(r.TestName, f, "EditTestName");
  // Anything but a decimal integer that fits in 16 bits is stored as 0.
  r.Group = GroupOf(f.Text("EditTestGroup"));
  for (int n : kTestValues) TestValue(r, n) = FieldValue(f, n);
  // The time base comes from the selector position, not from the EditTimeBase text.
  r.TimeBase = static_cast<std::int16_t>(f.TimeBasePosition());
  r.TestDate = ShownTestDate;
  Put(r.Operator, f, "EditOperator");
  Put(r.TestBay, f, "EditTestBay");
  FieldsToGun(f, r.Gun);
  FieldsToLoad(f, r.Load);
  // Reserved143 is zeroed on every store.
  std::memset(r.Reserved143, 0, sizeof r.Reserved143);
  // The flags are written last, after all field values.
  FlagsToRecord(MeasurementFlags, r);
}

void FieldsToGunRecord(TSetupFields& f) {
  FieldsToGun(f, CurrentGun);
}

void FieldsToLoadRecord(TSetupFields& f) {
  FieldsToLoad(f, CurrentLoad);
}

void SetDefaultFields(TSetupFields& f) {
  // Entry 0 of ParamActive is left as it was.
  for (int k = 1; k <= kParamCount; ++k) ParamActive[k] = true;
  f.SetText("EditTestName", "Default Test");
  f.SetText("EditTestGroup", "0");
  f.SetText("EditGunName", "Default Gun");
  f.SetText("EditLoadName", "Default Load");
  for (const char* field : {"EditOperator", "EditTestBay", "EditMfgModel", "EditCaliber", "EditSerNo",
                            "EditBullMfg", "EditBullStyle", "EditPowder", "EditLotNumber", "EditPrimer",
                            "EditBrass", "EditLoad12", "EditLoad13", "EditXducerIDA", "EditXducerIDB"})
    f.SetText(field, "");
  f.SetNoteText("");
  for (int n : kTestValues) f.SetText(ParameterFieldName(n), "-1");
  f.SetText("EditTimeBase", "-1");
  for (int n : {27, 39, 43, 38, 44, 45}) f.SetText(ParameterFieldName(n), "-1");
  for (int n : kLoadValues) f.SetText(ParameterFieldName(n), "-1");
  // EditGun17 and EditGun18 get their own placeholders, outside the kGunValues loop.
  f.SetText("EditGun17", "-5000");
  f.SetText("EditGun18", "-999999");
  f.SetTimeBasePosition(5);
  MeasurementFlags = TMeasurementFlags::Defaults();
}

void CheckTestFields(TSetupFields& f) {
  for (int n : kTestValues) CheckField(f, n);
  CheckField(f, kTimeBaseParameter);
  // This runs after CheckField has reformatted EditTimeBase, so the selector follows the checked
  // text.
  f.SetTimeBasePosition(TimeBasePosition(f.Text("EditTimeBase"), EightMsAllowed));
  // CheckTestFields also covers the gun and load fields through these two calls.
  CheckGunFields(f);
  CheckLoadFields(f);
}

void CheckGunFields(TSetupFields& f) {
  for (int n : kGunValues) CheckField(f, n);
  for (int channel = 0; channel < 2; ++channel)
    if (f.SelectedFilterItem(channel) < 0)
      f.SelectFilterItem(channel, ItemOfFilter(f, channel, DefaultPressFilter));
}

void CheckLoadFields(TSetupFields& f) {
  for (int n : kLoadValues) CheckField(f, n);
}
