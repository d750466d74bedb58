// Picture files where there is no cairo (the Windows build): SVG written by the host itself.
// Text is fitted by an estimate of the font's widths and clipped to its box; a PNG is refused
// with the reason, since the build has no PNG encoder.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "PictureFile.h"
#include "PlatformFiles.h"

namespace {

constexpr double kMaxFontSize = 14.0;
constexpr double kMinFontSize = 7.0;
constexpr double kTextHeightShare = 0.8;  // of the box height, at most
// A sans-serif face's mean advance per character, as a share of its size: an estimate, which
// the clip to the box makes safe.
constexpr double kAdvanceShare = 0.55;
constexpr const char* kEllipsis = "\xE2\x80\xA6";  // U+2026 in UTF-8

bool hasExtension(const std::string& path, const std::string& extension) {
    if (path.size() <= extension.size()) {
        return false;
    }
    std::string tail = path.substr(path.size() - extension.size());
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == extension;
}

// The characters of UTF-8 text (bytes that start one).
size_t characters(const std::string& text) {
    return static_cast<size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The first count characters of UTF-8 text.
std::string firstCharacters(const std::string& text, size_t count) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count) {
            return text.substr(0, i);
        }
    }
    return text;
}

// Text as SVG character data: markup characters escaped, control characters (which XML does
// not allow) shown as '?'.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
                break;
        }
    }
    return out;
}

class SvgSurface : public JSurface {
public:
    explicit SvgSurface(std::ostringstream& out) : svg(out) {}

    void setColor(const JColor& color) override {
        char text[8];
        std::snprintf(text, sizeof text, "#%02x%02x%02x", color.getRed() & 0xFF, color.getGreen() & 0xFF,
                      color.getBlue() & 0xFF);
        colour = text;
    }
    void fillRect(int x, int y, int w, int h) override {
        svg << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << std::max(w, 0) << "\" height=\""
            << std::max(h, 0) << "\" fill=\"" << colour << "\"/>\n";
    }
    void drawRect(int x, int y, int w, int h) override {
        svg << "<rect x=\"" << x + 0.5 << "\" y=\"" << y + 0.5 << "\" width=\"" << std::max(w - 1, 0)
            << "\" height=\"" << std::max(h - 1, 0) << "\" fill=\"none\" stroke=\"" << colour << "\"/>\n";
    }
    void drawLine(double x1, double y1, double x2, double y2) override {
        svg << "<line x1=\"" << x1 << "\" y1=\"" << y1 << "\" x2=\"" << x2 << "\" y2=\"" << y2
            << "\" stroke=\"" << colour << "\"/>\n";
    }
    void drawText(const std::string& text, const JRect& box) override {
        if (text.empty() || box.width <= 0 || box.height <= 0) {
            return;
        }
        double size = std::min(kMaxFontSize, box.height * kTextHeightShare);
        const auto width = [&](size_t count) { return static_cast<double>(count) * size * kAdvanceShare; };
        std::string shown = text;
        if (width(characters(text)) > box.width) {
            size = std::max(size * box.width / width(characters(text)), std::min(kMinFontSize, size));
        }
        if (width(characters(text)) > box.width) {
            const auto fit = static_cast<size_t>(box.width / (size * kAdvanceShare));
            shown = fit == 0 ? "" : firstCharacters(text, fit - 1) + kEllipsis;
        }
        if (shown.empty()) {
            return;
        }
        // A nested viewport clips what overhangs the box.
        svg << "<svg x=\"" << box.x << "\" y=\"" << box.y << "\" width=\"" << box.width << "\" height=\""
            << box.height << "\"><text x=\"" << box.width / 2.0 << "\" y=\"" << box.height / 2.0
            << "\" font-family=\"sans-serif\" font-size=\"" << size
            << "\" text-anchor=\"middle\" dominant-baseline=\"central\" fill=\"" << colour << "\">"
            << escaped(shown) << "</text></svg>\n";
    }

private:
    std::ostringstream& svg;
    std::string colour = "#000000";
};

}  // namespace

std::string drawPictureFile(const std::string& path, int width, int height,
                            const std::function<void(JGraphics&)>& draw) {
    if (hasExtension(path, ".png")) {
        return path + ": this build writes no PNG pictures (it has no cairo); render to an .svg file";
    }
    if (!hasExtension(path, ".svg")) {
        return path + ": the picture must be a .png or an .svg file";
    }
    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "pt\" height=\"" << height
        << "pt\" viewBox=\"0 0 " << width << " " << height << "\">\n";
    {
        JGraphics graphics(std::make_shared<SvgSurface>(svg));
        draw(graphics);
    }
    svg << "</svg>\n";
    const std::string problem = platform::replaceFile(path, svg.str());
    return problem.empty() ? "" : path + ": cannot be written: " + problem;
}

void releasePictureCaches() {}
