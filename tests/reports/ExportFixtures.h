// Fixture groups of the export tests and a stand-in main window with the named captions and
// fields the setup sheet reads.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QWidget>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../support/MainFormStandIn.h"
#include "ExportSheets.h"
#include "PrjConst.h"
#include "Statistics.h"
#include "Units.h"

namespace export_fixtures {

// The labels of the setup sheet with their design captions.
inline const std::vector<std::pair<const char*, const char16_t*>>& LabelCaptions() {
  // Built once on first call and shared by every caller; each pair is a child object name and the
  // caption that child shows, and the constructor adds the labels in this order.
  static const std::vector<std::pair<const char*, const char16_t*>> k = {
      {"Label1", u"Test:"},
      {"Label73", u"Operator:"},
      {"Label74", u"Test Bay:"},
      {"Label2", u"Muzl to Scr1:"},
      {"Label3", u"Scr1 to Scr3:"},
      {"Label5", u"Muzl to Trgt:"},
      {"Label6", u"Target Size:"},
      {"Label7", u"Temperature:"},
      {"Label8", u"Humidity:"},
      {"Label9", u"Altitude:"},
      {"Label10", u"Baro Press:"},
      {"Label70", u"Time Scale:"},
      {"LabelDateEdit", u"Test Date:"},
      {"Label14", u"Test Time:"},
      {"Label15", u"feet"},
      {"Label16", u"feet"},
      {"Label18", u"feet"},
      {"Label19", u"inches"},
      {"Label20", u"\u00B0F"},
      {"Label21", u"%"},
      {"Label22", u"feet"},
      {"Label23", u"in Hg"},
      {"Label71", u"Msec."},
      {"Label45", u"Gun:"},
      {"Label26", u"Mfg / Model:"},
      {"Label27", u"Caliber:"},
      {"Label28", u"Serial #:"},
      {"LabelGun17", u"Vel Correction:"},
      {"LabelGunUnit17", u"fps"},
      {"LabelGun18", u"Press Correction:"},
      {"LabelGunUnit18", u"PSI"},
      {"Label4", u"Xducer A ID:"},
      {"Label37", u"Offset Press:"},
      {"LabelOffsetA", u"PSI"},
      {"LabelGun14", u"PC/Press:"},
      {"LabelPCPA", u"PC/PSI"},
      {"LabelGun15", u"Press/Volt:"},
      {"LabelPPVA", u"PSI"},
      {"Label30", u"Filter:"},
      {"Label11", u"Xducer B ID:"},
      {"Label12", u"Offset Press:"},
      {"LabelOffsetB", u"PSI"},
      {"Label24", u"PC/Press:"},
      {"LabelPCPB", u"PC/PSI"},
      {"Label29", u"Press/Volt:"},
      {"LabelPPVB", u"PSI"},
      {"Label32", u"Filter:"},
      {"Label55", u"Load:"},
      {"Label39", u"Bullet Mfg:"},
      {"Label40", u"Bullet Wgt:"},
      {"Label58", u"grains"},
      {"Label41", u"Bullet Style:"},
      {"Label42", u"B.C.:"},
      {"Label43", u"Powder:"},
      {"Label44", u"Powder Wgt:"},
      {"Label59", u"grains"},
      {"Label46", u"Lot Number:"},
      {"Label47", u"Primer:"},
      {"Label48", u"Brass:"},
      {"LabelLoad12", u"Max Avg Press"},
      {"LabelLoad13", u"Avg Velocity"},
      {"Label51", u"Note:"},
  };
  return k;
}

// The fields of the fixture group as the main window shows them.
inline const std::vector<std::pair<const char*, const char16_t*>>& FieldValues() {
  // The values keep non-ASCII letters, slashes and a dotted date, so they are stored as UTF-16 and
  // each one is converted to a QString when its field is made.
  static const std::vector<std::pair<const char*, const char16_t*>> k = {
      {"EditTestName", u"Lot A/12"},
      {"EditTestGroup", u"7"},
      {"EditOperator", u"\u0141ukasz \u03A9"},
      {"EditTestBay", u"Bay 3"},
      {"EditMuzlToScr1", u"10.00"},
      {"EditScr1ToScr3", u"4.00"},
      {"EditMuzlToTrgt", u"320.50"},
      {"EditTrgtSize", u"12.0"},
      {"EditTemperature", u"59.0"},
      {"EditHumidity", u"78"},
      {"EditAltitude", u"2850.47"},
      {"EditBaroPress", u"29.92"},
      {"EditTimeBase", u"4"},
      {"EditDate", u"15.12.2025"},
      {"EditTime", u"13:05:07"},
      {"EditGunName", u"Mauser 98"},
      {"EditMfgModel", u"Mauser / K98"},
      {"EditCaliber", u".308 Win"},
      {"EditSerNo", u"12345"},
      {"EditGun17", u"10.0"},
      {"EditGun18", u"-150"},
      {"EditXducerIDA", u"XA-1"},
      {"EditOffsetPressA", u"0.0"},
      {"EditGunPCA", u"1.25"},
      {"EditGunPPVA", u"12500"},
      {"EditXducerIDB", u"XB-2"},
      {"EditOffsetPressB", u"5.5"},
      {"EditGunPCB", u"1.3"},
      {"EditGunPPVB", u"12000"},
      {"EditLoadName", u"Match 168"},
      {"EditBullMfg", u"Sierra"},
      {"EditBullWgt", u"168.0"},
      {"EditBullStyle", u"HPBT"},
      {"EditBC", u"0.4567"},
      {"EditPowder", u"Varget"},
      {"EditPowderWgt", u"44.5"},
      {"EditLotNumber", u"L-2025/3"},
      {"EditPrimer", u"CCI BR2"},
      {"EditBrass", u"Lapua"},
      {"EditLoad12", u"62000"},
      {"EditLoad13", u"2650"},
  };
  return k;
}

// A main window with the named children of the setup sheet, registered while it lives.
class StandInMainForm : public MainFormStandIn {
 public:
  // Makes every child on `form` in a fixed order: labels, line edits, the drag-table button, the
  // two filter combos and then the note memo, so each lookup below finds a child that already
  // exists.
  StandInMainForm() {
    for (auto [name, caption] : LabelCaptions())
      Add<QLabel>(name)->setText(QString::fromStdU16String(caption));
    // Each field becomes a QLineEdit named after its FieldValues key, so SetText and
    // findChild<QLineEdit> reach it by the same name.
    for (auto [name, text] : FieldValues()) Add<QLineEdit>(name)->setText(QString::fromStdU16String(text));
    Add<QToolButton>("sbnDragTable")->setText("G1");
    for (const char* name : {"cbPressFilterA", "cbPressFilterB"}) {
      auto* c = Add<QComboBox>(name);
      // Both combos get the same four items, so index 3 is "Filter 3" and index 0 is "None".
      c->addItems({"None", "Filter 1", "Filter 2", "Filter 3"});
    }
    // Selections are set only after both combos exist: A shows "Filter 3" and B shows "None".
    findChild<QComboBox>("cbPressFilterA")->setCurrentIndex(3);
    findChild<QComboBox>("cbPressFilterB")->setCurrentIndex(0);
    // The memo text has leading and trailing spaces on its lines and an empty line between them.
    Add<QPlainTextEdit>("MemoLoadNote")->setPlainText("  First line\nsecond  \n\nlast ");
  }

