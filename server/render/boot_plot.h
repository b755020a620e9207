// A box's boots as a bar plot: first laid out as a model (bars, ticks, the
// record line), then drawn as SVG from that model alone, so the tests that
// read the model check what the picture shows.
#pragma once

#include "model/boot.h"

#include <string>
#include <string_view>
#include <vector>

namespace quintara {

// However short a boot, its bar is at least this high and this wide (as
// far as its slot allows), in plot units: a phone shows the plot at about
// two thirds of its size.
constexpr double kMinPlotBarHeight = 6;
constexpr double kMinPlotBarWidth = 3;

struct PlotBar {
  double x = 0, y = 0, width = 0, height = 0;  // in the plot's own units, y downwards
  Boot boot;
  bool record = false;  // this boot's length is the box's record
};

struct PlotTick {
  double at = 0;  // x for time ticks, y for uptime ticks
  std::string label;
};

struct BootPlot {
  double width = 0, height = 0;                     // the whole picture
  double left = 0, top = 0, right = 0, bottom = 0;  // the plot area inside it
  std::vector<PlotBar> bars;                        // one per boot, oldest at the left, in equal slots
  std::vector<PlotTick> time_ticks;                 // start dates under some of the bars
  std::vector<PlotTick> uptime_ticks;               // from 0 upwards, in days, hours or minutes
  double record_y = 0;                              // the record line, when the record is above 0
  std::string record_label;
  std::string time_title;
  std::string uptime_title;
};

// Equal slots rather than a time scale: a boot of ten minutes beside one of
// ten months stays a bar of its own that can be seen and pointed at.
BootPlot lay_out_boot_plot(const std::vector<Boot> &boots, int64_t record);

// The picture as inline SVG; `caption` (a stored text, escaped here) names it
// for screen readers. Colours come from the page's stylesheet.
std::string render_boot_plot(const BootPlot &plot, std::string_view caption);

}  // namespace quintara
