// Byte layout of the test, gun and load records: golden bytes whose offsets are written out by
// hand, and round trips through the record files that keep every byte.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "RecordFiles.h"
#include "RecordFixtures.h"

namespace {

using namespace record_fixtures;

// A zero buffer of the given size with byte runs put at their offsets.
struct Patch {
  std::size_t offset;
  Bytes bytes;
};

Bytes Golden(std::size_t size, const std::vector<Patch>& patches) {
  Bytes out(size, 0);
  for (const Patch& p : patches) {
    EXPECT_LE(p.offset + p.bytes.size(), size);
    std::memcpy(out.data() + p.offset, p.bytes.data(), p.bytes.size());
  }
  return out;
}

// A short string's bytes: the length, then the characters.
Bytes Str(const std::string& s) {
  Bytes b(s.size() + 1);
  b[0] = static_cast<std::uint8_t>(s.size());
  std::memcpy(b.data() + 1, s.data(), s.size());
  return b;
}

// Little-endian IEEE doubles used below.
const Bytes kD0_25 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD0, 0x3F};
const Bytes kD0_31 = {0xD7, 0xA3, 0x70, 0x3D, 0x0A, 0xD7, 0xD3, 0x3F};
const Bytes kD0_5 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F};
const Bytes kD1 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F};
const Bytes kD1_5 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F};
const Bytes kD2 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40};
const Bytes kD10 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x24, 0x40};
const Bytes kD12_75 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x29, 0x40};
const Bytes kD168 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x65, 0x40};
const Bytes kD250 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x6F, 0x40};
const Bytes kD1500 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0x97, 0x40};
const Bytes kD45000_5 = {0x00, 0x00, 0x00, 0x00, 0x10, 0xF9, 0xE5, 0x40};
const Bytes kDm2_5 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0};
const Bytes kDm3 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0xC0};

// A gun record, every named field set.
const std::vector<Patch> kGunPatches = {
    {0, Str("GunQLNP10")}, {10, {0x5A}},  // the 11th ID byte, kept as it is
    {12, Str("M70")},      {33, Str("Rem 700")}, {54, Str(".308")}, {75, Str("A1")}, {96, kD0_31},
    {160, Str("XA")},      {181, kD1_5},         {189, kD2},        {197, kD12_75},  {205, Str("XB")},
    {226, kDm3},           {234, kD0_25},        {242, kD250},      {250, kDm2_5},   {258, kD168},
    {266, {0x03}},         {267, {0x08}},
};

void FillGun(TGunRecord& g) {
  g.FileID.assign("GunQLNP10");
  g.FileID.chars[9] = 0x5A;
  g.GunName.assign("M70");
  g.MfgModel.assign("Rem 700");
  g.Caliber.assign(".308");
  g.SerNo.assign("A1");
  g.HoleSize = 0.31;
  g.XducerIDA.assign("XA");
  g.OffsetA = 1.5;
  g.PCPressA = 2.0;
  g.PressVoltA = 12.75;
  g.XducerIDB.assign("XB");
  g.OffsetB = -3.0;
  g.PCPressB = 0.25;
  g.PressVoltB = 250.0;
  g.VelCrctn = -2.5;
  g.PressCrctn = 168.0;
  g.FilterA = 3;
  g.FilterB = 8;
}

TEST(RecordLayout, GunRecordMatchesGoldenBytes) {
  Bytes golden = Golden(359, kGunPatches);
  auto gun = std::make_unique<TGunRecord>();
  FillGun(*gun);
  EXPECT_EQ(BytesOf(*gun), golden);
}

