/*
 * Cuts each read at every character 25. The first piece is joined to any pending carry and handed
 * out, and whatever follows the last end character becomes the new carry.
 */
#include "kelvash/streamsplit.h"

namespace zv::kelvash {

bool StreamSplitter::Feed(std::string_view bytes, const std::function<void(std::string_view)>& onMessage) {
    size_t start = 0;
    for (size_t end = bytes.find(char(25)); end != std::string_view::npos; end = bytes.find(char(25), start)) {
        std::string_view piece = bytes.substr(start, end - start);
        if (!carry_.empty()) {
            // Bounded already: the carry never exceeds the cap, nor does what joins it here.
            if (carry_.size() + piece.size() > cap_) {
                carry_.clear();
                return false;
            }
            carry_.append(piece);
            std::string whole;
            // Swapping empties the carry before the callback runs, so the next piece starts
            // without it.
            whole.swap(carry_);
            onMessage(whole);
        } else if (!piece.empty()) {
            if (piece.size() > cap_)
                return false;
            onMessage(piece);
        }
        start = end + 1;
    }
    const std::string_view rest = bytes.substr(start);
    // Equal to the cap still passes: with a cap of 16, a carry of 16 is kept and one more byte
    // fails.
    if (carry_.size() + rest.size() > cap_) {
        carry_.clear();
        return false;
    }
    carry_.append(rest);
    return true;
}

} // namespace zv::kelvash
