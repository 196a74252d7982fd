// PDF with cairo + pango: A4 (portrait, or landscape for a wide table), DejaVu Sans embedded (subset)
// by cairo, Turkish shaping by pango. Rows have a fixed height and cells end in an ellipsis rather
// than wrap, so the number of pages is known before drawing and every page can say "Sayfa i / n".
#include "export/document.h"

#include "domain/dates.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <memory>
#include <stdexcept>

namespace koravel::exporter {

namespace {

constexpr double kA4Short = 595.276, kA4Long = 841.89;  // A4 in points
constexpr double kMargin = 40;
constexpr double kRowH = 16, kHeaderH = 18, kTableTitleH = 26, kTableGap = 14, kPad = 4;
constexpr double kTop = kMargin + 22;       // below the running header
constexpr double kFirstTop = kMargin + 78;  // below the title block

// Cairo hands over the file in pieces; `closure` is the string given when the surface was created,
// which must outlive the surface.
cairo_status_t _append(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Figures end at the right edge so that their decimals line up.
bool _rightAligned(Kind k) { return k != Kind::Text && k != Kind::Date; }

// Owns its Pango descriptions and frees them with the Walker that holds it.
struct Fonts {
    PangoFontDescription* regular = pango_font_description_from_string("DejaVu Sans 8.5");
    PangoFontDescription* bold = pango_font_description_from_string("DejaVu Sans Bold 8.5");
    PangoFontDescription* title = pango_font_description_from_string("DejaVu Sans Bold 16");
    PangoFontDescription* heading = pango_font_description_from_string("DejaVu Sans Bold 11");
    PangoFontDescription* small = pango_font_description_from_string("DejaVu Sans 8");
    ~Fonts()
    {
        for (auto* f : {regular, bold, title, heading, small}) pango_font_description_free(f);
    }
};

// Walks the document's layout; with `cr` set it also draws. Both walks break pages at the same rows.
class Walker {
public:
    // `pages` is the total printed in the footers, so the counting walk can pass 0. A null `cr`
    // means no layout is created, and the drawing helpers must not be called then.
    Walker(Document& doc, cairo_t* cr, int pages) :
        _doc(doc), _cr(cr), _pages(pages), _pageW(doc.landscape ? kA4Long : kA4Short),
        _pageH(doc.landscape ? kA4Short : kA4Long), _bottom(_pageH - kMargin - 6)
    {
        if (_cr) {
            _layout = pango_cairo_create_layout(_cr);
            // Together with single-paragraph mode this keeps each text on one line, even if it
            // contains a line break, as the fixed row height requires.
            pango_layout_set_ellipsize(_layout, PANGO_ELLIPSIZE_END);
            pango_layout_set_single_paragraph_mode(_layout, TRUE);
        }
    }
    ~Walker()
    {
        if (_layout) g_object_unref(_layout);
    }

    // Returns the number of pages. The last page gets its footer here, because the others get
    // theirs when the next page starts.
    int run()
    {
        _page = 1;
        _y = kFirstTop;
        if (_cr) _titleBlock();
        for (auto& t : _doc.tables) _table(t);
        if (_cr) _footer();
        return _page;
    }

private:
    // Draws one line in a box whose top left corner is (x, y) and whose width is `w` points, in
    // the colour the caller has set. The layout is shared, so font, width and alignment are set
    // again for every text.
    void _text(double x, double y, double w, const std::string& s, PangoFontDescription* font,
               PangoAlignment align = PANGO_ALIGN_LEFT)
    {
        pango_layout_set_font_description(_layout, font);
        pango_layout_set_width(_layout, static_cast<int>(w * PANGO_SCALE));
        pango_layout_set_alignment(_layout, align);
        pango_layout_set_text(_layout, s.data(), static_cast<int>(s.size()));
        cairo_move_to(_cr, x, y);
        pango_cairo_show_layout(_cr, _layout);
    }

    void _titleBlock()
    {
        const double w = _pageW - 2 * kMargin;
        cairo_set_source_rgb(_cr, 0.1, 0.1, 0.1);
        _text(kMargin, kMargin, w, _doc.title, _fonts.title);
        _text(kMargin, kMargin + 26, w, _doc.farmName, _fonts.heading);
        cairo_set_source_rgb(_cr, 0.35, 0.35, 0.35);
        _text(kMargin, kMargin + 44, w, _doc.period, _fonts.small);
        // Shares its line with the period: that one is set from the left, this one from the right.
        _text(kMargin, kMargin + 44, w, "Oluşturulma: " + clock::today().tr(), _fonts.small, PANGO_ALIGN_RIGHT);
        cairo_set_source_rgb(_cr, 0.24, 0.63, 0.42);
        cairo_rectangle(_cr, kMargin, kMargin + 62, w, 1.5);
        cairo_fill(_cr);
    }

    void _runningHeader()
    {
        const double w = _pageW - 2 * kMargin;
        cairo_set_source_rgb(_cr, 0.35, 0.35, 0.35);
        _text(kMargin, kMargin, w, _doc.farmName + " — " + _doc.title, _fonts.small);
        cairo_rectangle(_cr, kMargin, kMargin + 14, w, 0.5);
        cairo_fill(_cr);
    }

    void _footer()
    {
        cairo_set_source_rgb(_cr, 0.35, 0.35, 0.35);
        _text(kMargin, _pageH - kMargin, _pageW - 2 * kMargin,
              "Sayfa " + std::to_string(_page) + " / " + std::to_string(_pages), _fonts.small, PANGO_ALIGN_CENTER);
    }

    // The footer comes first because it belongs to the page being closed and prints `_page` before
    // it is raised. The page number and `_y` move in both walks; only the drawing depends on
    // `_cr`.
    void _newPage()
    {
        if (_cr) {
            _footer();
            cairo_show_page(_cr);
        }
        ++_page;
        _y = kTop;
        if (_cr) _runningHeader();
    }

    // Moves `_y` down even when nothing is drawn, which keeps the counting walk in step.
    void _headerRow(const Table& t)
    {
        if (_cr) {
            cairo_set_source_rgb(_cr, 0.90, 0.93, 0.91);
            cairo_rectangle(_cr, kMargin, _y, _pageW - 2 * kMargin, kHeaderH);
            cairo_fill(_cr);
            cairo_set_source_rgb(_cr, 0.1, 0.1, 0.1);
            double x = kMargin;
            for (size_t i = 0; i < t.columns.size(); ++i) {
                const double w = _widths[i];
                _text(x + kPad, _y + 3, w - 2 * kPad, t.columns[i].header, _fonts.bold,
                      _rightAligned(t.columns[i].kind) ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
                x += w;
            }
        }
        _y += kHeaderH;
    }

    void _table(Table& t)
    {
        double total = 0;
        for (const auto& c : t.columns) total += c.weight;
        _widths.clear();
        // Shares the width between the margins by weight: on a portrait page (515.276 points)
        // weights 2, 1 and 1 give about 257.6, 128.8 and 128.8.
        for (const auto& c : t.columns) _widths.push_back((_pageW - 2 * kMargin) * c.weight / total);

        // The title, the header and at least one row stay together.
        if (_y + kTableTitleH + kHeaderH + kRowH > _bottom) _newPage();
        if (_cr) {
            cairo_set_source_rgb(_cr, 0.1, 0.1, 0.1);
            _text(kMargin, _y + 6, _pageW - 2 * kMargin, t.title, _fonts.heading);
        }
        _y += kTableTitleH;
        _headerRow(t);

        std::vector<Cell> row;
        // The counting walk goes by rowCount alone, since calling `next` there would use up the
        // rows before they are drawn.
        for (std::int64_t r = 0; r < t.rowCount; ++r) {
            if (_cr) {
                // Asked before the row is fetched, so a cancelled export stops without another
                // pull.
                if (_doc.checkpoint) _doc.checkpoint();
                row.clear();
                if (!t.next(row)) break;
            }
            // On a portrait page the first table starts its rows at 162 and the limit is 795.89,
            // so 39 rows fit. A page that continues it starts them at 80, below a repeated header,
            // and holds 44.
            if (_y + kRowH > _bottom) {
                _newPage();
                _headerRow(t);
            }
            if (_cr) _row(t, row, r);
            _y += kRowH;
        }
        if (_cr && t.rowCount == 0) {
            cairo_set_source_rgb(_cr, 0.45, 0.45, 0.45);
            _text(kMargin + kPad, _y + 3, _pageW - 2 * kMargin, "Kayıt yok.", _fonts.regular);
        }
        // The note on an empty table takes the height of one row. This is counted in both walks,
        // or later tables would break at different places.
        if (t.rowCount == 0) _y += kRowH;
        _y += kTableGap;
    }

    void _row(const Table& t, const std::vector<Cell>& row, std::int64_t index)
    {
        // The first cell decides the shading of the whole row, while bold type follows each cell's
        // own flag. Otherwise every second row is tinted, starting with the second.
        const bool strong = !row.empty() && row.front().strong;
        if (index % 2 == 1 || strong) {
            cairo_set_source_rgb(_cr, strong ? 0.90 : 0.965, strong ? 0.93 : 0.97, strong ? 0.91 : 0.965);
            cairo_rectangle(_cr, kMargin, _y, _pageW - 2 * kMargin, kRowH);
            cairo_fill(_cr);
        }
        cairo_set_source_rgb(_cr, 0.1, 0.1, 0.1);
        double x = kMargin;
        // A row shorter than the header leaves its last columns blank, and cells beyond the
        // columns are not drawn.
        for (size_t i = 0; i < t.columns.size() && i < row.size(); ++i) {
            const double w = _widths[i];
            const Kind k = row[i].kind.value_or(t.columns[i].kind);
            const std::string s = cellText(row[i], t.columns[i].kind);
            if (!s.empty())
                _text(x + kPad, _y + 2.5, w - 2 * kPad, s, row[i].strong ? _fonts.bold : _fonts.regular,
                      _rightAligned(k) ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
            // An empty cell still takes up its column's width.
            x += w;
        }
    }

    Document& _doc;
    // Borrowed from the caller; null on the counting walk.
    cairo_t* _cr;
    int _pages;
    const double _pageW, _pageH;
    const double _bottom;  // above the page number
    int _page = 1;
    double _y = 0;
    std::vector<double> _widths;
    PangoLayout* _layout = nullptr;
    Fonts _fonts;
};

}  // namespace

std::string renderPdf(Document& doc)
{
    // The first walk only counts, because each footer needs the total before the first page is
    // finished.
    const int pages = Walker(doc, nullptr, 0).run();
    std::string out;
    // Destroyed before `out` also when the drawing stops with an exception (a cancelled export).
    struct Canvas {
        cairo_surface_t* surface;
        cairo_t* cr;
        ~Canvas()
        {
            if (cr) cairo_destroy(cr);
            cairo_surface_destroy(surface);
        }
    } canvas{cairo_pdf_surface_create_for_stream(_append, &out, doc.landscape ? kA4Long : kA4Short,
                                                 doc.landscape ? kA4Short : kA4Long),
             nullptr};
    cairo_surface_t* surface = canvas.surface;
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, doc.title.c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Koravel");
    canvas.cr = cairo_create(surface);
    {
        // The inner block releases the Walker's layout before the context it was created from is
        // destroyed.
        Walker w(doc, canvas.cr, pages);
        w.run();
    }
    // The walk leaves its last page open, so it is emitted here.
    cairo_show_page(canvas.cr);
    cairo_destroy(canvas.cr);
    // Keeps the Canvas destructor from destroying the context a second time.
    canvas.cr = nullptr;
    // Finishing sends the rest of the file through _append, so it must come before the status
    // check and before `out` is returned.
    cairo_surface_finish(surface);
    // Cairo keeps a surface's error once it has occurred, so one check at the end also covers
    // earlier writes.
    const cairo_status_t status = cairo_surface_status(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(std::string("PDF could not be written: ") + cairo_status_to_string(status));
    return out;
}

}  // namespace koravel::exporter
