/*
 * Checks how a test record moves between the setup fields and the record in memory. ShowTestRecord
 * fills a FakeSetupFields from CurrentTest, CheckTestFields reformats the texts or puts defaults
 * in their place, and FieldsToTestRecord reads them back into CurrentTest. The round trips are
 * checked byte for byte in English and metric units. ClearTestRecord, StoreRawShot, comma decimals
 * and the date texts are checked as well. The fixture pins the window's clock to FixedNow, so the
 * record dates and shot times that ClearTestRecord and StoreRawShot take from it can be compared
 * exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DateTexts.h"
#include "FakeSetupFields.h"
#include "MainWindowTestSupport.h"
#include "ParameterValues.h"
#include "RecordTransfer.h"
#include "TemplateValues.h"

namespace {

// The one clock value every test here sees, so the cleared record's date and a stored shot's time
// both equal it.
TDateTime FixedNow() {
  return EncodeDateTime(2024, 3, 5, 14, 7, 30);
}

class RecordTransferTest : public ShippedSettingsTest {
 protected:
  void SetUp() override {
    ShippedSettingsTest::SetUp();
    // Pinned before any record is cleared or stored; TearDown hands the clock back by passing
    // nullptr.
    SetMainWindowClock(FixedNow);
    // The fallback filter: an invalid stored filter shows as 2, and a cleared record holds 2.
    DefaultPressFilter = 2;
    // Gives the date field the day/month/year text checked when a record is shown.
    Settings.DateFormat = "dd/mm/yyyy";
  }
  void TearDown() override {
    SetMainWindowClock(nullptr);
    ShippedSettingsTest::TearDown();
  }
  // A test record as the window stores it: defaults checked into the fields, then some shots.
  void MakeStoredGroup() {
    // Defaults first, then the check, so every field holds a valid text before the few edits below
    // replace some of them.
    SetDefaultFields(fields);
    CheckTestFields(fields);
    fields.texts["EditTestName"] = "Load work \xE9t\xE9";
    fields.texts["EditTestGroup"] = "3";
    fields.texts["EditOperator"] = "JS";
    fields.texts["EditMuzlToScr1"] = "12.50";
    fields.texts["EditTimeBase"] = "4";
    // The spin value is set apart from the text "4". Showing a record must give both of them back.
    fields.timeBase = 10;
    // In this file, item 2 carries filter 3 and item 1 carries filter 2.
    fields.selected[0] = 2;  // filter 3
    fields.selected[1] = 0;  // filter 1
    fields.texts["EditLoad12"] = "52000";
    fields.texts["LabelLoad12"] = "Max Avg Press";
    fields.texts["LabelLoad13"] = "Avg Velocity";
    fields.texts["sbnDragTable"] = "G7";
    fields.note = {"first line", "second line"};
    // Set before the fields are stored, so the record's date comes from here and shows again as
    // this date and time.
    ShownTestDate = EncodeDateTime(2023, 11, 2, 9, 5);
    MeasurementFlags = TMeasurementFlags::Defaults();
    MeasurementFlags.TimeOfDayFired = true;
    // The record is cleared first, so fields the form does not carry hold cleared values rather
    // than what an earlier test left.
    ClearTestRecord();
    FieldsToTestRecord(fields);
    CurrentTest.ShotCount = 3;
    // The note, omissions, error flags, edit mark and shot data have no fields, so they are
    // written straight into the record.
    CurrentTest.Note.assign("Wind from the left\r\nGusty\r\n");
    CurrentTest.Omitted[1] = true;
    CurrentTest.ErrorFlags[4][1] = 1;
    CurrentTest.Edited = true;
    for (int n = 0; n < 3; ++n) {
      // Three shots with different channel, raw pressure and time values, so a byte comparison
      // notices a shot that is lost or moved.
      CurrentTest.Normal.Channels[0][n] = 0.001 * (n + 1);
      CurrentTest.Normal.RawPressA[80][n] = static_cast<std::int16_t>(1000 + n);
      CurrentTest.Normal.ShotTime[n] = 45000.5 + n;
    }
  }

  // Filled by MakeStoredGroup and used again by tests that change one text and store it.
  FakeSetupFields fields;
};

TEST_F(RecordTransferTest, ShowThenStoreGivesTheSameBytes) {
  for (bool metric : {false, true}) {
    UseUnits(metric);
    MakeStoredGroup();
    const auto before = RecordBytes(CurrentTest);
    FakeSetupFields shown;
    // The shown fields get the same filter lists, so their selected items map back to the same
    // filters.
    shown.filters[0] = fields.filters[0];
    shown.filters[1] = fields.filters[1];
    ShowTestRecord(shown);
    // Clearing the flags and showing again proves the flags are read from the record, not from
    // what MakeStoredGroup left.
    MeasurementFlags = {};
    ShowTestRecord(shown);  // the flags come from the record
    FieldsToTestRecord(shown);
    EXPECT_TRUE(RecordBytes(CurrentTest) == before) << (metric ? "metric" : "English");
    EXPECT_FALSE(EntryError);
  }
}

// In metric units the texts are rounded display values: a field still showing its text stores
// the value it was shown from, to the bit; an edited one is converted back.
TEST_F(RecordTransferTest, MetricFieldsReadBackAsTheValuesTheyShow) {
  UseUnits(true);
  MakeStoredGroup();
  SetTemplateValues(CurrentTest);
  const TTestRecord shownRecord = CurrentTest;
  FakeSetupFields f;
  ShowTestRecord(f);
  // The metric text is a rounded display value. Converting "0.91" back would not give the exact
  // stored distance.
  EXPECT_EQ(f.texts["EditMuzlToScr1"], "0.91");
  EXPECT_EQ(f.texts["EditOffsetPressA"], "0");
  // The check leaves each text as it was shown, so no field counts as edited.
  CheckTestFields(f);  // reformats each text into itself
  FieldsToTestRecord(f);
  EXPECT_EQ(DifferingBytes(CurrentTest, shownRecord), 0u);
  // The offset of -1 shows as "0" in metric yet still stores -1, because its text was not changed.
  EXPECT_EQ(CurrentTest.Gun.OffsetA, -1.0);
  EXPECT_FALSE(EntryError);

  // The gun and load on their own, as Load shows and Save stores them.
  CurrentGun = shownRecord.Gun;
  // The gun and load records are shown and stored without the test record around them.
  CurrentLoad = shownRecord.Load;
  ShowGunRecord(f);
  ShowLoadRecord(f);
  CheckGunFields(f);
  CheckLoadFields(f);
  FieldsToGunRecord(f);
  FieldsToLoadRecord(f);
  EXPECT_EQ(DifferingBytes(CurrentGun, shownRecord.Gun), 0u);
  EXPECT_EQ(DifferingBytes(CurrentLoad, shownRecord.Load), 0u);

  // Edited texts are converted, also one that a check turns back into the text shown.
  f.texts["EditMuzlToScr1"] = "1.00";
  f.texts["EditTemperature"] = "20";
  // The check turns "1.2190" into "1.219", the text that was shown. The field still counts as
  // edited, so it stores 1.219 / 0.3048 = 3.99934 ft.
  f.texts["EditScr1ToScr3"] = "1.2190";
  CheckTestFields(f);
  EXPECT_EQ(f.texts["EditScr1ToScr3"], "1.219");
  FieldsToTestRecord(f);
  // 1.00 m / 0.3048 = 3.28084 ft, and 20 °C × 1.8 + 32 = 68 °F.
  EXPECT_NEAR(CurrentTest.MuzlToScr1, 3.28084, 1e-5);
  EXPECT_NEAR(CurrentTest.Temp, 68.0, 1e-4);
  EXPECT_NEAR(CurrentTest.Scr1ToScr3, 3.99934, 1e-5);
  // The altitude text was not touched, so its stored value comes back unchanged.
  EXPECT_EQ(CurrentTest.Alt, 500.0);

  // A stored value beyond its limits whose text lies within them stores its text converted.
  CurrentTest.MuzlToScr1 = 50.004;
  ShowTestRecord(f);
  FieldsToTestRecord(f);
  EXPECT_NEAR(CurrentTest.MuzlToScr1, 50.0, 1e-4);
  EXPECT_FALSE(EntryError);
}

// The configured defaults that the check puts in place of the placeholders are stored as they
// are, not as their rounded metric texts.
TEST_F(RecordTransferTest, MetricDefaultsAreStoredExactly) {
  UseUnits(true);
  FakeSetupFields f;
  SetDefaultFields(f);
  CheckTestFields(f);
  MeasurementFlags = TMeasurementFlags::Defaults();
  FieldsToTestRecord(f);
  const TTestRecord& r = CurrentTest;
  // Each record value is paired with its parameter number, which indexes ParamDefault.
  for (auto [value, n] : {std::pair{r.MuzlToScr1.get(), 2},
                          {r.Scr1ToScr3.get(), 3},
                          {r.MuzlToTrgt.get(), 5},
                          {r.TrgtSize.get(), 6},
                          {r.Baro.get(), 10},
                          {r.Gun.PressVoltA.get(), 44},
                          {r.Gun.PCPressB.get(), 38},
                          {r.Load.BullWgt.get(), 30},
                          {r.Load.PowderWgt.get(), 34}})
    EXPECT_EQ(value, ParamDefault[n]) << n;
}

// Shows the group made by MakeStoredGroup and reads every kind of field back.
TEST_F(RecordTransferTest, ShowTestRecordFillsTheFields) {
  MakeStoredGroup();
  FakeSetupFields f;
  ShowTestRecord(f);
  EXPECT_EQ(f.texts["EditTestName"], "Load work \xE9t\xE9");
  EXPECT_EQ(f.texts["EditTestGroup"], "3");
  EXPECT_EQ(f.texts["EditMuzlToScr1"], "12.50");
  EXPECT_EQ(f.texts["EditTimeBase"], "4");
  EXPECT_EQ(f.timeBase, 10);
  EXPECT_EQ(f.texts["EditDate"], "02/11/2023");
  EXPECT_EQ(f.texts["EditTime"], "09:05");
  // The record was marked edited in MakeStoredGroup, and the date label shows it.
  EXPECT_EQ(f.texts["LabelDateEdit"], "Test Edit:");
  EXPECT_EQ(f.texts["sbnDragTable"], "G7");
  EXPECT_EQ(f.note, (std::vector<std::string>{"first line", "second line"}));
  EXPECT_EQ(f.selected[0], 2);
  // Showing a record also sets the global filters from the record, not only the selected items.
  EXPECT_EQ(PressFilterA, 3);
  EXPECT_EQ(PressFilterB, 1);
  EXPECT_TRUE(MeasurementFlags.TimeOfDayFired);
}

// A filter of 0 and one the list lacks both fall back to DefaultPressFilter, 2, shown as item 1.
TEST_F(RecordTransferTest, FiltersFallBackToTheDefault) {
  MakeStoredGroup();
  CurrentTest.Gun.FilterA = 0;
  CurrentTest.Gun.FilterB = 8;  // not offered by the list
  FakeSetupFields f;
  ShowTestRecord(f);
  EXPECT_EQ(PressFilterA, 2);
  EXPECT_EQ(PressFilterB, 2);
  EXPECT_EQ(f.selected[0], 1);
  EXPECT_EQ(f.selected[1], 1);
  // Nothing selected stores 0.
  f.selected[0] = -1;
  FieldsToTestRecord(f);
  EXPECT_EQ(CurrentTest.Gun.FilterA, 0);
  EXPECT_EQ(CurrentTest.Gun.FilterB, 2);
}

TEST_F(RecordTransferTest, TimeBaseShowsEightOnlyWhenAllowed) {
  struct Case {
    int stored;
    bool allowed;
    const char* text;
  };
  // Stored 15 shows "8" only when eight is allowed and "2" otherwise. 0 and 5 show "2", and 10
  // shows "4".
  const Case cases[] = {{15, true, "8"}, {15, false, "2"}, {0, true, "2"}, {5, false, "2"}, {10, false, "4"}};
  for (const Case& c : cases) {
    MakeStoredGroup();
    CurrentTest.TimeBase = static_cast<std::int16_t>(c.stored);
    EightMsAllowed = c.allowed;
    FakeSetupFields f;
    ShowTestRecord(f);
    EXPECT_EQ(f.texts["EditTimeBase"], c.text) << c.stored;
  }
}

TEST_F(RecordTransferTest, LabelsNoteAndGroupRules) {
  MakeStoredGroup();
  // An empty label in the record shows the label from the settings, and that label is then stored.
  CurrentTest.Load.Label12.assign("");
  Settings.LoadLabel12 = "Case Length";
  FakeSetupFields f;
  ShowTestRecord(f);
  EXPECT_EQ(f.texts["LabelLoad12"], "Case Length");
  // The note is cut at 128 characters with its CR LF pairs.
  f.note = {std::string(60, 'a'), std::string(60, 'b'), std::string(20, 'c')};
  // A group that is not a whole number stores 0, and so does 40000.
  f.texts["EditTestGroup"] = "12x";
  FieldsToTestRecord(f);
  EXPECT_EQ(CurrentTest.Load.Label12.text(), "Case Length");
  const std::string note = CurrentTest.Load.LoadNote.text();
  EXPECT_EQ(note.size(), 128u);
  EXPECT_EQ(note.substr(60, 2), "\r\n");
  EXPECT_EQ(note.substr(122), "\r\ncccc");
  EXPECT_EQ(CurrentTest.Group, 0);
  f.texts["EditTestGroup"] = "40000";
  FieldsToTestRecord(f);
  EXPECT_EQ(CurrentTest.Group, 0);
}

// A humidity of 140 lies beyond its limits and stores the default, 50.
TEST_F(RecordTransferTest, OutOfRangeFieldStoresTheDefault) {
  MakeStoredGroup();
  fields.texts["EditHumidity"] = "140";
  FieldsToTestRecord(fields);
  EXPECT_EQ(CurrentTest.Humid, 50.0);
}

// Maps a field name to its parameter number, or 0 when no parameter has that name. Parameters
// without a field name are skipped before comparing.
int ParameterOfField(const std::string& field) {
  for (int k = 1; k <= kParamCount; ++k)
    if (ParameterFieldName(k) && field == ParameterFieldName(k)) return k;
  return 0;
}

// A garbled record (values that are no number, infinities, or values whose display value is
// beyond a double): the fields show "----", and storing them back gives the parse default of
// each parameter, a finite value within its limits, never NaN.
TEST_F(RecordTransferTest, AGarbledRecordShowsDashesAndStoresValidValues) {
  // Each field is paired with the record value behind it, so garbage can be written into every
  // value at once.
  const std::vector<std::pair<const char*, LeDouble*>> values = {
      {"EditMuzlToScr1", &CurrentTest.MuzlToScr1},
      {"EditScr1ToScr3", &CurrentTest.Scr1ToScr3},
      {"EditMuzlToTrgt", &CurrentTest.MuzlToTrgt},
      {"EditTrgtSize", &CurrentTest.TrgtSize},
      {"EditTemperature", &CurrentTest.Temp},
      {"EditHumidity", &CurrentTest.Humid},
      {"EditAltitude", &CurrentTest.Alt},
      {"EditBaroPress", &CurrentTest.Baro},
      {"EditOffsetPressA", &CurrentTest.Gun.OffsetA},
      {"EditOffsetPressB", &CurrentTest.Gun.OffsetB},
      {"EditGunPCA", &CurrentTest.Gun.PCPressA},
      {"EditGunPCB", &CurrentTest.Gun.PCPressB},
      {"EditGunPPVA", &CurrentTest.Gun.PressVoltA},
      {"EditGunPPVB", &CurrentTest.Gun.PressVoltB},
      {"EditGun17", &CurrentTest.Gun.VelCrctn},
      {"EditGun18", &CurrentTest.Gun.PressCrctn},
      {"EditBullWgt", &CurrentTest.Load.BullWgt},
      {"EditBC", &CurrentTest.Load.BC},
      {"EditPowderWgt", &CurrentTest.Load.PowderWgt},
  };
  // Values that are not numbers, infinities, and a finite value that unit factors can push past a
  // double.
  const double garbage[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e308};
  for (bool metric : {false, true}) {
    UseUnits(metric);
    for (double g : garbage) {
      SCOPED_TRACE(std::to_string(g) + (metric ? " metric" : " English"));
      MakeStoredGroup();
      for (auto& [field, v] : values) *v = g;
      FakeSetupFields shown;
      ShowTestRecord(shown);
      for (auto& [field, v] : values) {
        // 1e308 has a display value only where its factor does not carry it beyond a double.
        const int n = ParameterOfField(field);
        ASSERT_GT(n, 0) << field;
        // A finite value with a finite display value gets a real text, so only the other values
        // must show dashes.
        if (std::isfinite(g) && std::isfinite(DisplayValue(n, g))) continue;
        EXPECT_EQ(shown.texts[field], "----") << field;
      }
      FieldsToTestRecord(shown);
      for (auto& [field, v] : values) {
        const int n = ParameterOfField(field);
        const double stored = v->get();
        EXPECT_TRUE(std::isfinite(stored)) << field;
        EXPECT_GE(stored, ParamMinRange[n]) << field;
        EXPECT_LE(stored, ParamMaxRange[n]) << field;
        if (shown.texts[field] == "----") {
          // The text is no number: the minimum read as a displayed value, converted (the default
          // when that lies beyond the limits).
          double expected = StoredValue(n, ParamMinRange[n]);
          // If the converted minimum falls outside the limits, the stored value is the parameter's
          // default.
          if (!(expected >= ParamMinRange[n] && expected <= ParamMaxRange[n])) expected = ParamDefault[n];
          EXPECT_NEAR(stored, expected, 1e-6 * (1 + std::fabs(expected))) << field;
        }
      }
    }
  }
}

// The texts SetDefaultFields writes are placeholders, and CheckTestFields replaces them with the
// configured values.
TEST_F(RecordTransferTest, DefaultsAreCheckedIntoConfiguredValues) {
  FakeSetupFields f;
  f.selected[0] = f.selected[1] = -1;
  SetDefaultFields(f);
  EXPECT_EQ(f.texts["EditTestName"], "Default Test");
  EXPECT_EQ(f.texts["EditGun17"], "-5000");
  CheckTestFields(f);
  EXPECT_EQ(f.texts["EditMuzlToScr1"], "3.00");
  EXPECT_EQ(f.texts["EditAltitude"], "-1");  // -1 ft lies within the altitude limits
  EXPECT_EQ(f.texts["EditTemperature"], "-1.0");
  EXPECT_EQ(f.texts["EditHumidity"], "50.0");
  EXPECT_EQ(f.texts["EditBaroPress"], "29.92");
  EXPECT_EQ(f.texts["EditTimeBase"], "2");
  // The spin value of 5 goes with the text "2".
  EXPECT_EQ(f.timeBase, 5);
  EXPECT_EQ(f.texts["EditGun17"], "0.0");
  EXPECT_EQ(f.texts["EditGun18"], "0");
  EXPECT_EQ(f.texts["EditOffsetPressA"], "-1");
  EXPECT_EQ(f.texts["EditGunPCA"], "1.0000");
  EXPECT_EQ(f.texts["EditBC"], "0.500");
  EXPECT_EQ(f.selected[0], 1);  // the item carrying the default filter
  EXPECT_TRUE(MeasurementFlags == TMeasurementFlags::Defaults());
}

TEST_F(RecordTransferTest, ClearedRecord) {
  MeasurementFlags = {};
  Settings.LoadLabel13 = "A label longer than thirteen";
  // Filling the record with 0x5A first shows which bytes ClearTestRecord writes and which it
  // leaves alone.
  std::memset(static_cast<void*>(&CurrentTest), 0x5A, sizeof CurrentTest);
  ClearTestRecord();
  const TTestRecord& r = CurrentTest;
  // The name, file ID and drag table are padded with spaces to their full widths.
  EXPECT_EQ(r.TestName.text(), std::string(30, ' '));
  EXPECT_EQ(r.FileID.text(), std::string(10, ' '));
  EXPECT_EQ(r.Note.text(), "");
  EXPECT_EQ(r.TestDate, FixedNow());
  EXPECT_EQ(r.Gun.HoleSize, 0.31);
  EXPECT_EQ(r.Gun.FilterA, 2);
  // The label from the settings is cut to 13 characters.
  EXPECT_EQ(r.Load.Label13.text(), "A label longe");
  EXPECT_EQ(r.Load.DragTable.text(), std::string(8, ' '));
  EXPECT_TRUE(r.Equipment[2] && r.Equipment[3] && !r.Equipment[0] && !r.Equipment[4]);
  EXPECT_TRUE(r.Measured[10] && r.Measured[11] && !r.Measured[18]);
  EXPECT_FALSE(r.Omitted[0]);
  EXPECT_FALSE(r.Omitted[417]);  // shots 1..418 cleared, rounds 419 and 420 left as they were
  EXPECT_EQ(r.Omitted[418].value, 0x5A);
  EXPECT_EQ(r.Omitted[419].value, 0x5A);
  EXPECT_EQ(r.ErrorFlags[31][417], 0);
  EXPECT_EQ(r.Normal.RawPressB[399][19], 0);
  EXPECT_EQ(r.Reserved15277, 0x5A);  // never written
}

// Shot 2 is stored in column 1 of the shot arrays.
TEST_F(RecordTransferTest, StoreRawShotNormalAndBurst) {
  ClearTestRecord();
  RawShot = TRawShotRecord{};
  RawShot.Kind = "T";
  RawShot.Screen1 = 1500;
  RawShot.MicD = 2000000;
  RawShot.RefTime = 77;
  RawShot.FireTime = -1;  // counts are unsigned
  RawShot.RefSource = 3;
  RawShot.ChannelA[0] = 40000;
  RawShot.ChannelB[399] = 123;
  EXPECT_TRUE(StoreRawShot(2));
  const TNormalShotData& d = CurrentTest.Normal;
  // Screen times are scaled by 0.000001: 1500 becomes 0.0015 and 2000000 becomes 2.0. The
  // reference time of 77 is stored unscaled.
  EXPECT_DOUBLE_EQ(d.Channels[0][1], 0.0015);
  EXPECT_DOUBLE_EQ(d.Channels[6][1], 2.0);
  EXPECT_EQ(d.Channels[7][1], 77.0);
  EXPECT_EQ(d.FireTime[1], 4294967295.0);
  EXPECT_EQ(CurrentTest.RefSource[1], 3);
  // 40000 does not fit in an int16, so the raw pressure is clamped to 32767.
  EXPECT_EQ(d.RawPressA[0][1], 32767);
  EXPECT_EQ(d.RawPressB[399][1], 123);
  EXPECT_EQ(d.ShotTime[1], FixedNow());
  // Shot numbers outside the range, here 21 and 0, are refused.
  EXPECT_FALSE(StoreRawShot(21));
  EXPECT_FALSE(StoreRawShot(0));

  // With the burst flag set, the raw shot goes into the burst arrays and each time has BurstStart
  // subtracted: 5000 − 1000 = 4000 and 5300 − 1000 = 4300.
  MeasurementFlags.BurstRateOfFire = true;
  ClearTestRecord();
  RawShot = TRawShotRecord{};
  RawShot.Kind = "B";
  RawShot.BurstStart = 1000;
  RawShot.ChannelA[0] = 1000;
  RawShot.ChannelA[1] = 5000;
  RawShot.ChannelB[1] = 5300;
  EXPECT_TRUE(StoreRawShot(1));
  const TBurstShotData& b = CurrentTest.Burst;
  EXPECT_EQ(b.BurstChannels[0][0], 0.0);
  EXPECT_EQ(b.BurstChannels[0][1], 4000.0);
  EXPECT_EQ(b.BurstChannels[2][1], 4300.0);
  EXPECT_EQ(b.BurstChannels[0][2], -1000.0);  // past the kept rounds: minus the start
  EXPECT_EQ(b.BurstChannels[0][400], 0.0);
  EXPECT_EQ(b.BurstChannels[1][1], 0.0);
  // The flags are cleared again before the test ends.
  MeasurementFlags = {};
}

TEST_F(RecordTransferTest, CommaLocaleNumbers) {
  // The comma is used both when reading texts and when formatting them. It is reset to '.' before
  // the test ends.
  LocaleDecimalChar = ',';
  FakeSetupFields f;
  SetDefaultFields(f);
  CheckTestFields(f);
  EXPECT_EQ(f.texts["EditBaroPress"], "29,92");
  f.texts["EditMuzlToScr1"] = "12,5";
  MeasurementFlags = TMeasurementFlags::Defaults();
  FieldsToTestRecord(f);
  EXPECT_EQ(CurrentTest.MuzlToScr1, 12.5);
  EXPECT_EQ(FormatParameterValue(2, 12.5), "12,50");
  LocaleDecimalChar = '.';
}

TEST(DateTexts, FormatsOfTheSettings) {
  const TDateTime t = EncodeDateTime(2024, 3, 5, 14, 7, 9);
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", t), "05/03/2024");
  EXPECT_EQ(FormatDateTime("m/d/yy", t), "3/5/24");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:mm:ss", t), "2024-03-05 14:07:09");
  EXPECT_EQ(FormatDateTime("dd.mm.yyyy", t), "05.03.2024");
  EXPECT_EQ(FormatDateTime("ddd d mmm yyyy 'at' hh:nn", t), "Tue 5 Mar 2024 at 14:07");
  EXPECT_EQ(HoursMinutesText(t), "14:07");
  // A time less than a millisecond before midnight shows as "00:00".
  EXPECT_EQ(HoursMinutesText(EncodeDateTime(2024, 3, 5, 23, 59, 59) + 0.9996 / 86400), "00:00");
  // A zero time and a NaN time give the same day text.
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", 0), "30/12/1899");
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", NAN), "30/12/1899");
}

}  // namespace
