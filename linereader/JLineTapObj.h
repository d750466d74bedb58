// JLineTapObj: a module that reads a text file, whole when enabled, line by line on a tick
// while a whole-file read is under way, and reports whether the file is open.
//
// Every operation runs on the host's thread; the module holds no lock of its own. A file is
// open only while engine() handles a value: the enabled handling opens, announces, reads and
// closes it within the one call.
#pragma once

#include <cstdio>

#include "JModuleObj.h"
#include "JPersistence.h"
#include "JString.h"

class JLineTapObj : public JAddObj {
public:
    // Inputs and outputs by number.
    static constexpr int kFileNameInput = 0;
    static constexpr int kEnabledInput = 1;
    static constexpr int kTickInput = 2;
    static constexpr int kTextOutput = 0;
    static constexpr int kFileIsOpenOutput = 1;
    static constexpr int kInputCount = 3;
    static constexpr int kOutputCount = 2;
    // One line read by readLine, with room for its terminating zero and one spare character.
    static constexpr int kLineBufferSize = 10000;

    JLineTapObj();
    // A copy carries the name, the values and the line buffer, never an open file.
    JLineTapObj(const JLineTapObj& other);
    JLineTapObj& operator=(const JLineTapObj& other);

protected:
    // Stored content: the base's, then the string "fileName".
    void writeContent(JOutputStream& stream) override;
    // Restores "fileName" when present; opens nothing.
    void readContent(JDictionary& dictionary) override;

public:
    ~JLineTapObj() override;
    const char* className() const override;
    // Null when memory cannot be had.
    JObject* clone() const override;

    // The one property "fileName"; the host's own properties are not offered.
    JArray getProperties() override;
    // Takes "fileName" only; any other name gives false and changes nothing.
    bool updateProperty(JProperty& property) override;

    JString inputTag(int n) override;
    JString outputTag(int n) override;
    int inputType(int n) override;
    int outputType(int n) override;

    // The file name, or "TextFile" while it is empty, fitted into the whole rectangle.
    void draw(JGraphics g, int x, int y, int w, int h) override;

    // Output 0 gives a copy of text, output 1 fileIsOpen.
    void access(int output, JLinkObj& link, const JDataType& data) override;

    // Each input takes at most one link.
    bool inputAllowed(int n) override;
    JFRect inputArea(int n) override;
    JFRect outputArea(int n) override;
    int inputFace(int n) override;
    int outputFace(int n) override;
    JFPoint inputPoint(int n, JLinkObj& link) override;
    JFPoint outputPoint(int n, JLinkObj& link) override;

    // Input 0 takes the name; input 1 opens, announces, reads whole and closes; input 2 reads
    // one line while a whole-file read is under way (a tick delivered during its announcement).
    void engine(int n, JLinkObj& link) override;

    // Members, in declaration order.
    JString fileName;
    int enabled = 0;
    int tick = 0;
    JString text;
    int fileIsOpen = 0;
    std::FILE* file = nullptr;
    char lineBuffer[kLineBufferSize] = {};

private:
    // Reads the next line of f into lineBuffer; false at the end of the file or on a read error.
    bool readLine(std::FILE* f);
    // Makes the line in lineBuffer the text and announces it.
    void processLine();
    // Makes the rest of file the text and announces it. When memory cannot be had, text keeps
    // its previous value and nothing is announced.
    void suckFile();
};
