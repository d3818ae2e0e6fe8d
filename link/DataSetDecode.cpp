// Splitting, checking and decoding a data set: computations on its fields only.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "USBUnit.h"

namespace {
// Both CheckDataSetFields and DecodeDataSetFields reject any field count other than this.
constexpr int kFieldCount = 816;
// The starting value for the smallest-positive search; RefTime keeps it when none of the candidate
// fields is positive.
constexpr std::int64_t kNoReference = 999'999'999;
}  // namespace

// Empty fields between delimiters are kept, but a trailing empty field is not. For example "a,,b,"
// gives "a", "", "b" (3 fields), and "" gives 0.
int SplitText(std::string_view text, char delimiter, std::vector<std::string>& list) {
  list.clear();
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == delimiter) {
      list.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < text.size()) list.emplace_back(text.substr(start));
  return static_cast<int>(list.size());
}

// The first character that is neither 'R' nor a space: "R A12" gives "A", and a field made only of
// R's and spaces gives "".
std::string GetDataSetKind(std::string_view text) {
  for (char c : text)
    if (c != 'R' && c != ' ') return std::string(1, c);
  return {};
}

bool ParseDataSetField(std::string_view field, int& value) {
  value = 0;
  // Accepts only 1 to 10 plain digits with no sign. The 64-bit accumulator cannot overflow on 10
  // digits before the int check, so "2147483648" fails.
  if (field.empty() || field.size() > 10) return false;
  std::int64_t v = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > std::numeric_limits<int>::max()) return false;
  value = static_cast<int>(v);
  return true;
}

// A field that fails to parse reads as 0, the same as "0".
int DataSetFieldValue(std::string_view field) {
  int v = 0;
  ParseDataSetField(field, v);
  return v;
}

// The same digit rules, but up to the 32-bit unsigned maximum: "4294967295" is kept and
// "4294967296" gives 0.
std::uint32_t ChecksumFieldValue(std::string_view field) {
  if (field.empty() || field.size() > 10) return 0;
  std::uint64_t v = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v > std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(v);
}

DataSetCheck CheckDataSetFields(const std::vector<std::string>& fields) {
  DataSetCheck c;
  if (fields.size() != kFieldCount) return c;
  // For kind F the fields 1 to 814 must read 100000002 to 100000815 in order (field 1 is
  // "100000002"). No sum is taken, and summed stays false.
  if (GetDataSetKind(fields[0]) == "F") {
    for (int i = 1; i <= 814; ++i)
      if (fields[i] != std::to_string(i + 100000001)) return c;
    c.ok = true;
    return c;
  }
  std::uint32_t sum = 0;  // wraps modulo 2^32 as the instrument's does
  // Only fields 1 to 811 are summed. The wrapped total is then reduced below 10^9 and compared
  // with field 814.
  for (int i = 1; i <= 811; ++i) sum += ChecksumFieldValue(fields[i]);
  sum %= 1'000'000'000u;
  c.summed = true;
  c.sum = sum;
  c.ok = sum == ChecksumFieldValue(fields[814]);
  return c;
}

BurstPairing PairBurstRounds(const std::vector<int>& S, const std::vector<int>& E, double maxRateRpm) {
  BurstPairing result;
  // Extra entries of the longer list are ignored.
  std::size_t n = std::min(S.size(), E.size());
  std::vector<std::pair<int, int>> matched;
  std::size_t a = 0, b = 0;
  while (a < n && b < n) {
    // The start after the last one is unbounded: a stop before the last start is a stray stop.
    std::int64_t nextStart = a + 1 < n ? S[a + 1] : std::numeric_limits<std::int64_t>::max();
    // At the last start or the last stop, any stop not before the start is taken; otherwise the
    // stop must lie between this start and the next one. Example: S={100,500}, E={50,300}. Stop 50
    // is before start 100 and not past 500, so b advances. Then b is the last stop and 300 >= 100,
    // so (100,300) is matched, for 1 pair in total.
    bool take =
        (a == n - 1 && E[b] >= S[a]) || (b == n - 1 && E[b] >= S[a]) || (S[a] <= E[b] && E[b] <= nextStart);
    if (take) {
      matched.emplace_back(S[a], E[b]);
      ++a;
      ++b;
    } else if (E[b] > nextStart) {
      ++a;  // a start without its stop
    } else {
      ++b;  // a stop without its start
    }
  }
  result.matched = static_cast<int>(matched.size());

  // Gap limit: the interval between rounds at the highest expected rate, microseconds.
  std::int64_t limit = std::numeric_limits<std::int64_t>::max();
  if (maxRateRpm > 0) {
    // Example: 600 rpm gives 60/600 * 10^6 = 100000 µs. A rate of 0 or below leaves no limit.
    double g = 60.0 / maxRateRpm * 1'000'000.0;
    if (std::isfinite(g) && g < 9e18) limit = static_cast<std::int64_t>(std::nearbyint(g));
  }
  std::int64_t previousStop = 0;
  for (auto [s, e] : matched) {
    std::int64_t s64 = s, e64 = e;
    // A pair is kept only if it starts after the previous kept stop, spans more than 168, and
    // spans less than the limit.
    if (s64 > previousStop && s64 + 168 < e64 && e64 - s64 < limit) {
      result.kept.emplace_back(s, e);
      previousStop = e64;
    }
  }
  return result;
}