  // Looks the child up by its Latin-1 name; Qt returns null when no child of that type has the
  // name, and SetText uses the result without a check, so its name must be one of the FieldValues
  // keys.
  template <class T>
  T* findChild(const char* name) {
    return form.findChild<T*>(QString::fromLatin1(name));
  }
  void SetText(const char* name, const QString& text) { findChild<QLineEdit>(name)->setText(text); }

 private:
  // Each child is parented to `form`, so Qt deletes it with the form; the object name set here is
  // the key that findChild searches for.
  template <class T>
  T* Add(const char* name) {
    auto* w = new T(&form);
    w->setObjectName(QString::fromLatin1(name));
    return w;
  }
};

// Columns of the fixture's selection, numbered as the column table numbers them: Rnd, Time,
// Vel13, Prf, TOF2T, Vel-T, BC, Horz, Vert, PeakA, TimeA, PeakB.
inline ExportColumns FixtureColumns() {
  ExportColumns k;
  const char16_t* titles[] = {u"Rnd", u"Time", u"Vel13", u"Prf",   u"TOF2T", u"Vel-T",
                              u"BC",  u"Horz", u"Vert",  u"PeakA", u"TimeA", u"PeakB"};
  k.ColumnCount = 12;
  // Titles go to slots 1..12 from the zero-based array, so ColumnTitle[1] is "Rnd" and
  // ColumnTitle[12] is "PeakB".
  for (int c = 1; c <= 12; ++c) k.ColumnTitle[static_cast<std::size_t>(c)] = titles[c - 1];
  // Overwrites the title the loop put in slot 5 with a padded copy.
  k.ColumnTitle[5] = u" TOF2T ";  // titles are trimmed
  k.ColRnd = 1;
  k.ColTime = 2;
  k.ColVel = 3;
  k.ColPrf = 4;
  k.ColTOF = 5;
  k.ColVelT = 6;
  k.ColBC = 7;
  k.ColVert = 9;
  k.ColPeakA = 10;
  k.ColTimeA = 11;
  k.ColPeakB = 12;
  return k;
}

// Columns of a burst: Rnd, Epoch Time, Vel13, Rate of Fire.
inline ExportColumns BurstColumns() {
  // A burst uses ColEpoch and ColRate in place of the time, proof and target columns of
  // FixtureColumns.
  ExportColumns k;
  k.ColumnCount = 4;
  k.ColumnTitle[1] = u"Rnd";
  k.ColumnTitle[2] = u"Epoch Time";
  k.ColumnTitle[3] = u"Vel13";
  k.ColumnTitle[4] = u"Rate of Fire";
  k.ColRnd = 1;
  k.ColEpoch = 2;
  k.ColVel = 3;
  k.ColRate = 4;
  return k;
}

// Channel c of shot n gives (4c + n) / 1024 s; for example, channel 7 of shot 3 gives 31 / 1024 =
// 0.0302734375 s.
inline double ScreenTime(int channel, int n) {
  return (channel * 4 + n) / 1024.0;  // seconds; exact in microseconds
}
// With positive k and n the remainder is 0..3999, so samples run from -100 to 3899 and fit an
// int16; k = 1, n = 1 gives 20 - 100 = -80.
inline int SampleA(int k, int n) {
  return (k * 7 + n * 13) % 4000 - 100;
}
// Samples run from 0 to 3999; k = 2, n = 3 gives 22 + 15 = 37.
inline int SampleB(int k, int n) {
  return (k * 11 + n * 5) % 4000;
}

// The program state of the fixture group: "Lot A/12" group 7, three shots (shot 2 omitted,
// shot 3 without values), pressure A and B, three screens, acoustic target, English units,
// velocities with one decimal, BC with three, target with two.
inline void LoadFixtureGroup(const std::string& exportFolder) {
  ResetProgramState();
  // A default TProgramSettings replaces the current one, so only the fields set below differ from
  // their defaults.
  Settings = TProgramSettings{};
  Settings.StandardReport = true;
  Settings.AutoExportFolder = exportFolder;
  Settings.AutoExportTest = true;
  Settings.TestFile = "/data/tests/Quellon Tests.qln";
  // Factors of 1 leave distances, pressure and area at the stored numbers.
  Units.CvrtDist1 = Units.CvrtDist3to5 = Units.CvrtPress = Units.CvrtArea = 1;
  Units.LabelDist0 = "ft";
  VelocityDPFormat = 1;
  ParamDPFormat[kParamBC] = 3;
  ParamDPFormat[kParamTarget] = 2;
  LocaleDecimalChar = '.';

  // `t` is a reference to CurrentTest, so every assignment below changes the global record
  // directly.
  TTestRecord& t = CurrentTest;
  t.TestName = "Lot A/12";
  t.Group = 7;
  t.MuzlToScr1 = 10;
  t.Scr1ToScr3 = 4;
  t.MuzlToTrgt = 320.5;
  t.TimeBase = 10;
  t.ShotCount = 3;
  TMeasurementFlags f;
  f.EquipPressXducers = f.EquipXducerAB = f.EquipMuzzleScreens = f.EquipThreeScreens = f.EquipAcousticTarget =
      true;
  f.PressCurveA = f.PeakPressA = f.TimeToPeakA = f.PressCurveB = f.PeakPressB = true;
  f.InstrumentalVelocity = f.ProofDifference = f.RoundNumber = f.TimeOfDayFired = true;
  f.TargetCoordinates = f.TimeOfFlight = f.BallisticCoefficient = f.DownrangeVelocity = true;
  // The flags have to be complete before this call copies them into the record.
  FlagsToRecord(f, t);
  t.Gun.VelCrctn = 10;
  // Record arrays are indexed by shot minus one, so index 1 is shot 2.
  t.Omitted[1] = true;
  for (int n = 1; n <= 3; ++n) {
    // Shots 1 and 2 get 1001.7 and 1002.7, and shot 3 gets 500.
    t.Normal.ThresholdTime[n - 1] = n == 3 ? 500 : 1000.7 + n;
    for (int c = 1; c <= 7; ++c) t.Normal.Channels[c - 1][n - 1] = ScreenTime(c, n);
    for (int k = 1; k <= kPressureSamples; ++k) {
      // Each sample is narrowed to int16; the ranges of SampleA and SampleB fit in it.
      t.Normal.RawPressA[k - 1][n - 1] = static_cast<std::int16_t>(SampleA(k, n));
      t.Normal.RawPressB[k - 1][n - 1] = static_cast<std::int16_t>(SampleB(k, n));
    }
  }
  // The global ShotCount is set to match t.ShotCount.
  ShotCount = 3;
  // ShotTable is indexed by the shot number itself, so it starts at 1, unlike the record arrays.
  TShotResultRecord& s1 = ShotTable[1];
  // Day number plus the time of day as a fraction of the day: 13:05:07.4 is 47107.4 s, and 47107.4
  // / 86400 ≈ 0.545225, so the value is about 45000.545225.
  s1.TimeFired = 45000 + (13 * 3600 + 5 * 60 + 7.4) / 86400;
  s1.Velocity = 2840.47;
  s1.ProofDiff = -3.26;
  s1.TimeOfFlight = 0.1107654;
  s1.DownrangeVel = 2650.44;
  s1.BC = 0.457;
  s1.TargetX = -1.234;
  s1.TargetY = 2.346;
  s1.PeakA = 45678.4;
  s1.TimeA = 1234.6;
  s1.PeakB = 40123.6;
  // Copies all of s1 into shot 2 after every field has been set.
  ShotTable[2] = s1;  // omitted: its values are not shown
  TShotResultRecord& s3 = ShotTable[3];
  s3.ProofDiff = s3.TargetX = s3.TargetY = kNoValue;
  // DownrangeVel is set to -1 here, which is a different value from the kNoValue used for the
  // three fields above.
  s3.DownrangeVel = -1;
  MissingMics[3] = "BD";

  ClearResults(Results);
  // Writes five consecutive Results slots starting at `base`; for example, the ResVelocity call
  // puts 2850.47 at Results[ResVelocity] and 39.96 at Results[ResVelocity + 4].
  auto set = [](int base, std::array<double, 5> v) {
    for (int i = 0; i < 5; ++i) Results[static_cast<std::size_t>(base + i)] = v[static_cast<std::size_t>(i)];
  };
  set(ResTime, {45000.5, 0.0001, 45000.6, 45000.4, 0.2});
  set(ResVelocity, {2850.47, 12.34, 2870, 2830.04, 39.96});
  set(ResProof, {-3.2, 0.5, -2.9, -3.6, 0.7});
  set(ResTimeOfFlight, {0.1107654, 0.0000123, 0.111, 0.1105, 0.0005});
  set(ResBC, {0.457, 0, 0.457, 0.457, 0});
  set(ResHorz, {-1.234, 0.5, -1, -1.5, 0.5});
  set(ResVert, {2.346, kNoValue, kNoValue, kNoValue, kNoValue});
  set(ResPeakA, {45678.4, 123.4, 45800, 45555, 245});
  set(ResTimeA, {1234.6, 10.2, 1250, 1220, 30});
}

}  // namespace export_fixtures
