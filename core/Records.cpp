// Compile-time checks of the record layouts: every field offset and size of the file format.
#include "Records.h"

#include <type_traits>

// Fails the build with the message "type.field" when a field's byte offset differs from the file
// format; the field may be a nested member path such as Normal.ShotTime.
#define QLN_AT(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field)

// offsetof is only well defined on standard-layout types, and trivial copyability lets a record be
// read and written as raw bytes.
static_assert(std::is_trivially_copyable_v<TTestRecord> && std::is_standard_layout_v<TTestRecord>);
// Alignment 1 means no padding is inserted, so an 8-byte field can sit at an odd offset such as
// MuzlToScr1 at 45.
static_assert(alignof(TTestRecord) == 1 && alignof(TGunRecord) == 1 && alignof(TLoadRecord) == 1);

// The files are flat runs of fixed-size records located by record number, so each struct must be
// exactly one record long.
static_assert(sizeof(TTestRecord) == kTestRecordSize);
static_assert(sizeof(TGunRecord) == kGunRecordSize);
static_assert(sizeof(TLoadRecord) == kLoadRecordSize);
static_assert(sizeof(TOldTestRecord) == kOldTestRecordSize);
static_assert(sizeof(TTestHeader) == kTestHeaderSize);
static_assert(sizeof(TNameHeader) == kNameHeaderSize);
// One pressure block is 16000 bytes: Normal.RawPressA at 17038 plus 16000 gives RawPressB at
// 33038, and 33038 plus 16000 gives FireTime at 49038.
static_assert(sizeof(TPressureSamples) == 16000);
// Both shot layouts start at 15278 and are the same size, so either view covers the same bytes of
// the record.
static_assert(sizeof(TNormalShotData) == 34080 && sizeof(TBurstShotData) == 34080);

// Every record type begins with the 11-byte FileID, the Deleted byte at 11 and its name at 12.
QLN_AT(TTestRecord, FileID, 0);
QLN_AT(TTestRecord, Deleted, 11);
QLN_AT(TTestRecord, TestName, 12);
// TestName spans 31 bytes (12 to 43); Group takes the 2 bytes from 43 to 45.
QLN_AT(TTestRecord, Group, 43);
// The distance and condition fields are 8 bytes apart from 45 up to 125.
QLN_AT(TTestRecord, MuzlToScr1, 45);
QLN_AT(TTestRecord, Scr1ToScr3, 53);
QLN_AT(TTestRecord, Reserved61, 61);
QLN_AT(TTestRecord, MuzlToTrgt, 69);
QLN_AT(TTestRecord, TrgtSize, 77);
QLN_AT(TTestRecord, Temp, 85);
QLN_AT(TTestRecord, Humid, 93);
QLN_AT(TTestRecord, Alt, 101);
QLN_AT(TTestRecord, Baro, 109);
QLN_AT(TTestRecord, Reserved117, 117);
QLN_AT(TTestRecord, Reserved125, 125);
QLN_AT(TTestRecord, TimeBase, 131);
QLN_AT(TTestRecord, TestDate, 133);
QLN_AT(TTestRecord, ShotCount, 141);
QLN_AT(TTestRecord, Reserved143, 143);
QLN_AT(TTestRecord, Reserved159, 159);
QLN_AT(TTestRecord, Reserved167, 167);
QLN_AT(TTestRecord, Operator, 178);
QLN_AT(TTestRecord, Note, 199);
QLN_AT(TTestRecord, TestBay, 455);
QLN_AT(TTestRecord, Reserved476, 476);
QLN_AT(TTestRecord, Reserved484, 484);
QLN_AT(TTestRecord, Edited, 487);
QLN_AT(TTestRecord, Reserved488, 488);
QLN_AT(TTestRecord, Equipment, 489);
QLN_AT(TTestRecord, Measured, 499);
QLN_AT(TTestRecord, Reserved529, 529);
QLN_AT(TTestRecord, Gun, 590);
QLN_AT(TTestRecord, Load, 949);
QLN_AT(TTestRecord, Omitted, 1417);
QLN_AT(TTestRecord, ErrorFlags, 1837);
QLN_AT(TTestRecord, Reserved15213, 15213);
QLN_AT(TTestRecord, RefSource, 15257);
QLN_AT(TTestRecord, Reserved15277, 15277);
// Normal and Burst share offset 15278: they are two readings of the same shot-data bytes.
QLN_AT(TTestRecord, Normal, 15278);
QLN_AT(TTestRecord, Burst, 15278);
QLN_AT(TTestRecord, Normal.ShotTime, 15278);
QLN_AT(TTestRecord, Normal.Channels, 15438);
QLN_AT(TTestRecord, Normal.RawPressA, 17038);
QLN_AT(TTestRecord, Normal.RawPressB, 33038);
QLN_AT(TTestRecord, Normal.FireTime, 49038);
QLN_AT(TTestRecord, Normal.ThresholdTime, 49198);
QLN_AT(TTestRecord, Burst.BurstChannels, 15278);
QLN_AT(TTestRecord, Burst.BurstWords, 48878);

