// Where the request reports of modules' servers go: to one observer the host program sets.
#pragma once

#include <functional>

#include "JRequestReports.h"

// Called on the module's own thread, at once, for each report: it must not block, and may not
// call into the module other than to ask for a repaint.
using JRequestObserver = std::function<void(JModuleObj& module, JRequestReport report)>;

// Any thread. While an observer is set, JRequestReports::wanted() is true. Returns the previous
// observer; an empty one takes no reports.
JRequestObserver setRequestObserver(JRequestObserver observer);
