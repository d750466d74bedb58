// The module framework: a module's view on the canvas, its ports and its place in a patch.
//
// Thread rules: every virtual below is called on the host's thread, but for one case:
// broadcast(n) on a thread of the module's own calls outputType(n) and access(n, ...) on that
// thread, at once, to take the value the announcement carries. broadcast() and repaint() may
// be called from any thread; off the host's thread they are queued and delivered on the host's
// thread in order, each announcement with the value it took (see JPatch).
#pragma once

#include "JArray.h"
#include "JDataType.h"
#include "JGeometry.h"
#include "JGraphics.h"
#include "JLinkObj.h"
#include "JProperty.h"
#include "JRect.h"
#include "JString.h"

class JPatch;

// The sides of a module's outline, as faces and the port layout number them.
enum JSide : int { kLeftSide = 0, kTopSide = 1, kRightSide = 2, kBottomSide = 3 };

// The places that modules give their ports with the side layout below: a port's area reaches
// kAreaWidth pixels out of the outline; a side's value ports share its middle eight tenths,
// and a pair of control ports its middle half.
namespace port_places {
constexpr int kAreaWidth = 6;
constexpr double kValueStart = 0.1;
constexpr double kValueSpan = 0.8;
constexpr double kControlStart = 0.25;
constexpr double kControlSpan = 0.5;
}  // namespace port_places

// The colour in which ports, and the links between them, carrying values of typeCode are
// drawn; grey for an unknown code.
JColor typeColor(int typeCode);

class JViewObj : public JObject {
public:
    // The host stops the module (reset: drop what it is doing; close: stop and wait).
    virtual void reset();
    virtual void close();

    // The module's rectangle in pixels, for a canvas drawn at scale with its origin moved by
    // (offsetX, offsetY) pixels.
    virtual JRect getIExtent(double offsetX, double offsetY, double scale);
    // Draws the module: its outline, its ports, and its face through draw().
    virtual void paint(JGraphics g, double offsetX, double offsetY, JRegion& region, double scale);

    // The module's place on the canvas, in canvas units (pixels at scale 1).
    JRect bounds{0, 0, 120, 80};
};

class JModuleObj : public JViewObj {
public:
    JModuleObj() = default;
    // A copy has the counts and bounds of its source but belongs to no patch and has no links.
    JModuleObj(const JModuleObj& other);
    JModuleObj& operator=(const JModuleObj& other);
    ~JModuleObj() override;

    // The host's own properties ("x" and "y", the place on the canvas).
    virtual JArray getProperties();
    // Takes the host's own properties; true when taken.
    virtual bool updateProperty(JProperty& property);

    virtual JString inputTag(int n);
    virtual JString outputTag(int n);
    virtual int inputType(int n);
    virtual int outputType(int n);

    // Draws the module's face into the rectangle; nothing here.
    virtual void draw(JGraphics g, int x, int y, int w, int h);
    // Writes the value of output through data; nothing here.
    virtual void access(int output, JLinkObj& link, const JDataType& data);

    virtual bool inputAllowed(int n);
    virtual JFRect inputArea(int n);
    virtual JFRect outputArea(int n);
    virtual int inputFace(int n);
    virtual int outputFace(int n);
    virtual JFPoint inputPoint(int n, JLinkObj& link);
    virtual JFPoint outputPoint(int n, JLinkObj& link);

    // A new value is available at input n; fetch it with link.access(wrapper). Nothing here.
    virtual void engine(int n, JLinkObj& link);
    // Announces that output n changed: every module linked to it gets engine() called, at once
    // and depth first on the host's thread. From another thread, the value is taken first,
    // through outputType(n) and access(n, ...) on that thread (so hold no lock that access
    // takes), and the linked modules' fetches of the delivery get that value, however often the
    // output changes before the host's thread delivers it. Nothing happens for an output
    // outside 0 .. outputCount - 1 or for a module in no patch.
    virtual void broadcast(int n);

    // Asks the host to draw the module again.
    void repaint();
    // A broadcast() from a module's own thread waits while the host's queue of announcements
    // is full (the host's thread is busy), so that none is lost. A module whose host-thread
    // code is about to wait for such a thread (stopping it) releases its announcements first:
    // until resumeAnnouncements(), a broadcast that would wait drops its announcement instead
    // (with a debug line), and one waiting now gives up. Any thread.
    void releaseAnnouncements();
    void resumeAnnouncements();
    // The links that end at input n (empty for any n outside the inputs).
    JFocusSet& inputSet(int n);
    // Draws text fitted into box.
    void drawText(JGraphics g, JString text, JRect box);

    // Size in pixels of the host's small marks (the inset of a module's corner square).
    static int depth2;

    // Port layout. Ports first .. first + count - 1 share a side, from fraction start of its
    // length over fraction span, in index order; each gets an equal place. A port outside that
    // range is given the nearest end place. Areas are width pixels deep, outside the outline;
    // all coordinates are relative to the module's top left corner.
    JFRect leftArea(int port, int first, int count, double start, double span, int width);
    JFRect topArea(int port, int first, int count, double start, double span, int width);
    JFRect rightArea(int port, int first, int count, double start, double span, int width);
    JFRect bottomArea(int port, int first, int count, double start, double span, int width);
    JFPoint leftPoint(int port, JLinkObj& link, int first, int count, double start, double span);
    JFPoint topPoint(int port, JLinkObj& link, int first, int count, double start, double span);
    JFPoint rightPoint(int port, JLinkObj& link, int first, int count, double start, double span);
    JFPoint bottomPoint(int port, JLinkObj& link, int first, int count, double start, double span);

    int inputCount = 0;
    int outputCount = 0;

    // The patch this module belongs to, or null.
    JPatch* patch() const { return owner; }

private:
    friend class JPatch;
    JPatch* owner = nullptr;
    std::vector<JFocusSet> inputLinks;  // sized by the patch
    JFocusSet noLinks;
};

// The base class of add-on modules. Its stored content is the module's place on the canvas
// ("x" and "y"); a missing key keeps the current value.
class JAddObj : public JModuleObj {
public:
    JAddObj() = default;
    JAddObj(const JAddObj&) = default;
    JAddObj& operator=(const JAddObj&) = default;

    void writeContent(JOutputStream& out) override;
    void readContent(JDictionary& in) override;
};