QLN_AT(TGunRecord, FileID, 0);
QLN_AT(TGunRecord, Deleted, 11);
QLN_AT(TGunRecord, GunName, 12);
// The gun's text fields are 21 bytes each: GunName 12 to 33, MfgModel 33 to 54, Caliber 54 to 75.
QLN_AT(TGunRecord, MfgModel, 33);
QLN_AT(TGunRecord, Caliber, 54);
QLN_AT(TGunRecord, SerNo, 75);
QLN_AT(TGunRecord, HoleSize, 96);
QLN_AT(TGunRecord, Reserved104, 104);
QLN_AT(TGunRecord, XducerIDA, 160);
QLN_AT(TGunRecord, OffsetA, 181);
QLN_AT(TGunRecord, PCPressA, 189);
QLN_AT(TGunRecord, PressVoltA, 197);
QLN_AT(TGunRecord, XducerIDB, 205);
QLN_AT(TGunRecord, OffsetB, 226);
QLN_AT(TGunRecord, PCPressB, 234);
QLN_AT(TGunRecord, PressVoltB, 242);
QLN_AT(TGunRecord, VelCrctn, 250);
QLN_AT(TGunRecord, PressCrctn, 258);
QLN_AT(TGunRecord, FilterA, 266);
QLN_AT(TGunRecord, FilterB, 267);
QLN_AT(TGunRecord, Reserved268, 268);
QLN_AT(TGunRecord, Reserved298, 298);

QLN_AT(TLoadRecord, FileID, 0);
QLN_AT(TLoadRecord, Deleted, 11);
QLN_AT(TLoadRecord, LoadName, 12);
QLN_AT(TLoadRecord, BullMfg, 33);
QLN_AT(TLoadRecord, BullWgt, 54);
QLN_AT(TLoadRecord, BullStyle, 62);
QLN_AT(TLoadRecord, BC, 83);
QLN_AT(TLoadRecord, Powder, 91);
QLN_AT(TLoadRecord, PowderWgt, 112);
QLN_AT(TLoadRecord, LotNumber, 120);
QLN_AT(TLoadRecord, Primer, 141);
QLN_AT(TLoadRecord, Brass, 162);
QLN_AT(TLoadRecord, Reserved183, 183);
// LoadNote runs 129 bytes, from 191 to 320.
QLN_AT(TLoadRecord, LoadNote, 191);
QLN_AT(TLoadRecord, DragTable, 320);
QLN_AT(TLoadRecord, Reserved329, 329);
QLN_AT(TLoadRecord, Load12, 337);
QLN_AT(TLoadRecord, Load13, 358);
QLN_AT(TLoadRecord, Label12, 379);
QLN_AT(TLoadRecord, Label13, 393);
QLN_AT(TLoadRecord, Reserved407, 407);

// The old test record: a name of 20 characters, every later field 10 bytes earlier.
QLN_AT(TOldTestRecord, TestName, 12);
QLN_AT(TOldTestRecord, Group, 33);
QLN_AT(TOldTestRecord, Gun, 580);
QLN_AT(TOldTestRecord, Load, 939);
QLN_AT(TOldTestRecord, Omitted, 1407);
// 49188 is 10 bytes below the new 49198, so the shift holds to the last field checked.
QLN_AT(TOldTestRecord, Normal.ThresholdTime, 49188);

// The headers keep the records' leading fields at the same offsets, so a header read from a
// record's start lines up with it.
QLN_AT(TTestHeader, TestName, 12);
QLN_AT(TTestHeader, Group, 43);
QLN_AT(TNameHeader, Name, 12);

#undef QLN_AT
