// Range discovery: what an engine's attributes report becomes the track
// bars' ranges, and the engine is left with the value it had.
#include <gtest/gtest.h>

#include <climits>

#include "speech/engines.h"

namespace {

// Attributes that clamp to a range, one of whose calls may be missing.
struct clampingattributes : voiceattributes {
  std::uint32_t minimum = 0, maximum = 0, value = 0;
  bool getmissing = false, setmissing = false;
  // The value is filled in even when the call reports notimplemented, so a caller has to go by the
  // result and not by v.
  attribresult get(std::uint32_t& v) {
    v = value;
    return getmissing ? attribresult::notimplemented : attribresult::ok;
  }
  attribresult set(std::uint32_t v) {
    if (setmissing) return attribresult::notimplemented;
    // Clamping is what gives the limits away: with a range of 80 to 450, setting 0 reads back as
    // 80 and setting 1000 as 450.
    value = std::clamp(v, minimum, maximum);
    return attribresult::ok;
  }
  attribresult speedget(std::uint32_t& v) override { return get(v); }
  attribresult speedset(std::uint32_t v) override { return set(v); }
  attribresult pitchget(std::uint16_t& v) override {
    std::uint32_t wide = 0;
    attribresult r = get(wide);
    // Keeps the low 16 bits only, so a pitch case must start from a value that fits.
    v = std::uint16_t(wide);
    return r;
  }
  // The parameter's type limits what can be asked for: even with a maximum of 0xFFFFFFFF, 65535 is
  // the highest value that can be stored.
  attribresult pitchset(std::uint16_t v) override { return set(v); }
  attribresult volumeget(std::uint32_t& v) override { return get(v); }
  attribresult volumeset(std::uint32_t v) override { return set(v); }
};

}  // namespace

TEST(RangeDiscovery, AttributesBecomeTrackBarRanges) {
  struct Case {
    const char* name;
    voiceattribute which;
    std::uint32_t minimum, maximum, current;
    bool getmissing, setmissing;
    bool found;
    // Left empty where found is false, since the loop skips the comparison then.
    trackbarsetting want;
  };
  // The tick interval is a tenth of the range, rounded down: (450 - 80) / 10 = 37 and 65535 / 10 =
  // 6553. INT_MAX / 5 is 429496729, a tenth of the whole 32-bit range, although the bar itself
  // ends at INT_MAX. Volume uses bits 8 to 15, so 0x8034 becomes 0x80, and has no tick interval.
  const Case cases[] = {
      {"speed", voiceattribute::speed, 80, 450, 175, false, false, true, {80, 450, 175, 37}},
      {"pitch", voiceattribute::pitch, 0, 99, 50, false, false, true, {0, 99, 50, 9}},
      {"pitch reaches 16 bits only", voiceattribute::pitch, 0, 0xFFFFFFFF, 7, false, false, true,
       {0, 0xFFFF, 7, 6553}},
      {"volume: high byte of the left channel", voiceattribute::volume, 0, 0xFFFFFFFF, 0xFFFFFFFF, false,
       false, true, {0, 255, 255, std::nullopt}},
      {"volume of a narrower range", voiceattribute::volume, 0x1000, 0xC0FF, 0x8034, false, false, true,
       {0x10, 0xC0, 0x80, std::nullopt}},
      {"speed past the track bar's reach", voiceattribute::speed, 0, 0xFFFFFFFF, 100, false, false, true,
       {0, INT_MAX, 100, INT_MAX / 5}},
      {"get not implemented", voiceattribute::pitch, 0, 99, 50, true, false, false, {}},
      {"set not implemented", voiceattribute::speed, 80, 450, 175, false, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clampingattributes a;
    a.minimum = c.minimum;
    a.maximum = c.maximum;
    a.value = c.current;
    a.getmissing = c.getmissing;
    a.setmissing = c.setmissing;
    std::optional<attributerange> range = proberange(a, c.which);
    ASSERT_EQ(range.has_value(), c.found);
    // Checked before the rows without a range are skipped, so a failed probe must leave the value
    // alone too.
    EXPECT_EQ(a.value, c.current) << "the engine keeps its value";
    if (!range) continue;
    trackbarsetting t = trackbarfor(c.which, *range);
    EXPECT_EQ(t.minimum, c.want.minimum);
    EXPECT_EQ(t.maximum, c.want.maximum);
    EXPECT_EQ(t.position, c.want.position);
    EXPECT_EQ(t.tickinterval, c.want.tickinterval);
  }
}
