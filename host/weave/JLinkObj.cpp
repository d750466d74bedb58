// A link's access: the receiving module's fetch, answered by the sending module or by the
// value its announcement carries.
#include "JLinkObj.h"

#include "JModuleObj.h"
#include "JPatch.h"

// While an announcement from the sender's own thread is delivered, its fetches get the value
// it carries: the sender may have changed the output again since.
void JLinkObj::access(const JDataType& data) {
    if (!source || sourceOutput < 0 || sourceOutput >= source->outputCount) {
        return;
    }
    if (data.typeId() != source->outputType(sourceOutput)) {
        return;
    }
    const JPatch* patch = source->patch();
    if (patch && patch->fetchFromDelivery(source, sourceOutput, data)) {
        return;
    }
    source->access(sourceOutput, *this, data);
}
