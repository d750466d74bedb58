// The host's drawing surface on cairo, and picture files (PNG or SVG) drawn through it: the
// pictures library's own (PicturesLibrary.h), which patchhost loads for its first picture.
#pragma once

#include <functional>
#include <string>

#include "JGraphics.h"

typedef struct _cairo cairo_t;

// Draws on a cairo context in pixel coordinates. Text is set in a sans-serif face, measured
// with the font's real metrics and fitted into its box: at most kMaxFontSize, shrunk to as
// little as kMinFontSize to fit the width, then cut with an ellipsis; always clipped to the box.
class CairoSurface : public JSurface {
public:
    static constexpr double kMaxFontSize = 14.0;
    static constexpr double kMinFontSize = 7.0;

    explicit CairoSurface(cairo_t* context) : cr(context) {}

    void setColor(const JColor& color) override;
    void fillRect(int x, int y, int w, int h) override;
    void drawRect(int x, int y, int w, int h) override;
    void drawLine(double x1, double y1, double x2, double y2) override;
    void drawText(const std::string& text, const JRect& box) override;

    // How text is set in box: the font size, the text shown (the whole text, or a prefix
    // ending in an ellipsis, or nothing when not even the ellipsis fits) and its width.
    struct FittedText {
        double size = 0;
        std::string shown;
        double width = 0;
    };
    // Leaves the fitted font size set on context.
    static FittedText fitText(cairo_t* context, const std::string& text, const JRect& box);

private:
    cairo_t* cr;
};

// Makes a picture file of width x height pixels, a PNG or an SVG by the path's extension
// (".png" or ".svg", in any case), lets draw paint it, and writes it. Returns "" on success,
// otherwise a line saying why no picture was written.
std::string drawCairoPictureFile(const std::string& path, int width, int height,
                                 const std::function<void(JGraphics&)>& draw);

// Frees the font caches that cairo and fontconfig keep for the life of the process, so that
// a leak checker sees none at exit. Call it once, when no more drawing follows.
void releaseCairoCaches();
