// Flowing a sheet's blocks down A4 pages and drawing them on cairo's PDF
// surface.
#include "Sheet.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "CairoOutput.h"
#include "TextLayout.h"

namespace sheet {

namespace {

constexpr double kMargin = 42;         // left, right and top, pt
constexpr double kBottom = 56;         // from the page's foot to the end of the text, pt
constexpr double kFooterBase = 30;     // from the page's foot to the footer's baseline, pt
constexpr double kTitleSize = 16, kSubtitleSize = 9, kHeadingSize = 11.5, kTextSize = 9;
constexpr double kTableSize = 8, kSmallestTableSize = 5, kFooterSize = 7.5;
constexpr double kColumnGap = 7;       // pt between table columns
constexpr double kRowGap = 2.2;        // pt between table rows
constexpr double kBlockGap = 9;        // pt after a block

constexpr double kTextWidth = kPageWidth - 2 * kMargin;
constexpr double kTextBottom = kPageHeight - kBottom;

/// One block, or a run of a table's rows, placed on a page.
struct TPlaced {
  const TBlock* Block = nullptr;
  double Top = 0;
  std::size_t FirstRow = 0, EndRow = 0;  // a table's rows [FirstRow, EndRow)
};

/// A table's type size (shrunk until its widest row fits the text width) and
/// column widths.
struct TTableFit {
  double Size = kTableSize;
  std::vector<double> Widths;
  double RowHeight = 0;
};

/// A table's height with its header, and whether it is kept whole: it is
/// where it fits on a page.
double WholeHeight(const TTableFit& Fit, const TTable& Table) { return Fit.RowHeight * (1 + Table.Rows.size()); }
bool KeptWhole(double Whole) { return Whole <= kTextBottom - kMargin; }

TTableFit Fit(charts::TText& Text, const TTable& Table) {
  TTableFit fit;
  for (fit.Size = kTableSize;; fit.Size -= 0.25) {
    fit.Widths.assign(Table.Header.size(), 0);
    auto measure = [&](const std::vector<std::string>& Row, bool Bold) {
      for (std::size_t i = 0; i < Row.size() && i < fit.Widths.size(); ++i) {
        Text.Set(Row[i], fit.Size, Bold);
        fit.Widths[i] = std::max(fit.Widths[i], Text.Width());
      }
    };
    measure(Table.Header, true);
    for (const auto& row : Table.Rows) measure(row, false);
    double total = 0;
    for (const double w : fit.Widths) total += w;
    total += kColumnGap * (fit.Widths.size() - 1);
    if (total <= kTextWidth || fit.Size <= kSmallestTableSize) break;
  }
  Text.Set("Xg", fit.Size, true);
  fit.RowHeight = Text.Height() + kRowGap;
  return fit;
}

double ParagraphHeight(charts::TText& Text, const std::string& Words, double Size, bool Bold) {
  Text.Set(Words, Size, Bold);
  Text.Wrap(kTextWidth);
  const double h = Text.Height();
  Text.Wrap(0);
  return h;
}

/// The pages, each a list of what stands on it.
std::vector<std::vector<TPlaced>> Flow(charts::TText& Text, const std::vector<const TBlock*>& Blocks,
                                       double FirstTop) {
  std::vector<std::vector<TPlaced>> pages(1);
  double y = FirstTop;
  auto newPage = [&] {
    pages.emplace_back();
    y = kMargin;
  };
  // What of a block must stand on the page it starts on: a chart or a
  // drawing whole, a table whole where it fits on a page (else its header
  // and a row), a few lines of a paragraph.
  auto startHeight = [&](const TBlock& Next) {
    switch (Next.Kind) {
      case TBlock::TKind::Chart:
      case TBlock::TKind::Drawing:
        return Next.ChartHeight;
      case TBlock::TKind::Table: {
        const TTableFit fit = Fit(Text, Next.Table);
        const double whole = WholeHeight(fit, Next.Table);
        return KeptWhole(whole) ? whole : 2 * fit.RowHeight;
      }
      case TBlock::TKind::Heading:
        return ParagraphHeight(Text, Next.Text, kHeadingSize, true);
      case TBlock::TKind::Paragraph:
        return std::fmin(60.0, ParagraphHeight(Text, Next.Text, kTextSize, false));
      case TBlock::TKind::PageBreak:
        break;
    }
    return 0.0;
  };
  for (std::size_t b = 0; b < Blocks.size(); ++b) {
    const TBlock& block = *Blocks[b];
    switch (block.Kind) {
      case TBlock::TKind::PageBreak:
        newPage();
        break;
      case TBlock::TKind::Heading:
      case TBlock::TKind::Paragraph: {
        const bool heading = block.Kind == TBlock::TKind::Heading;
        const double h = ParagraphHeight(Text, block.Text, heading ? kHeadingSize : kTextSize, heading);
        // A heading stays on the page of what follows it: the block after
        // it, or a paragraph and the start of the block after that.
        double keep = 0;
        if (heading && b + 1 < Blocks.size()) {
          const TBlock& next = *Blocks[b + 1];
          keep = startHeight(next) + 4;
          if (next.Kind == TBlock::TKind::Paragraph && b + 2 < Blocks.size())
            keep = ParagraphHeight(Text, next.Text, kTextSize, false) + 4 + kBlockGap + startHeight(*Blocks[b + 2]);
        }
        if (y + h + keep > kTextBottom && !pages.back().empty()) newPage();
        pages.back().push_back({&block, y});
        y += h + (heading ? 4 : kBlockGap);
        break;
      }
      case TBlock::TKind::Chart:
      case TBlock::TKind::Drawing:
        if (y + block.ChartHeight > kTextBottom && !pages.back().empty()) newPage();
        pages.back().push_back({&block, y});
        y += block.ChartHeight + kBlockGap;
        break;
      case TBlock::TKind::Table: {
        const TTableFit fit = Fit(Text, block.Table);
        // A table that fits on a page is kept whole.
        const double whole = WholeHeight(fit, block.Table);
        if (y + whole > kTextBottom && KeptWhole(whole) && !pages.back().empty()) newPage();
        std::size_t row = 0;
        do {
          // The header and at least one row, or the next page.
          if (y + 2 * fit.RowHeight > kTextBottom && !pages.back().empty()) newPage();
          const std::size_t fits =
              std::max<std::size_t>(1, static_cast<std::size_t>((kTextBottom - y) / fit.RowHeight) - 1);
          const std::size_t end = std::min(block.Table.Rows.size(), row + fits);
          pages.back().push_back({&block, y, row, end});
          y += fit.RowHeight * (1 + end - row) + kBlockGap;
          row = end;
          if (row < block.Table.Rows.size()) newPage();
        } while (row < block.Table.Rows.size());
        break;
      }
    }
  }
  return pages;
}

void DrawTable(cairo_t* Cr, charts::TText& Text, const TPlaced& Placed) {
  const TTable& table = Placed.Block->Table;
  const TTableFit fit = Fit(Text, table);
  double y = Placed.Top;
  auto row = [&](const std::vector<std::string>& Cells, bool Bold) {
    double x = kMargin;
    for (std::size_t i = 0; i < Cells.size() && i < fit.Widths.size(); ++i) {
      const bool left = i < table.Align.size() && table.Align[i] == 'l';
      Text.Set(Cells[i], fit.Size, Bold);
      Text.Draw(left ? x : x + fit.Widths[i], y, left ? 0 : 1, 0);
      x += fit.Widths[i] + kColumnGap;
    }
    y += fit.RowHeight;
  };
  cairo_set_source_rgb(Cr, 0, 0, 0);
  row(table.Header, true);
  cairo_set_line_width(Cr, 0.5);
  cairo_move_to(Cr, kMargin, y - kRowGap / 2);
  cairo_line_to(Cr, kMargin + kTextWidth, y - kRowGap / 2);
  cairo_stroke(Cr);
  for (std::size_t r = Placed.FirstRow; r < Placed.EndRow; ++r) {
    if ((r - Placed.FirstRow) % 2 == 1) {
      cairo_set_source_rgb(Cr, 0.94, 0.94, 0.94);
      cairo_rectangle(Cr, kMargin, y - kRowGap / 2, kTextWidth, fit.RowHeight);
      cairo_fill(Cr);
      cairo_set_source_rgb(Cr, 0, 0, 0);
    }
    row(table.Rows[r], false);
  }
}

/// The title's one line: cut short with an ellipsis where it is wider than
/// the text (a long design name would otherwise push the sheet over a page).
void SetTitle(charts::TText& Text, const TSheet& Sheet) {
  Text.Set(Sheet.Title, kTitleSize, true);
  Text.Ellipsize(kTextWidth);
}

/// Where the first block starts under the title and subtitle.
double TitleBottom(charts::TText& Text, const TSheet& Sheet) {
  SetTitle(Text, Sheet);
  double y = kMargin + Text.Height();
  Text.Wrap(0);
  if (!Sheet.Subtitle.empty()) y += 2 + ParagraphHeight(Text, Sheet.Subtitle, kSubtitleSize, false);
  return y + 12;
}

/// The total width of a table's columns at the fit's size.
double TableWidth(const TTableFit& Fit) {
  double total = 0;
  for (const double w : Fit.Widths) total += w;
  return total + kColumnGap * static_cast<double>(Fit.Widths.size() - 1);
}

/// The blocks as they are flowed: a table too wide for the page even at the
/// smallest type becomes several, each with the leading left-aligned columns
/// (its labels) and as many of the others as fit, so that no column is cut
/// off at the page's edge. The split tables are kept in Store.
std::vector<const TBlock*> Laid(charts::TText& Text, const TSheet& Sheet, std::vector<std::unique_ptr<TBlock>>& Store) {
  std::vector<const TBlock*> out;
  for (const TBlock& block : Sheet.Blocks) {
    if (block.Kind != TBlock::TKind::Table || block.Table.Header.empty()) {
      out.push_back(&block);
      continue;
    }
    const TTableFit fit = Fit(Text, block.Table);
    if (TableWidth(fit) <= kTextWidth) {
      out.push_back(&block);
      continue;
    }
    const TTable& table = block.Table;
    std::size_t labels = 0;
    while (labels < table.Header.size() - 1 && labels < table.Align.size() && table.Align[labels] == 'l') ++labels;
    double labelWidth = 0;
    for (std::size_t i = 0; i < labels; ++i) labelWidth += fit.Widths[i] + kColumnGap;
    std::size_t column = labels;
    while (column < table.Header.size()) {
      // At least one column of values in each part, however wide.
      std::size_t end = column + 1;
      double width = labelWidth + fit.Widths[column];
      while (end < table.Header.size() && width + kColumnGap + fit.Widths[end] <= kTextWidth)
        width += kColumnGap + fit.Widths[end++];
      auto part = std::make_unique<TBlock>(block);
      auto pick = [&](const std::vector<std::string>& Cells) {
        std::vector<std::string> picked(Cells.begin(), Cells.begin() + static_cast<std::ptrdiff_t>(std::min(labels, Cells.size())));
        for (std::size_t i = column; i < end && i < Cells.size(); ++i) picked.push_back(Cells[i]);
        return picked;
      };
      part->Table.Header = pick(table.Header);
      part->Table.Align = table.Align.substr(0, std::min(labels, table.Align.size()));
      part->Table.Rows.clear();
      for (const auto& row : table.Rows) part->Table.Rows.push_back(pick(row));
      out.push_back(part.get());
      Store.push_back(std::move(part));
      column = end;
    }
  }
  return out;
}

}  // namespace

TBlock Heading(const std::string& Text) {
  TBlock b;
  b.Kind = TBlock::TKind::Heading;
  b.Text = Text;
  return b;
}
TBlock Paragraph(const std::string& Text) {
  TBlock b;
  b.Text = Text;
  return b;
}
TBlock Table(TTable Table) {
  TBlock b;
  b.Kind = TBlock::TKind::Table;
  b.Table = std::move(Table);
  return b;
}
TBlock Chart(charts::TChart Chart, double Height) {
  TBlock b;
  b.Kind = TBlock::TKind::Chart;
  b.Chart = std::move(Chart);
  b.ChartHeight = Height;
  return b;
}
TBlock Drawing(std::function<void(cairo_t*, double, double)> Paint, double Height) {
  TBlock b;
  b.Kind = TBlock::TKind::Drawing;
  b.Paint = std::move(Paint);
  b.ChartHeight = Height;
  return b;
}
TBlock PageBreak() {
  TBlock b;
  b.Kind = TBlock::TKind::PageBreak;
  return b;
}

int PageCount(const TSheet& Sheet) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  int pages = 0;
  {
    charts::TText text(cr);
    std::vector<std::unique_ptr<TBlock>> store;
    pages = static_cast<int>(Flow(text, Laid(text, Sheet, store), TitleBottom(text, Sheet)).size());
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return pages;
}

std::string RenderPdf(const TSheet& Sheet) {
  std::string bytes;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(charts::AppendToString, &bytes, kPageWidth, kPageHeight);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, Sheet.Title.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, Sheet.Footer.c_str());
  cairo_t* cr = cairo_create(surface);
  {
    charts::TText text(cr);
    const double firstTop = TitleBottom(text, Sheet);
    std::vector<std::unique_ptr<TBlock>> store;
    const auto pages = Flow(text, Laid(text, Sheet, store), firstTop);
    for (std::size_t p = 0; p < pages.size(); ++p) {
      cairo_set_source_rgb(cr, 0, 0, 0);
      if (p == 0) {
        SetTitle(text, Sheet);
        text.Draw(kMargin, kMargin, 0, 0);
        const double h = text.Height();
        text.Set(Sheet.Subtitle, kSubtitleSize, false);
        text.Draw(kMargin, kMargin + h + 2, 0, 0);
        text.Wrap(0);
      }
      for (const TPlaced& placed : pages[p]) {
        const TBlock& block = *placed.Block;
        switch (block.Kind) {
          case TBlock::TKind::Heading:
          case TBlock::TKind::Paragraph: {
            const bool heading = block.Kind == TBlock::TKind::Heading;
            text.Set(block.Text, heading ? kHeadingSize : kTextSize, heading);
            text.Wrap(kTextWidth);
            cairo_set_source_rgb(cr, 0, 0, 0);
            text.Draw(kMargin, placed.Top, 0, 0);
            text.Wrap(0);
            break;
          }
          case TBlock::TKind::Chart:
          case TBlock::TKind::Drawing:
            cairo_save(cr);
            cairo_translate(cr, kMargin, placed.Top);
            cairo_rectangle(cr, 0, 0, kTextWidth, block.ChartHeight);
            cairo_clip(cr);
            if (block.Kind == TBlock::TKind::Chart)
              charts::DrawChart(cr, block.Chart, static_cast<int>(kTextWidth),
                                static_cast<int>(block.ChartHeight));
            else
              block.Paint(cr, kTextWidth, block.ChartHeight);
            cairo_restore(cr);
            break;
          case TBlock::TKind::Table:
            DrawTable(cr, text, placed);
            break;
          case TBlock::TKind::PageBreak:
            break;
        }
      }
      // The footer: the source on the left, the page's number on the right.
      cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
      cairo_set_line_width(cr, 0.5);
      cairo_move_to(cr, kMargin, kPageHeight - kFooterBase - 12);
      cairo_line_to(cr, kPageWidth - kMargin, kPageHeight - kFooterBase - 12);
      cairo_stroke(cr);
      // The page's number first: the source gets the width that is left,
      // cut short in its middle (keeping the version at its end) rather
      // than run over the number.
      text.Set("page " + std::to_string(p + 1) + " of " + std::to_string(pages.size()), kFooterSize, false);
      const double numberWidth = text.Width();
      text.Draw(kPageWidth - kMargin, kPageHeight - kFooterBase, 1, 1);
      text.Set(Sheet.Footer, kFooterSize, false);
      text.Ellipsize(kTextWidth - numberWidth - 3 * kColumnGap, true);
      text.Draw(kMargin, kPageHeight - kFooterBase, 0, 1);
      text.Wrap(0);
      cairo_show_page(cr);
    }
  }
  charts::FinishDrawing(cr, surface, "sheet");
  return bytes;
}

}  // namespace sheet
