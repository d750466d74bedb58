// The object system: registration and cloning, strings, arrays and stored content.
#include <gtest/gtest.h>

#include <cstring>

#include "JArray.h"
#include "JException.h"
#include "JModuleObj.h"
#include "JPersistence.h"
#include "JProperty.h"
#include "JRegistry.h"
#include "JString.h"

namespace {

// A registrable class whose name is chosen per test, since the registry lives for the process.
class Named : public JObject {
public:
    // Keeps the pointer, not the text, and a clone copies that pointer too, so the name must
    // outlive every registered prototype; the tests pass string literals.
    Named(const char* name_, int mark_) : name(name_), mark(mark_) {}
    const char* className() const override { return name; }
    JObject* clone() const override { return new Named(*this); }
    const char* name;
    int mark;
};

// The two registrations differ only in their mark, so the mark of a created object tells which
// prototype the registry cloned: 1 for the first, 2 for the second.
TEST(Registry, RegisterKeepsTheFirstPrototypeAndCreatesClones) {
    JRegistry& registry = JRegistry::instance();
    char* returned = nullptr;
    {
        Named first("RegistryTestClass", 1);
        returned = first.Register();
    }  // the registered class outlives the object it was registered from
    Named second("RegistryTestClass", 2);
    second.Register();

    EXPECT_STREQ(returned, "RegistryTestClass");
    EXPECT_EQ(registry.count("RegistryTestClass"), 1);
    std::unique_ptr<JObject> made = registry.create("RegistryTestClass");
    auto* named = dynamic_cast<Named*>(made.get());
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->mark, 1);
    // The first clone is still held in made, so its address cannot be reused and unequal pointers
    // prove a second object.
    EXPECT_NE(registry.create("RegistryTestClass").get(), made.get());  // a new clone each time
    EXPECT_EQ(registry.create("NoSuchClass"), nullptr);

    // The registry is shared by the whole process; without this the class would still be
    // registered for whatever runs later.
    registry.remove({"RegistryTestClass"});
    EXPECT_FALSE(registry.contains("RegistryTestClass"));
}

TEST(Strings, KeepTheirTextAsBuilt) {
    char buffer[] = "line one";
    JString copied(buffer, 2);  // the line reader's mode: a reused buffer
    // Both texts are 8 characters, so the new one and its terminator just fit the 9-byte buffer.
    std::strcpy(buffer, "changed!");
    EXPECT_EQ(copied, "line one");
    EXPECT_EQ(copied.length(), 8);
    EXPECT_EQ(JString(nullptr, 0), "");
    // The cast selects the comparison with a C string; a null one equals no text and must not be
    // read.
    EXPECT_FALSE(JString("a") == static_cast<const char*>(nullptr));

    JString assigned;
    assigned = copied;
    static_cast<char*>(assigned)[0] = 'L';  // a copy is its own text
    EXPECT_EQ(copied, "line one");
    EXPECT_EQ(assigned, "Line one");
}

TEST(Arrays, OwnCopiesOfWhatIsAppended) {
    JArray labels(JIntegerListProperty::booleanTag);
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(*dynamic_cast<JString*>(labels.at(0)), "off");
    EXPECT_EQ(*dynamic_cast<JString*>(labels.at(1)), "on");
    // With two elements only 0 and 1 are valid; an index past either end gives null.
    EXPECT_EQ(labels.at(2), nullptr);
    EXPECT_EQ(labels.at(-1), nullptr);

    JArray copy = labels;
    *dynamic_cast<JString*>(copy.at(0)) = JString("changed");
    EXPECT_EQ(*dynamic_cast<JString*>(labels.at(0)), "off");

    JString appended("kept");
    // The returned pointer is to the array's own element, so assigning to appended afterwards
    // leaves it at "kept".
    JObject* held = copy.append(appended);
    appended = JString("gone");
    EXPECT_EQ(*dynamic_cast<JString*>(held), "kept");
}

TEST(Persistence, EntriesRoundTripWithFallbacks) {
    JOutputStream out;
    JString text("file.txt");
    JObject::putInteger(out, "port", 8080);
    JObject::putInteger(out, "twice", 1);
    JObject::putInteger(out, "twice", 2);
    JObject::putObject(out, "fileName", text);
    text = JString("changed after put");

    JDictionary in(out);
    EXPECT_EQ(JObject::getInteger(in, "port", 0), 8080);
    EXPECT_EQ(JObject::getInteger(in, "twice", 0), 2);  // the last entry wins
    EXPECT_EQ(JObject::getInteger(in, "missing", -7), -7);
    EXPECT_EQ(JObject::getInteger(in, "fileName", -7), -7);  // not an integer
    auto* stored = dynamic_cast<JString*>(JObject::getObject(in, "fileName"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored, "file.txt");
    EXPECT_EQ(JObject::getObject(in, "missing"), nullptr);
    // A repeated key is listed once, at the place of its first entry, although its value is the
    // last one put.
    EXPECT_EQ(in.keys(), (std::vector<std::string>{"port", "twice", "fileName"}));
}

TEST(Persistence, AddObjStoresItsPlaceAndKeepsWhatIsMissing) {
    JAddObj module;
    module.bounds = JRect(10, 20, 120, 80);
    JOutputStream out;
    module.writeContent(out);
    JAddObj restored;
    JDictionary in(out);
    restored.readContent(in);
    EXPECT_EQ(restored.bounds, JRect(10, 20, 120, 80));

    // Reads into the same object again: only x is present, so 10 becomes 5 while 20, 120 and 80
    // stay from the previous read.
    JDictionary onlyX;
    onlyX.put("x", std::make_shared<JInteger>(5));
    restored.readContent(onlyX);
    EXPECT_EQ(restored.bounds, JRect(5, 20, 120, 80));
}

TEST(Exceptions, CaughtAsTheBaseClassCarryTheirMessage) {
    try {
        // Thrown as a pointer, which a handler for a base class pointer also catches; the handler
        // then owns the object. The checks before the delete are EXPECTs, which do not leave the
        // test early, so it is freed even when one fails.
        throw new JSocketException(JString("bind failed"));
    } catch (JException* e) {
        EXPECT_NE(dynamic_cast<JIOException*>(e), nullptr);
        EXPECT_EQ(e->getMessage(), "bind failed");
        EXPECT_STREQ(e->className(), "JSocketException");
        delete e;
    }
}

}  // namespace
