// SCAFFOLD: replaced by the socket operations.
#include "XServer2.h"
void XServer2::openListener() {}
bool XServer2::acceptClient() { return false; }
void XServer2::closeSockets(int) {}
