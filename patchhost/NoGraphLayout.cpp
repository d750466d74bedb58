// The stand-in for builds without a graph layout library: no routes.
#include "GraphLayout.h"

namespace graph_layout {

std::optional<std::vector<std::vector<Point>>> routeWires(const std::vector<Rect>&,
                                                          const std::vector<Wire>&) {
    return std::nullopt;
}

}  // namespace graph_layout
