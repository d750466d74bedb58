// Where a gathered send stands among its pieces, for both sides of the platform layer (private
// to base): what is left to send, as the system's own buffer records, and the moving on past
// what one call took.
#pragma once

#include <cstddef>
#include <limits>

#include "PlatformSockets.h"

namespace platform {

class SendCursor {
public:
    SendCursor(const SendPiece* pieces, int pieceCount) : first(pieces), count(pieceCount) {
        for (int p = 0; p < count; ++p) {
            total += pieces[p].length;
        }
    }

    // A count the layer takes: 0 .. kMaxSendPieces pieces, in all no more than an int counts.
    bool valid() const {
        return count >= 0 && count <= kMaxSendPieces &&
               total <= static_cast<std::size_t>(std::numeric_limits<int>::max());
    }
    bool done() const { return sent == total; }
    int length() const { return static_cast<int>(total); }

    // Hands put(data, length) each non-empty rest of a piece, in order; returns how many.
    template <class Put>
    int rest(Put put) const {
        int handed = 0;
        for (int p = piece; p < count; ++p) {
            const std::size_t skip = p == piece ? offset : 0;
            if (first[p].length > skip) {
                put(first[p].data + skip, first[p].length - skip);
                ++handed;
            }
        }
        return handed;
    }

    // n more bytes went.
    void advance(std::size_t n) {
        sent += n;
        while (n > 0) {
            const std::size_t left = first[piece].length - offset;
            if (n < left) {
                offset += n;
                return;
            }
            n -= left;
            ++piece;
            offset = 0;
        }
    }

private:
    const SendPiece* first;
    int count;
    std::size_t total = 0;
    std::size_t sent = 0;
    int piece = 0;           // the first piece not sent whole ...
    std::size_t offset = 0;  // ... and how much of it went
};

}  // namespace platform
