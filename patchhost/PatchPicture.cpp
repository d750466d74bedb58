// Drawing a laid out patch through JGraphics: wires, modules as they paint themselves, names,
// tags and the legend.
#include "PatchPicture.h"

#include "PatchLayout.h"
#include "PictureFile.h"

namespace {

void drawLegend(JGraphics& g, const PictureFrame& frame) {
    // Measured up from the bottom edge, in the strip that frameAndShift adds to the frame's height
    // below the drawing.
    const int y = frame.height - kPictureMargin - 16;
    const JValueKind kinds[] = {JValueKind::integer, JValueKind::real, JValueKind::string};
    int x = kPictureMargin;
    for (JValueKind kind : kinds) {
        const int code = typeCodeOf(kind);
        g.setJColor(typeColor(code));
        g.fillRect(x, y + 2, 12, 12);
        g.setJColor(JColor::black);
        g.drawText(typeName(code), JRect(x + 16, y, 70, 16));
        // A swatch and its name end 86 pixels after x (16 + 70), which leaves 14 before the next
        // entry.
        x += 100;
    }
}

}  // namespace

// Lays out the whole patch for its frame, with the module sizes as they stand.
PictureFrame pictureFrame(JPatch& patch) { return layOutPicture(patch).frame; }

void drawPatch(const PictureLayout& layout, JGraphics& g) {
    const PictureFrame& frame = layout.frame;
    g.setJColor(JColor::white);
    g.fillRect(0, 0, frame.width, frame.height);
    // The wires first: a module's port marks go over the ends of its wires.
    for (const PictureWire& wire : layout.wires) {
        g.setJColor(typeColor(wire.type));
        // Starts at 1 because each line joins a point to the one before it: four points give three
        // lines.
        for (std::size_t i = 1; i < wire.points.size(); ++i) {
            g.drawLine(wire.points[i - 1].x, wire.points[i - 1].y, wire.points[i].x, wire.points[i].y);
        }
    }
    JRegion region;
    for (const PictureModule& shape : layout.modules) {
        g.setJColor(JColor::black);
        // Boxes, tags and wire points were already shifted into the picture by the layout, but the
        // module still has its canvas place, so paint is given the offset.
        shape.module->paint(g, frame.offsetX, frame.offsetY, region, 1.0);
        // Set again because paint may leave another colour; the tags below rely on this black too.
        g.setJColor(JColor::black);
        g.drawText(shape.name, shape.nameBox);
    }
    for (const PictureTag& tag : layout.tags) {
        g.drawText(tag.text, tag.box);
    }
    drawLegend(g, frame);
}

std::string renderPatch(JPatch& patch, const std::string& path) {
    for (JModuleObj* module : patch.modules()) {
        // Must come before the layout, since port places and wire routes follow from the bounds.
        // The patch's modules keep the grown size.
        fitModuleSize(*module);
    }
    const PictureLayout layout = layOutPicture(patch);
    return drawPictureFile(path, layout.frame.width, layout.frame.height,
                           [&](JGraphics& g) { drawPatch(layout, g); });
}
