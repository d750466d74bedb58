// JSurface on cairo: rectangles, lines and fitted text, into PNG and SVG files.
#include "CairoSurface.h"

#include "PlatformFiles.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

namespace {

// Turns a drawing callback into a finished PNG or SVG, painting through a cairo context.
// drawCairoPictureFile picks the surface by extension, lends the callback a CairoSurface, gathers
// the encoded bytes in a string and passes them to platform::replaceFile. Text goes through
// fitText, which shrinks the font first and calls elided only if that is not enough. Both measure
// with the font currently set on the context, so face and size must be set before measuring.
constexpr const char* kFontFace = "sans-serif";
constexpr const char* kEllipsis = "\xE2\x80\xA6";  // U+2026 in UTF-8
constexpr double kTextHeightShare = 0.8;           // of the box height, at most

double textWidth(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    // The advance, not the inked width, so trailing spaces count too.
    return extents.x_advance;
}

// The end of the longest prefix, on a UTF-8 character boundary, that with the ellipsis fits.
std::string elided(cairo_t* cr, const std::string& text, double width) {
    std::vector<size_t> boundaries;
    // i is an end position, valid unless the byte there is a continuation byte (10xxxxxx).
    // "a\xC3\xA9" gives 1 and 3; 2 would split the second character.
    for (size_t i = 1; i <= text.size(); ++i) {
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            boundaries.push_back(i);
        }
    }
    size_t low = 0, high = boundaries.size();  // fits with boundaries[low - 1] at most
    while (low < high) {
        // Rounds up so that mid is at least 1: with low 0 and high 1, rounding down would index
        // boundaries[-1].
        size_t mid = (low + high + 1) / 2;
        if (textWidth(cr, text.substr(0, boundaries[mid - 1]) + kEllipsis) <= width) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    if (low == 0) {
        return textWidth(cr, kEllipsis) <= width ? kEllipsis : "";
    }
    return text.substr(0, boundaries[low - 1]) + kEllipsis;
}

bool hasExtension(const std::string& path, const std::string& extension) {
    // Keeps the subtraction below from wrapping, and refuses a path that is nothing but the
    // extension.
    if (path.size() <= extension.size()) {
        return false;
    }
    std::string tail = path.substr(path.size() - extension.size());
    // Only the path's tail is lowered, so extension must be passed in lower case.
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == extension;
}

struct SurfaceCloser {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextCloser {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

}  // namespace

void CairoSurface::setColor(const JColor& color) {
    cairo_set_source_rgb(cr, color.getRed() / 255.0, color.getGreen() / 255.0, color.getBlue() / 255.0);
}

void CairoSurface::fillRect(int x, int y, int w, int h) {
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

void CairoSurface::drawRect(int x, int y, int w, int h) {
    // Half-pixel offsets put the one-pixel line on whole pixels, crisp in a PNG.
    cairo_set_line_width(cr, 1.0);
    // A stroke is centred on its path, hence w - 1: x 10 and w 5 run from 10.5 to 14.5 and ink 10
    // to 15, the columns fillRect covers.
    cairo_rectangle(cr, x + 0.5, y + 0.5, std::max(w - 1, 0), std::max(h - 1, 0));
    cairo_stroke(cr);
}

void CairoSurface::drawLine(double x1, double y1, double x2, double y2) {
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_stroke(cr);
}

CairoSurface::FittedText CairoSurface::fitText(cairo_t* context, const std::string& text, const JRect& box) {
    FittedText fitted;
    cairo_select_font_face(context, kFontFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // A box 15 high gives size 12; one 20 high would give 16 and is held to 14.
    fitted.size = std::min(kMaxFontSize, box.height * kTextHeightShare);
    cairo_set_font_size(context, fitted.size);
    fitted.shown = text;
    fitted.width = textWidth(context, text);
    if (fitted.width <= box.width) {
        return fitted;
    }

    // Hinted widths do not scale exactly with the size, so shrink a few times at most.
    constexpr int kShrinkSteps = 4;
    // A box 5 high starts at size 4, already under kMinFontSize; taking the lesser keeps the loop
    // from enlarging the text.
    const double smallest = std::min(kMinFontSize, fitted.size);
    for (int step = 0; step < kShrinkSteps && fitted.width > box.width && fitted.size > smallest; ++step) {
        // Width 200 at size 14 in a box of 150 gives 14 * 150 / 200 * 0.99, about 10.4; the last
        // factor leaves room for hinting.
        fitted.size = std::max(fitted.size * box.width / fitted.width * 0.99, smallest);
        cairo_set_font_size(context, fitted.size);
        fitted.width = textWidth(context, text);
    }
    if (fitted.width > box.width) {
        fitted.shown = elided(context, text, box.width);
        fitted.width = textWidth(context, fitted.shown);
    }
    return fitted;
}

void CairoSurface::drawText(const std::string& text, const JRect& box) {
    if (text.empty() || box.width <= 0 || box.height <= 0) {
        return;
    }
    // A clip can only be narrowed, so the restore below is what lifts it; it also undoes fitText's
    // font changes.
    cairo_save(cr);
    // Font metrics keep the text inside; the clip only guards against a glyph's overhang.
    cairo_rectangle(cr, box.x, box.y, box.width, box.height);
    cairo_clip(cr);
    const FittedText fitted = fitText(cr, text, box);
    if (!fitted.shown.empty()) {
        cairo_font_extents_t font;
        cairo_font_extents(cr, &font);
        // Centres the font's line height, not the glyphs' ink, so baselines agree between texts.
        // Height 20, ascent 11 and descent 3 put it 14 below the top.
        double baseline = box.y + (box.height - (font.ascent + font.descent)) / 2 + font.ascent;
        cairo_move_to(cr, box.x + (box.width - fitted.width) / 2, baseline);
        cairo_show_text(cr, fitted.shown.c_str());
    }
    cairo_restore(cr);
}

std::string drawCairoPictureFile(const std::string& path, int width, int height,
                                 const std::function<void(JGraphics&)>& draw) {
    const bool png = hasExtension(path, ".png");
    const bool svg = hasExtension(path, ".svg");
    if (!png && !svg) {
        return path + ": the picture must be a .png or an .svg file";
    }

    // Drawn into memory first, so that the file is replaced whole or not at all.
    std::string bytes;
    const cairo_write_func_t append = [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    };
    // Declared after bytes and so destroyed before it: an SVG surface may still write to the
    // stream while it is destroyed.
    std::unique_ptr<cairo_surface_t, SurfaceCloser> surface(
        png ? cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)
            : cairo_svg_surface_create_for_stream(append, &bytes, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return path + ": cannot be drawn: " + cairo_status_to_string(cairo_surface_status(surface.get()));
    }
    {
        // CairoSurface keeps only the raw context pointer, so draw must not keep the graphics
        // beyond its call.
        std::unique_ptr<cairo_t, ContextCloser> context(cairo_create(surface.get()));
        JGraphics graphics(std::make_shared<CairoSurface>(context.get()));
        draw(graphics);
        // Cairo errors stick to the context, so one check covers every call draw made.
        if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) {
            return path + ": drawing failed: " + cairo_status_to_string(cairo_status(context.get()));
        }
    }
    // The SVG is complete only once its surface is finished, so finish must come before the status
    // is read.
    cairo_status_t status = png ? cairo_surface_write_to_png_stream(surface.get(), append, &bytes)
                                : (cairo_surface_finish(surface.get()), cairo_surface_status(surface.get()));
    if (status != CAIRO_STATUS_SUCCESS) {
        return path + ": cannot be drawn: " + cairo_status_to_string(status);
    }
    const std::string problem = platform::replaceFile(path, bytes);
    return problem.empty() ? "" : path + ": cannot be written: " + problem;
}

void releaseCairoCaches() {
    // Cairo's font caches hold fontconfig objects, so they are dropped before FcFini.
    cairo_debug_reset_static_data();
    FcFini();
}
