// Layout and SVG drawing of the boot plot.
#include "render/boot_plot.h"

#include "render/html_writer.h"
#include "render/time_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quintara {
namespace {

constexpr double kWidth = 480, kHeight = 278;  // plot units; the page scales the picture to its width
// The right margin leaves room for half a date label under the last bar; the
// top one for the legend and, under it, the uptime axis title.
constexpr double kLeft = 52, kTop = 52, kRight = 440, kBottom = 226;
constexpr double kMaxBarWidth = 36;
constexpr double kBarShare = 0.7;  // of a slot; the rest keeps neighbours apart
constexpr size_t kMaxTimeTicks = 4;
constexpr int kUptimeTickTarget = 4;
constexpr double kHeadroom = 1.1;  // room above the tallest bar for the record's label

// Where the labels and the legend sit, in plot units, each measured from
// what it names.
constexpr double kUptimeLabelGap = 6;   // from the uptime axis to the right end of its labels
constexpr double kUptimeLabelDrop = 4;  // from a grid line down to its label's baseline
constexpr double kDateLabelDrop = 22;   // from the time axis down to the dates' baseline, below the 0 tick's label
constexpr double kRecordLabelRise = 5;  // from the record line up to its label's baseline
constexpr double kTimeTitleRise = 8;    // from the picture's bottom up to the time axis title
// The uptime axis title lies level above the tick labels, left aligned: a
// title turned upright beside them would need a margin that a phone's width
// cannot spare.
constexpr double kUptimeTitleX = 4;
constexpr double kUptimeTitleRise = 16;    // from the plot area's top up to its baseline
constexpr double kLegendTop = 4;           // the legend's swatches, across the top
constexpr double kLegendSwatch = 12;       // a swatch's side
constexpr double kLegendTextGap = 16;      // from a swatch's left to its label
constexpr double kLegendBaseline = 14;     // the labels' baseline
constexpr double kLegendEntryWidth = 130;  // from one swatch to the next

struct TimeUnit {
  int64_t seconds;
  const char *suffix;
  const char *axis_title;
};

// Days for long runs, hours or minutes for short ones, so the tick labels
// stay small numbers.
TimeUnit unit_for(int64_t longest) {
  if (longest >= 2 * 86400) return {86400, "d", "uptime (days)"};
  if (longest >= 2 * 3600) return {3600, "h", "uptime (hours)"};
  return {60, "m", "uptime (minutes)"};
}

// 1, 2 or 5 times a power of ten, at least `raw`.
int64_t nice_step(double raw) {
  int64_t power = 1;
  while (power * 10 <= raw) power *= 10;
  for (int64_t factor : {1, 2, 5, 10})
    if (power * factor >= raw) return power * factor;
  return power * 10;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string attribute(const char *name, double value) { return std::string(" ") + name + "=\"" + number(value) + "\""; }

std::string svg_text(double x, double y, const char *anchor, const char *class_name, const std::string &text) {
  return "<text" + attribute("x", x) + attribute("y", y) + " text-anchor=\"" + anchor + "\" class=\"" + class_name +
         "\">" + html_text(text) + "</text>\n";
}

std::string bar_title(const PlotBar &bar) {
  std::string title = "started " + utc_minute_text(bar.boot.started) + ", up " + duration_text(bar.boot.length);
  if (bar.boot.running) title += ", running";
  if (bar.record) title += ", the record";
  return title;
}

}  // namespace

BootPlot lay_out_boot_plot(const std::vector<Boot> &boots, int64_t record) {
  BootPlot plot;
  plot.width = kWidth, plot.height = kHeight;
  plot.left = kLeft, plot.top = kTop, plot.right = kRight, plot.bottom = kBottom;
  plot.time_title = "start of each boot, oldest to newest (UTC)";

  int64_t longest = std::max<int64_t>(record, 1);
  for (const Boot &boot : boots) longest = std::max(longest, boot.length);
  TimeUnit unit = unit_for(longest);
  plot.uptime_title = unit.axis_title;

  double top_units = static_cast<double>(longest) * kHeadroom / static_cast<double>(unit.seconds);
  int64_t step = nice_step(top_units / kUptimeTickTarget);
  int64_t axis_units = static_cast<int64_t>(std::ceil(top_units / static_cast<double>(step))) * step;
  double axis_seconds = static_cast<double>(axis_units * unit.seconds);
  auto y_of = [&](double seconds) { return kBottom - (kBottom - kTop) * seconds / axis_seconds; };
  for (int64_t value = 0; value <= axis_units; value += step)
    plot.uptime_ticks.push_back({y_of(static_cast<double>(value * unit.seconds)), std::to_string(value) + unit.suffix});

  if (record > 0) {
    plot.record_y = y_of(static_cast<double>(record));
    plot.record_label = "record " + duration_text(record);
  }

  double slot = (kRight - kLeft) / static_cast<double>(std::max<size_t>(boots.size(), 1));
  double bar_width = std::min(std::max(slot * kBarShare, std::min(kMinPlotBarWidth, slot)), kMaxBarWidth);
  for (size_t i = 0; i < boots.size(); ++i) {
    PlotBar bar;
    bar.boot = boots[i];
    bar.record = record > 0 && boots[i].length == record;
    bar.x = kLeft + slot * static_cast<double>(i) + (slot - bar_width) / 2;
    bar.width = bar_width;
    bar.y = std::min(y_of(static_cast<double>(boots[i].length)), kBottom - kMinPlotBarHeight);
    bar.height = kBottom - bar.y;
    plot.bars.push_back(bar);
  }

  // A few start dates spread over the bars, each under its bar's middle; a
  // date already shown by the tick before is not repeated.
  size_t ticks = std::min(boots.size(), kMaxTimeTicks);
  for (size_t k = 0; k < ticks; ++k) {
    size_t index = ticks == 1 ? 0 : (k * (boots.size() - 1) + (ticks - 1) / 2) / (ticks - 1);
    std::string label = utc_date_text(boots[index].started);
    if (!plot.time_ticks.empty() && plot.time_ticks.back().label == label) continue;
    plot.time_ticks.push_back({plot.bars[index].x + bar_width / 2, label});
  }
  return plot;
}

std::string render_boot_plot(const BootPlot &plot, std::string_view caption) {
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"boot-plot\" viewBox=\"0 0 " +
                    number(plot.width) + " " + number(plot.height) +
                    "\" role=\"img\" aria-labelledby=\"boot-plot-title\">\n";
  svg += "<title id=\"boot-plot-title\">" + html_text(caption) + "</title>\n";

  for (const PlotTick &tick : plot.uptime_ticks) {
    svg += "<line class=\"grid\"" + attribute("x1", plot.left) + attribute("y1", tick.at) +
           attribute("x2", plot.right) + attribute("y2", tick.at) + "/>\n";
    svg += svg_text(plot.left - kUptimeLabelGap, tick.at + kUptimeLabelDrop, "end", "tick", tick.label);
  }
  // The axes under the bars: the shortest bar still shows its whole height.
  svg += "<line class=\"axis\"" + attribute("x1", plot.left) + attribute("y1", plot.bottom) +
         attribute("x2", plot.right) + attribute("y2", plot.bottom) + "/>\n";
  svg += "<line class=\"axis\"" + attribute("x1", plot.left) + attribute("y1", plot.top) + attribute("x2", plot.left) +
         attribute("y2", plot.bottom) + "/>\n";
  for (const PlotBar &bar : plot.bars) {
    std::string class_name = bar.record ? "bar record" : bar.boot.running ? "bar running" : "bar";
    svg += "<rect class=\"" + class_name + "\"" + attribute("x", bar.x) + attribute("y", bar.y) +
           attribute("width", bar.width) + attribute("height", bar.height) + "><title>" + html_text(bar_title(bar)) +
           "</title></rect>\n";
  }
  for (const PlotTick &tick : plot.time_ticks)
    svg += svg_text(tick.at, plot.bottom + kDateLabelDrop, "middle", "tick", tick.label);
  if (!plot.record_label.empty()) {
    svg += "<line class=\"record-line\"" + attribute("x1", plot.left) + attribute("y1", plot.record_y) +
           attribute("x2", plot.right) + attribute("y2", plot.record_y) + "/>\n";
    svg += svg_text(plot.right, plot.record_y - kRecordLabelRise, "end", "record-label", plot.record_label);
  }
  svg += svg_text((plot.left + plot.right) / 2, plot.height - kTimeTitleRise, "middle", "axis-title", plot.time_title);
  svg += svg_text(kUptimeTitleX, plot.top - kUptimeTitleRise, "start", "axis-title", plot.uptime_title);

  // The legend, across the top: one swatch per kind of bar.
  double x = plot.left;
  for (auto [class_name, label] :
       {std::pair{"bar", "boot"}, {"bar running", "running now"}, {"bar record", "record"}}) {
    svg += std::string("<rect class=\"") + class_name + "\"" + attribute("x", x) + attribute("y", kLegendTop) +
           attribute("width", kLegendSwatch) + attribute("height", kLegendSwatch) + "/>\n";
    svg += svg_text(x + kLegendTextGap, kLegendBaseline, "start", "legend", label);
    x += kLegendEntryWidth;
  }
  if (plot.bars.empty())
    svg +=
        svg_text((plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2, "middle", "legend", "no boots known yet");
  svg += "</svg>\n";
  return svg;
}

}  // namespace quintara
