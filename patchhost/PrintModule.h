// The built-in module class "print": every value that arrives is written to standard output.
#pragma once

#include "JModuleObj.h"

// Inputs "int", "real" and "string"; no outputs. Each arrival prints one line
// "NAME TAG VALUE" (NAME the module's name in its patch) and flushes it, so a reader at the
// other end of a pipe sees it at once. Host thread only, like every engine.
class PrintModule : public JAddObj {
public:
    PrintModule();
    const char* className() const override { return "print"; }
    JObject* clone() const override { return new PrintModule(*this); }

    JString inputTag(int n) override;
    int inputType(int n) override;
    int inputFace(int n) override;
    JFRect inputArea(int n) override;
    JFPoint inputPoint(int n, JLinkObj& link) override;
    void draw(JGraphics g, int x, int y, int w, int h) override;
    void engine(int n, JLinkObj& link) override;
};

// Puts the "print" class into the host's registry (once; later calls do nothing).
void registerBuiltinModules();
