// The picture's geometry: module footprints, wires routed around them, then tags and names in
// the first free place among a few beside their port or module.
#include "PictureLayout.h"

#include "PatchLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

namespace {

using graph_layout::Point;

constexpr int kTagWidth = 76;  // a linked port's tag beside its mark
constexpr int kTagHeight = 12;
constexpr int kTagGap = 8;  // from a port's place to its tag, beyond the port's mark
constexpr int kNameHeight = 16;
constexpr int kNameGap = 8;
constexpr int kMinPictureWidth = 360;  // the legend's width

bool overlaps(const JRect& a, const JRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Whether the line from a to b enters the inside of r (clipped against r, Liang-Barsky).
bool crosses(const Point& a, const Point& b, const JRect& r) {
    double enter = 0, leave = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double edges[4][2] = {
        {-dx, a.x - r.x}, {dx, r.x + r.width - a.x}, {-dy, a.y - r.y}, {dy, r.y + r.height - a.y}};
    for (const auto& [p, q] : edges) {
        if (p == 0) {
            if (q <= 0) {
                return false;
            }
            continue;
        }
        const double t = q / p;
        if (p < 0) {
            enter = std::max(enter, t);
        } else {
            leave = std::min(leave, t);
        }
    }
    return leave - enter > 1e-9;
}

JRect grown(const JRect& r, int sides, int ends) {
    return JRect(r.x - sides, r.y - ends, r.width + 2 * sides, r.height + 2 * ends);
}

PictureModule shapeOf(JPatch& patch, JModuleObj* module) {
    PictureModule shape;
    shape.module = module;
    shape.box = module->getIExtent(0, 0, 1.0);
    shape.footprint = footprintOf(*module);
    shape.name = patch.nameOf(module) + " (" + module->className() + ")";
    return shape;
}

// Room a wire keeps from a module's footprint: on the left and right a little, on the top and
// bottom enough for a row of tags, so that no wire runs where a port's tag goes. Modules that
// a patch file placed closer than that to one another get the least room instead.
struct Clearance {
    int sides;
    int ends;
};
constexpr Clearance kClearances[] = {{10, kTagGap + kTagHeight + 4}, {1, 1}};
constexpr int kTurnBeyond = 4;  // where a wire turns, beyond that room

// One end of a link: the port's place on the outline, where its wire turns, and its face.
struct WireEnd {
    Point place;
    Point turn;
};

WireEnd endAt(const JRect& box, const JRect& room, const JFPoint& point, int face) {
    WireEnd end;
    end.place = {box.x + point.x, box.y + point.y};
    end.turn = end.place;
    switch (face) {
        case kLeftSide:
            end.turn.x = room.x - kTurnBeyond;
            break;
        case kTopSide:
            end.turn.y = room.y - kTurnBeyond;
            break;
        case kRightSide:
            end.turn.x = room.x + room.width + kTurnBeyond;
            break;
        default:
            end.turn.y = room.y + room.height + kTurnBeyond;
            break;
    }
    return end;
}

// Both ends of every link, and the route between their turns (straight without routes).
struct WirePlan {
    std::vector<std::pair<WireEnd, WireEnd>> ends;
    std::optional<std::vector<std::vector<Point>>> routes;
};

WirePlan planWires(JPatch& patch, const PictureLayout& layout,
                   const std::map<const JModuleObj*, const PictureModule*>& shapes,
                   const Clearance& clearance) {
    WirePlan plan;
    std::vector<graph_layout::Rect> obstacles;
    std::map<const JModuleObj*, JRect> rooms;
    for (const PictureModule& shape :
         layout.modules) {  // in the patch's order, for the same routes each time
        const JRect room = grown(shape.footprint, clearance.sides, clearance.ends);
        rooms[shape.module] = room;
        obstacles.push_back({static_cast<double>(room.x), static_cast<double>(room.y),
                             static_cast<double>(room.width), static_cast<double>(room.height)});
    }
    std::vector<graph_layout::Wire> wires;
    for (JLinkObj* link : patch.links()) {
        JModuleObj* from = link->from();
        JModuleObj* to = link->to();
        const WireEnd start =
            endAt(shapes.at(from)->box, rooms.at(from), from->outputPoint(link->output(), *link),
                  from->outputFace(link->output()));
        const WireEnd finish = endAt(shapes.at(to)->box, rooms.at(to), to->inputPoint(link->input(), *link),
                                     to->inputFace(link->input()));
        plan.ends.emplace_back(start, finish);
        wires.push_back({start.turn, finish.turn});
    }
    if (!wires.empty()) {
        plan.routes = graph_layout::routeWires(obstacles, wires);
    }
    return plan;
}

void layOutWires(JPatch& patch, PictureLayout& layout) {
    std::map<const JModuleObj*, const PictureModule*> shapes;
    for (const PictureModule& shape : layout.modules) {
        shapes[shape.module] = &shape;
    }
    WirePlan plan;
    for (const Clearance& clearance : kClearances) {
        plan = planWires(patch, layout, shapes, clearance);
        if (plan.routes) {
            break;
        }
    }
    const std::vector<JLinkObj*> links = patch.links();
    for (std::size_t i = 0; i < links.size(); ++i) {
        const auto& [start, finish] = plan.ends[i];
        PictureWire wire{links[i], links[i]->from()->outputType(links[i]->output()), {start.place}};
        if (plan.routes) {
            wire.points.insert(wire.points.end(), (*plan.routes)[i].begin(), (*plan.routes)[i].end());
        } else {
            wire.points.push_back(start.turn);
            wire.points.push_back(finish.turn);
        }
        wire.points.push_back(finish.place);
        layout.wires.push_back(std::move(wire));
    }
}

// What a tag or a name must not cover (modules with their ports' marks, names, tags), and what
// it had better not (wires).
struct Occupied {
    std::vector<JRect> footprints;
    std::vector<JRect> names;
    const std::vector<PictureTag>* tags = nullptr;
    const std::vector<PictureWire>* wires = nullptr;

    bool free(const JRect& r) const {
        const auto hits = [&](const JRect& other) { return overlaps(r, other); };
        return std::none_of(footprints.begin(), footprints.end(), hits) &&
               std::none_of(names.begin(), names.end(), hits) &&
               std::none_of(tags->begin(), tags->end(), [&](const PictureTag& t) { return hits(t.box); });
    }
    bool clearOfWires(const JRect& r) const {
        for (const PictureWire& wire : *wires) {
            for (std::size_t i = 1; i < wire.points.size(); ++i) {
                if (crosses(wire.points[i - 1], wire.points[i], r)) {
                    return false;
                }
            }
        }
        return true;
    }
    // The first candidate that is free and clear of wires, else the first that is free.
    std::optional<JRect> pick(const std::vector<JRect>& candidates) const {
        std::optional<JRect> freeOnly;
        for (const JRect& candidate : candidates) {
            if (!free(candidate)) {
                continue;
            }
            if (clearOfWires(candidate)) {
                return candidate;
            }
            if (!freeOnly) {
                freeOnly = candidate;
            }
        }
        return freeOnly;
    }
};

// Beside the port, outside the face: above or below the wire's first line on the left and
// right, right or left of it on the top and bottom.
std::vector<JRect> tagPlaces(const Point& place, int face) {
    const int x = static_cast<int>(std::lround(place.x)), y = static_cast<int>(std::lround(place.y));
    const int above = y - kTagHeight - 1, below = y + 2;
    const int right = x + 3, left = x - 3 - kTagWidth;
    switch (face) {
        case kLeftSide:
            return {JRect(x - kTagGap - kTagWidth, above, kTagWidth, kTagHeight),
                    JRect(x - kTagGap - kTagWidth, below, kTagWidth, kTagHeight)};
        case kRightSide:
            return {JRect(x + kTagGap, above, kTagWidth, kTagHeight),
                    JRect(x + kTagGap, below, kTagWidth, kTagHeight)};
        case kTopSide:
            return {JRect(right, y - kTagGap - kTagHeight, kTagWidth, kTagHeight),
                    JRect(left, y - kTagGap - kTagHeight, kTagWidth, kTagHeight)};
        default:
            return {JRect(right, y + kTagGap, kTagWidth, kTagHeight),
                    JRect(left, y + kTagGap, kTagWidth, kTagHeight)};
    }
}

void layOutTags(PictureLayout& layout, const Occupied& occupied) {
    std::map<std::tuple<const JModuleObj*, bool, int>, bool> tagged;  // a port linked twice has one tag
    const auto tag = [&](const JModuleObj* module, bool output, int port, const std::string& text,
                         const Point& place, int face) {
        if (!tagged.emplace(std::make_tuple(module, output, port), true).second) {
            return;
        }
        if (const std::optional<JRect> box = occupied.pick(tagPlaces(place, face))) {
            layout.tags.push_back({text, *box, module, place, face});
        }
    };
    for (const PictureWire& wire : layout.wires) {
        JLinkObj& link = *wire.link;
        JModuleObj* from = link.from();
        JModuleObj* to = link.to();
        tag(from, true, link.output(), from->outputTag(link.output()).str(), wire.points.front(),
            from->outputFace(link.output()));
        tag(to, false, link.input(), to->inputTag(link.input()).str(), wire.points.back(),
            to->inputFace(link.input()));
    }
}

// Below the module, above it, beside it, or below and above the row of its tags.
std::vector<JRect> namePlaces(const PictureModule& shape) {
    const JRect& box = shape.box;
    const JRect& fp = shape.footprint;
    const int middle = box.y + box.height / 2 - kNameHeight / 2;
    const int far = kClearances[0].ends + kNameGap;
    return {JRect(box.x, fp.y + fp.height + kNameGap, box.width, kNameHeight),
            JRect(box.x, fp.y - kNameGap - kNameHeight, box.width, kNameHeight),
            JRect(fp.x + fp.width + kNameGap, middle, box.width, kNameHeight),
            JRect(fp.x - kNameGap - box.width, middle, box.width, kNameHeight),
            JRect(box.x, fp.y + fp.height + far, box.width, kNameHeight),
            JRect(box.x, fp.y - far - kNameHeight, box.width, kNameHeight)};
}

void layOutNames(PictureLayout& layout, Occupied& occupied) {
    for (PictureModule& shape : layout.modules) {
        const std::vector<JRect> places = namePlaces(shape);
        std::optional<JRect> box = occupied.pick(places);
        if (!box) {
            // Every place is taken: the name goes below all the same, and the tags it would
            // cover give way (a name is never left out, a tag may be).
            box = places.front();
            std::erase_if(layout.tags, [&](const PictureTag& t) { return overlaps(t.box, *box); });
        }
        shape.nameBox = *box;
        occupied.names.push_back(*box);
    }
}

void frameAndShift(PictureLayout& layout) {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    const auto take = [&](double x, double y) {
        left = std::min(left, static_cast<int>(std::floor(x)));
        top = std::min(top, static_cast<int>(std::floor(y)));
        right = std::max(right, static_cast<int>(std::ceil(x)));
        bottom = std::max(bottom, static_cast<int>(std::ceil(y)));
    };
    const auto takeRect = [&](const JRect& r) {
        take(r.x, r.y);
        take(r.x + r.width, r.y + r.height);
    };
    for (const PictureModule& shape : layout.modules) {
        takeRect(shape.footprint);
        takeRect(shape.nameBox);
    }
    for (const PictureTag& t : layout.tags) {
        takeRect(t.box);
    }
    for (const PictureWire& wire : layout.wires) {
        for (const Point& p : wire.points) {
            take(p.x, p.y);
        }
    }
    if (left > right) {
        left = top = right = bottom = 0;
    }
    const int dx = kPictureMargin - left, dy = kPictureMargin - top;
    PictureFrame& frame = layout.frame;
    frame.offsetX = dx;
    frame.offsetY = dy;
    frame.width = std::max(right - left + 2 * kPictureMargin, kMinPictureWidth);
    frame.height = bottom - top + 2 * kPictureMargin + kLegendHeight;
    const auto shift = [&](JRect& r) {
        r.x += dx;
        r.y += dy;
    };
    for (PictureModule& shape : layout.modules) {
        shift(shape.box);
        shift(shape.footprint);
        shift(shape.nameBox);
    }
    for (PictureTag& t : layout.tags) {
        shift(t.box);
        t.port.x += dx;
        t.port.y += dy;
    }
    for (PictureWire& wire : layout.wires) {
        for (Point& p : wire.points) {
            p.x += dx;
            p.y += dy;
        }
    }
}

}  // namespace

PictureLayout layOutPicture(JPatch& patch) {
    PictureLayout layout;
    for (JModuleObj* module : patch.modules()) {
        layout.modules.push_back(shapeOf(patch, module));
    }
    layOutWires(patch, layout);
    Occupied occupied;
    occupied.tags = &layout.tags;
    occupied.wires = &layout.wires;
    for (const PictureModule& shape : layout.modules) {
        occupied.footprints.push_back(shape.footprint);
    }
    layOutTags(layout, occupied);
    layOutNames(layout, occupied);
    frameAndShift(layout);
    return layout;
}
