// Values handed to a module's input and fetched from its output the way a linked module would:
// through a link and the modules' engine and access.
#pragma once

#include "JModuleObj.h"
#include "PortValue.h"

// Host thread. Calls module.engine(input, link) on a link from a source that holds value, so
// the module fetches it with link.access as it would from any linked output. The value's kind
// must match the input's type (the caller checks). Module exceptions pass through.
void sendValue(JModuleObj& module, int input, const PortValue& value);

// Host thread. What an engine receives on link: the value fetched with link.access into a
// wrapper of typeCode (the input's type). An unknown type code gives an empty string.
PortValue receiveValue(JLinkObj& link, int typeCode);

// Host thread. The current value of output, fetched through a link's access into a wrapper of
// the output's type. An output of unknown type gives an empty string.
PortValue fetchValue(JModuleObj& module, int output);
