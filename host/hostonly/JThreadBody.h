// Which object the calling thread works for, for the host's own bookkeeping.
#pragma once

#include "JObject.h"

// The body whose run() the calling thread is running, or null on a thread no JThread started.
JObject* currentThreadBody();
