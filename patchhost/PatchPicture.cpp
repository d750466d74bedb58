// Drawing a whole patch through JGraphics: modules as they paint themselves, links, labels, legend.
#include "PatchPicture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "CairoSurface.h"
#include "PatchLayout.h"

namespace {

constexpr int kLabelWidth = 76;  // a linked port's tag beside its mark
constexpr int kLabelHeight = 12;
constexpr int kLabelGap = 8;     // between a port's point and its label
constexpr int kNameHeight = 16;  // the module's name, below it
constexpr int kNameGap = 8;
constexpr int kMinPictureWidth = 360;  // the legend's width

bool overlaps(const JRect& a, const JRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// A port's tag beside its point, on the outer side of the face it sits on (just above the
// link on the left and right, so the line does not strike it through); skipped when it would
// cover a label already drawn.
void drawPortLabel(JGraphics& g, const std::string& tag, int face, double x, double y,
                   std::vector<JRect>& drawn) {
    int px = static_cast<int>(std::lround(x));
    int py = static_cast<int>(std::lround(y));
    JRect box;
    switch (face) {
        case kLeftSide:
            box = JRect(px - kLabelGap - kLabelWidth, py - kLabelHeight - 1, kLabelWidth, kLabelHeight);
            break;
        case kTopSide:
            box = JRect(px - kLabelWidth / 2, py - kLabelGap - kLabelHeight, kLabelWidth, kLabelHeight);
            break;
        case kRightSide:
            box = JRect(px + kLabelGap, py - kLabelHeight - 1, kLabelWidth, kLabelHeight);
            break;
        default:
            box = JRect(px - kLabelWidth / 2, py + kLabelGap, kLabelWidth, kLabelHeight);
            break;
    }
    for (const JRect& other : drawn) {
        if (overlaps(box, other)) {
            return;
        }
    }
    drawn.push_back(box);
    g.drawText(tag, box);
}

void drawLegend(JGraphics& g, const PictureFrame& frame) {
    const int y = frame.height - 28;
    const JValueKind kinds[] = {JValueKind::integer, JValueKind::real, JValueKind::string};
    int x = 20;
    for (JValueKind kind : kinds) {
        const int code = typeCodeOf(kind);
        g.setJColor(typeColor(code));
        g.fillRect(x, y + 2, 12, 12);
        g.setJColor(JColor::black);
        g.drawText(typeName(code), JRect(x + 16, y, 70, 16));
        x += 100;
    }
}

}  // namespace

PictureFrame pictureFrame(JPatch& patch) {
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    for (JModuleObj* module : patch.modules()) {
        JRect r = module->getIExtent(0, 0, 1.0);
        minX = std::min(minX, r.x);
        minY = std::min(minY, r.y);
        maxX = std::max(maxX, r.x + r.width);
        maxY = std::max(maxY, r.y + r.height);
    }
    if (minX > maxX) {
        minX = minY = maxX = maxY = 0;
    }
    PictureFrame frame;
    frame.offsetX = kPictureMargin - minX;
    frame.offsetY = kPictureTopMargin - minY;
    frame.width = std::max(maxX - minX + 2 * kPictureMargin, kMinPictureWidth);
    frame.height = maxY - minY + kPictureTopMargin + kPictureBottomMargin;
    return frame;
}

void drawPatch(JPatch& patch, JGraphics& g, const PictureFrame& frame) {
    g.setJColor(JColor::white);
    g.fillRect(0, 0, frame.width, frame.height);
    JRegion region;
    const std::vector<JModuleObj*> modules = patch.modules();

    for (JModuleObj* module : modules) {
        g.setJColor(JColor::black);
        module->paint(g, frame.offsetX, frame.offsetY, region, 1.0);
        JRect extent = module->getIExtent(frame.offsetX, frame.offsetY, 1.0);
        g.setJColor(JColor::black);
        g.drawText(patch.nameOf(module) + " (" + module->className() + ")",
                   JRect(extent.x, extent.y + extent.height + kNameGap, extent.width, kNameHeight));
    }

    std::vector<JRect> labels;
    for (JLinkObj* link : patch.links()) {
        JModuleObj* from = link->from();
        JModuleObj* to = link->to();
        JRect fromExtent = from->getIExtent(frame.offsetX, frame.offsetY, 1.0);
        JRect toExtent = to->getIExtent(frame.offsetX, frame.offsetY, 1.0);
        JFPoint start = from->outputPoint(link->output(), *link);
        JFPoint end = to->inputPoint(link->input(), *link);
        double x1 = fromExtent.x + start.x, y1 = fromExtent.y + start.y;
        double x2 = toExtent.x + end.x, y2 = toExtent.y + end.y;
        g.setJColor(typeColor(from->outputType(link->output())));
        g.drawLine(x1, y1, x2, y2);
        g.setJColor(JColor::black);
        drawPortLabel(g, from->outputTag(link->output()).str(), from->outputFace(link->output()), x1, y1,
                      labels);
        drawPortLabel(g, to->inputTag(link->input()).str(), to->inputFace(link->input()), x2, y2, labels);
    }
    drawLegend(g, frame);
}

std::string renderPatch(JPatch& patch, const std::string& path) {
    for (JModuleObj* module : patch.modules()) {
        fitModuleSize(*module);
    }
    const PictureFrame frame = pictureFrame(patch);
    return drawPictureFile(path, frame.width, frame.height,
                           [&](JGraphics& g) { drawPatch(patch, g, frame); });
}
