// The line reader when memory cannot be had: a whole-file read keeps the text it had and
// announces none, and a clone is null. The test program links the replaced operator new, so
// that large requests fail on demand.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "LineReaderPatch.h"
#include "ReplacedAllocator.h"
#include "TempFolder.h"

namespace {

using testing_support::TempFolder;
using testing_support::allocation::failAbove;
using Arrivals = std::vector<std::pair<int, std::string>>;

// The small file is read first so that there is an earlier text to keep. Each failed read must
// still announce the open file, send no text and leave the file closed.
TEST(LineReaderMemory, FailedReadKeepsTheTextAndAnnouncesNoText) {
    TempFolder folder;
    const std::string small = folder.write("small.txt", "earlier\r\n");
    const std::string big = folder.write("big.txt", std::string(4u << 20, 'b') + "\r\n");
    LineReaderPatch wired;
    wired.readFile(small);
    wired.takeArrivals();

    // 64 KB is less than the megabyte block the read asks for. 2 MB lets the block through but not
    // the text of over 4 MB.
    struct Case {
        const char* name;
        std::size_t limit;
    } cases[] = {
        {"no room for the read block", 64u << 10},
        {"no room for the text", 2u << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit is set around the one call only, and 0 lifts it, so the checks themselves have
        // memory.
        failAbove = c.limit;
        wired.readFile(big);
        failAbove = 0;
        EXPECT_EQ(wired.takeArrivals(), (Arrivals{{LineReaderPatch::kOpenArrival, "1"}}));
        EXPECT_EQ(wired.fetchText(), "earlier\n");
        EXPECT_EQ(wired.reader->file, nullptr) << "the file is closed all the same";
    }

    wired.readFile(big);
    const Arrivals after = wired.takeArrivals();
    ASSERT_EQ(after.size(), 2u);
    // The pair at the end becomes one line feed, hence 4 MB and one character.
    EXPECT_EQ(after[1].second.size(), (4u << 20) + 1) << "with memory the read works again";
}

TEST(LineReaderMemory, CloneWithoutMemoryGivesNull) {
    JLineTapObj module;
    module.text = JString(std::string(4u << 20, 't'));
    // 1 KB is too little for the module with its line buffer; 1 MB has room for that but not for
    // the 4 MB text.
    const struct {
        const char* name;
        std::size_t limit;
    } cases[] = {
        {"no room for the object", 1u << 10},
        {"no room for a copy of its text", 1u << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        failAbove = c.limit;
        JObject* clone = nullptr;
        // The failed allocation must be caught inside clone and come out as null, not as an
        // exception.
        EXPECT_NO_THROW(clone = module.clone());
        failAbove = 0;
        EXPECT_EQ(clone, nullptr);
        delete clone;
    }
    std::unique_ptr<JObject> clone(module.clone());
    ASSERT_NE(clone, nullptr) << "with memory the clone works again";
    EXPECT_EQ(static_cast<JLineTapObj&>(*clone).text.length(), 4 << 20);
}

}  // namespace
