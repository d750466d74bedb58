// Writes patchhost's manual page to the file named on its command line; the build runs it, and
// the installation takes the page it wrote.
#include <cstdio>
#include <string>

#include "ManualPage.h"
#include "PatchHostVersion.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: patchhost_manual FILE\n");
        return 2;
    }
    const std::string page = manualPage(PATCHHOST_VERSION);
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(page.data(), 1, page.size(), file) == page.size();
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
