// The SVG picture of a screen: colours as runs, glyphs escaped, blocks as
// rectangles, the same bytes every time.
#include "svg_screen.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace e2e {
namespace {

// A 6x2 screen: "a<&" in light red and " b" in light red on blue on row 1,
// a full block in yellow and "c" in white on row 2.
ScreenCell Cell(int col, int row) {
  static const std::map<std::pair<int, int>, ScreenCell> cells = {
      {{1, 1}, {"a", 12, 0}}, {{2, 1}, {"<", 12, 0}},
      {{3, 1}, {"&", 12, 0}}, {{4, 1}, {" ", 7, 1}},
      {{5, 1}, {"b", 12, 1}}, {{1, 2}, {"\u2588", 14, 0}},
      {{2, 2}, {"c", 15, 0}}, {{6, 2}, {" ", kNoColour, kNoColour}},
  };
  auto it = cells.find({col, row});
  return it == cells.end() ? ScreenCell{" ", 7, 0} : it->second;
}

TEST(SvgScreen, RunsOfColourEscapedGlyphsAndBlocks) {
  SvgScreen screen{6, 2, Cell, std::make_pair(3, 2), "a <test>"};
  std::string svg = RenderSvg(screen);
  EXPECT_EQ(svg, RenderSvg(screen)) << "not the same bytes twice";
  const std::string parts[] = {
      "width=\"60\" height=\"40\" viewBox=\"0 0 60 40\"",
      "<title>a &lt;test&gt;</title>",
      // The blue run of two cells; nothing for black.
      "<rect x=\"30\" y=\"0\" width=\"20\" height=\"20\" fill=\"#0000aa\"/>",
      // Text runs: light red across the blank on blue, stretched to 5 cells.
      "<text x=\"0\" y=\"15\" textLength=\"50\" lengthAdjust=\"spacingAndGlyphs\" "
      "fill=\"#ff5555\">a&lt;&amp; b</text>",
      "<text x=\"10\" y=\"35\" textLength=\"10\" lengthAdjust=\"spacingAndGlyphs\" "
      "fill=\"#ffffff\">c</text>",
      // The block as a rectangle of its colour, the cursor as a bar.
      "<rect x=\"0\" y=\"20\" width=\"10\" height=\"20\" fill=\"#ffff55\"/>",
      "<rect x=\"20\" y=\"37\" width=\"10\" height=\"2\"",
  };
  for (const std::string& part : parts) EXPECT_NE(svg.find(part), std::string::npos) << part;
  EXPECT_EQ(svg.find("\u2588"), std::string::npos) << "the block as a glyph too";
  EXPECT_EQ(svg.find("#0000aa", svg.find("#0000aa") + 1), std::string::npos) << "one blue run";
}

}  // namespace
}  // namespace e2e
