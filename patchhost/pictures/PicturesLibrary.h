// What the pictures library (libpatchhost-pictures.so) hands patchhost: picture files drawn
// with cairo and wires routed with Graphviz, whose libraries only a render needs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "GraphLayout.h"
#include "JGraphics.h"

struct PicturesLibrary {
    // As drawPictureFile and releasePictureCaches (PictureFile.h).
    std::string (*drawPictureFile)(const std::string& path, int width, int height,
                                   const std::function<void(JGraphics&)>& draw);
    void (*releasePictureCaches)();
    // As graph_layout::routeWires; null in a build without Graphviz.
    std::optional<std::vector<std::vector<graph_layout::Point>>> (*routeWires)(
        const std::vector<graph_layout::Rect>& obstacles, const std::vector<graph_layout::Wire>& wires);
};

inline constexpr const char* kPicturesLibraryStem = "patchhost-pictures";
inline constexpr const char* kPicturesLibrarySymbol = "patchhost_pictures_library";

extern "C" {
extern const PicturesLibrary patchhost_pictures_library;
}

namespace graph_layout {
// The router of GraphvizLayout.cpp.
std::optional<std::vector<std::vector<Point>>> routeWiresWithGraphviz(const std::vector<Rect>& obstacles,
                                                                      const std::vector<Wire>& wires);
}  // namespace graph_layout
