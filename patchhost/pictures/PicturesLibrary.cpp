// The entry of the pictures library: what patchhost looks up by name once it has loaded it.
#include "PicturesLibrary.h"

#include "CairoSurface.h"

const PicturesLibrary patchhost_pictures_library = {
    &drawCairoPictureFile,
    &releaseCairoCaches,
#ifdef PATCHHOST_GRAPH_LAYOUT
    &graph_layout::routeWiresWithGraphviz,
#else
    nullptr,
#endif
};
