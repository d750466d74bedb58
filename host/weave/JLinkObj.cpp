// A link's access: the receiving module's fetch, answered by the sending module.
#include "JLinkObj.h"

#include "JModuleObj.h"

void JLinkObj::access(const JDataType& data) {
    if (!source || sourceOutput < 0 || sourceOutput >= source->outputCount) {
        return;
    }
    if (data.typeId() != source->outputType(sourceOutput)) {
        return;
    }
    source->access(sourceOutput, *this, data);
}