TEST_F(RecordFileTest, GoldenGunFileReadsIntoFields) {
  std::string file = (folder / "gun.qln");
  WriteBytes(file, Golden(359, kGunPatches));
  ASSERT_TRUE(ReadGunRecord(file, 1)) << FileErrorState;
  EXPECT_EQ(CurrentGun.GunName.text(), "M70");
  EXPECT_EQ(CurrentGun.Caliber.text(), ".308");
  EXPECT_EQ(CurrentGun.HoleSize.get(), 0.31);
  EXPECT_EQ(CurrentGun.OffsetB.get(), -3.0);
  EXPECT_EQ(CurrentGun.PressCrctn.get(), 168.0);
  EXPECT_EQ(CurrentGun.FilterB, 8);
  EXPECT_EQ(CurrentGun.FileID.chars[9], 0x5A);
}

// A normal test record: header, setup, flags, the embedded gun and load, and one value in each
// per-shot array, at offsets worked out from the layout tables.
const std::vector<Patch> kTestPatches = {
    {0, Str("TestQLNP11")},
    {12, Str("ALPHA")},
    {43, {0x03, 0x00}},         // Group 3
    {45, kD10},                 // MuzlToScr1
    {109, kD1},                 // Baro
    {131, {0x0A, 0x00}},        // TimeBase 10
    {133, kD45000_5},           // TestDate
    {141, {0x02, 0x00}},        // ShotCount 2
    {178, Str("JD")},           // Operator
    {199, Str("note")},         // Note
    {455, Str("3")},            // TestBay
    {487, {0x01}},              // Edited
    {491, {0x01, 0x01}},        // Equipment[2], [3]: muzzle screens, three screens
    {509, {0x01, 0x01, 0x01}},  // Measured[10..12]: velocity, proof difference, round number
    {590, Str("GunQLNP10")},
    {602, Str("M70")},
    {686, kD0_31},  // Gun.HoleSize
    {856, {0x02}},  // Gun.FilterA
    {949, Str("LoadQLNP10")},
    {961, Str("L168")},
    {1003, kD168},          // Load.BullWgt
    {1032, kD0_5},          // Load.BC
    {1269, Str("G1")},      // Load.DragTable
    {1328, Str("Cup")},     // Load.Label12
    {1418, {0x01}},         // Omitted, shot 2
    {3092, {0x01}},         // ErrorFlags, flag 3 of shot 2: 1837 + 418 * 3 + 1
    {15258, {0x04}},        // RefSource, shot 2
    {15278, kD45000_5},     // ShotTime, shot 1
    {15614, kD0_25},        // Channels, channel 2 of shot 3: 15438 + 160 + 16
    {17082, {0xE8, 0x03}},  // RawPressA, sample 2 of shot 3: 17038 + 40 + 4 = 1000
    {33076, {0xFF, 0x7F}},  // RawPressB, sample 1 of shot 20: 33038 + 38 = 32767
    {49038, kD1},           // FireTime, shot 1
    {49350, kDm2_5},        // ThresholdTime, shot 20 (the record's last 8 bytes)
};

void FillTest(TTestRecord& t) {
  t.FileID.assign("TestQLNP11");
  t.TestName.assign("ALPHA");
  t.Group = 3;
  t.MuzlToScr1 = 10.0;
  t.Baro = 1.0;
  t.TimeBase = 10;
  t.TestDate = 45000.5;
  t.ShotCount = 2;
  t.Operator.assign("JD");
  t.Note.assign("note");
  t.TestBay.assign("3");
  t.Edited = true;
  t.Equipment[2] = true;
  t.Equipment[3] = true;
  t.Measured[10] = true;
  t.Measured[11] = true;
  t.Measured[12] = true;
  t.Gun.FileID.assign("GunQLNP10");
  t.Gun.GunName.assign("M70");
  t.Gun.HoleSize = 0.31;
  t.Gun.FilterA = 2;
  t.Load.FileID.assign("LoadQLNP10");
  t.Load.LoadName.assign("L168");
  t.Load.BullWgt = 168.0;
  t.Load.BC = 0.5;
  t.Load.DragTable.assign("G1");
  t.Load.Label12.assign("Cup");
  t.Omitted[2 - 1] = true;
  t.ErrorFlags[3][2 - 1] = 1;
  t.RefSource[2 - 1] = 4;
  t.Normal.ShotTime[1 - 1] = 45000.5;
  t.Normal.Channels[2 - 1][3 - 1] = 0.25;
  t.Normal.RawPressA[2 - 1][3 - 1] = 1000;
  t.Normal.RawPressB[1 - 1][20 - 1] = 32767;
  t.Normal.FireTime[1 - 1] = 1.0;
  t.Normal.ThresholdTime[20 - 1] = -2.5;
}

