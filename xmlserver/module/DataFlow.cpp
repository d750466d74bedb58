// SCAFFOLD: replaced by the value flow.
#include "XServer2.h"
void XServer2::engine(int, JLinkObj&) {}
void XServer2::access(int, JLinkObj&, const JDataType&) {}
