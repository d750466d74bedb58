// Pictures through the pictures library, loaded by the first picture drawn or wire routed, so
// that a run that draws none never loads cairo or Graphviz.
#include "GraphLayout.h"
#include "OwnLibraries.h"
#include "PictureFile.h"
#include "PicturesLibrary.h"

namespace {

const PicturesLibrary* loadedLibrary = nullptr;

const PicturesLibrary* picturesLibrary(std::string& error) {
    if (loadedLibrary == nullptr) {
        loadedLibrary = static_cast<const PicturesLibrary*>(
            ownLibraryEntry(kPicturesLibraryStem, kPicturesLibrarySymbol, error));
    }
    return loadedLibrary;
}

}  // namespace

std::string drawPictureFile(const std::string& path, int width, int height,
                            const std::function<void(JGraphics&)>& draw) {
    std::string error;
    const PicturesLibrary* library = picturesLibrary(error);
    if (library == nullptr) {
        return path + ": cannot be drawn: the picture library is missing: " + error;
    }
    return library->drawPictureFile(path, width, height, draw);
}

void releasePictureCaches() {
    if (loadedLibrary != nullptr) {
        loadedLibrary->releasePictureCaches();
    }
}

namespace graph_layout {

// Without the library the wires are drawn straight; the picture's own drawing then says why
// it cannot be drawn at all.
std::optional<std::vector<std::vector<Point>>> routeWires(const std::vector<Rect>& obstacles,
                                                          const std::vector<Wire>& wires) {
    std::string error;
    const PicturesLibrary* library = picturesLibrary(error);
    if (library == nullptr || library->routeWires == nullptr) {
        return std::nullopt;
    }
    return library->routeWires(obstacles, wires);
}

}  // namespace graph_layout
