// SCAFFOLD: replaced by the template expansion.
#include "XServer2.h"
void XServer2::compileTemplate() {}
void XServer2::renderTemplate() {}
void XServer2::parseVariable(int&, int&, const char*) {}
void XServer2::formatVariable(int, int, char*) {}
