#include "viewer/demo_chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "common/cp866.h"
#include "common/file_io.h"
#include "platform/png_codec.h"
#include "viewer/recording_canvas.h"

namespace lodex {
namespace {

constexpr int kYellow = 14;

GraphTable Read(const std::string& content) {
  Result<GraphTable> table = ReadGraphTable(content);
  EXPECT_TRUE(table.ok()) << Cp866ToUtf8(table.error().message);
  return table.ok() ? *table : GraphTable{};
}

// Draws a table's chart on a recording 640 x 480 canvas.
struct Drawn {
  explicit Drawn(const std::string& content)
      : state(PrepareChart(Read(content), canvas)) {
    DrawChart(state, canvas);
  }
  RecordingCanvas canvas;
  ViewerState state;
};

TEST(DemoChartTest, LayoutFiguresOfTheVgaScreen) {
  RecordingCanvas g;
  const ViewerState st = PrepareChart(Read(" t a\r\n 0 0\r\n 2 1\r\n"), g);
  EXPECT_EQ(st.scale.Xb, 63);
  EXPECT_EQ(st.scale.Yb, 431);
  EXPECT_EQ(st.RezX, 31);
  EXPECT_EQ(st.RezY, 80);
  EXPECT_EQ(st.scale.Cx, 4);
  EXPECT_EQ(st.scale.Cy, 6);
  EXPECT_EQ(static_cast<long double>(st.scale.Ys), 55.5L);
  EXPECT_EQ(static_cast<long double>(st.scale.Xs), 131.75L);
  EXPECT_EQ(static_cast<long double>(st.scale.Xv), 0.5L);
  EXPECT_EQ(static_cast<long double>(st.scale.Yv), Real48(1.0L / 6));
  EXPECT_EQ(st.PrMax, 0);

  // A longer time name leaves less room for the chart.
  const ViewerState wide = PrepareChart(Read(" time a\r\n 0 0\r\n 2 1\r\n"), g);
  EXPECT_EQ(static_cast<long double>(wide.scale.Xs), 125.75L);
}

TEST(DemoChartTest, FlatRangesAreWidenedByHalfEachWay) {
  RecordingCanvas g;
  const ViewerState st = PrepareChart(Read(" t a\r\n 3 2\r\n 3 2\r\n"), g);
  EXPECT_EQ(static_cast<long double>(st.scale.MinX), 2.5L);
  EXPECT_EQ(static_cast<long double>(st.MaxX), 3.5L);
  EXPECT_EQ(static_cast<long double>(st.scale.MinY), 1.5L);
  EXPECT_EQ(static_cast<long double>(st.MaxY), 2.5L);
  EXPECT_EQ(st.PrMax, 1);
}

TEST(DemoChartTest, ColoursOfTheModes) {
  const ChartColors vga = ChooseColors(15);
  EXPECT_EQ(vga.ColorLine, 15);
  EXPECT_EQ(vga.ColorName, 14);
  const int curves[] = {9, 3, 5, 7, 13, 11};
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(vga.ColorChart[i], curves[i - 1]);
  const ChartColors mono = ChooseColors(1);
  EXPECT_EQ(mono.ColorName, 1);
  EXPECT_EQ(mono.ColorChart[1], 1);
  EXPECT_EQ(mono.ColorChart[2], 3);
}

// WCAG's relative luminance of an sRGB colour.
double Luminance(const Rgb& c) {
  auto linear = [](uint8_t v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// Every curve, and so its legend, stands out from the black background at
// 3:1 or more, no two curves share a colour, and none takes the frame's.
TEST(DemoChartTest, EveryCurveColourContrastsWithTheBackground) {
  const ChartColors c = ChooseColors(15);
  const double black = Luminance(kEgaPalette[0]);
  for (int i = 1; i <= kMaxCurves; ++i) {
    const int colour = c.ColorChart[i];
    EXPECT_GE((Luminance(kEgaPalette[colour]) + 0.05) / (black + 0.05), 3.0)
        << "curve " << i << " colour " << colour;
    EXPECT_NE(colour, c.ColorName) << i;
    EXPECT_NE(colour, c.ColorLine) << i;
    for (int j = 1; j < i; ++j) EXPECT_NE(colour, c.ColorChart[j]) << i;
  }
  // And the drawn frame of six curves holds each in its colour.
  Drawn d(" t a b c d e f\r\n 0 0 1 2 3 4 5\r\n 4 0 1 2 3 4 5\r\n");
  for (int i = 1; i <= kMaxCurves; ++i) {
    const int row = RowOf(d.state.scale, i - 1);
    EXPECT_EQ(d.canvas.Pixel(300, row), c.ColorChart[i]) << i;
  }
}

// The box a text covers on the canvas, from its justification.
struct Box {
  int left, top, right, bottom;  // right and bottom exclusive
};
Box BoxOf(const TextCall& t, const Canvas& g) {
  const int w = g.TextWidth(t.text), h = g.TextHeight(t.text);
  const int left = t.horiz == HorizJustify::kLeft     ? t.x
                   : t.horiz == HorizJustify::kCenter ? t.x - w / 2
                                                      : t.x - w;
  const int top = t.vert == VertJustify::kTop      ? t.y
                  : t.vert == VertJustify::kCenter ? t.y - h / 2
                                                   : t.y - h;
  return {left, top, left + w, top + h};
}

// Charts whose zero line falls less than a text line from a tick: no two of
// the texts overlap, the zero keeps one label, and no tick but that one
// loses its label.
TEST(DemoChartTest, NoTwoLabelsOverlapNearTheZeroLine) {
  struct Case {
    const char* table;
    const char* zero_label;  // the one label on the zero line's row
    const char* left_out;    // the label that is not drawn
  } cases[] = {
      // Yv = 1.01667: the tick at 0.017 lies one pixel above the zero line.
      {" t a teta\r\n 0 -1 5.1\r\n 1 0.5 0.01\r\n 2 0 0\r\n", "0.000",
       " 0.017"},
      // The tick at 0.00005 reads zero itself: the zero line's label goes.
      {" t a\r\n 0 -1\r\n 1 5.0003\r\n", " 0.000", "0.000"},
      // The lowest tick, -0.685, only 5 pixels below a zero line.
      {" t x1 x2\r\n 0 -0.685 40\r\n 1 0 3\r\n", "0.000", "-0.685"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    Drawn d(c.table);
    const auto& texts = d.canvas.texts;
    for (size_t i = 0; i < texts.size(); ++i) {
      const Box a = BoxOf(texts[i], d.canvas);
      for (size_t j = 0; j < i; ++j) {
        const Box b = BoxOf(texts[j], d.canvas);
        EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom &&
                     b.top < a.bottom)
            << "'" << texts[i].text << "' over '" << texts[j].text << "'";
      }
    }
    const ChartScale& s = d.state.scale;
    const int zero_y = s.Yb - Trunc(-s.MinY * s.Ys / s.Yv);
    int on_zero_row = 0;
    for (const TextCall& t : texts) {
      if (t.x != s.Xb - 4 || std::abs(t.y - zero_y) >= 8) continue;
      ++on_zero_row;
      EXPECT_EQ(t.text, c.zero_label);
    }
    EXPECT_EQ(on_zero_row, 1);
    EXPECT_TRUE(d.canvas.Find(c.left_out).empty());
    int y_labels = 0;
    for (const TextCall& t : texts) y_labels += t.x == s.Xb - 4;
    EXPECT_EQ(y_labels, s.Cy + 1) << "six ticks and the zero keep a label";
  }
}

// The settling and peak texts each name their curve after them, in the
// curve's colour; without a settling curve the settling text names none.
TEST(DemoChartTest, SettlingAndPeakTextsNameTheirCurves) {
  Drawn d(" t alpha_o teta\r\n 0 0 1\r\n 1 1.5 -0.5\r\n 2 1 0\r\n");
  struct Case {
    std::string after;  // the text the name follows
    const char* name;
    int curve;
  } cases[] = {
      {"Tp.p.=2.00 2.5%", " teta", 2},
      {"Max= 1.50 T=1.00", " alpha_o", 1},
      {"-0.50", " teta", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    const auto text = d.canvas.Find(c.after);
    ASSERT_EQ(text.size(), 1u);
    const auto name = d.canvas.Find(c.name);
    ASSERT_FALSE(name.empty());
    bool found = false;
    for (const TextCall& n : name) {
      if (n.y != text[0].y) continue;
      found = true;
      EXPECT_EQ(n.x, text[0].x + d.canvas.TextWidth(c.after));
      EXPECT_EQ(n.color, d.state.colors.ColorChart[c.curve]);
    }
    EXPECT_TRUE(found);
  }
  Drawn none(" t a\r\n 0 0\r\n 1 1\r\n");
  const auto settling = none.canvas.Find(Cp866("Tp.p.=не определено 2.5%"));
  ASSERT_EQ(settling.size(), 1u);
  for (const TextCall& t : none.canvas.texts)
    EXPECT_FALSE(t.y == settling[0].y && t.x > settling[0].x) << t.text;
}

// The way out is written at the bottom, below the time labels.
TEST(DemoChartTest, ExitHintAtTheBottom) {
  Drawn d(" t a\r\n 0 0\r\n 1 1\r\n");
  const auto hint = d.canvas.Find(ExitHint());
  ASSERT_EQ(hint.size(), 1u);
  EXPECT_EQ(Cp866ToUtf8(ExitHint()), "Enter, Esc ─ выход");
  EXPECT_EQ(hint[0].x, 63);
  EXPECT_EQ(hint[0].y, 471);
  EXPECT_EQ(hint[0].color, 15);
}

// With no curve named in the header the values still set the scale, and the
// frame stands alone on the screen.
TEST(DemoChartTest, FrameOnThePixelsOfTheWholeChart) {
  Drawn d(" t\r\n 0 0.5\r\n 4 2\r\n");
  const Canvas& g = d.canvas;
  for (int x = 63; x <= 590; ++x) ASSERT_EQ(g.Pixel(x, 431), kYellow) << x;
  for (int y = 98; y <= 431; ++y) ASSERT_EQ(g.Pixel(63, y), kYellow) << y;
  EXPECT_EQ(g.Pixel(591, 431), 0);
  EXPECT_EQ(g.Pixel(63, 97), 0);
  for (int x : {63, 194, 326, 458, 590}) {
    for (int y = 429; y <= 433; ++y) EXPECT_EQ(g.Pixel(x, y), kYellow) << x;
    EXPECT_EQ(g.Pixel(x, 434), 0) << x;
  }
  for (int y : {431, 376, 320, 265, 209, 154, 98}) {
    for (int x = 61; x <= 65; ++x) EXPECT_EQ(g.Pixel(x, y), kYellow) << y;
    EXPECT_EQ(g.Pixel(60, y), 0) << y;
    if (y != 431) {  // row 431 is the x axis
      EXPECT_EQ(g.Pixel(66, y), 0) << y;
    }
  }
  // The band lines at 0.975 and 1.025 (Yv = 0.25): rows 431 - 105 and
  // 431 - 116, dashed from column 61.
  for (int y : {326, 315}) {
    for (int x = 61; x <= 65; ++x) EXPECT_EQ(g.Pixel(x, y), kYellow) << y;
    for (int x = 66; x <= 68; ++x) EXPECT_NE(g.Pixel(x, y), kYellow) << y;
  }
  const auto x_labels = d.canvas.Find(" 0.000");
  ASSERT_EQ(x_labels.size(), 1u);
  EXPECT_EQ(x_labels[0].color, 15);
  ASSERT_EQ(d.canvas.Find(" 4.000").size(), 1u);  // the last time
}

TEST(DemoChartTest, SettlingTexts) {
  EXPECT_EQ(SettlingText(1.25L), "Tp.p.=1.25 2.5%");
  EXPECT_EQ(SettlingText(12.5L), "Tp.p.=12.50 2.5%");
  EXPECT_EQ(Cp866ToUtf8(SettlingText(0)), "Tp.p.=не определено 2.5%");
}

TEST(DemoChartTest, SettlingColumnAndTextAtTheTop) {
  // teta settles from t = 1.2 on: column 63 + Trunc(1.2 / 0.5 * 131.75),
  // between two ticks; the second curve keeps the bottom clear.
  Drawn d(" t teta b\r\n 0 1 -2\r\n 1.2 0.01 -2\r\n 2 0 -2\r\n");
  ASSERT_EQ(static_cast<long double>(d.state.Tdelt), Real48(1.2L));
  const int x = 63 + 316;
  EXPECT_EQ(d.canvas.Pixel(x, 429), kYellow);
  EXPECT_EQ(d.canvas.Pixel(x, 425), kYellow);
  EXPECT_NE(d.canvas.Pixel(x, 424), kYellow);  // dashed
  const auto text = d.canvas.Find("Tp.p.=1.20 2.5%");
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(text[0].x, 606);
  EXPECT_EQ(text[0].y, 98);
  EXPECT_EQ(text[0].color, 15);
  EXPECT_EQ(text[0].horiz, HorizJustify::kLeft);
  EXPECT_EQ(text[0].vert, VertJustify::kCenter);

  Drawn undetermined(" t teta\r\n 0 1\r\n 2 0.5\r\n");
  ASSERT_EQ(undetermined.canvas.Find(Cp866("Tp.p.=не определено 2.5%")).size(),
            1u);
}

TEST(DemoChartTest, PeakTextsOnlyForAnOvershootOfAVaryingCurve) {
  Drawn overshoot(" t alpha_o\r\n 0 0\r\n 1 1.5\r\n 2 1\r\n");
  const auto max = overshoot.canvas.Find("Max= 1.50 T=1.00");
  ASSERT_EQ(max.size(), 1u);
  EXPECT_EQ(max[0].x, 600);
  EXPECT_EQ(max[0].y, 431 - 277);
  EXPECT_EQ(max[0].color, 15);
  const auto min_caption = overshoot.canvas.Find("Min=");
  ASSERT_EQ(min_caption.size(), 1u);
  EXPECT_EQ(min_caption[0].y, 431 - 277 + 16);
  const auto min_value = overshoot.canvas.Find(" 0.00");
  ASSERT_EQ(min_value.size(), 1u);
  EXPECT_EQ(min_value[0].x, 632);
  EXPECT_EQ(min_value[0].y, 431 - 277 + 16);
  // The legend follows two text lines further down, at the right edge:
  // its line in the curve's colour, its name cut off beyond the screen.
  const auto legend = overshoot.canvas.Find("alpha_o");
  ASSERT_EQ(legend.size(), 2u);  // the y title and the legend
  EXPECT_EQ(legend[1].x, 644);
  EXPECT_EQ(legend[1].y, 431 - 277 + 32);
  EXPECT_EQ(legend[1].color, 9);
  for (int x = 600; x <= 630; ++x) EXPECT_EQ(overshoot.canvas.Pixel(x, 186), 9);

  struct Case {
    const char* table;
    const char* why;
  } quiet[] = {
      {" t a\r\n 0 2\r\n 1 2\r\n", "all values equal: PrMax = 1"},
      {" t a\r\n 0 0\r\n 1 1\r\n", "MaxY = 1 is no overshoot"},
      {" t a\r\n 0 -1\r\n 1 -3\r\n", "all negative: MaxY = 0"},
  };
  for (const Case& c : quiet) {
    Drawn d(c.table);
    for (const TextCall& t : d.canvas.texts) {
      EXPECT_NE(t.text.substr(0, 4), "Max=") << c.why;
      EXPECT_NE(t.text, "Min=") << c.why;
    }
    // Without peak texts the legend starts one text line below the top row.
    const auto legend = d.canvas.Find("a");
    ASSERT_FALSE(legend.empty()) << c.why;
    EXPECT_EQ(legend.back().y, 431 - 277 + 16) << c.why;
  }
}

TEST(DemoChartTest, CurvesAreThickInTheirColours) {
  Drawn d(" t a b\r\n 0 0 3\r\n 4 0 3\r\n");
  // Two flat curves: a at row 431 (over the axis), b at row 98, each 3 rows
  // thick.
  for (int y = 97; y <= 99; ++y) EXPECT_EQ(d.canvas.Pixel(300, y), 3) << y;
  for (int y = 430; y <= 432; ++y) EXPECT_EQ(d.canvas.Pixel(300, y), 9) << y;
  EXPECT_EQ(d.canvas.GetLineWidth(), LineWidth::kNormal);
}

std::string TestData(const std::string& name) {
  Result<std::string> content =
      ReadWholeFile(std::string(LODEX_VIEWER_TESTDATA) + "/" + name);
  EXPECT_TRUE(content.ok()) << content.error().message;
  return content.ok() ? *content : std::string();
}

// The frame of the 640 x 480 screen of a scheme-mode table, whose texts
// right of the chart run past the screen's edge.
RgbImage GoldenScreen() {
  Result<RgbImage> golden = DecodePng(TestData("golden.png"));
  EXPECT_TRUE(golden.ok()) << golden.error().message;
  return golden.ok() ? *golden : RgbImage{};
}

// The whole frame of a scheme-mode table, pixel for pixel.
TEST(DemoChartTest, GoldenFrame) {
  const std::string table = TestData("golden.tab");
  const RgbImage screen = GoldenScreen();
  const RgbImage* golden = &screen;

  Canvas canvas;
  DrawChart(PrepareChart(Read(table), canvas), canvas);
  const RgbImage drawn = CanvasToRgb(canvas);
  ASSERT_EQ(golden->width, drawn.width);
  ASSERT_EQ(golden->height, drawn.height);
  int differing = 0;
  std::string first;
  for (int y = 0; y < drawn.height; ++y) {
    for (int x = 0; x < drawn.width; ++x) {
      if (!(drawn.at(x, y) == golden->at(x, y))) {
        if (differing++ == 0)
          first = std::to_string(x) + "," + std::to_string(y);
      }
    }
  }
  EXPECT_EQ(differing, 0) << "first difference at " << first;
}

// The frame curvex shows and writes: wider than the screen by what the
// texts right of the chart need. Each of them (settling time, peak, minimum,
// the legend's names) has every pixel of its glyphs in the frame, with room
// to spare, and the screen's part is the screen's frame pixel for pixel.
TEST(DemoChartTest, RenderedFrameShowsTheTextsRightOfTheChartWhole) {
  const std::string table = TestData("golden.tab");
  const Canvas frame = RenderChart(Read(table));
  // The PNG as curvex writes it, read back.
  Result<std::string> encoded = EncodePng(frame);
  ASSERT_TRUE(encoded.ok()) << encoded.error().message;
  Result<RgbImage> png = DecodePng(*encoded);
  ASSERT_TRUE(png.ok()) << png.error().message;
  ASSERT_EQ(png->width, frame.width());
  ASSERT_TRUE(png->pixels == CanvasToRgb(frame).pixels);
  const RgbImage screen = GoldenScreen();
  ASSERT_EQ(screen.width, 640);
  ASSERT_GT(png->width, 640);
  ASSERT_EQ(png->height, 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(png->at(x, y), screen.at(x, y)) << "pixel " << x << "," << y;
    }
  }

  // The texts as the screen's layout places them.
  RecordingCanvas texts;
  DrawChart(PrepareChart(Read(table), texts), texts);
  std::vector<std::string> right_of_chart;
  for (const TextCall& t : texts.texts) {
    if (t.x <= 590) continue;
    right_of_chart.push_back(t.text);
    const int left = t.horiz == HorizJustify::kLeft ? t.x : -1;
    ASSERT_GE(left, 0) << t.text;
    EXPECT_LE(left + texts.TextWidth(t.text) + 8, frame.width()) << t.text;
    Canvas alone(frame.width());
    alone.SetColor(t.color);
    alone.SetTextJustify(t.horiz, t.vert);
    alone.OutTextXY(t.x, t.y, t.text);
    int ink = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < alone.width(); ++x) {
        if (alone.Pixel(x, y) == 0) continue;
        ++ink;
        ASSERT_EQ(frame.Pixel(x, y), t.color)
            << "'" << t.text << "' at " << x << "," << y;
      }
    }
    EXPECT_GT(ink, 0) << t.text;
  }
  EXPECT_EQ(right_of_chart,
            (std::vector<std::string>{
                "t", "Tp.p.=1.85 2.5%", " teta", "Max= 1.21 T=0.80", " alpha_o",
                "Min=", "-0.21", " teta", "alpha_o", "M_d", "teta"}));
  // Nothing is drawn in the spare room at the right.
  for (int y = 0; y < 480; ++y) {
    for (int x = frame.width() - 8; x < frame.width(); ++x)
      ASSERT_EQ(frame.Pixel(x, y), 0) << x << "," << y;
  }
}

}  // namespace
}  // namespace lodex
