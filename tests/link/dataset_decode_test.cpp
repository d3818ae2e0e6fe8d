// Splitting, checking and decoding data sets, on their fields alone.
#include <gtest/gtest.h>

#include "SimulatedShot.h"
#include "USBUnit.h"

namespace {

// Each decode test starts from a blank data set of the given kind, and the tests then overwrite
// single fields by index.
std::vector<std::string> Fields(char kind) {
  return BlankDataSet(kind, "102");
}

// SplitText replaces the whole list, so the "stale" entry never survives, and it returns the field
// count. A trailing separator adds no field, and empty text gives zero fields.
TEST(DataSetText, SplitKeepsEmptyFieldsAndNoneAfterATrailingComma) {
  struct Case {
    const char* text;
    std::vector<std::string> fields;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a,", {"a"}},
      {",a", {"", "a"}},
      {",", {""}},
      {"a,,b", {"a", "", "b"}},
      {"a,b,", {"a", "b"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> list{"stale"};
    EXPECT_EQ(SplitText(c.text, ',', list), static_cast<int>(c.fields.size())) << c.text;
    EXPECT_EQ(list, c.fields) << c.text;
  }
}

// Leading R characters and blanks are skipped, and any other character is the kind, so "xA" gives
// "x". A field made only of skipped characters gives "".
TEST(DataSetText, KindIsTheFirstCharacterThatIsNeitherRNorBlank) {
  struct Case {
    const char* field;
    const char* kind;
  } cases[] = {{"A", "A"}, {"RRA", "A"}, {" R B", "B"}, {"   ", ""}, {"", ""}, {"RR", ""}, {"xA", "x"}};
  for (const Case& c : cases) EXPECT_EQ(GetDataSetKind(c.field), c.kind) << "'" << c.field << "'";
}

// Only plain decimal digits that fit in an int are accepted. On any failure the output is set to
// 0, which is why v starts at -1, so the overwrite can be seen.
TEST(DataSetText, FieldsAreParsedStrictly) {
  struct Case {
    const char* field;
    bool ok;
    int value;
  } cases[] = {
      {"0", true, 0},
      {"00012", true, 12},
      {"2147483647", true, 2147483647},
      {"2147483648", false, 0},
      {"99999999999", false, 0},
      {"-5", false, 0},
      {"+5", false, 0},
      {" 5", false, 0},
      {"5 ", false, 0},
      {"12a", false, 0},
      {"", false, 0},
      {"0x1F", false, 0},
  };
  for (const Case& c : cases) {
    int v = -1;
    EXPECT_EQ(ParseDataSetField(c.field, v), c.ok) << c.field;
    EXPECT_EQ(v, c.value) << c.field;
  }
}

// Fields 12 to 20 hold 2e9 each, 18e9 in all. Wrapping at 32 bits gives 18e9 - 4*2^32 = 820130816,
// which is already below 1e9, so that is the checksum field 814 must hold.
TEST(DataSetCheckFields, ChecksumWrapsAt32BitsThenModulo1e9) {
  std::vector<std::string> f = Fields('A');
  for (int i = 12; i < 21; ++i) f[i] = "2000000000";  // 18e9 in all
  f[814] = "820130816";                               // 18e9 mod 2^32 mod 1e9
  DataSetCheck c = CheckDataSetFields(f);
  EXPECT_TRUE(c.ok);
  EXPECT_TRUE(c.summed);
  EXPECT_EQ(c.sum, 820130816u);
  f[814] = "0";  // 18e9 mod 1e9, as if nothing wrapped
  EXPECT_FALSE(CheckDataSetFields(f).ok);
}

// Field 6 counts as its unsigned 32-bit value, or as 0 if it is not one. The expected checksum is
// computed in uint32, so 1000 + 4294967295 wraps to 999, just as the checked sum does.
TEST(DataSetCheckFields, FieldsCountAsUnsigned32BitNumbersElseZero) {
  struct Case {
    const char* field;
    std::uint32_t counts;
  } cases[] = {
      {"1000", 1000},
      {"2147483647", 2147483647u},
      {"2147483648", 2147483648u},
      {"4294967295", 4294967295u},
      {"0004294967295", 0},  // more than ten characters
      {"4294967296", 0},
      {"99999999999", 0},
      {"-700", 0},
      {"+5", 0},
      {" 5", 0},
      {"abc", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> f = Fields('G');
    f[5] = "1000";
    f[6] = c.field;
    f[812] = "12345";  // not in the sum
    f[814] = std::to_string((1000u + c.counts) % 1'000'000'000u);
    EXPECT_TRUE(CheckDataSetFields(f).ok) << '"' << c.field << '"';
  }
}

TEST(DataSetCheckFields, FieldCountMustBe816ForEveryKind) {
  for (auto base : {Fields('A'), TestPatternDataSet()}) {
    // SealDataSet writes the checksum. The test pattern's field 814 is then set back to its
    // pattern value, because the pattern checks that field too.
    SealDataSet(base);
    if (base[0] == "F") base[814] = "100000815";
    EXPECT_TRUE(CheckDataSetFields(base).ok) << base[0];
    auto shorter = base;
    // Removing or adding one field, here at index 812, must fail the check for both the ordinary
    // set and the test pattern.
    shorter.erase(shorter.begin() + 812);
    auto longer = base;
    longer.insert(longer.begin() + 812, "0");
    EXPECT_FALSE(CheckDataSetFields(shorter).ok) << base[0];
    EXPECT_FALSE(CheckDataSetFields(longer).ok) << base[0];
    EXPECT_FALSE(CheckDataSetFields({}).ok);
  }
}

// The test pattern is checked field by field rather than summed. Field i holds 100000000 + i + 1,
// so "100000400" in field 400 breaks it.
TEST(DataSetCheckFields, TestPatternNeedsEveryField) {
  auto f = TestPatternDataSet();
  EXPECT_EQ(f[1], "100000002");
  EXPECT_EQ(f[814], "100000815");
  DataSetCheck c = CheckDataSetFields(f);
  EXPECT_TRUE(c.ok);
  EXPECT_FALSE(c.summed);
  f[400] = "100000400";
  EXPECT_FALSE(CheckDataSetFields(f).ok);
}

// Fire is field 4, threshold field 1 and screen 1 field 5. The smallest positive of the three is
// the reference, and on a tie fire wins, with source 2. When none is positive, the reference is
// 999999999 with source 1. Negative or unreadable fields are ignored.
TEST(DataSetDecodeFields, ReferenceTimeIsTheSmallestPositiveOfFireThresholdAndScreen1) {
  struct Case {
    const char* fire;
    const char* threshold;
    const char* screen1;
    int ref;
    int source;
  } cases[] = {
      {"0", "500", "700", 500, 3}, {"400", "500", "700", 400, 2}, {"500", "500", "700", 500, 2},
      {"0", "0", "700", 700, 4},   {"0", "0", "0", 999999999, 1}, {"-300", "x", "700", 700, 4},
  };
  for (const Case& c : cases) {
    auto f = Fields('A');
    f[4] = c.fire;
    f[1] = c.threshold;
    f[5] = c.screen1;
    // Judging by the sample tests below, the second and third values are the zero offsets
    // subtracted from channels A and B.
    TRawShotRecord r = DecodeDataSetFields(f, {true, 0, 0, 2000});
    EXPECT_EQ(r.RefTime, c.ref) << c.fire << " " << c.threshold << " " << c.screen1;
    EXPECT_EQ(r.RefSource, c.source);
  }
  auto f = Fields('A');
  f[4] = "0";
  f[1] = "500";
  f[5] = "700";
  f[6] = "450";
  // The reference is the threshold at 500, so screen 1 at 700 decodes to 200. Field 6 at 450 lies
  // before the reference and gives 0.
  TRawShotRecord r = DecodeDataSetFields(f, {true, 0, 0, 2000});
  EXPECT_EQ(r.Screen1, 200);
  EXPECT_EQ(r.FireTime, 0);
  EXPECT_EQ(r.ThresholdTime, 0);
  EXPECT_EQ(r.Screen2, 0);  // before the reference: 0
}

TEST(DataSetDecodeFields, WhatEachKindDecodes) {
  struct Case {
    char kind;
    bool pressure;
    bool valid, screens, mics, samples;
  } cases[] = {
      {'A', true, true, true, true, true},     {'G', true, true, true, false, true},
      {'G', false, true, true, false, false},  {'P', true, true, false, false, true},
      {'T', true, true, true, true, false},    {'V', true, true, true, false, false},
      {'C', true, true, false, false, true},   {'C', false, true, false, false, false},
      {'F', true, false, false, false, false}, {' ', true, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " pressure " << c.pressure);
    auto f = Fields(c.kind);
    f[4] = "100";
    f[1] = "150";
    f[7] = "1500";
    f[11] = "9000";
    f[12] = "77";
    f[811] = "88";
    // The reference is min(fire 100, threshold 150) = 100. Screen 3 (field 7) becomes 1500 - 100 =
    // 1400, and MicD (field 11) becomes 8900. ChannelA[0] is 77 - 7 = 70 and ChannelB[399] is 88 -
    // 8 = 80. ThresholdTime is 150 - 100 = 50, and it is decoded only for kinds that carry
    // samples.
    TRawShotRecord r = DecodeDataSetFields(f, {c.pressure, 7, 8, 2000});
    EXPECT_EQ(r.Kind, c.kind == ' ' ? "" : std::string(1, c.kind));
    EXPECT_EQ(r.Valid, c.valid ? 1 : 0);
    EXPECT_EQ(r.Screen3, c.screens ? 1400 : 0);
    EXPECT_EQ(r.MicD, c.mics ? 8900 : 0);
    EXPECT_EQ(r.ChannelA[0], c.samples ? 70 : 0);
    EXPECT_EQ(r.ChannelB[399], c.samples ? 80 : 0);
    EXPECT_EQ(r.ThresholdTime, c.samples ? 50 : 0);
  }
}

TEST(DataSetDecodeFields, SamplesBelowTheZeroOffsetAndBadFieldsGiveZero) {
  auto f = Fields('P');
  f[12] = "30";
  f[13] = "-60";
  f[14] = "junk";
  f[15] = "2147483647";
  // Offset A is 40, so 30 and -60 fall to 0 and junk also gives 0, while 2147483647 keeps its
  // value less 40. Offset B is -5, so a blank channel B sample decodes to 5.
  TRawShotRecord r = DecodeDataSetFields(f, {true, 40, -5, 2000});
  EXPECT_EQ(r.ChannelA[0], 0);
  EXPECT_EQ(r.ChannelA[1], 0);
  EXPECT_EQ(r.ChannelA[2], 0);
  EXPECT_EQ(r.ChannelA[3], 2147483647 - 40);
  EXPECT_EQ(r.ChannelB[0], 5);  // a negative offset adds
  // A set with 815 fields decodes as invalid.
  EXPECT_EQ(DecodeDataSetFields(std::vector<std::string>(815, "1"), {}).Valid, 0);
}

TEST(DataSetDecodeFields, FirmwareText) {
  // The first three characters become the dotted version. Further characters are dropped and
  // missing ones leave empty places.
  EXPECT_EQ(FirmwareTextOf("102"), "1.0.2");
  EXPECT_EQ(FirmwareTextOf("1023"), "1.0.2");
  EXPECT_EQ(FirmwareTextOf("12"), "1.2.");
  EXPECT_EQ(FirmwareTextOf(""), "..");
  // A field that is not a number decodes to 0.
  EXPECT_EQ(DataSetFieldValue("abc"), 0);
}

// Each case gives the start and stop crossing times, the rate, the pairs expected to be kept, and
// how many starts were matched with a stop.
struct BurstCase {
  const char* what;
  std::vector<int> starts, stops;
  double rate;
  std::vector<std::pair<int, int>> kept;
  int matched;
};

TEST(BurstPairing, PairsAndFilters) {
  const BurstCase cases[] = {
      {"too short a crossing is dropped", {1000, 5000}, {1100, 5300}, 2000, {{5000, 5300}}, 2},
      {"slower than the gap limit", {1000}, {40000}, 2000, {}, 1},
      {"a start without its stop",
       {1000, 2000, 9000},
       {1500, 9400, 0},
       2000,
       {{1000, 1500}, {9000, 9400}},
       2},
      {"a stop before its start", {5000}, {4000}, 2000, {}, 0},
      // A stray stop before the last start is dropped, not the start and its round.
      {"stray stop before the last start",
       {1000, 1100, 5000},
       {1300, 3000, 5300},
       2000,
       {{1100, 1300}, {5000, 5300}},
       2},
      {"a stop after the next start drops the earlier start",
       {1000, 1200},
       {1500, 1600},
       2000,
       {{1200, 1500}},
       1},
      {"no rate means no gap limit", {1000}, {90000}, 0, {{1000, 90000}}, 1},
  };
  for (const BurstCase& c : cases) {
    BurstPairing p = PairBurstRounds(c.starts, c.stops, c.rate);
    EXPECT_EQ(p.kept, c.kept) << c.what;
    EXPECT_EQ(p.matched, c.matched) << c.what;
  }
}

// Starts are read from field 12 on and stops from field 412 on. The pair 1000/1100 is too short
// and is dropped, so the one kept round begins at 5000.
TEST(BurstPairing, DecodedIntoTheRawShot) {
  auto f = Fields('B');
  f[12] = "1000";
  f[13] = "5000";
  f[412] = "1100";
  f[413] = "5300";
  f[414] = "9999";  // a stop without a start is not collected
  TRawShotRecord r = DecodeDataSetFields(f, {true, 0, 0, 2000});
  EXPECT_EQ(r.Valid, 1);
  EXPECT_EQ(r.BurstCount, 1);
  EXPECT_EQ(r.BurstStart, 5000);
  EXPECT_EQ(r.ChannelA[0], 5000);
  EXPECT_EQ(r.ChannelB[0], 5300);
  EXPECT_EQ(r.ChannelA[1], 0);

  // Matched but all filtered: still a decoded burst, with no rounds.
  f[13] = "0";
  r = DecodeDataSetFields(f, {true, 0, 0, 2000});
  EXPECT_EQ(r.Valid, 1);
  EXPECT_EQ(r.BurstCount, 0);
  EXPECT_EQ(r.BurstStart, 0);
  f[12] = "0";
  EXPECT_EQ(DecodeDataSetFields(f, {true, 0, 0, 2000}).Valid, 0);
}

}  // namespace
