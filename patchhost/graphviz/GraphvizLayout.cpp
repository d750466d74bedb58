// Wire routing with Graphviz: neato's router, handed every position as it is (the "nop2"
// engine), leads each wire around the boxes. Graphviz works in points; one point is one pixel
// here.
#include <gvc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "GraphLayout.h"
#include "PicturesLibrary.h"
#include "SharedLibrary.h"

namespace graph_layout {

namespace {

constexpr double kPointsPerInch = 72;
// Beyond this the router's visibility graph takes seconds and more; the caller draws straight
// wires instead.
constexpr std::size_t kMostRoutedShapes = 800;
// The margin the router keeps around each shape, in points: small, because the ends of wires
// from neighbouring ports may be only a few pixels apart, and shapes that come closer than
// twice this margin make the router give up.
constexpr const char* kRouteMargin = "+0.5";
// A wire's end, as a shape: a dot.
constexpr const char* kEndSize = "0.01";

// Graphviz writes its warnings and errors to standard error; here they only say that the
// layout failed, which the caller handles.
bool reported = false;
int noteMessage(char*) {
    reported = true;
    return 0;
}

// Graphviz's layout plug-in, opened once by the full name the build found
// (PATCHHOST_GRAPHVIZ_NEATO_PLUGIN) and kept open: no configuration file, no plug-in loading
// by Graphviz and no library search path of Graphviz's folder are needed at run time. Null
// when the plug-in cannot be opened: every layout then fails, and the caller draws straight
// wires.
const lt_symlist_t* layoutPlugins() {
    static lt_symlist_t plugins[] = {{"gvplugin_neato_layout_LTX_library", nullptr}, {nullptr, nullptr}};
    static const bool opened = [] {
        std::string error;
        void* library = shared_library::open(PATCHHOST_GRAPHVIZ_NEATO_PLUGIN, error);
        if (library) {
            plugins[0].address = const_cast<void*>(shared_library::symbol(library, plugins[0].name));
        }
        return plugins[0].address != nullptr;
    }();
    return opened ? plugins : nullptr;
}

// A context and a graph, each freed when it goes.
class Layout {
public:
    Layout(const char* name, Agdesc_t kind) {
        previousHandler = agseterrf(noteMessage);
        reported = false;
        if (const lt_symlist_t* plugins = layoutPlugins()) {
            context = gvContextPlugins(plugins, 0);
        }
        graph = agopen(const_cast<char*>(name), kind, nullptr);
    }
    ~Layout() {
        if (laidOut) {
            gvFreeLayout(context, graph);
        }
        if (graph) {
            agclose(graph);
        }
        if (context) {
            gvFreeContext(context);
        }
        agseterrf(previousHandler);
    }
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;

    Agraph_t* get() const { return graph; }
    void attribute(int kind, const char* name, const std::string& value) {
        agattr(graph, kind, const_cast<char*>(name), const_cast<char*>(value.c_str()));
    }
    static void set(void* object, const char* name, const std::string& value) {
        agset(object, const_cast<char*>(name), const_cast<char*>(value.c_str()));
    }
    // Whether the engine laid the graph out; complained() tells whether it warned on the way
    // (of overlapping shapes, say, around which it draws straight lines instead).
    bool run(const char* engine) {
        if (!context || !graph) {
            return false;
        }
        laidOut = gvLayout(context, graph, engine) == 0;
        return laidOut;
    }
    static bool complained() { return reported; }

private:
    agusererrf previousHandler = nullptr;
    GVC_t* context = nullptr;
    Agraph_t* graph = nullptr;
    bool laidOut = false;
};

// A number as Graphviz reads it, in the C locale's notation the process keeps.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string inches(double points) { return number(points / kPointsPerInch); }

Agnode_t* addNode(Agraph_t* graph, const std::string& name) {
    return agnode(graph, const_cast<char*>(name.c_str()), 1);
}

}  // namespace

namespace {

// The points of a polyline route: Graphviz gives it as a Bezier curve whose inner points
// repeat each corner three times.
std::vector<Point> cornersOf(const bezier& curve) {
    std::vector<Point> corners;
    for (int i = 0; i < curve.size; i += 3) {
        corners.push_back({curve.list[i].x, curve.list[i].y});
    }
    return corners;
}

double distance(const Point& a, const Point& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

std::optional<std::vector<std::vector<Point>>> routeWiresWithGraphviz(const std::vector<Rect>& obstacles,
                                                                      const std::vector<Wire>& wires) {
    if (wires.empty() || obstacles.size() + 2 * wires.size() > kMostRoutedShapes) {
        return std::nullopt;
    }
    Layout layout("wires", Agundirected);
    layout.attribute(AGRAPH, "splines", "polyline");
    layout.attribute(AGRAPH, "notranslate", "true");
    layout.attribute(AGRAPH, "esep", kRouteMargin);
    layout.attribute(AGNODE, "shape", "box");
    layout.attribute(AGNODE, "fixedsize", "true");
    layout.attribute(AGNODE, "label", "");
    layout.attribute(AGNODE, "width", "1");
    layout.attribute(AGNODE, "height", "1");
    layout.attribute(AGNODE, "pos", "");
    layout.attribute(AGEDGE, "tailclip", "false");
    layout.attribute(AGEDGE, "headclip", "false");
    for (std::size_t i = 0; i < obstacles.size(); ++i) {
        const Rect& r = obstacles[i];
        Agnode_t* node = addNode(layout.get(), "o" + std::to_string(i));
        Layout::set(node, "width", inches(r.width));
        Layout::set(node, "height", inches(r.height));
        Layout::set(node, "pos", number(r.x + r.width / 2) + "," + number(r.y + r.height / 2));
    }
    // Wires from one port start at one point, which must be one shape: two shapes in one place
    // overlap.
    std::map<std::pair<long, long>, Agnode_t*> ends;
    const auto endAt = [&](const Point& p) {
        const std::pair<long, long> key{std::lround(p.x * 100), std::lround(p.y * 100)};
        Agnode_t*& node = ends[key];
        if (!node) {
            node = addNode(layout.get(), "e" + std::to_string(ends.size()));
            Layout::set(node, "shape", "point");
            Layout::set(node, "width", kEndSize);
            Layout::set(node, "height", kEndSize);
            Layout::set(node, "pos", number(p.x) + "," + number(p.y));
        }
        return node;
    };
    std::vector<Agedge_t*> edges;
    edges.reserve(wires.size());
    for (const Wire& wire : wires) {
        edges.push_back(agedge(layout.get(), endAt(wire.from), endAt(wire.to), nullptr, 1));
    }
    if (!layout.run("nop2")) {
        return std::nullopt;
    }
    // This release of neato's router keeps its node list when it is handed the positions, and
    // no one else frees it.
    std::free(GD_neato_nlist(layout.get()));
    GD_neato_nlist(layout.get()) = nullptr;
    if (Layout::complained()) {
        return std::nullopt;
    }
    std::vector<std::vector<Point>> routes;
    for (std::size_t i = 0; i < wires.size(); ++i) {
        const splines* route = ED_spl(edges[i]);
        if (!route || route->size < 1 || route->list[0].size < 4) {
            return std::nullopt;
        }
        std::vector<Point> corners = cornersOf(route->list[0]);
        if (distance(corners.front(), wires[i].from) > distance(corners.back(), wires[i].from)) {
            corners = {corners.rbegin(), corners.rend()};
        }
        corners.front() = wires[i].from;
        corners.back() = wires[i].to;
        routes.push_back(std::move(corners));
    }
    return routes;
}

}  // namespace graph_layout
