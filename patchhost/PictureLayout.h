// Where the picture of a patch puts each thing: the modules, their names, a wire for each link
// and a tag beside each linked port. No wire passes through a module or its ports' marks
// except where it meets its own two ports, no tag covers a module, a name or another tag, and
// each tag sits beside its port, on the outer side of the face the port is on.
#pragma once

#include <string>
#include <vector>

#include "GraphLayout.h"
#include "JPatch.h"

// Free space around what the picture shows, and below it the legend's row.
constexpr int kPictureMargin = 20;
constexpr int kLegendHeight = 30;

// The canvas size, and where the canvas origin lands in it: modules are painted with
// getIExtent(offsetX, offsetY, 1).
struct PictureFrame {
    int width = 0;
    int height = 0;
    double offsetX = 0;
    double offsetY = 0;
};

struct PictureModule {
    JModuleObj* module = nullptr;
    JRect box;         // its outline
    JRect footprint;   // its outline and its ports' marks
    std::string name;  // "NAME (CLASS)"
    JRect nameBox;
};

struct PictureWire {
    JLinkObj* link = nullptr;
    int type = 0;  // the output's type code
    // From the output's place on its module's outline to the input's; the first and the last
    // line leave the outline at a right angle.
    std::vector<graph_layout::Point> points;
};

struct PictureTag {
    std::string text;
    JRect box;
    const JModuleObj* module = nullptr;
    graph_layout::Point port;  // where the port's wires meet the outline
    int face = 0;
};

struct PictureLayout {
    PictureFrame frame;
    std::vector<PictureModule> modules;  // in the patch's order
    std::vector<PictureWire> wires;      // in the order of the patch's links
    std::vector<PictureTag> tags;
};

// Host thread; the modules keep the sizes they have (renderPatch fits them first). All
// positions are the picture's pixels. Wires go around the modules where the build has a
// layout library and the patch is not too large for it, and straight otherwise.
PictureLayout layOutPicture(JPatch& patch);
