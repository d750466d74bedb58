// SCAFFOLD: replaced by the request handling.
#include "XServer2.h"
int XServer2::handleRequest() { return -1; }
bool XServer2::lineBreakPairSeen(const char*) { return false; }
JString XServer2::extractRequestPath(const char*) { return JString(); }
