// A printed sheet: blocks (headings, paragraphs, tables, charts) flowed down
// A4 pages, each page with a footer that names the sheet's source and its
// number, written as PDF.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Chart.h"

namespace sheet {

/// A4 in points.
constexpr double kPageWidth = 595.276;
constexpr double kPageHeight = 841.89;

struct TTable {
  std::vector<std::string> Header;
  std::string Align;  ///< 'l' or 'r' per column; columns past its end are right-aligned
  std::vector<std::vector<std::string>> Rows;
};

struct TBlock {
  enum class TKind { Heading, Paragraph, Table, Chart, Drawing, PageBreak };
  TKind Kind = TKind::Paragraph;
  std::string Text;       ///< a heading's or a paragraph's words
  TTable Table;
  charts::TChart Chart;
  double ChartHeight = 0;  ///< points, of a chart or a drawing; both span the text width
  /// A drawing's painter: Width × Height points from the origin of Cr.
  std::function<void(cairo_t* Cr, double Width, double Height)> Paint;
};

TBlock Heading(const std::string& Text);
TBlock Paragraph(const std::string& Text);
TBlock Table(TTable Table);
TBlock Chart(charts::TChart Chart, double Height);
TBlock Drawing(std::function<void(cairo_t*, double, double)> Paint, double Height);
TBlock PageBreak();

struct TSheet {
  std::string Title;     ///< at the top of the first page
  std::string Subtitle;  ///< under it, smaller
  std::string Footer;    ///< left of every page's footer; "page N of M" stands right
  std::vector<TBlock> Blocks;
};

/// How the blocks fall on pages: the number of pages.
int PageCount(const TSheet& Sheet);

/// The sheet as a PDF file. A block that does not fit what is left of a page
/// starts the next one; a table longer than a page goes on over the break
/// with its header repeated, a shorter one is kept whole. Throws std::runtime_error if cairo fails.
std::string RenderPdf(const TSheet& Sheet);

}  // namespace sheet
