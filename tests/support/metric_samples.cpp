// Reading the samples of exposition text, line by line.
#include "support/metric_samples.h"

#include <cstdlib>

namespace kit {

MetricSamples metricSamples(const std::string &text)
{
    MetricSamples samples;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // The value is the last field: label values may hold spaces.
        size_t space = line.rfind(' ');
        if (line.empty() || line[0] == '#' || space == std::string::npos)
            continue;
        samples[line.substr(0, space)] = std::strtod(line.c_str() + space + 1, nullptr);
    }
    return samples;
}

}  // namespace kit
