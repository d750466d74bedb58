// SCAFFOLD: replaced by the stored settings.
#include "XServer2.h"
void XServer2::writeContent(JOutputStream& out) { JAddObj::writeContent(out); }
void XServer2::readContent(JDictionary& in) { JAddObj::readContent(in); }
