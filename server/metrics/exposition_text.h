// Prometheus's text exposition format (version 0.0.4), written into a
// string: each family's HELP and TYPE lines, then its samples with their
// labels escaped. Bytes only, so a table of cases checks it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quintara {

constexpr const char *kExpositionContentType = "text/plain; version=0.0.4; charset=utf-8";

using MetricLabel = std::pair<std::string_view, std::string_view>;  // name, value

class ExpositionText {
 public:
  // Opens a family: `type` is "counter", "gauge" or "histogram". Samples
  // that follow must be the family's own.
  void family(std::string_view name, std::string_view type, std::string_view help);
  void sample(std::string_view name, std::initializer_list<MetricLabel> labels, uint64_t value);
  void sample(std::string_view name, std::initializer_list<MetricLabel> labels, double value);
  // A whole histogram family: `upper_bounds` and the observations of each
  // bucket (one more than bounds, the last above them all), not cumulative.
  void histogram(std::string_view name, std::string_view help, const std::vector<double> &upper_bounds,
                 const std::vector<uint64_t> &buckets, double sum);

  const std::string &text() const { return text_; }

 private:
  void sample_start(std::string_view name, std::initializer_list<MetricLabel> labels, std::string_view le = {});

  std::string text_;
};

// A number as the format writes it: the shortest text that reads back as
// the same double, "+Inf" and "NaN" for those.
std::string exposition_number(double value);

}  // namespace quintara
