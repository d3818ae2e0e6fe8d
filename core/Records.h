// Test, gun and load records: the packed on-disk layout that is also the in-memory working copy.
//
// Every field is built from byte arrays, so the structs have alignment 1, no padding and the
// same bytes on every host; numbers are stored little-endian whatever the host's byte order.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

// A number stored little-endian in sizeof(T) bytes.
template <typename T>
struct Le {
  static_assert(std::is_arithmetic_v<T>);
  std::uint8_t bytes[sizeof(T)];

  using Bits =
      std::conditional_t<sizeof(T) == 8, std::uint64_t,
                         std::conditional_t<sizeof(T) == 4, std::uint32_t,
                                            std::conditional_t<sizeof(T) == 2, std::uint16_t, std::uint8_t>>>;

  T get() const {
    Bits bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
      bits |= static_cast<Bits>(static_cast<Bits>(bytes[i]) << (8 * i));
    return std::bit_cast<T>(bits);
  }
  void set(T value) {
    Bits bits = std::bit_cast<Bits>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
  operator T() const { return get(); }
  Le& operator=(T value) {
    set(value);
    return *this;
  }
};

using LeDouble = Le<double>;
using LeSmallInt = Le<std::int16_t>;
using LeWord = Le<std::uint16_t>;

// TDateTime: days since 1899-12-30 00:00, the fraction being the time of day.
using TDateTime = double;

// Boolean of one byte: 0 false, anything else reads as true; written as 0 or 1.
struct LeBool {
  std::uint8_t value;
  operator bool() const { return value != 0; }
  LeBool& operator=(bool b) {
    value = b ? 1 : 0;
    return *this;
  }
};

// Short string of capacity N: a length byte and N characters (Windows-1252). The bytes after the
// length carry no meaning; a write leaves them as they were.
template <std::size_t N>
struct ShortString {
  static_assert(N >= 1 && N <= 255);
  std::uint8_t length;
  char chars[N];

  static constexpr std::size_t capacity = N;

