// The line reader object: defaults, copies, the port table, the property, the stored entry and
// the face.
#include "JLineTapObj.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>

#include "JException.h"
#include "JPatch.h"
#include "JPersistence.h"
#include "TestSupport.h"

namespace {

using testing_support::RecordingSurface;

// A module carrying a value in every copied member.
std::unique_ptr<JLineTapObj> filledModule() {
    // The name, both flags, the tick, the text, the bounds and the line buffer get values a new
    // module does not have, so a copy that leaves one out differs from its source. The file
    // pointer is left alone; a test that needs an open file sets it.
    auto module = std::make_unique<JLineTapObj>();
    module->fileName = JString("notes.txt");
    module->enabled = 1;
    module->tick = 7;
    module->text = JString("some text\n");
    module->fileIsOpen = 1;
    module->bounds = JRect(30, 40, 120, 80);
    std::strcpy(module->lineBuffer, "last line\n");
    module->lineBuffer[JLineTapObj::kLineBufferSize - 1] = 'z';  // beyond the zero: copied too
    return module;
}

// Compares member by member, except for the file: that must be null in the copy whatever the
// source holds. A copy of a module in the middle of a read therefore has fileIsOpen at 1 and no
// stream.
void expectSameValues(const JLineTapObj& copy, const JLineTapObj& source) {
    EXPECT_EQ(copy.fileName, source.fileName);
    EXPECT_EQ(copy.enabled, source.enabled);
    EXPECT_EQ(copy.tick, source.tick);
    EXPECT_EQ(copy.text, source.text);
    EXPECT_EQ(copy.fileIsOpen, source.fileIsOpen);
    EXPECT_EQ(copy.bounds, source.bounds);
    // The whole array is compared, not the string in it, because filledModule puts a byte in the
    // last place, far beyond the terminating zero.
    EXPECT_EQ(std::memcmp(copy.lineBuffer, source.lineBuffer, sizeof copy.lineBuffer), 0);
    EXPECT_EQ(copy.file, nullptr);
    EXPECT_EQ(copy.inputCount, 3);
    EXPECT_EQ(copy.outputCount, 2);
}

TEST(LineReaderObject, NewModuleHasItsDefaults) {
    JLineTapObj module;
    EXPECT_STREQ(module.className(), "JLineTapObj");
    EXPECT_EQ(module.inputCount, 3);
    EXPECT_EQ(module.outputCount, 2);
    EXPECT_EQ(module.fileName.length(), 0);
    EXPECT_EQ(module.text.length(), 0);
    EXPECT_EQ(module.enabled, 0);
    EXPECT_EQ(module.fileIsOpen, 0);
    EXPECT_EQ(module.file, nullptr);
}

// Open descriptors of this process (Linux: /proc; Windows: the process's handles).
int descriptorCount() {
#ifdef _WIN32
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    return static_cast<int>(handles);
#else
    // Listing the folder takes a descriptor of its own, which is counted too. It is there in each
    // call, so only the difference between two counts means anything.
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                          std::filesystem::directory_iterator()));
#endif
}

// The descriptor count is the proof that no copy opens a file. It is taken with the source's file
// open; the assigned object's file adds one, assignment takes it away again, and clone and copy
// construction must add none, so the sum is unchanged.
TEST(LineReaderObject, CloneCopyAndAssignmentCarryEveryValueButNoFile) {
    const std::unique_ptr<JLineTapObj> source = filledModule();
    source->file = std::tmpfile();  // the source is in the middle of a read
    ASSERT_NE(source->file, nullptr);
    const int descriptorsBefore = descriptorCount();  // the assigned object below opens one more

    // The caller owns what clone returns, so it goes into a unique_ptr before the cast is checked.
    std::unique_ptr<JObject> cloned(source->clone());
    auto* clone = dynamic_cast<JLineTapObj*>(cloned.get());
    ASSERT_NE(clone, nullptr);
    expectSameValues(*clone, *source);

    JLineTapObj copied(*source);
    expectSameValues(copied, *source);

    JLineTapObj assigned;
    assigned.file = std::tmpfile();  // an assigned object is left without a file
    ASSERT_NE(assigned.file, nullptr);
    assigned = *source;
    expectSameValues(assigned, *source);

    source->fileName = JString("changed.txt");
    EXPECT_EQ(clone->fileName, "notes.txt") << "a clone owns its own name";
    // The assigned object closed the file it had; no copy took one of its own.
    EXPECT_EQ(descriptorCount(), descriptorsBefore);
}

