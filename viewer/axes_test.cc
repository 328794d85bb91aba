/*
 * Checks the chart's scaling, labels, frame and curves against pixel positions worked out by hand.
 * Scale fixes the geometry, so the drawing tests vary little more than the value ranges and
 * titles. The frame tests draw on a RecordingCanvas, which gives back both pixels and text calls,
 * and the curve test needs only the pixels of a plain Canvas. Each drawing starts on a fresh
 * canvas, where an untouched pixel reads 0.
 */
#include "viewer/axes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "viewer/recording_canvas.h"

namespace lodex {
namespace {

// Differs from kName and from the background 0, so a pixel of this colour belongs to a line and
// not to a label.
constexpr int kLine = 14;
constexpr int kName = 15;

// The scale of a 640 x 480 screen with the time named "t".
ChartScale Scale(long double min_x, long double xv, long double min_y,
                 long double yv) {
  ChartScale s;
  s.Xb = 63;
  s.Yb = 431;
  s.Cx = 4;
  s.Cy = 6;
  s.MinX = min_x;
  s.MinY = min_y;
  // Four divisions end at column 63 + 527 = 590, and six of 55.5 reach row 431 - 333 = 98. The
  // fractions make the tick spacing uneven, which shows that each tick is cut from its own product
  // and not added up from a cut step.
  s.Xs = 131.75L;
  s.Ys = 55.5L;
  s.Xv = xv;
  s.Yv = yv;
  return s;
}

// Rounding to three decimals comes before the cut: 9.9996 becomes 10.000, while -12.500 has seven
// characters and loses its last zero. A large value loses whole digits, as 1e6 does.
TEST(AxesTest, ScaleLabelsAreSixCharactersWideAndCut) {
  struct Case {
    long double v;
    const char* label;
  } cases[] = {
      {0, " 0.000"},        {12.5L, "12.500"},   {0.25L, " 0.250"},
      {123.456L, "123.45"}, {-12.5L, "-12.50"},  {-0.5L, "-0.500"},
      {1e6L, "100000"},     {0.0004L, " 0.000"}, {9.9996L, "10.000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleLabel(Real48(c.v)), c.label) << static_cast<double>(c.v);
  }
}

TEST(AxesTest, TruncCutsTowardsZeroAndStaysInSixteenBits) {
  EXPECT_EQ(Trunc(131.75L), 131);
  // Rounding down would give -1 here.
  EXPECT_EQ(Trunc(-0.9L), 0);
  EXPECT_EQ(Trunc(-111.5L), -111);
  EXPECT_EQ(Trunc(1e30L), 32767);
  EXPECT_EQ(Trunc(-1e30L), -32768);
  // NaN fails both range comparisons, so Trunc has to catch it before the conversion to int.
  EXPECT_EQ(Trunc(NAN), 0);
}

TEST(AxesTest, FrameTicksAndLabelsStandWhereTheScaleSays) {
  RecordingCanvas g;
  BuildCoord(g, Scale(0, 3.125L, -1, 0.5L), "t", "teta", kLine, kName);

  // The axes, drawn solid in the style in force, span columns 63 to 590
  // and rows 98 to 431.
  for (int x = 63; x <= 590; ++x) ASSERT_EQ(g.Pixel(x, 431), kLine) << x;
  for (int y = 98; y <= 431; ++y) ASSERT_EQ(g.Pixel(63, y), kLine) << y;
  EXPECT_EQ(g.Pixel(591, 431), 0);
  EXPECT_EQ(g.Pixel(63, 97), 0);

  // Multiples of 131.75 cut to whole pixels: 131, 263, 395 and 527 right of column 63.
  const int tick_x[] = {63, 194, 326, 458, 590};
  const char* x_labels[] = {" 0.000", " 3.125", " 6.250", " 9.375", "12.500"};
  for (int i = 0; i < 5; ++i) {
    for (int y = 429; y <= 433; ++y) EXPECT_EQ(g.Pixel(tick_x[i], y), kLine);
    EXPECT_EQ(g.Pixel(tick_x[i], 434), 0);
    // Row 433 lies clear of the axis, so this shows that the tick is one pixel wide.
    EXPECT_EQ(g.Pixel(tick_x[i] + 1, 433), 0);
    auto calls = g.Find(x_labels[i]);
    // The label " 0.000" stands on both axes; only x labels lie on row 431 + 6 = 437.
    std::erase_if(calls, [](const TextCall& t) { return t.y != 437; });
    ASSERT_EQ(calls.size(), 1u) << x_labels[i];
    EXPECT_EQ(calls[0].x, tick_x[i]);
    EXPECT_EQ(calls[0].y, 437);
    EXPECT_EQ(calls[0].color, kName);
    EXPECT_EQ(calls[0].horiz, HorizJustify::kCenter);
    EXPECT_EQ(calls[0].vert, VertJustify::kTop);
  }

  // Multiples of 55.5 cut to 55, 111, 166, 222, 277 and 333, taken from row 431.
  const int tick_y[] = {431, 376, 320, 265, 209, 154, 98};
  const char* y_labels[] = {"-1.000", "-0.500", " 0.000", " 0.500",
                            " 1.000", " 1.500", " 2.000"};
  for (int i = 0; i < 7; ++i) {
    // BuildCoord has already switched to dashed lines here, but a dash is five pixels long, so a
    // five-pixel tick comes out whole.
    for (int x = 61; x <= 65; ++x) EXPECT_EQ(g.Pixel(x, tick_y[i]), kLine);
    EXPECT_EQ(g.Pixel(60, tick_y[i]), 0);
    auto calls = g.Find(y_labels[i]);
    std::erase_if(calls, [](const TextCall& t) { return t.y == 437; });
    ASSERT_EQ(calls.size(), 1u) << y_labels[i];
    EXPECT_EQ(calls[0].x, 59);
    EXPECT_EQ(calls[0].y, tick_y[i]);
    EXPECT_EQ(calls[0].horiz, HorizJustify::kRight);
    EXPECT_EQ(calls[0].vert, VertJustify::kCenter);
  }
  const auto x_title = g.Find("t");
  ASSERT_EQ(x_title.size(), 1u);
  EXPECT_EQ(x_title[0].x, 600);
  EXPECT_EQ(x_title[0].y, 431);
  EXPECT_EQ(x_title[0].horiz, HorizJustify::kLeft);

  // What the frame leaves behind for the chart.
  EXPECT_EQ(g.GetColor(), kName);
  EXPECT_EQ(g.GetHorizJustify(), HorizJustify::kRight);
  EXPECT_EQ(g.GetVertJustify(), VertJustify::kCenter);
  EXPECT_EQ(g.GetLineStyle(), LineStyle::kDashed);
  EXPECT_EQ(g.GetLineWidth(), LineWidth::kNormal);
}

TEST(AxesTest, ZeroLineOnlyWhenValuesGoBelowZero) {
  // MinY = -1 with Yv = 0.5: the zero line lies at row 431 - 111, on the
  // third tick, dashed from column 61 to the end of the x axis; that tick's
  // own label " 0.000" is the row's one label.
  RecordingCanvas below;
  BuildCoord(below, Scale(0, 1, -1, 0.5L), "t", "x", kLine, kName);
  std::string dashes;
  // Columns 61 to 84 hold three full periods of five pixels on and three off.
  for (int x = 61; x <= 84; ++x)
    dashes += below.Pixel(x, 320) == kLine ? '#' : '.';
  EXPECT_EQ(dashes, "#####...#####...#####...");
  EXPECT_EQ(below.Pixel(590, 320), kLine);
  EXPECT_EQ(below.Pixel(591, 320), 0);
  std::vector<TextCall> on_row;
  for (const TextCall& t : below.texts) {
    if (t.x == 59 && t.y == 320) on_row.push_back(t);
  }
  ASSERT_EQ(on_row.size(), 1u);
  EXPECT_EQ(on_row[0].text, " 0.000");
  EXPECT_EQ(on_row[0].horiz, HorizJustify::kRight);
  // The zero line's own label is written without the leading blank of a tick label, and that is
  // how the two are told apart here.
  EXPECT_TRUE(below.Find("0.000").empty());

  // Between two ticks, clear of their labels, the zero line has a label of
  // its own: MinY = -0.5 and Yv = 0.4 put it at row 431 - 69.
  RecordingCanvas between;
  // 0.5 * 55.5 / 0.4 = 69.375 is cut to 69. Row 362 is 14 pixels from the nearest tick, at row
  // 376, so no tick label gives way.
  BuildCoord(between, Scale(0, 1, -0.5L, 0.4L), "t", "x", kLine, kName);
  const auto zero = between.Find("0.000");
  ASSERT_EQ(zero.size(), 1u);
  EXPECT_EQ(zero[0].x, 59);
  EXPECT_EQ(zero[0].y, 431 - 69);

  // A minimum of exactly zero counts as not below zero: the x axis already lies there.
  for (long double min_y : {0.0L, 0.5L}) {
    RecordingCanvas above;
    BuildCoord(above, Scale(0, 1, min_y, 0.5L), "t", "x", kLine, kName);
    EXPECT_TRUE(above.Find("0.000").empty());
    int row_320 = 0;
    // Starts at 66 to pass over the y axis and its tick, which covers columns 61 to 65 on this
    // row.
    for (int x = 66; x <= 590; ++x) row_320 += above.Pixel(x, 320) == kLine;
    EXPECT_EQ(row_320, 0) << static_cast<double>(min_y);
  }
}

TEST(AxesTest, YTitleCentredOverTheAxisUnlessTooWide) {
  struct Case {
    const char* title;
    int x;
    HorizJustify horiz;
  } cases[] = {
      {"teta M_d", 63, HorizJustify::kCenter},
      {"123456789012345", 63, HorizJustify::kCenter},  // 120 / 2 < 63
      {"alpha_o M_d teta", 1, HorizJustify::kLeft},    // 128 / 2 >= 63
  };
  for (const Case& c : cases) {
    RecordingCanvas g;
    BuildCoord(g, Scale(0, 1, 0, 1), "t", c.title, kLine, kName);
    const auto calls = g.Find(c.title);
    ASSERT_EQ(calls.size(), 1u) << c.title;
    EXPECT_EQ(calls[0].x, c.x) << c.title;
    // Twenty pixels above the axis top at row 98, whichever way the title is justified.
    EXPECT_EQ(calls[0].y, 78) << c.title;
    EXPECT_EQ(calls[0].horiz, c.horiz) << c.title;
    EXPECT_EQ(calls[0].vert, VertJustify::kCenter) << c.title;
    EXPECT_EQ(calls[0].color, kName) << c.title;
  }
}

TEST(AxesTest, ChartIsAPolylineThroughThePointsAndOnePointDrawsNothing) {
  const ChartScale s = Scale(0, 3.125L, -1, 0.5L);
  // The curves count their points from 1, so element 0 stays unused.
  ArrInt x{}, y{};
  x[1] = 0;
  x[2] = 6.25L;
  x[3] = 12.5L;
  y[1] = -1;
  y[2] = 2;
  y[3] = 0;

  Canvas one;
  BuildChart(one, s, 1, x, y, 3);
  // The colour is set even though a single point gives no segment.
  EXPECT_EQ(one.GetColor(), 3);
  EXPECT_EQ(std::count(one.pixels().begin(), one.pixels().end(), 0), 640 * 480);

  Canvas three;
  BuildChart(three, s, 3, x, y, 3);
  EXPECT_EQ(three.Pixel(63, 431), 3);
  // Point 2: 6.25 / 3.125 * 131.75 = 263.5 is cut to 263, giving column 326, and 3 / 0.5 * 55.5 =
  // 333 gives row 98.
  EXPECT_EQ(three.Pixel(326, 98), 3);
  EXPECT_EQ(three.Pixel(590, 320), 3);
  EXPECT_EQ(three.Pixel(591, 320), 0);
  // Two segments, each one pixel per step of its major axis (y, then x),
  // sharing the middle point.
  EXPECT_EQ(std::count(three.pixels().begin(), three.pixels().end(), 3),
            (431 - 98 + 1) + (590 - 326 + 1) - 1);
}

}  // namespace
}  // namespace lodex