TEST(RecordLayout, TestRecordMatchesGoldenBytes) {
  Bytes golden = Golden(49358, kTestPatches);
  auto test = std::make_unique<TTestRecord>();
  FillTest(*test);
  EXPECT_FALSE(test->IsBurst());
  Bytes built = BytesOf(*test);
  ASSERT_EQ(built.size(), golden.size());
  for (std::size_t i = 0; i < built.size(); ++i)
    if (built[i] != golden[i])
      ADD_FAILURE() << "byte " << i << ": " << int(built[i]) << " != " << int(golden[i]);
}

TEST_F(RecordFileTest, GoldenTestFileReadsIntoFields) {
  std::string file = (folder / "test.qln");
  WriteBytes(file, Golden(49358, kTestPatches));
  ASSERT_TRUE(ReadTestRecord(file, 1)) << FileErrorState;
  EXPECT_EQ(CurrentTest.TestName.text(), "ALPHA");
  EXPECT_EQ(CurrentTest.Group.get(), 3);
  EXPECT_EQ(CurrentTest.Load.BC.get(), 0.5);
  EXPECT_EQ(CurrentTest.Normal.RawPressA[1][2].get(), 1000);
  EXPECT_EQ(CurrentTest.Normal.ThresholdTime[19].get(), -2.5);
  EXPECT_EQ(CurrentTest.ErrorFlags[3][1], 1);
}

TEST(RecordLayout, BurstRecordOverlaysTheShotData) {
  Bytes golden = Golden(49358, {
                                   {0, Str("TestQLNP11")},
                                   {517, {0x01}},          // Measured[18]: burst
                                   {15286, kD12_75},       // BurstChannels, channel 1 of round 2: 15278 + 8
                                   {25190, kD1500},        // channel 3 of round 400: 15278 + 6720 + 3192
                                   {49356, {0xEF, 0xBE}},  // BurstWords[240], the record's last 2 bytes
                               });
  auto test = std::make_unique<TTestRecord>();
  test->FileID.assign("TestQLNP11");
  test->Measured[18] = true;
  test->Burst.BurstChannels[1 - 1][2 - 1] = 12.75;
  test->Burst.BurstChannels[3 - 1][400 - 1] = 1500.0;
  test->Burst.BurstWords[240 - 1] = 0xBEEF;
  EXPECT_TRUE(test->IsBurst());
  EXPECT_EQ(BytesOf(*test), golden);
}

TEST(RecordLayout, NumbersAreLittleEndian) {
  LeSmallInt s;
  s = -2;
  EXPECT_EQ(s.bytes[0], 0xFE);
  EXPECT_EQ(s.bytes[1], 0xFF);
  LeDouble d;
  d = 1.0;
  EXPECT_EQ(Bytes(d.bytes, d.bytes + 8), kD1);
  d.bytes[6] = 0x04;
  d.bytes[7] = 0xC0;
  EXPECT_EQ(d.get(), -2.5);
}

