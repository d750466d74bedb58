// SCAFFOLD: replaced by the reply building.
#include "XServer2.h"
void XServer2::buildReply() {}
void XServer2::applySetRequest() {}
void XServer2::setIntItem(const char*) {}
void XServer2::setRealItem(const char*) {}
void XServer2::setStringItem(const char*) {}