  // The stored text; a stored length above the capacity is clamped.
  std::string text() const { return std::string(chars, length > N ? N : length); }
  // Stores the text, cut to N characters; the bytes after it are left alone.
  void assign(std::string_view s) {
    std::size_t n = s.size() > N ? N : s.size();
    std::memcpy(chars, s.data(), n);
    length = static_cast<std::uint8_t>(n);
  }
  ShortString& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  // N blanks: how a cleared record holds its named strings.
  void fillBlanks() {
    std::memset(chars, ' ', N);
    length = static_cast<std::uint8_t>(N);
  }
  // Empty, with blanks behind the length.
  void clearBlank() {
    std::memset(chars, ' ', N);
    length = 0;
  }
};

// Record sizes and file identifiers.
inline constexpr std::size_t kTestRecordSize = 49358;
inline constexpr std::size_t kGunRecordSize = 359;
inline constexpr std::size_t kLoadRecordSize = 468;
inline constexpr std::size_t kOldTestRecordSize = 49348;
inline constexpr std::size_t kTestHeaderSize = 45;
inline constexpr std::size_t kNameHeaderSize = 33;

inline constexpr std::string_view kTestFileID = "TestQLNP11";
inline constexpr std::string_view kGunFileID = "GunQLNP10";
inline constexpr std::string_view kLoadFileID = "LoadQLNP10";
inline constexpr std::string_view kOldTestFileID = "TestQLNP10";

// Byte written into Deleted by writers that delete a record or create a file's header record.
inline constexpr std::uint8_t kDeletedMark = 7;

// Capacities of the per-shot arrays.
inline constexpr int kMaxNormalShots = 20;
inline constexpr int kMaxBurstRounds = 420;
inline constexpr int kOmittedShots = 420;
inline constexpr int kErrorFlagCount = 32;
inline constexpr int kErrorFlagShots = 418;
inline constexpr int kPressureSamples = 400;
inline constexpr int kChannelCount = 10;

// array[1..400 (sample), 1..20 (shot)] of SmallInt: sample s of shot n is [s-1][n-1].
using TPressureSamples = LeSmallInt[kPressureSamples][kMaxNormalShots];

struct TGunRecord {
  ShortString<10> FileID;  // "GunQLNP10"
  std::uint8_t Deleted;    // 0 live, anything else deleted
  ShortString<20> GunName;
  ShortString<20> MfgModel;
  ShortString<20> Caliber;
  ShortString<20> SerNo;
  LeDouble HoleSize;  // bullet hole diameter on the targets, in
  LeDouble Reserved104[7];
  ShortString<20> XducerIDA;
  LeDouble OffsetA;     // psi
  LeDouble PCPressA;    // PC/PSI
  LeDouble PressVoltA;  // psi per volt
  ShortString<20> XducerIDB;
  LeDouble OffsetB;
  LeDouble PCPressB;
  LeDouble PressVoltB;
  LeDouble VelCrctn;     // ft/s, added to every shown velocity
  LeDouble PressCrctn;   // psi
  std::uint8_t FilterA;  // 0..8, 0 = use the default filter
  std::uint8_t FilterB;
  LeWord Reserved268[15];
  std::uint8_t Reserved298[61];
};

struct TLoadRecord {
  ShortString<10> FileID;  // "LoadQLNP10"
  std::uint8_t Deleted;
  ShortString<20> LoadName;
  ShortString<20> BullMfg;
  LeDouble BullWgt;  // grains
  ShortString<20> BullStyle;
  LeDouble BC;
  ShortString<20> Powder;
  LeDouble PowderWgt;  // grains
  ShortString<20> LotNumber;
  ShortString<20> Primer;
  ShortString<20> Brass;
  LeDouble Reserved183;
  ShortString<128> LoadNote;  // lines joined by CR LF
  ShortString<8> DragTable;   // drag table file name without extension
  LeDouble Reserved329;
  ShortString<20> Load12;
  ShortString<20> Load13;
  ShortString<13> Label12;
  ShortString<13> Label13;
  std::uint8_t Reserved407[61];
};

// Shot data of a normal test (Measured[18] = 0). Arrays are 0-based: shot n is [n-1].
struct TNormalShotData {
  LeDouble ShotTime[kMaxNormalShots];                 // TDateTime the shot was stored
  LeDouble Channels[kChannelCount][kMaxNormalShots];  // [c-1][n-1]: 1..3 screens, 4..7 mics A..D, 8 ref time
  TPressureSamples RawPressA;
  TPressureSamples RawPressB;
  LeDouble FireTime[kMaxNormalShots];       // instrument counts after the reference time
  LeDouble ThresholdTime[kMaxNormalShots];  // instrument counts after the reference time
};

// Shot data of a burst test (Measured[18] = 1), over the same bytes.
struct TBurstShotData {
  LeDouble BurstChannels[kChannelCount][kMaxBurstRounds];  // [c-1][k-1]: 1 start, 3 stop screen, µs
  LeWord BurstWords[240];
};

// The test record; NameCapacity 30 is the current format, 20 the old one ("TestQLNP10"), whose
// later fields all lie 10 bytes earlier.
template <std::size_t NameCapacity>
struct TTestRecordLayout {
  ShortString<10> FileID;
  std::uint8_t Deleted;
  ShortString<NameCapacity> TestName;
  LeSmallInt Group;  // 0 = template, 1.. = groups
  LeDouble MuzlToScr1;
  LeDouble Scr1ToScr3;
  LeDouble Reserved61;  // place of entry parameter 4
  LeDouble MuzlToTrgt;
  LeDouble TrgtSize;
  LeDouble Temp;
  LeDouble Humid;
  LeDouble Alt;
  LeDouble Baro;
  LeDouble Reserved117;
  ShortString<5> Reserved125;
  LeSmallInt TimeBase;  // 5, 10, 15 for 2, 4, 8 ms records
  LeDouble TestDate;    // TDateTime
  LeSmallInt ShotCount;
  std::uint8_t Reserved143[16];
  LeDouble Reserved159;
  ShortString<10> Reserved167;
  ShortString<20> Operator;
  ShortString<255> Note;
  ShortString<20> TestBay;
  LeDouble Reserved476;
  std::uint8_t Reserved484[3];
  LeBool Edited;
  std::uint8_t Reserved488;
  LeBool Equipment[10];  // [0..4] the equipment flags of TMeasurementFlags
  LeBool Measured[30];   // [0..20] the measurement flags; [18] marks a burst test
  std::uint8_t Reserved529[61];
  TGunRecord Gun;
  TLoadRecord Load;
  LeBool Omitted[kOmittedShots];                              // shot n is [n-1]
  std::uint8_t ErrorFlags[kErrorFlagCount][kErrorFlagShots];  // flag j of shot n is [j][n-1]
  std::uint8_t Reserved15213[44];
  std::uint8_t RefSource[kMaxNormalShots];  // shot n is [n-1]
  std::uint8_t Reserved15277;
  union {
    TNormalShotData Normal;
    TBurstShotData Burst;
  };

  bool IsBurst() const { return Measured[18]; }
};

using TTestRecord = TTestRecordLayout<30>;
using TOldTestRecord = TTestRecordLayout<20>;

// The leading bytes of a test record, read or rewritten alone by searches, counts and renames.
struct TTestHeader {
  ShortString<10> FileID;
  std::uint8_t Deleted;
  ShortString<30> TestName;
  LeSmallInt Group;
};

// The leading bytes of a gun or load record.
struct TNameHeader {
  ShortString<10> FileID;
  std::uint8_t Deleted;
  ShortString<20> Name;
};

// Raw bytes of a record, and back; the record types are trivially copyable byte aggregates.
template <typename R>
std::array<std::uint8_t, sizeof(R)> RecordBytes(const R& r) {
  std::array<std::uint8_t, sizeof(R)> out;
  std::memcpy(out.data(), &r, sizeof(R));
  return out;
}
template <typename R>
void RecordFromBytes(R& r, const std::uint8_t* bytes) {
  std::memcpy(&r, bytes, sizeof(R));
}