TEST(RecordLayout, ShortStringsClampAndKeepTheirTail) {
  ShortString<20> s;
  std::memset(&s, 'x', sizeof s);
  s.length = 200;  // above the capacity, as a damaged file may hold
  EXPECT_EQ(s.text(), std::string(20, 'x'));
  s.assign("ab");
  EXPECT_EQ(s.text(), "ab");
  EXPECT_EQ(s.chars[2], 'x');  // bytes after the length are left as they were

  // A 30-character test name fills bytes 12..42 and leaves the group at 43 alone; a longer one
  // is cut.
  auto t = MakeTest("", 0x0102);
  t->TestName.assign(std::string(31, 'N'));
  Bytes b = BytesOf(*t);
  EXPECT_EQ(b[12], 30);
  EXPECT_EQ(b[42], 'N');
  EXPECT_EQ(b[43], 0x02);
  EXPECT_EQ(b[44], 0x01);
}

TEST_F(RecordFileTest, StoredNameLengthAboveCapacityIsClampedWhenRead) {
  // A gun record whose name length byte says 200: the name reads as its 20 characters and is
  // found by them, and the test header's name never runs into the group.
  auto gun = MakeGun(std::string(20, 'G'));
  gun->GunName.length = 200;
  std::string gunFile = (folder / "gun.qln");
  WriteBytes(gunFile, BytesOf(*gun));
  ASSERT_TRUE(ReadGunRecord(gunFile, 1));
  EXPECT_EQ(CurrentGun.GunName.text(), std::string(20, 'G'));
  EXPECT_TRUE(FindGunRecord(gunFile, std::string(20, 'g')));

  auto test = MakeTest(std::string(30, 'T'), 4);
  test->TestName.length = 0xFF;
  std::string testFile = (folder / "test.qln");
  WriteBytes(testFile, BytesOf(*test));
  EXPECT_TRUE(FindTestRecord(testFile, std::string(30, 'T'), 4));
  EXPECT_EQ(TestHeader.TestName.text().size(), 30u);
}

// Every byte of the record random, then the fields the files look at made valid: what is written
// must come back byte for byte, reserved areas and string tails included.
template <typename R>
void Scramble(R& r, unsigned seed) {
  std::mt19937 random(seed);
  auto* p = reinterpret_cast<std::uint8_t*>(&r);
  for (std::size_t i = 0; i < sizeof(R); ++i) p[i] = static_cast<std::uint8_t>(random());
}

template <typename R, typename Write, typename Read>
void ExpectRoundTrip(const std::string& file, R& current, std::string_view id, Write write, Read read) {
  Scramble(current, 7);
  current.FileID.assign(id);
  current.Deleted = 0;
  Bytes first = BytesOf(current);
  ASSERT_TRUE(write(file, 0)) << FileErrorState;
  EXPECT_EQ(FoundRecord, 1);
  Scramble(current, 8);
  current.FileID.assign(id);
  current.Deleted = 0;
  Bytes second = BytesOf(current);
  ASSERT_TRUE(write(file, 0)) << FileErrorState;
  EXPECT_EQ(FoundRecord, 2);

  Bytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_TRUE(ReadBytes(file) == both);

  std::memset(static_cast<void*>(&current), 0, sizeof current);
  ASSERT_TRUE(read(file, 1)) << FileErrorState;
  EXPECT_TRUE(BytesOf(current) == first);
  ASSERT_TRUE(read(file, 2)) << FileErrorState;
  EXPECT_TRUE(BytesOf(current) == second);
}

TEST_F(RecordFileTest, EveryRecordKindRoundTripsByteForByte) {
  {
    SCOPED_TRACE("test");
    ExpectRoundTrip((folder / "t.qln"), CurrentTest, kTestFileID, WriteTestRecord, ReadTestRecord);
  }
  {
    SCOPED_TRACE("gun");
    ExpectRoundTrip((folder / "g.qln"), CurrentGun, kGunFileID, WriteGunRecord, ReadGunRecord);
  }
  {
    SCOPED_TRACE("load");
    ExpectRoundTrip((folder / "l.qln"), CurrentLoad, kLoadFileID, WriteLoadRecord, ReadLoadRecord);
  }
}

}  // namespace
