// The boxes of the mission graph. vzEditItem is a box: its rectangle (kept by the subclass),
// drawing, selection state, corner handles for resizing and the link slots through which arrows
// are made, drawn, hit and removed. vzEditNode adds the description lines drawn inside the box
// and the root marker of the mission node.
//
// Coordinates are the view's logical units: integers, x to the right, y downwards. Rectangle
// tests include the left and top edges and exclude the right and bottom ones.
//
// A link is a game handle stored in the embedded game object: appended to a handle list the node
// registered for the link type, or written into a single handle field. Link types: 0 normal,
// 1 subject, 2 target, 3 alternate.
//
// vzGetNodeMessage asks a game object for the editor node that embeds it; the payload is a
// vzEditNode* slot the node fills with its own address (a full pointer, not a 4-byte field).
#pragma once

#include <QColor>
#include <QFont>
#include <cstdint>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/string.h"

class QPainter;
class QWidget;
class vzEditNode;

namespace msg {
// Payload: vzEditNode** that the editor node's game part fills with the node.
VZ_REGNAME(vzGetNodeMessage);
}  // namespace msg

constexpr int32_t kLinkTypes = 4;

struct vzEditRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const vzEditRect&) const = default;
    // Left and top inclusive, right and bottom exclusive.
    bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
};

struct vzEditPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const vzEditPoint&) const = default;
};

// One selected link of a view: source node handle, target handle, link type.
struct vzSelectedLink {
    int32_t source = 0;
    int32_t target = 0;
    int32_t type = 0;
    bool operator==(const vzSelectedLink&) const = default;
};

// Where the line from the centre of r towards p leaves the box. A point at the centre gives the
// centre (there is no direction to leave by).
vzEditPoint BoxEdgePoint(const vzEditRect& r, vzEditPoint p);
// Whether (x, y) lies on the centre line between c1 and c2 (within 2 units); a zero-length link
// never hits.
bool LinkLineHit(vzEditPoint c1, vzEditPoint c2, int32_t x, int32_t y);
// "True" or "False".
vzString BoolText(bool flag);
// The editor node of a handle in the scene (vzGetNodeMessage); null for 0, a dead handle or an
// object that is not an editor node's game part.
vzEditNode* FindEditNode(vzScene* scene, int32_t handle);

class vzEditItem {
public:
    vzEditItem();
    virtual ~vzEditItem();
    vzEditItem(const vzEditItem&) = delete;
    vzEditItem& operator=(const vzEditItem&) = delete;

    virtual bool HasLinkSlot(int32_t type);
    virtual void AddLink(vzEditItem* target, int32_t type);
    virtual void ClearLink(vzEditItem* target, int32_t type);
    // (width, height).
    virtual vzEditPoint GetMinSize();
    virtual vzEditRect GetRect() const = 0;
    virtual void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual bool AcceptsLinkTo(vzEditItem* target, int32_t type);
    virtual bool AcceptsLinkFrom(vzEditItem* source, int32_t type);
    // True when the node changed and the view must repaint.
    virtual bool EditSettings(QWidget* parent);
    virtual vzObject* GetGameObject() { return nullptr; }
    virtual void Draw(QPainter& painter);
    virtual void DrawLinks(vzScene* scene, const std::vector<vzSelectedLink>& selectedLinks, QPainter& painter);

    void SetSelected(bool flag) { selected = flag; }
    void SetSelectedBrush(QColor colour) { selectedBody = colour; }
    void SetNormalBrush(QColor colour) { normalBody = colour; }
    void SetCaptionColour(QColor colour) { captionColour = colour; }
    void SetLineColour(QColor colour) { lineColour = colour; }
    void RegisterLinkSlot(std::vector<int32_t>* list, int32_t type);
    void SetSingleLinkSlot(int32_t* field, int32_t type);

