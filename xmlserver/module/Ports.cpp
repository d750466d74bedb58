// SCAFFOLD: replaced by the port tables.
#include "XServer2.h"
JString XServer2::inputTag(int) { return JString(); }
JString XServer2::outputTag(int) { return JString(); }
int XServer2::inputType(int) { return JIntegerData::id; }
int XServer2::outputType(int) { return JIntegerData::id; }
bool XServer2::inputAllowed(int n) { return inputSet(n).size() == 0; }
JFRect XServer2::inputArea(int) { return JFRect(); }
JFRect XServer2::outputArea(int) { return JFRect(); }
int XServer2::inputFace(int) { return 0; }
int XServer2::outputFace(int) { return 2; }
JFPoint XServer2::inputPoint(int, JLinkObj&) { return JFPoint(); }
JFPoint XServer2::outputPoint(int, JLinkObj&) { return JFPoint(); }