TEST(LineReaderObject, PortTable) {
    JPatch patch;
    // The patch owns the module; the pointer returned is only for looking at it. The size is
    // asserted first because every area and point below is worked out from 120 by 80.
    auto* module = static_cast<JLineTapObj*>(patch.addModule("reader", std::make_unique<JLineTapObj>()));
    ASSERT_EQ(module->bounds.width, 120);
    ASSERT_EQ(module->bounds.height, 80);
    // A link with no source, made only because inputPoint and outputPoint ask for one.
    JLinkObj link(nullptr, 0, module, 0);
    const int string = 3, integer = 1;

    struct Port {
        int n;
        const char* tag;
        int type;
        int face;
        JFRect area;
        JFPoint point;
    };
    // At the module's size of 120 by 80: lone ports over the middle eight tenths of their side,
    // the two controls sharing the top's middle half, every area 6 pixels deep.
    const Port inputs[] = {
        {0, "filename", string, 0, JFRect(-6, 8, 6, 64), JFPoint(0, 40)},
        {1, "enabled", integer, 1, JFRect(30, -6, 30, 6), JFPoint(45, 0)},
        {2, "tick", integer, 1, JFRect(60, -6, 30, 6), JFPoint(75, 0)},
    };
    // Outputs lie on the right and bottom sides, so their areas begin at the edge (120 or 80),
    // where those of the inputs begin 6 pixels before it. Eight tenths of 120 is 96, starting at
    // 12.
    const Port outputs[] = {
        {0, "text", string, 2, JFRect(120, 8, 6, 64), JFPoint(120, 40)},
        {1, "file_is_open", integer, 3, JFRect(12, 80, 96, 6), JFPoint(60, 80)},
    };
    // The comparison is exact, without a tolerance, so the expected areas must be the very numbers
    // the module computes.
    auto sameRect = [](const JFRect& a, const JFRect& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    };
    for (const Port& p : inputs) {
        SCOPED_TRACE(std::string("input ") + p.tag);
        EXPECT_EQ(module->inputTag(p.n), p.tag);
        EXPECT_EQ(module->inputType(p.n), p.type);
        EXPECT_EQ(module->inputFace(p.n), p.face);
        EXPECT_TRUE(sameRect(module->inputArea(p.n), p.area));
        // The point is the middle of the port's area along the module's edge, not on the area's
        // outer rim: for enabled, 30 + 30 / 2 = 45 at y 0.
        const JFPoint point = module->inputPoint(p.n, link);
        EXPECT_EQ(point.x, p.point.x);
        EXPECT_EQ(point.y, p.point.y);
    }
    for (const Port& p : outputs) {
        SCOPED_TRACE(std::string("output ") + p.tag);
        EXPECT_EQ(module->outputTag(p.n), p.tag);
        EXPECT_EQ(module->outputType(p.n), p.type);
        EXPECT_EQ(module->outputFace(p.n), p.face);
        EXPECT_TRUE(sameRect(module->outputArea(p.n), p.area));
        const JFPoint point = module->outputPoint(p.n, link);
        EXPECT_EQ(point.x, p.point.x);
        EXPECT_EQ(point.y, p.point.y);
    }
    // The two control inputs share the top: distinct places, enabled to the left of tick.
    EXPECT_LT(module->inputArea(1).x, module->inputArea(2).x);

    // Each input takes one link.
    auto* other = static_cast<JLineTapObj*>(patch.addModule("other", std::make_unique<JLineTapObj>()));
    EXPECT_TRUE(module->inputAllowed(1));
    // Output 1 and input 1 are both integer ports. The link fills that input alone, so tick still
    // accepts one.
    patch.connect(other, 1, module, 1);
    EXPECT_FALSE(module->inputAllowed(1));
    EXPECT_TRUE(module->inputAllowed(2));
    bool refused = false;
    try {
        patch.connect(other, 1, module, 1);
    } catch (JException* e) {
        refused = true;
        // The exception arrives as a pointer, and whoever catches it has to delete it.
        delete e;
    }
    EXPECT_TRUE(refused) << "a second link to the same input";
}

