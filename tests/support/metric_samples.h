// The samples of a Prometheus text exposition (what a /metrics scrape
// returns), for tests and benchmarks that compare counts before and after.
#pragma once

#include <map>
#include <string>

namespace kit {

// Each sample's value by its series as written, "name" or
// "name{label=\"value\",...}"; comment lines and lines without a value are
// left out.
using MetricSamples = std::map<std::string, double>;
MetricSamples metricSamples(const std::string &text);

}  // namespace kit
