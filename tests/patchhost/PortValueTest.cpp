// Reading console values strictly by the input's type, and writing them back.
#include <gtest/gtest.h>

#include "JDataType.h"
#include "PortValue.h"

namespace {

TEST(PortValueTest, TextIsReadStrictlyAsTheInputsType) {
    struct Case {
        // One of the data type ids; 12345 in the last row is expected to be refused although "1"
        // reads well as a number.
        int type;
        const char* text;
        bool accepted;
        const char* written;  // formatValue of what was read
    } cases[] = {
        {JIntegerData::id, "42", true, "42"},
        {JIntegerData::id, "-2147483648", true, "-2147483648"},
        {JIntegerData::id, "2147483647", true, "2147483647"},
        {JIntegerData::id, "2147483648", false, ""},
        {JIntegerData::id, "+1", false, ""},
        {JIntegerData::id, "1.0", false, ""},
        {JIntegerData::id, " 1", false, ""},
        {JIntegerData::id, "1 ", false, ""},
        {JIntegerData::id, "", false, ""},
        {JIntegerData::id, "0x10", false, ""},
        {JRealData::id, "2.5", true, "2.5"},
        {JRealData::id, "0.1", true, "0.1"},
        {JRealData::id, "-1e3", true, "-1000"},
        {JRealData::id, "7", true, "7"},
        {JRealData::id, "1e400", false, ""},
        {JRealData::id, "inf", false, ""},
        {JRealData::id, "nan", false, ""},
        {JRealData::id, "1,5", false, ""},
        {JRealData::id, "", false, ""},
        {JStringData::id, "", true, ""},
        {JStringData::id, " two  words ", true, " two  words "},
        {12345, "1", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(typeName(c.type)) + " \"" + c.text + "\"");
        std::optional<PortValue> value = parseValue(c.type, c.text);
        // A mismatch ends the whole test here, so the rows after it go unchecked.
        ASSERT_EQ(value.has_value(), c.accepted);
        // Refused rows stop here, so their empty written text is never compared; the empty string
        // row is accepted and does compare it.
        if (value) {
            // The text written back may differ from the text read: "-1e3" returns as "-1000", so
            // the comparison is with written, not with text.
            EXPECT_EQ(formatValue(*value), c.written);
        }
    }
}

}  // namespace
