// SCAFFOLD: replaced by the server's life.
#include "XServer2.h"
void XServer2::startServer(int) {}
void XServer2::run() {}
void XServer2::close() {}
void XServer2::reset() {}