std::string FirmwareTextOf(std::string_view field) {
  // Example: "123" gives "1.2.3", and "1" gives "1..".
  auto digit = [&](std::size_t i) { return i < field.size() ? std::string(1, field[i]) : std::string(); };
  return digit(0) + "." + digit(1) + "." + digit(2);
}

TRawShotRecord DecodeDataSetFields(const std::vector<std::string>& f, const DecodeInputs& in) {
  TRawShotRecord r;
  if (f.size() != kFieldCount) return r;
  auto num = [&](int i) -> std::int64_t { return DataSetFieldValue(f[i]); };

  std::string kind = GetDataSetKind(f[0]);
  r.Kind = kind;
  // The reference is the smallest positive value among fields 4, 1 and 5, with sources 2, 3 and 4;
  // a tie keeps the earlier field. Example: field 4 = 500, field 1 = 300, field 5 = 0 gives ref
  // 300 and source 3.
  std::int64_t ref = kNoReference;
  r.RefSource = 1;
  const std::pair<int, std::uint8_t> candidates[] = {{4, 2}, {1, 3}, {5, 4}};
  for (auto [field, source] : candidates) {
    std::int64_t v = num(field);
    if (v > 0 && v < ref) {
      ref = v;
      r.RefSource = source;
    }
  }
  r.RefTime = static_cast<int>(ref);
  // Each time is the field minus the reference, never below 0.
  auto time = [&](int i) { return static_cast<int>(std::max<std::int64_t>(0, num(i) - ref)); };
  // Clamps the offset-corrected sample to the range 0 to int max.
  auto less = [](std::int64_t v, std::int64_t offset) {
    return static_cast<int>(std::clamp<std::int64_t>(v - offset, 0, std::numeric_limits<int>::max()));
  };

  // A kind can match several blocks below; for example 'A' fills the screens, pressure and
  // microphones.
  char k = kind.empty() ? '\0' : kind[0];
  if (k == 'A' || k == 'G' || k == 'T' || k == 'V') {
    r.FireTime = time(4);
    r.Screen1 = time(5);
    r.Screen2 = time(6);
    r.Screen3 = time(7);
    r.Valid = 1;
  }
  if (k == 'A' || k == 'C' || k == 'G' || k == 'P') {
    // With pressure off, the threshold and the channels keep their defaults, but the record is
    // still marked valid.
    if (in.pressure) {
      r.ThresholdTime = time(1);
      for (int j = 0; j < kPressureSamples; ++j) {
        r.ChannelA[j] = less(num(12 + j), in.zeroOffsetA);
        r.ChannelB[j] = less(num(412 + j), in.zeroOffsetB);
      }
    }
    r.Valid = 1;
  }
  if (k == 'A' || k == 'T') {
    r.MicA = time(8);
    r.MicB = time(9);
    r.MicC = time(10);
    r.MicD = time(11);
  }
  if (k == 'B') {
    std::vector<int> starts, stops;
    for (int j = 0; j < kPressureSamples; ++j) {
      int s = static_cast<int>(num(12 + j));
      // Only samples with a positive start are taken, each paired with the stop at the same index.
      if (s > 0) {
        starts.push_back(s);
        stops.push_back(static_cast<int>(num(412 + j)));
      }
    }
    BurstPairing p = PairBurstRounds(starts, stops, in.burstMaxRate);
    for (std::size_t i = 0; i < p.kept.size(); ++i) {
      r.ChannelA[i] = p.kept[i].first;
      r.ChannelB[i] = p.kept[i].second;
    }
    r.BurstCount = static_cast<int>(p.kept.size());
    r.BurstStart = p.kept.empty() ? 0 : p.kept.front().first;
    // Valid as soon as any pair matched, even when every pair was dropped by the gap checks.
    r.Valid = p.matched > 0 ? 1 : 0;
  }
  return r;
}
