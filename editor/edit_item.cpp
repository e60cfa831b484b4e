// The node box: geometry, hit tests, link slots, drawing of boxes, lines and arrows.
#include "editor/edit_item.h"

#include <QMessageBox>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "editor/editor_hooks.h"

namespace {

// The length is passed explicitly, so the conversion does not depend on a terminating zero in the
// text.
QString ToQ(const vzString& text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

// The bold 16-unit face of the boxes. The cell height is 16 units: the em is a little smaller.
QFont BoxFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

// A rectangle as the boxes draw it: filled, with a one-unit black outline inside its edges.
void OutlinedRect(QPainter& painter, const vzEditRect& r, QColor fill) {
    const int32_t w = r.right - r.left;
    const int32_t h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    // The whole rectangle goes black first and the inner fill then leaves a one-unit border: a 10
    // by 10 box gets an 8 by 8 fill. At 2 units or less either way no interior is left, so the box
    // stays solid black.
    painter.fillRect(QRect(r.left, r.top, w, h), QColor(0, 0, 0));
    if (w > 2 && h > 2) painter.fillRect(QRect(r.left + 1, r.top + 1, w - 2, h - 2), fill);
}

QColor LinkColour(int32_t type) {
    switch (type) {
    case 1: return QColor(0, 192, 0);
    case 2: return QColor(0, 0, 255);
    case 3: return QColor(255, 128, 0);
    // Type 0, the normal link, is drawn in this black, as is a type without a case of its own.
    default: return QColor(0, 0, 0);
    }
}

}  // namespace

// Compares the slope towards p with the slope of the box's diagonal to choose the edge crossed,
// then scales the offset to that edge. For a box (0, 0, 100, 50) the centre is (50, 25). Towards
// (70, 125), dx is 20 and dy 100, so 50 < 5 * 100 picks the bottom edge, and x = 50 + 25 * 20 /
// 100 = 55.
vzEditPoint BoxEdgePoint(const vzEditRect& r, vzEditPoint p) {
    const int32_t cx = (r.left + r.right) / 2;
    const int32_t cy = (r.top + r.bottom) / 2;
    const int32_t hw = (r.right - r.left) / 2;
    const int32_t hh = (r.bottom - r.top) / 2;
    const double dx = static_cast<double>(p.x) - cx;
    const double dy = static_cast<double>(p.y) - cy;
    // No direction: the quotients below would be 0/0.
    if (dx == 0.0 && dy == 0.0) return vzEditPoint{cx, cy};
    const double adx = std::fabs(dx);
    const double ady = std::fabs(dy);
    vzEditPoint out;
    // adx == 0 makes the slope infinite: the line leaves through the top or bottom edge.
    if (adx == 0.0 || static_cast<double>(r.bottom - r.top) < ady / adx * (r.right - r.left)) {
        out.y = dy < 0.0 ? r.top : r.bottom;
        out.x = static_cast<int32_t>(std::trunc(r.left + hw + hh * dx / ady));
    } else {
        // Reached only with adx above 0, so the division below is defined. A line exactly along
        // the diagonal comes here too and ends on the corner.
        out.x = dx >= 0.0 ? r.right : r.left;
        out.y = static_cast<int32_t>(std::trunc(r.top + hh + hw * dy / adx));
    }
    return out;
}

bool LinkLineHit(vzEditPoint c1, vzEditPoint c2, int32_t x, int32_t y) {
    if (c1 == c2) return false;
    // Ordering the ends by x lets the range test below use c1.x and c2.x directly; the y order
    // stays open, hence the min and max there.
    if (c1.x > c2.x) std::swap(c1, c2);
    if (x < c1.x || x > c2.x || y < std::min(c1.y, c2.y) || y > std::max(c1.y, c2.y)) return false;
    const double ddx = static_cast<double>(c2.x) - c1.x;
    const double ddy = static_cast<double>(c2.y) - c1.y;
    const double rx = static_cast<double>(x) - c1.x;
    const double ry = static_cast<double>(y) - c1.y;
    // Distance is measured along the axis in which the line is flatter, so the tolerance does not
    // blow up on steep lines. From (0, 0) to (100, 50) at x = 40 the line is at y = 20: y = 22
    // hits, y = 23 misses.
    if (std::fabs(ddx) > std::fabs(ddy)) return std::fabs(std::trunc(rx * ddy / ddx) - ry) <= 2.0;
    // A vertical link (ddx 0): the bounding box already pins x to the line.
    if (ddx == 0.0) return std::fabs(rx) <= 2.0;
    return std::fabs(std::trunc(ry / (ddy / ddx)) - rx) <= 2.0;
}

vzString BoolText(bool flag) { return flag ? vzString(u"True") : vzString(u"False"); }

vzEditNode* FindEditNode(vzScene* scene, int32_t handle) {
    if (scene == nullptr || handle == 0) return nullptr;
    vzObject* object = scene->Find(handle);
    if (object == nullptr) return nullptr;
    // Starts as null and stays so when the object does not fill the slot, which is how a game
    // object without an editor node is told apart.
    vzEditNode* node = nullptr;
    object->HandleMessage(msg::vzGetNodeMessage.id, &node, static_cast<int32_t>(sizeof(node)), 0);
    return node;
}

// -- vzEditItem -----------------------------------------------------------------------------------

vzEditItem::vzEditItem() : captionFont(BoxFont()), measureFont(BoxFont()) {}

vzEditItem::~vzEditItem() = default;

bool vzEditItem::HasLinkSlot(int32_t type) {
    if (type < 0 || type >= kLinkTypes) return false;
    return !linkLists[type].empty() || singleLinks[type] != nullptr;
}

// A registered list takes precedence over a single field, and only the first list registered for
// the type receives new links. The list gains an entry without a duplicate check (IsNewLink
// answers that question beforehand), while a single field loses the handle it held.
void vzEditItem::AddLink(vzEditItem* target, int32_t type) {
    if (target == nullptr || type < 0 || type >= kLinkTypes) return;
    const int32_t handle = target->GameHandle();
    if (!linkLists[type].empty())
        linkLists[type].front()->push_back(handle);
    else if (singleLinks[type] != nullptr)
        *singleLinks[type] = handle;
}

void vzEditItem::ClearLink(vzEditItem* target, int32_t type) {
    if (target == nullptr || type < 0 || type >= kLinkTypes) return;
    const int32_t handle = target->GameHandle();
    if (!linkLists[type].empty()) {
        std::vector<int32_t>& list = *linkLists[type].front();
        auto it = std::find(list.begin(), list.end(), handle);
        // Only the first occurrence goes; a handle that is not in the list leaves it unchanged.
        if (it != list.end()) list.erase(it);
    } else if (singleLinks[type] != nullptr) {
        *singleLinks[type] = 0;
    }
}

vzEditPoint vzEditItem::GetMinSize() { return vzEditPoint{50, headerHeight}; }

// A plain box refuses links both ways; vzEditNode overrides both answers with true.
bool vzEditItem::AcceptsLinkTo(vzEditItem*, int32_t) { return false; }
bool vzEditItem::AcceptsLinkFrom(vzEditItem*, int32_t) { return false; }

// Returns false after the notice because nothing changed, so the view need not repaint.
bool vzEditItem::EditSettings(QWidget* parent) {
    EditorMessageBox(parent, QStringLiteral("No settings available for this object."), QStringLiteral("Settings"),
                     vzBoxIcon::Information);
    return false;
}

// The item keeps the bare pointer and does not own the list, so the list must stay at its address
// for as long as the item uses its links. The order of registration matters: the first list takes
// new links, and LinkHandles joins them in this order.
void vzEditItem::RegisterLinkSlot(std::vector<int32_t>* list, int32_t type) {
    if (list != nullptr && type >= 0 && type < kLinkTypes) linkLists[type].push_back(list);
}

// As with the lists, the field is not owned. Passing null removes the slot, since HasLinkSlot and
// the link methods treat a null field as absent.
void vzEditItem::SetSingleLinkSlot(int32_t* field, int32_t type) {
    if (type >= 0 && type < kLinkTypes) singleLinks[type] = field;
}

int32_t vzEditItem::GameHandle() {
    vzObject* object = GetGameObject();
    return object != nullptr ? object->id : 0;
}

vzEditPoint vzEditItem::Centre() const {
    const vzEditRect r = GetRect();
    return vzEditPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Each square touches the box only at its corner. For a box with left and top at 10 and a handle
// size of 6, the first covers 4 to 9 both ways, so handles and body never compete for a point.
void vzEditItem::HandleRects(vzEditRect out[4]) const {
    const vzEditRect r = GetRect();
    const int32_t s = handleSize;
    out[0] = {r.left - s, r.top - s, r.left, r.top};
    out[1] = {r.right, r.top - s, r.right + s, r.top};
    out[2] = {r.left - s, r.bottom, r.left, r.bottom + s};
    out[3] = {r.right, r.bottom, r.right + s, r.bottom + s};
}

bool vzEditItem::HitTest(int32_t x, int32_t y) const {
    if (GetRect().Contains(x, y)) return true;
    // Handles are drawn only on a selected box, so they can be hit only then.
    if (!selected) return false;
    vzEditRect handles[4];
    HandleRects(handles);
    for (const vzEditRect& h : handles)
        if (h.Contains(x, y)) return true;
    return false;
}

void vzEditItem::DragResize(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int32_t dx = x1 - x0;
    const int32_t dy = y1 - y0;
    vzEditRect r = GetRect();
    vzEditRect handles[4];
    HandleRects(handles);
    // The handle is looked up from the rectangle as it stands before this step, so (x0, y0) must
    // be the pointer's position relative to that rectangle. Dragging the top-left handle of (10,
    // 10, 60, 60) from (5, 5) to (2, 8) gives (7, 13, 60, 60).
    if (handles[0].Contains(x0, y0)) {
        r.left += dx;
        r.top += dy;
    } else if (handles[1].Contains(x0, y0)) {
        r.right += dx;
        r.top += dy;
    } else if (handles[2].Contains(x0, y0)) {
        r.left += dx;
        r.bottom += dy;
    } else if (handles[3].Contains(x0, y0)) {
        r.right += dx;
        r.bottom += dy;
    } else {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
    // A corner pulled past the opposite one turns the box inside out: left 25 and right 20 become
    // 20 and 25. Contains would reject every point of an unordered rectangle.
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    SetRect(r.left, r.top, r.right, r.bottom);
}

bool vzEditItem::IntersectsRect(vzEditRect band, bool allCorners) const {
    if (band.left > band.right) std::swap(band.left, band.right);
    if (band.top > band.bottom) std::swap(band.top, band.bottom);
    const vzEditRect r = GetRect();
    // The band's right and bottom edges are exclusive, so a box whose right edge is 60 needs a
    // band reaching at least 61 for its right corners to count.
    const bool inside[4] = {band.Contains(r.left, r.bottom), band.Contains(r.left, r.top),
                            band.Contains(r.right, r.bottom), band.Contains(r.right, r.top)};
    if (allCorners) return inside[0] && inside[1] && inside[2] && inside[3];
    return inside[0] || inside[1] || inside[2] || inside[3];
}

std::vector<int32_t> vzEditItem::LinkHandles(int32_t type) const {
    std::vector<int32_t> out;
    if (type < 0 || type >= kLinkTypes) return out;
    if (!linkLists[type].empty()) {
        for (const std::vector<int32_t>* list : linkLists[type]) out.insert(out.end(), list->begin(), list->end());
    } else if (singleLinks[type] != nullptr) {
        // An unset single field contributes a 0, so callers must expect it; FindEditNode turns it
        // into null.
        out.push_back(*singleLinks[type]);
    }
    return out;
}

bool vzEditItem::IsNewLink(vzEditItem* target, int32_t type) {
    // No target counts as not new, so a caller that asks first makes no link.
    if (target == nullptr) return false;
    const std::vector<int32_t> handles = LinkHandles(type);
    return std::find(handles.begin(), handles.end(), target->GameHandle()) == handles.end();
}

// Types are tried in ascending order and the first hit wins where lines cross. The outputs are
// written only on a hit.
bool vzEditItem::LinkHitTest(vzScene* scene, int32_t x, int32_t y, int32_t& handle, int32_t& type) {
    const vzEditPoint own = Centre();
    for (int32_t t = 0; t < kLinkTypes; ++t)
        for (int32_t h : LinkHandles(t)) {
            vzEditNode* target = FindEditNode(scene, h);
            if (target == nullptr) continue;
            if (LinkLineHit(own, target->Centre(), x, y)) {
                handle = h;
                type = t;
                return true;
            }
        }
    return false;
}

void vzEditItem::Draw(QPainter& painter) {
    const vzEditRect r = GetRect();
    const int32_t h = headerHeight;
    painter.save();
    // The title bar has a fixed height of headerHeight + 2, so without the clip a box shorter than
    // that would paint below its own bottom edge.
    painter.setClipRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), Qt::IntersectClip);
    OutlinedRect(painter, vzEditRect{r.left, r.top, r.right, r.top + h + 2}, selected ? selectedTitle : normalTitle);
    OutlinedRect(painter, vzEditRect{r.left, r.top + h + 2, r.right, r.bottom}, selected ? selectedBody : normalBody);
    painter.setFont(captionFont);
    painter.setPen(captionColour);
    painter.drawText(QRect(r.left + 1, r.top + 1, std::max(0, r.right - r.left - 1), h + 1),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ToQ(caption));
    // The clip must be lifted before the handles are drawn, because they lie wholly outside the
    // box.
    painter.restore();
    if (!selected) return;
    vzEditRect handles[4];
    HandleRects(handles);
    for (const vzEditRect& q : handles)
        painter.fillRect(QRect(q.left, q.top, q.right - q.left, q.bottom - q.top), QColor(0, 0, 0));
}

void vzEditItem::DrawLinks(vzScene* scene, const std::vector<vzSelectedLink>& selectedLinks, QPainter& painter) {
    const vzEditRect own = GetRect();
    const vzEditPoint c = Centre();
    const int32_t ownHandle = GameHandle();
    for (int32_t t = 0; t < kLinkTypes; ++t)
        for (int32_t h : LinkHandles(t)) {
            vzEditNode* target = FindEditNode(scene, h);
            if (target == nullptr) continue;
            const vzEditPoint tc = target->Centre();
            // Two boxes on the same centre have no direction between them: nothing to draw.
            if (tc == c) continue;
            // Source, target and type must all match, so two links of different types between the
            // same nodes are selected separately.
            const bool chosen = std::find(selectedLinks.begin(), selectedLinks.end(),
                                          vzSelectedLink{ownHandle, h, t}) != selectedLinks.end();
            QPen pen(chosen ? QColor(255, 0, 0) : LinkColour(t));
            pen.setWidth(chosen ? 2 : 1);
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            const vzEditPoint s = BoxEdgePoint(own, tc);
            // The arrow's tip sits on the target's edge facing this node, not at its centre, where
            // the box would cover it.
            const vzEditPoint e = BoxEdgePoint(target->GetRect(), c);
            painter.drawLine(s.x, s.y, e.x, e.y);
            const double dx = static_cast<double>(tc.x) - c.x;
            const double dy = static_cast<double>(tc.y) - c.y;
            const double length = std::sqrt(dx * dx + dy * dy);
            const double cosA = dx / length;
            const double sinA = dy / length;
            // Rotates a point given relative to the tip, with x along the link. For dx 30 and dy
            // 40 the cosine is 0.6 and the sine 0.8, so (-20, -4) becomes (-8.8, -18.4), cut to
            // (-8, -18).
            auto arrowPoint = [&](double x, double y) {
                return QPoint(e.x + static_cast<int32_t>(std::trunc(x * cosA - y * sinA)),
                              e.y + static_cast<int32_t>(std::trunc(x * sinA + y * cosA)));
            };
            painter.drawLine(arrowPoint(-20.0, -4.0), QPoint(e.x, e.y));
            painter.drawLine(QPoint(e.x, e.y), arrowPoint(-20.0, 4.0));
        }
}

// -- CNodeTextLines and vzEditNode ----------------------------------------------------------------

void CNodeTextLines::SetLineCount(int32_t count) { lines_.resize(static_cast<size_t>(std::max(0, count))); }

void CNodeTextLines::SetLine(const vzString& text, int32_t index) {
    if (index >= 0 && index < Count()) lines_[static_cast<size_t>(index)] = text;
}

void CNodeTextLines::Draw(QPainter& painter, const vzEditRect& area, const QFont& font, QColor colour,
                          int32_t lineHeight) const {
    painter.save();
    // The text rectangles below are far wider than a box, so this clip is what cuts long lines at
    // the area's edge.
    painter.setClipRect(QRect(area.left, area.top, area.right - area.left, area.bottom - area.top), Qt::IntersectClip);
    painter.setFont(font);
    painter.setPen(colour);
    for (int32_t i = 0; i < Count(); ++i)
        painter.drawText(QRect(area.left + 1, area.top + 1 + i * lineHeight, 4096, lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ToQ(Line(i)));
    painter.restore();
}

// Two lines of 16 units need 2 * 16 + 16 + 5 = 53. The text then starts 19 below the top and ends
// at 51, just above the bottom outline.
vzEditPoint vzEditNode::GetMinSize() { return vzEditPoint{150, lines.Count() * lineHeight + headerHeight + 5}; }

// The base box must be painted first, since its body fill would cover the lines.
void vzEditNode::Draw(QPainter& painter) {
    vzEditItem::Draw(painter);
    const vzEditRect r = GetRect();
    const int32_t f = headerHeight;
    lines.Draw(painter, vzEditRect{r.left + 1, r.top + f + 2, r.right - 1, r.bottom - 1}, captionFont, lineColour,
               lineHeight);
}

void vzEditNode::DescribePlain() {
    // Needs a line to exist already: SetLine ignores index 0 while the count is 0, and further
    // lines keep their text.
    lines.SetLine(vzString(), 0);
    SetActionColours();
}

// Changes only the body colours; the title bar and the text colours stay as they are.
void vzEditNode::SetLogicColours() {
    SetSelectedBrush(QColor::fromRgb(kLogicSelected));
    SetNormalBrush(QColor::fromRgb(kLogicNormal));
}

void vzEditNode::SetActionColours() {
    SetSelectedBrush(QColor::fromRgb(kActionSelected));
    SetNormalBrush(QColor::fromRgb(kActionNormal));
}