TEST(LineReaderObject, OnePropertyForTheFileName) {
    JLineTapObj module;
    module.fileName = JString("a.txt");
    JArray list = module.getProperties();
    ASSERT_EQ(list.size(), 1) << "the host's own properties are not offered";
    auto* property = dynamic_cast<JStringProperty*>(list.at(0));
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->getName(), "fileName");
    EXPECT_EQ(property->value, "a.txt");

    // An edit goes through the property object: its value is changed and the object handed back to
    // updateProperty, which answers true when it took the value.
    property->value = JString("b.txt");
    EXPECT_TRUE(module.updateProperty(*property));
    EXPECT_EQ(module.fileName, "b.txt");

    // This name differs from the property's only in the case of one letter, so the match must be
    // exact. The integer property would move the module to x 500 if it were passed on.
    JStringProperty unknown(JString("filename"), JString("c.txt"));
    JIntegerProperty hostOwn(JString("x"), 500, 0, 1000);
    for (JProperty* other : {static_cast<JProperty*>(&unknown), static_cast<JProperty*>(&hostOwn)}) {
        SCOPED_TRACE(other->getName().str());
        EXPECT_FALSE(module.updateProperty(*other));
        EXPECT_EQ(module.fileName, "b.txt");
        EXPECT_EQ(module.bounds.x, 0) << "not passed on to the host's properties";
    }
}

TEST(LineReaderObject, StoredEntryIsTheFileName) {
    const std::unique_ptr<JLineTapObj> source = filledModule();
    JOutputStream out;
    static_cast<JObject&>(*source).writeContent(out);
    ASSERT_FALSE(out.entries().empty());
    // The base has to write first; the file name is looked for as the last entry.
    EXPECT_EQ(out.entries().back().key, "fileName") << "after the base's own entries";
    auto* stored = dynamic_cast<JString*>(out.entries().back().value.get());
    ASSERT_NE(stored, nullptr) << "the name is stored as a string object";
    EXPECT_EQ(*stored, "notes.txt");

    // What was written is read into a fresh module. Only the name and the bounds come back; the
    // enabled flag, the text and the open flag were set in the source and must still be at their
    // defaults here.
    JDictionary in(out);
    JLineTapObj restored;
    static_cast<JObject&>(restored).readContent(in);
    EXPECT_EQ(restored.fileName, "notes.txt");
    EXPECT_EQ(restored.bounds, source->bounds) << "the base read its own entries";
    EXPECT_EQ(restored.enabled, 0);
    EXPECT_EQ(restored.text.length(), 0);
    EXPECT_EQ(restored.fileIsOpen, 0);
    EXPECT_EQ(restored.file, nullptr) << "restoring opens nothing";

    JDictionary withoutName;
    withoutName.put("x", std::make_shared<JInteger>(5));
    // The module already has a name from the read before, so a kept name can be told from one
    // reset to empty.
    static_cast<JObject&>(restored).readContent(withoutName);
    EXPECT_EQ(restored.fileName, "notes.txt") << "a missing entry keeps the name";

    JDictionary notText;
    // The key is right but the value is an integer, so the read has to check the type before it
    // takes the value.
    notText.put("fileName", std::make_shared<JInteger>(5));
    static_cast<JObject&>(restored).readContent(notText);
    EXPECT_EQ(restored.fileName, "notes.txt") << "an entry that holds no text keeps the name";
}

TEST(LineReaderObject, FaceShowsTheFileNameOrTextFile) {
    struct Case {
        const char* fileName;
        const char* shown;
    } cases[] = {{"", "TextFile"}, {"data/lines.txt", "data/lines.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        JLineTapObj module;
        JStringProperty name(JString("fileName"), JString(c.fileName));
        module.updateProperty(name);
        auto surface = std::make_shared<RecordingSurface>();
        // Four different numbers, so that swapped coordinates or sizes would show in the recorded
        // box.
        module.draw(JGraphics(surface), 10, 20, 110, 70);
        ASSERT_EQ(surface->calls.size(), 1u) << "the text alone";
        EXPECT_EQ(surface->calls[0].op, "drawText");
        EXPECT_EQ(surface->calls[0].text, c.shown);
        EXPECT_EQ(surface->calls[0].box, JRect(10, 20, 110, 70)) << "in the whole rectangle";
    }
}

}  // namespace
