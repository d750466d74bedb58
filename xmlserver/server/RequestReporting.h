// The report of one answered request, for the host's lines that show requests
// (JRequestReports.h): the client, the path with its keys hidden, what was answered, and what
// the items of a set request did.
#pragma once

#include <string>

#include "JRequestReports.h"
#include "RequestNotes.h"

class XServer2;

// Server thread, once the reply to requestedURL has been sent (sent: whether it went). cut: the
// request was cut before its end, so that its items were not applied.
JRequestReport requestReport(const XServer2& server, std::string client, bool cut, bool sent,
                             RequestNotes notes);
