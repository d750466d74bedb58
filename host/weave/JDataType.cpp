// The type codes of the value wrappers, and their names.
#include "JDataType.h"

const int JIntegerData::id = 1;
const int JRealData::id = 2;
const int JStringData::id = 3;

const char* typeName(int typeCode) {
    if (typeCode == JIntegerData::id) return "integer";
    if (typeCode == JRealData::id) return "real";
    if (typeCode == JStringData::id) return "string";
    return "unknown";
}
