// The value source of the tests and benchmarks.
#include "SourceModule.h"

#include <utility>

namespace testing_support {

// The sizes come from the member types, not from outputTypes, which the move has emptied; this
// relies on types being declared before ints, reals and texts.
SourceModule::SourceModule(std::vector<int> outputTypes)
    : types(std::move(outputTypes)), ints(types.size()), reals(types.size()), texts(types.size()) {
    inputCount = 0;
    outputCount = static_cast<int>(types.size());
}

int SourceModule::outputType(int n) { return holds(n) ? types[static_cast<size_t>(n)] : 0; }

// A linked input's fetch ends here: the value is written into the variable that data wraps. The
// type of data picks the array, not the type declared for the output, so asking an integer output
// for a string yields its texts entry, empty unless set. An output out of range leaves data
// untouched and uncounted.
void SourceModule::access(int n, JLinkObj&, const JDataType& data) {
    if (!holds(n)) {
        return;
    }
    ++fetches;
    const auto i = static_cast<size_t>(n);
    if (data.typeId() == JIntegerData::id) {
        wrappedVariable<JIntegerData>(data) = ints[i];
    } else if (data.typeId() == JRealData::id) {
        wrappedVariable<JRealData>(data) = reals[i];
    } else if (data.typeId() == JStringData::id) {
        wrappedVariable<JStringData>(data) = texts[i];
    }
}

void SourceModule::set(int n, int value) {
    if (holds(n)) {
        ints[static_cast<size_t>(n)] = value;
    }
}

void SourceModule::set(int n, double value) {
    if (holds(n)) {
        reals[static_cast<size_t>(n)] = value;
    }
}

void SourceModule::set(int n, const std::string& value) {
    if (holds(n)) {
        texts[static_cast<size_t>(n)] = JString(value);
    }
}

}  // namespace testing_support
