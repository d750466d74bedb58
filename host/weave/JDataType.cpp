// The type codes of the value wrappers, and their names.
#include "JDataType.h"

// Takes each wrapper's type code from its value kind through typeCodeOf; typeName turns a code
// back into a kind to pick its name.
const int JIntegerData::id = typeCodeOf(JValueKind::integer);
const int JRealData::id = typeCodeOf(JValueKind::real);
const int JStringData::id = typeCodeOf(JValueKind::string);

const char* typeName(int typeCode) {
    const std::optional<JValueKind> kind = valueKindOf(typeCode);
    if (!kind) {
        return "unknown";
    }
    switch (*kind) {
        case JValueKind::integer:
            return "integer";
        case JValueKind::real:
            return "real";
        case JValueKind::string:
            return "string";
    }
    // Reached only by a kind without a case above, which would otherwise run off the function's
    // end.
    return "unknown";
}
