// SCAFFOLD: replaced by the module's real construction, copying and destruction.
#include "XServer2.h"
XServer2::XServer2() { inputCount = kInputCount; outputCount = kOutputCount; }
XServer2::XServer2(const XServer2& other) : JAddObj() { *this = other; }
XServer2& XServer2::operator=(const XServer2& other) { JAddObj::operator=(other); return *this; }
XServer2::~XServer2() { close(); }
const char* XServer2::className() const { return "XServer2"; }
JObject* XServer2::clone() const { return new XServer2(*this); }
