// Writing the text exposition format.
#include "metrics/exposition_text.h"

#include <charconv>
#include <cmath>

namespace quintara {
namespace {

// HELP texts escape backslash and line feed; label values the double quote too.
void append_escaped(std::string &out, std::string_view text, bool quotes) {
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '"' && quotes) {
      out += "\\\"";
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string exposition_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  // Plain decimals where they stay short ("0.0005", not "5e-04"), the
  // exponent form for the very small and the very large.
  const double magnitude = std::fabs(value);
  const bool plain = value == 0 || (magnitude >= 1e-6 && magnitude < 1e15);
  char digits[400];
  std::to_chars_result written = plain ? std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed)
                                       : std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, written.ptr);
}

void ExpositionText::family(std::string_view name, std::string_view type, std::string_view help) {
  text_ += "# HELP ";
  text_ += name;
  text_ += ' ';
  append_escaped(text_, help, false);
  text_ += "\n# TYPE ";
  text_ += name;
  text_ += ' ';
  text_ += type;
  text_ += '\n';
}

void ExpositionText::sample_start(std::string_view name, std::initializer_list<MetricLabel> labels,
                                  std::string_view le) {
  text_ += name;
  if (labels.size() == 0 && le.empty()) {
    text_ += ' ';
    return;
  }
  char separator = '{';
  auto label = [&](std::string_view label_name, std::string_view value) {
    text_ += separator;
    text_ += label_name;
    text_ += "=\"";
    append_escaped(text_, value, true);
    text_ += '"';
    separator = ',';
  };
  for (const MetricLabel &each : labels) label(each.first, each.second);
  if (!le.empty()) label("le", le);
  text_ += "} ";
}

void ExpositionText::sample(std::string_view name, std::initializer_list<MetricLabel> labels, uint64_t value) {
  sample_start(name, labels);
  text_ += std::to_string(value);
  text_ += '\n';
}

void ExpositionText::sample(std::string_view name, std::initializer_list<MetricLabel> labels, double value) {
  sample_start(name, labels);
  text_ += exposition_number(value);
  text_ += '\n';
}

void ExpositionText::histogram(std::string_view name, std::string_view help, const std::vector<double> &upper_bounds,
                               const std::vector<uint64_t> &buckets, double sum) {
  family(name, "histogram", help);
  const std::string bucket_name = std::string(name) + "_bucket";
  // The count is the buckets' total as read here, so that it always equals
  // the +Inf bucket, even while observations arrive during the scrape.
  uint64_t cumulative = 0;
  for (size_t i = 0; i < buckets.size(); ++i) {
    cumulative += buckets[i];
    const std::string le = i < upper_bounds.size() ? exposition_number(upper_bounds[i]) : "+Inf";
    sample_start(bucket_name, {}, le);
    text_ += std::to_string(cumulative);
    text_ += '\n';
  }
  sample(std::string(name) + "_sum", {}, sum);
  sample(std::string(name) + "_count", {}, cumulative);
}

}  // namespace quintara
