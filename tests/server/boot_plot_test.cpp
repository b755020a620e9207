// The boot plot: the model's geometry against the boots, and the SVG drawn
// from that model.
#include "render/boot_plot.h"
#include "render/time_texts.h"
#include "xml_tree.h"

#include <gtest/gtest.h>

namespace quintara {
namespace {

// A day in seconds, the unit for boot lengths and the plot's day ticks below.
constexpr int64_t kDay = 86400;
constexpr int64_t kStart = 1700000000;  // 2023-11-14 22:13 UTC

// Lays boots end to end from kStart, each starting 600 seconds after the previous one ended, so no
// two starts coincide. For {3 days, 40 minutes} the second starts at kStart + 259200 + 600.
std::vector<Boot> boots_of(std::initializer_list<int64_t> lengths) {
  std::vector<Boot> boots;
  int64_t started = kStart;
  for (int64_t length : lengths) {
    boots.push_back({started, length, false});
    started += length + 600;
  }
  // Only the last boot is marked running. back() needs at least one length, and each call here
  // passes two or more.
  boots.back().running = true;
  return boots;
}

TEST(BootPlot, OneBarPerBootInOrderWithHeightsInProportion) {
  // The record passed is 12 days, equal to boot 2. So boot 2 is both the tallest bar and the only
  // one flagged as the record.
  std::vector<Boot> boots = boots_of({3 * kDay, 40 * 60, 12 * kDay, 5 * kDay});
  BootPlot plot = lay_out_boot_plot(boots, 12 * kDay);
  ASSERT_EQ(plot.bars.size(), boots.size());
  for (size_t i = 0; i < plot.bars.size(); ++i) {
    const PlotBar &bar = plot.bars[i];
    EXPECT_EQ(bar.boot.started, boots[i].started);
    // Every bar stands on the baseline: its top y plus its height lands exactly on plot.bottom.
    EXPECT_DOUBLE_EQ(bar.y + bar.height, plot.bottom) << i;
    EXPECT_GE(bar.x, plot.left);
    EXPECT_LE(bar.x + bar.width, plot.right);
    EXPECT_GE(bar.y, plot.top);
    EXPECT_DOUBLE_EQ(bar.width, plot.bars[0].width);
    if (i > 0) {
      // A strict comparison, so neighbouring bars must leave a gap and not merely touch.
      EXPECT_GT(bar.x, plot.bars[i - 1].x + plot.bars[i - 1].width) << "bars overlap at " << i;
    }
    // Heights in proportion to the lengths, whatever the scale; a short boot
    // keeps a bar that can be seen.
    double proportional = plot.bars[2].height * double(boots[i].length) / double(boots[2].length);
    if (proportional < kMinPlotBarHeight)
      EXPECT_DOUBLE_EQ(bar.height, kMinPlotBarHeight) << i;
    else
      EXPECT_NEAR(bar.height, proportional, 1e-9) << i;
    EXPECT_EQ(bar.record, i == 2) << i;
  }
  EXPECT_GT(plot.bars[0].height, 0.0);
  // The record line sits at the top of the record bar. Its label gives 12 days as days, hours and
  // minutes.
  EXPECT_DOUBLE_EQ(plot.record_y, plot.bars[2].y);
  EXPECT_EQ(plot.record_label, "record 12d 00h 00m");
}

// The most boots a page shows, with one of a minute among boots of a year:
// each keeps a bar of the minimum size, apart from its neighbours.
TEST(BootPlot, EveryBootKeepsABarOfTheMinimumSize) {
  // 100 boots of a year each, with a single one of 60 seconds at index 40.
  std::vector<int64_t> lengths(100, 365 * kDay);
  lengths[40] = 60;
  std::vector<Boot> boots;
  int64_t started = kStart;
  for (int64_t length : lengths) {
    boots.push_back({started, length, false});
    started += length + 600;
  }
  BootPlot plot = lay_out_boot_plot(boots, 365 * kDay);
  ASSERT_EQ(plot.bars.size(), 100u);
  // 60 seconds against a 365-day scale falls below the floor, so that bar is lifted to exactly the
  // minimum.
  EXPECT_DOUBLE_EQ(plot.bars[40].height, kMinPlotBarHeight);
  for (size_t i = 0; i < plot.bars.size(); ++i) {
    EXPECT_GE(plot.bars[i].width, kMinPlotBarWidth) << i;
    if (i > 0) {
      EXPECT_GT(plot.bars[i].x, plot.bars[i - 1].x + plot.bars[i - 1].width) << "bars overlap at " << i;
    }
  }
  // Even with 100 bars at the minimum width or more, the last bar still ends inside the plot's
  // right edge.
  EXPECT_LE(plot.bars.back().x + plot.bars.back().width, plot.right);
}

TEST(BootPlot, UptimeAxisInTheUnitOfTheLongestBoot) {
  struct Case {
    int64_t longest;
    const char *title, *first, *second;
  } cases[] = {
      {25 * 60, "uptime (minutes)", "0m", "10m"},
      {5 * 3600, "uptime (hours)", "0h", "2h"},
      {12 * kDay, "uptime (days)", "0d", "5d"},
      {700 * kDay, "uptime (days)", "0d", "200d"},
  };
  // Each case lays out two boots, a third of the longest and the longest, with the record equal to
  // the longest. For example, 25 minutes gives a minutes axis ticked every 10 minutes.
  for (const Case &c : cases) {
    BootPlot plot = lay_out_boot_plot(boots_of({c.longest / 3, c.longest}), c.longest);
    EXPECT_EQ(plot.uptime_title, c.title);
    ASSERT_GE(plot.uptime_ticks.size(), 3u) << c.longest;
    EXPECT_LE(plot.uptime_ticks.size(), 6u) << c.longest;
    EXPECT_EQ(plot.uptime_ticks[0].label, c.first);
    EXPECT_EQ(plot.uptime_ticks[1].label, c.second);
    // The first tick, labelled zero, lies on the baseline.
    EXPECT_DOUBLE_EQ(plot.uptime_ticks[0].at, plot.bottom);
    // The top tick is above the tallest bar and inside the plot area.
    EXPECT_LT(plot.uptime_ticks.back().at, plot.bars[1].y) << c.longest;
    EXPECT_GE(plot.uptime_ticks.back().at, plot.top) << c.longest;
  }
}

TEST(BootPlot, StartDatesUnderTheirBars) {
  std::vector<Boot> boots;
  // 30 boots of two days, one every three days, so a day separates each from the next.
  for (int i = 0; i < 30; ++i) boots.push_back({kStart + i * 3 * kDay, 2 * kDay, false});
  BootPlot plot = lay_out_boot_plot(boots, 2 * kDay);
  // 30 bars get only four date ticks. The first is under the first boot, and the last is centred
  // under the last bar and carries its start date.
  ASSERT_EQ(plot.time_ticks.size(), 4u);
  EXPECT_EQ(plot.time_ticks.front().label, "2023-11-14");
  EXPECT_EQ(plot.time_ticks.back().label, utc_date_text(boots.back().started));
  EXPECT_DOUBLE_EQ(plot.time_ticks.back().at, plot.bars.back().x + plot.bars.back().width / 2);

  // A single running boot of ten minutes still gets one date tick.
  BootPlot single = lay_out_boot_plot({{kStart, 600, true}}, 600);
  ASSERT_EQ(single.time_ticks.size(), 1u);
  EXPECT_EQ(single.time_ticks[0].label, "2023-11-14");
  EXPECT_LE(single.bars[0].width, (single.right - single.left) / 4) << "one boot is not a wall";
}

TEST(BootPlot, RecordFromBeforeTheHistoryIsAboveEveryBar) {
  // The 30-day record lies outside the history, longer than either boot of 2 and 3 days. It is
  // drawn higher (smaller y) than the tallest bar, and no bar is flagged.
  BootPlot plot = lay_out_boot_plot(boots_of({2 * kDay, 3 * kDay}), 30 * kDay);
  EXPECT_LT(plot.record_y, plot.bars[1].y);
  EXPECT_GE(plot.record_y, plot.top);
  for (const PlotBar &bar : plot.bars) EXPECT_FALSE(bar.record);
}

TEST(BootPlot, SvgShowsTheModel) {
  std::vector<Boot> boots = boots_of({3 * kDay, 12 * kDay, 5 * kDay});
  BootPlot plot = lay_out_boot_plot(boots, 12 * kDay);
  // The title holds angle brackets and must come back as text after parsing.
  std::unique_ptr<XmlElement> svg = parse_xml(render_boot_plot(plot, "Boots of <my> box"));
  ASSERT_TRUE(svg);
  EXPECT_EQ(svg->attribute("viewBox"),
            "0 0 " + std::to_string(int(plot.width)) + ".0 " + std::to_string(int(plot.height)) + ".0");
  EXPECT_EQ(svg->child_text("title"), "Boots of <my> box");

  std::vector<const XmlElement *> bars;
  for (const XmlElement *rect : svg->descendants("rect"))
    if (!rect->all("title").empty()) bars.push_back(rect);
  ASSERT_EQ(bars.size(), plot.bars.size());
  for (size_t i = 0; i < bars.size(); ++i) {
    // The 0.05 tolerance lets the SVG write coordinates rounded.
    EXPECT_NEAR(std::stod(bars[i]->attribute("x")), plot.bars[i].x, 0.05) << i;
    EXPECT_NEAR(std::stod(bars[i]->attribute("height")), plot.bars[i].height, 0.05) << i;
  }
  // Boot 0 is plain, boot 1 equals the 12-day record, and boot 2 is the running one from boots_of.
  EXPECT_EQ(bars[0]->attribute("class"), "bar");
  EXPECT_EQ(bars[1]->attribute("class"), "bar record");
  EXPECT_EQ(bars[2]->attribute("class"), "bar running");
  // Boot 1 started at kStart plus three days and 600 seconds, shown to the minute.
  EXPECT_EQ(bars[1]->child_text("title"), "started 2023-11-17 22:23, up 12d 00h 00m, the record");

  std::vector<std::string> texts;
  for (const XmlElement *text : svg->descendants("text")) texts.push_back(text->text);
  // Each of these labels must appear as the text of some text element: a tick of each axis, both
  // axis titles, the record label and the word "record".
  for (const std::string &expected : {plot.uptime_ticks[1].label, plot.time_ticks[0].label, plot.record_label,
                                      plot.time_title, plot.uptime_title, std::string("record")})
    EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
}

}  // namespace
}  // namespace quintara
