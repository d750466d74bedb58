// SCAFFOLD: replaced by the property list.
#include "XServer2.h"
JArray XServer2::getProperties() { return JModuleObj::getProperties(); }
bool XServer2::updateProperty(JProperty& p) { return JModuleObj::updateProperty(p); }
