// The text exposition by its bytes: numbers, escaping, histogram lines.
#include "metrics/exposition_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace quintara {
namespace {

// Integers have no decimal point, very small and very large values take two-digit exponents as in
// 1e-09 and 1e+20, and infinity and NaN take the spellings +Inf and NaN.
TEST(ExpositionText, WritesNumbersAsPrometheusReadsThem) {
  struct Case {
    double value;
    const char *text;
  } cases[] = {
      {0, "0"},           {1, "1"},
      {0.0005, "0.0005"}, {25000 / 1e6, "0.025"},
      {4096, "4096"},     {-2.5, "-2.5"},
      {1e-9, "1e-09"},    {std::numeric_limits<double>::infinity(), "+Inf"},
      {1e20, "1e+20"},    {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const Case &c : cases) EXPECT_EQ(exposition_number(c.value), c.text) << c.text;
}

TEST(ExpositionText, EscapesHelpAndLabelValues) {
  ExpositionText out;
  out.family("x_total", "counter", "a \\ b\nc \"d\"");
  // HELP text escapes backslash and newline but leaves quotes; label values escape all three;
  // labels keep the given order; the uint64 maximum is printed whole, digits a double could not
  // hold.
  out.sample("x_total", {{"who", "a\\b\"c\nd"}, {"kind", "plain"}}, uint64_t{18446744073709551615ULL});
  out.sample("x_total", {}, 0.5);
  EXPECT_EQ(out.text(),
            "# HELP x_total a \\\\ b\\nc \"d\"\n"
            "# TYPE x_total counter\n"
            "x_total{who=\"a\\\\b\\\"c\\nd\",kind=\"plain\"} 18446744073709551615\n"
            "x_total 0.5\n");
}

TEST(ExpositionText, HistogramBucketsAreCumulativeAndCountIsTheLast) {
  ExpositionText out;
  // Per-bucket counts {2, 0, 3} for bounds 0.1 and 1 and the +Inf bucket add up to 2, 2 and 5, and
  // _count repeats the last, 5.
  out.histogram("t_seconds", "time", {0.1, 1}, {2, 0, 3}, 7.25);
  EXPECT_EQ(out.text(),
            "# HELP t_seconds time\n"
            "# TYPE t_seconds histogram\n"
            "t_seconds_bucket{le=\"0.1\"} 2\n"
            "t_seconds_bucket{le=\"1\"} 2\n"
            "t_seconds_bucket{le=\"+Inf\"} 5\n"
            "t_seconds_sum 7.25\n"
            "t_seconds_count 5\n");
}

}  // namespace
}  // namespace quintara