    // The game object's handle, 0 without one.
    int32_t GameHandle();
    vzEditPoint Centre() const;
    bool HitTest(int32_t x, int32_t y) const;
    // A drag step from (x0, y0) to (x1, y1): resizes by the corner handle under (x0, y0), else
    // moves the box; the result is normalised.
    void DragResize(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    bool IntersectsRect(vzEditRect band, bool allCorners) const;
    bool IsNewLink(vzEditItem* target, int32_t type);
    // The first link whose centre line passes through (x, y).
    bool LinkHitTest(vzScene* scene, int32_t x, int32_t y, int32_t& handle, int32_t& type);
    // Every handle of a link type, in drawing order.
    std::vector<int32_t> LinkHandles(int32_t type) const;

    int32_t handleSize = 6;
    QFont captionFont;
    QFont measureFont;
    QColor selectedBody{255, 255, 0};
    QColor normalBody{200, 200, 0};
    QColor normalTitle{0, 0, 100};
    QColor selectedTitle{0, 0, 196};
    QColor captionColour{255, 255, 255};
    QColor lineColour{0, 0, 0};
    // The fonts' height in logical units.
    int32_t headerHeight = 16;
    int32_t lineHeight = 16;
    bool selected = false;
    std::vector<std::vector<int32_t>*> linkLists[kLinkTypes];
    int32_t* singleLinks[kLinkTypes] = {};
    vzString caption;
    // A link made from this node does not ask the target's AcceptsLinkFrom.
    bool freeLink = false;

protected:
    // The four handle squares just outside the corners: top-left, top-right, bottom-left,
    // bottom-right.
    void HandleRects(vzEditRect out[4]) const;
};

// The description lines of a node.
class CNodeTextLines {
public:
    void SetLineCount(int32_t count);
    // Ignored for an index outside the lines.
    void SetLine(const vzString& text, int32_t index);
    int32_t Count() const { return static_cast<int32_t>(lines_.size()); }
    const vzString& Line(int32_t index) const { return lines_[static_cast<size_t>(index)]; }
    void Draw(QPainter& painter, const vzEditRect& area, const QFont& font, QColor colour, int32_t lineHeight) const;

private:
    std::vector<vzString> lines_;
};

class vzEditNode : public vzEditItem {
public:
    // Root marker of the mission node.
    static constexpr int32_t kMissionRoot = 4;
    // Body colours by kind.
    static constexpr QRgb kLogicSelected = 0xFFFF9B00;
    static constexpr QRgb kLogicNormal = 0xFFFF9B9B;
    static constexpr QRgb kActionSelected = 0xFF009BFF;
    static constexpr QRgb kActionNormal = 0xFF9B9BFF;

    vzEditPoint GetMinSize() override;
    bool AcceptsLinkTo(vzEditItem*, int32_t) override { return true; }
    bool AcceptsLinkFrom(vzEditItem*, int32_t) override { return true; }
    void Draw(QPainter& painter) override;

    // The registered name of the editor class.
    virtual vzString EditClassName() const = 0;
    // Sets the description lines and brushes from the game object (after construction and after
    // loading).
    virtual void Describe() { DescribePlain(); }
    // One empty line and the action colours.
    void DescribePlain();
    void SetLogicColours();
    void SetActionColours();

    // Called by the game part when something else destroys it.
    virtual void PartGone() {}
    // Called by the game part before it handles a message (other than a load) and after it has
    // read itself from a file: a node that keeps its settings apart from its game part brings
    // the two in step there.
    virtual void BeforePartMessage() {}
    virtual void PartLoaded() {}
    // Messages the node answers before its game part (the placement sent by the running game,
    // vzTriggerSendOrientation, and vzOrientation); HandleNodeMessage answers whether it did.
    virtual bool AnswersMessage(int32_t) const { return false; }
    virtual bool HandleNodeMessage(int32_t, void*, int32_t) { return false; }
    // Set by the game part each time it writes itself into a dump.
    int32_t lastSaveStamp = 0;

    int32_t rootMarker = 0;
    CNodeTextLines lines;
};
