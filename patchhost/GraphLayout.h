// What a graph layout library does for patchhost's pictures: it routes wires between points
// around boxes. A build without one (Windows) has the stand-in of NoGraphLayout.cpp, which
// gives nothing, and the picture draws each wire straight.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace graph_layout {

// Pixels, y growing downwards.
struct Point {
    double x = 0;
    double y = 0;
};
struct Rect {
    double x = 0;  // the top left corner
    double y = 0;
    double width = 0;
    double height = 0;
};

struct Wire {
    Point from;
    Point to;
};

// Host thread. For each wire, the points of a line from its from to its to (both included)
// that passes through none of the obstacles, which must not overlap, and outside which every
// wire's ends must lie. Nothing when the library cannot route them all.
std::optional<std::vector<std::vector<Point>>> routeWires(const std::vector<Rect>& obstacles,
                                                          const std::vector<Wire>& wires);

}  // namespace graph_layout
