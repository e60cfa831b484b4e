// The graph view: selection, mouse and key input, zoom and scrolling, drawing, run commands.
#include "editor/view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "editor/car_settings.h"
#include "editor/editor_hooks.h"
#include "editor/palette.h"

// -- CEditSelection -------------------------------------------------------------------------------

void CEditSelection::PublishHandles() {
    // Rebuilt from nothing on each call. Nodes without a game object are left out, so the
    // published list can be shorter than the selection.
    std::vector<int32_t>& handles = EditorSelectedHandles();
    handles.clear();
    for (vzEditNode* node : nodes)
        if (node->GetGameObject() != nullptr) handles.push_back(node->GameHandle());
}

// A node that is already selected changes nothing, even with replace set. Pressing on one of
// several selected nodes thus keeps the group together for a drag.
void CEditSelection::Select(vzEditNode* node, bool replace) {
    if (node != nullptr && std::find(nodes.begin(), nodes.end(), node) == nodes.end()) {
        if (replace) {
            links.clear();
            for (vzEditNode* n : nodes) n->SetSelected(false);
            nodes.clear();
        }
        nodes.push_back(node);
        node->SetSelected(true);
    }
    // Published even when nothing was added, so the shared list follows the selection that acted
    // last.
    PublishHandles();
}

// Leaves the selected links alone; callers that want both gone clear the links themselves.
void CEditSelection::ClearSelection() {
    for (vzEditNode* n : nodes) n->SetSelected(false);
    nodes.clear();
    PublishHandles();
}

// The first node in document order that contains the point wins. A miss empties the whole
// selection, links included, whatever replace says.
vzEditNode* CEditSelection::NodeHit(int32_t x, int32_t y, bool replace) {
    if (document != nullptr)
        for (vzEditNode* node : document->nodes)
            if (node->HitTest(x, y)) {
                Select(node, replace);
                return node;
            }
    links.clear();
    ClearSelection();
    return nullptr;
}

bool CEditSelection::LinkHit(int32_t x, int32_t y, bool replace) {
    if (document != nullptr)
        for (vzEditNode* node : document->nodes) {
            int32_t handle = 0;
            int32_t type = 0;
            // On a hit the test fills in the handle of the node at the other end and the link
            // type. Together with this node's handle they identify the link without holding
            // pointers.
            if (!node->LinkHitTest(document->scene, x, y, handle, type)) continue;
            if (replace) links.clear();
            links.push_back(vzSelectedLink{node->GameHandle(), handle, type});
            return true;
        }
    links.clear();
    ClearSelection();
    return false;
}

// Nodes take precedence: a link is looked for only where no node was hit.
bool CEditSelection::SelectAt(int32_t x, int32_t y, bool replace) {
    if (NodeHit(x, y, replace) != nullptr) return true;
    return LinkHit(x, y, replace);
}

void CEditSelection::RubberBandSelect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool replace) {
    if (replace) {
        links.clear();
        ClearSelection();
    }
    if (document == nullptr) return;
    // The corners go in as they were dragged, so right can be less than left and bottom less than
    // top.
    const vzEditRect band{x0, y0, x1, y1};
    // The old selection was dropped once at the start if asked for, so each node found here is
    // added without replacing the ones before it.
    for (vzEditNode* node : document->nodes)
        if (node->IntersectsRect(band, true)) Select(node, false);
}

void CEditSelection::MoveSelected(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    for (vzEditNode* node : nodes) {
        // The rectangle is compared before and after, so a drag that leaves a node where it was
        // does not mark the document as modified.
        const vzEditRect before = node->GetRect();
        node->DragResize(x0, y0, x1, y1);
        if (node->GetRect() != before && document != nullptr) document->SetModifiedFlag();
    }
}

void CEditSelection::MakeLink(int32_t x, int32_t y, int32_t type) {
    if (nodes.size() != 1) return;
    // The source has to be taken before NodeHit, because the hit makes the target the new
    // selection, and a miss clears it.
    vzEditNode* source = nodes.front();
    vzEditNode* target = NodeHit(x, y, true);
    if (target == nullptr || target == source) return;
    if (!source->HasLinkSlot(type)) return;
    // The source must accept the target, and the target must accept the source unless the source's
    // freeLink waives that. A refusal beeps, while a missing slot or an existing link ends
    // quietly.
    if (!source->AcceptsLinkTo(target, type) || (!source->freeLink && !target->AcceptsLinkFrom(source, type))) {
        EditorBeep();
        return;
    }
    if (!source->IsNewLink(target, type)) return;
    source->AddLink(target, type);
    if (document != nullptr) document->SetModifiedFlag();
}

void CEditSelection::DeleteSelectedLinks() {
    if (document != nullptr)
        for (const vzSelectedLink& link : links) {
            // Links are kept as handles and looked up again here, so one whose end node can no
            // longer be found is skipped.
            vzEditNode* source = FindEditNode(document->scene, link.source);
            vzEditNode* target = FindEditNode(document->scene, link.target);
            if (source == nullptr || target == nullptr) continue;
            // Asked before the link is cleared: a link that is not new exists now, so removing it
            // really changes the document.
            if (!source->IsNewLink(target, link.type)) document->SetModifiedFlag();
            source->ClearLink(target, link.type);
        }
    links.clear();
}

void CEditSelection::DeleteSelectedNodes() {
    // Deleting a node takes it out of this list (and every other view's) first.
    const std::vector<vzEditNode*> chosen = nodes;
    if (document != nullptr)
        for (vzEditNode* node : chosen) document->DeleteNode(node);
    ClearSelection();
}

void CEditSelection::DeleteSelection() {
    // Links go first, while the nodes at both ends can still be looked up by handle.
    DeleteSelectedLinks();
    DeleteSelectedNodes();
}

// Must be called while the node is still alive, since its handle is read to find the links that
// touch it.
void CEditSelection::Forget(vzEditNode* node) {
    auto it = std::find(nodes.begin(), nodes.end(), node);
    if (it != nodes.end()) nodes.erase(it);
    const int32_t handle = node->GameHandle();
    // A handle of 0 is not used as a key, so a node without one removes no links.
    if (handle != 0)
        links.erase(std::remove_if(links.begin(), links.end(),
                                   [&](const vzSelectedLink& l) { return l.source == handle || l.target == handle; }),
                    links.end());
    PublishHandles();
}

// -- CRelationalEditorView ------------------------------------------------------------------------

CRelationalEditorView::CRelationalEditorView(CRelationalEditorDoc* document, QWidget* parent)
    : QAbstractScrollArea(parent), document_(document) {
    selection.document = document;
    if (document_ != nullptr) document_->AddObserver(this);
    // Lets moves without a pressed button reach MouseMove too, which needs them to keep the
    // editor's current scene up to date.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(true);
    QPalette colours = viewport()->palette();
    colours.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(colours);
    if (!ToolPalette().WindowCreated()) ToolPalette().CreateWindow();
    OnInitialUpdate();
}

CRelationalEditorView::~CRelationalEditorView() {
    // The palette holds a raw pointer to the active view. It is cleared only if it is this one, so
    // closing a background view leaves the active one connected.
    if (ToolPalette().View() == this) ToolPalette().SetView(nullptr);
    if (document_ != nullptr) document_->RemoveObserver(this);
}

bool CRelationalEditorView::SetZoom(int32_t z) {
    // Accepts 6 to 199; other values leave the zoom as it was.
    if (z <= 5 || z >= 200) return false;
    viewportExt_ = z;
    UpdateScrollSize();
    viewport()->update();
    return true;
}

void CRelationalEditorView::ZoomMore() {
    // Steps without the upper limit of SetZoom, so 190 goes on to 215.
    viewportExt_ += 25;
    UpdateScrollSize();
    viewport()->update();
}

void CRelationalEditorView::ZoomLess() {
    // Keeps the result at 1 or more (26 gives 1, while 25 stays), which matters because ToLogical
    // divides by it.
    if (viewportExt_ < 26) return;
    viewportExt_ -= 25;
    UpdateScrollSize();
    viewport()->update();
}

// Inverse of the transform in paintEvent. The product is 64-bit so it cannot overflow, and each
// part is truncated separately. With windowExt_ 100 and viewportExt_ 50, a device x of 30 scrolled
// by 40 gives 60 + 80 = 140.
vzEditPoint CRelationalEditorView::ToLogical(QPoint device) const {
    auto scale = [&](int64_t v) { return static_cast<int32_t>(v * windowExt_ / viewportExt_); };
    return vzEditPoint{scale(device.x()) + scale(horizontalScrollBar()->value()),
                       scale(device.y()) + scale(verticalScrollBar()->value())};
}

vzEditPoint CRelationalEditorView::NodesExtent() const {
    // Starts at the origin, so nodes lying wholly at negative coordinates add nothing to the
    // extent.
    vzEditPoint extent{0, 0};
    if (document_ != nullptr)
        for (vzEditNode* node : document_->nodes) {
            const vzEditRect r = node->GetRect();
            extent.x = std::max(extent.x, r.right);
            extent.y = std::max(extent.y, r.bottom);
        }
    return extent;
}

// Has to run after a change of zoom, node positions or viewport size. With right 400, windowExt_
// 100 and viewportExt_ 50 the width is 500 / 100 x 50 = 250 pixels; the scroll range is what
// exceeds the viewport, or 0 if it all fits.
void CRelationalEditorView::UpdateScrollSize() {
    const auto [right, bottom] = NodesExtent();
    totalWidth_ = static_cast<int32_t>(std::trunc((right + 100.0) / windowExt_ * viewportExt_));
    totalHeight_ = static_cast<int32_t>(std::trunc((bottom + 100.0) / windowExt_ * viewportExt_));
    horizontalScrollBar()->setRange(0, std::max(0, totalWidth_ - viewport()->width()));
    verticalScrollBar()->setRange(0, std::max(0, totalHeight_ - viewport()->height()));
    horizontalScrollBar()->setPageStep(std::max(1, viewport()->width()));
    verticalScrollBar()->setPageStep(std::max(1, viewport()->height()));
}

void CRelationalEditorView::PlaceNode(vzEditNode* node, vzEditPoint p) {
    if (node == nullptr || document_ == nullptr) return;
    const vzEditPoint size = node->GetMinSize();
    node->SetRect(p.x, p.y, p.x + size.x, p.y + size.y);
    document_->AppendNode(node);
    if (vzObject* part = node->GetGameObject()) document_->scene->Add(part);
    document_->SetModifiedFlag();
    // Selected last, when the node is in the document and its game object in the scene, because
    // selecting publishes the handle to the rest of the editor.
    selection.Select(node, true);
    viewport()->update();
}

void CRelationalEditorView::OnActivateView() { ToolPalette().SetView(this); }

void CRelationalEditorView::OnInitialUpdate() {
    selection.document = document_;
    totalWidth_ = totalHeight_ = 100;
    horizontalScrollBar()->setRange(0, std::max(0, totalWidth_ - viewport()->width()));
    verticalScrollBar()->setRange(0, std::max(0, totalHeight_ - viewport()->height()));
    UpdateScrollSize();
}

// -- Printing -------------------------------------------------------------------------------------

QPrinter& EditorPrinter() {
    // Kept for the whole run, as the print dialog's choices are.
    static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
    return *printer;
}

CRelationalEditorView::PrintLayout CRelationalEditorView::LayOutPages(const QPrinter& printer) const {
    // The picture is what the view scrolls over: the nodes' extent and a margin of 100.
    const auto [right, bottom] = NodesExtent();
    PrintLayout layout;
    const int dpi = printer.resolution();
    // Treats the screen as 96 dots per inch. With both extents 100 and a 1200 dpi printer the
    // scale is 12.5, so 96 logical units print as one inch.
    layout.scale = viewportExt_ / static_cast<double>(windowExt_) * dpi / 96.0;
    const QRect page = printer.pageLayout().paintRectPixels(dpi);
    layout.pageWidth = std::max(1, page.width());
    layout.pageHeight = std::max(1, page.height());
    auto count = [](double size, int32_t pageSize) {
        // The small subtraction keeps a rounding error from adding an empty page: a ratio of
        // 2.0000000001 still counts as 2 pages.
        return std::max(1, static_cast<int32_t>(std::ceil(size / pageSize - 1e-9)));
    };
    layout.columns = count((right + 100.0) * layout.scale, layout.pageWidth);
    layout.rows = count((bottom + 100.0) * layout.scale, layout.pageHeight);
    return layout;
}

int32_t CRelationalEditorView::PrintPages(QPrinter& printer) {
    const PrintLayout layout = LayOutPages(printer);
    int32_t first = 1;
    int32_t last = layout.Pages();
    // A first page of 0 means no range was set. Of 3 pages, a range of 2 to 9 prints 2 and 3, and
    // one starting at 5 leaves first above last and prints nothing.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(first, printer.fromPage());
        last = std::min(last, std::max(printer.toPage(), first));
    }
    if (first > last) return 0;
    QPainter painter;
    if (!painter.begin(&printer)) return 0;
    // The rubber band is the mouse's, not the document's.
    const bool band = bandShown;
    // OnDraw reads this member, so it is switched off for the run and put back at the end. Code
    // added between the two must not return early; the loop leaves by break for that reason.
    bandShown = false;
    int32_t printed = 0;
    for (int32_t page = first; page <= last; ++page) {
        // The painter opens the first page itself, so a new one is requested only between pages.
        if (printed > 0 && !printer.newPage()) break;
        // Pages run left to right, then down: with 3 columns, page 5 is column 1 of row 1, both
        // counted from 0.
        const int32_t column = (page - 1) % layout.columns;
        const int32_t row = (page - 1) / layout.columns;
        painter.save();
        painter.setClipRect(QRect(0, 0, layout.pageWidth, layout.pageHeight));
        // Done before the scaling, so the shift is in whole device pages.
        painter.translate(-static_cast<double>(column) * layout.pageWidth,
                          -static_cast<double>(row) * layout.pageHeight);
        painter.scale(layout.scale, layout.scale);
        // Only the boxes on this page go into it.
        const QRect logical(static_cast<int>(std::floor(column * layout.pageWidth / layout.scale)),
                            static_cast<int>(std::floor(row * layout.pageHeight / layout.scale)),
                            static_cast<int>(std::ceil(layout.pageWidth / layout.scale)) + 1,
                            static_cast<int>(std::ceil(layout.pageHeight / layout.scale)) + 1);
        // The rectangle is in logical units and rounded outward, so a box across a page edge is
        // drawn on both pages and the painter's clip cuts it there.
        OnDraw(painter, &logical);
        painter.restore();
        ++printed;
    }
    painter.end();
    bandShown = band;
    return printed;
}

void CRelationalEditorView::OnFilePrint() {
    QPrinter& printer = EditorPrinter();
    printer.setDocName(document_ != nullptr ? document_->title : QString());
    // The printer object outlives each dialog, so the page range of the previous job is cleared
    // first.
    printer.setFromTo(0, 0);
    QPrintDialog dialog(&printer, this);
    // This count uses the settings before the dialog; PrintPages lays the pages out again, since
    // the user may change paper or resolution.
    dialog.setMinMax(1, LayOutPages(printer).Pages());
    if (RunModal(dialog) != QDialog::Accepted) return;
    PrintPages(printer);
}

void CRelationalEditorView::OnFilePrintDirect() {
    QPrinter& printer = EditorPrinter();
    // A native printer needs a default printer on the system, while output to a file needs a file
    // name.
    const bool target = printer.outputFormat() == QPrinter::NativeFormat ? !QPrinterInfo::defaultPrinter().isNull()
                                                                         : !printer.outputFileName().isEmpty();
    if (!target) {
        EditorMessageBox(this, QStringLiteral("No printer is installed. Use Print... to print to a PDF file."),
                         QStringLiteral("RelationalEditor"), vzBoxIcon::Warning);
        return;
    }
    printer.setDocName(document_ != nullptr ? document_->title : QString());
    // Overrides a page range left by an earlier print dialog, as both use the same printer object.
    printer.setPrintRange(QPrinter::AllPages);
    PrintPages(printer);
}

void CRelationalEditorView::OnFilePrintPreview() {
    QPrinter& printer = EditorPrinter();
    printer.setPrintRange(QPrinter::AllPages);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("Print Preview"));
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, this,
                     [this](QPrinter* target) { PrintPages(*target); });
    RunModal(preview);
}

// A tool with a factory places a node and is finished on the press. The select and link tools only
// begin here; LButtonUp completes them from the state left behind.
void CRelationalEditorView::LButtonDown(QPoint point, bool control) {
    const vzEditPoint p = ToLogical(point);
    anchor = last = p;
    const bool replace = !control;
    const int32_t tool = ToolPalette().GetCurrentTool();
    const std::vector<vzEditPaletteEntry>& table = EditorPalette();
    // An index outside the table and a tool without a factory both give null and fall through to
    // the tests below.
    const vzEditNodeFactory* factory =
        tool >= 0 && tool < static_cast<int32_t>(table.size()) ? table[static_cast<size_t>(tool)].factory : nullptr;
    if (factory != nullptr) {
        PlaceNode(factory->CreateDetached(), p);
        if (selection.SelectAt(p.x, p.y, replace)) viewport()->update();
    } else if (tool == kToolSelect) {
        if (selection.SelectAt(p.x, p.y, replace))
            viewport()->update();
        else
            bandShown = true;
        // Set on a hit as well, but it is drawn only while bandShown is set.
        band = vzEditRect{p.x, p.y, p.x, p.y};
    } else if (tool >= kToolNormalLink && tool <= kToolAlternateLink) {
        // Ctrl is ignored here because MakeLink, called on release, needs exactly one selected
        // node as its source.
        if (selection.SelectAt(p.x, p.y, true)) viewport()->update();
    }
}

void CRelationalEditorView::LButtonUp(QPoint point, bool control) {
    const vzEditPoint p = ToLogical(point);
    const bool replace = !control;
    switch (ToolPalette().GetCurrentTool()) {
    case kToolSelect:
        if (bandShown) {
            selection.RubberBandSelect(anchor.x, anchor.y, p.x, p.y, replace);
            bandShown = false;
            viewport()->update();
        }
        break;
    // The link types do not follow the tool order (0, 2, 1, 3), so a type cannot be computed from
    // the tool index.
    case kToolNormalLink: selection.MakeLink(p.x, p.y, 0); break;
    case kToolTargetLink: selection.MakeLink(p.x, p.y, 2); break;
    case kToolSubjectLink: selection.MakeLink(p.x, p.y, 1); break;
    case kToolAlternateLink: selection.MakeLink(p.x, p.y, 3); break;
    // Node tools did their work on the press.
    default: return;
    }
    viewport()->update();
}

void CRelationalEditorView::MouseMove(QPoint point, bool leftHeld) {
    if (document_ != nullptr) EditorScene() = document_->scene;
    if (!leftHeld || ToolPalette().GetCurrentTool() != kToolSelect) return;
    const vzEditPoint p = ToLogical(point);
    // Moves by the step since the last event, so last must be advanced afterwards. During a rubber
    // band this does nothing, as the missed press that started the band emptied the selection.
    selection.MoveSelected(last.x, last.y, p.x, p.y);
    viewport()->update();
    last = p;
    UpdateScrollSize();
    // The update above merely queues a repaint, so the new band is still in time to be drawn.
    if (bandShown) band = vzEditRect{anchor.x, anchor.y, p.x, p.y};
}

void CRelationalEditorView::RButtonDown() { ToolPalette().SetCurrentTool(kToolSelect); }

void CRelationalEditorView::LButtonDblClk(QPoint point) {
    const vzEditPoint p = ToLogical(point);
    vzEditNode* node = selection.NodeHit(p.x, p.y, true);
    // If the settings are not accepted, the document is not marked as modified, though the node
    // stays selected.
    if (node == nullptr || !node->EditSettings(this)) return;
    if (document_ != nullptr) document_->SetModifiedFlag();
    viewport()->update();
}

void CRelationalEditorView::Wheel(int32_t delta) {
    // A usual wheel notch of 120 changes the zoom by 12, so 100 becomes 112. From 190 the result
    // of 202 is refused by SetZoom and the zoom stays put.
    const int32_t z = viewportExt_ + static_cast<int16_t>(delta) / 10;
    SetZoom(z);
}

void CRelationalEditorView::KeyDown(int key) {
    if (key != Qt::Key_Delete) return;
    selection.DeleteSelection();
    UpdateScrollSize();
    viewport()->update();
}

void CRelationalEditorView::OnRunScript() {
    if (document_ != nullptr) document_->RunMission();
}

void CRelationalEditorView::OnRunSelection() {
    if (document_ == nullptr) return;
    std::vector<int32_t> roots;
    // Nodes without a game object cannot be run and are skipped, so the list of roots may be
    // empty.
    for (vzEditNode* node : selection.nodes)
        if (node->GetGameObject() != nullptr) roots.push_back(node->GameHandle());
    document_->RunRoots(roots);
}

void CRelationalEditorView::OnCarSettings() { OpenCarSettings(this); }

// Draws in logical units; the caller sets up the transform. The band comes first and the boxes
// last, so links lie over the band and boxes cover the link ends.
void CRelationalEditorView::OnDraw(QPainter& painter, const QRect* clip) {
    if (bandShown) {
        painter.setPen(QPen(QColor(0, 0, 0), 1));
        painter.setBrush(QColor(255, 255, 255));
        // The band keeps the order in which it was dragged, so the corners are sorted before
        // drawing.
        const int32_t l = std::min(band.left, band.right);
        const int32_t t = std::min(band.top, band.bottom);
        painter.drawRect(QRect(l, t, std::abs(band.right - band.left), std::abs(band.bottom - band.top)));
        painter.setBrush(Qt::NoBrush);
    }
    if (document_ == nullptr) return;
    // Links are drawn without regard to the clip, because one can cross a page on which neither of
    // its nodes lies.
    for (vzEditNode* node : document_->nodes) node->DrawLinks(document_->scene, selection.links, painter);
    for (vzEditNode* node : document_->nodes) {
        if (clip != nullptr) {
            // A box draws a pixel or two around its rectangle (frame, selection marks).
            const vzEditRect r = node->GetRect();
            if (!clip->intersects(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)).adjusted(-4, -4, 4, 4)))
                continue;
        }
        node->Draw(painter);
    }
}

void CRelationalEditorView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    // Shifted before scaling because the scroll bars count device pixels; ToLogical relies on the
    // same order.
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    painter.scale(viewportExt_ / static_cast<double>(windowExt_), viewportExt_ / static_cast<double>(windowExt_));
    OnDraw(painter);
}

void CRelationalEditorView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        LButtonDown(event->position().toPoint(), (event->modifiers() & Qt::ControlModifier) != 0);
    else if (event->button() == Qt::RightButton)
        RButtonDown();
}

void CRelationalEditorView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        LButtonUp(event->position().toPoint(), (event->modifiers() & Qt::ControlModifier) != 0);
}

void CRelationalEditorView::mouseMoveEvent(QMouseEvent* event) {
    MouseMove(event->position().toPoint(), (event->buttons() & Qt::LeftButton) != 0);
}

void CRelationalEditorView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) LButtonDblClk(event->position().toPoint());
}

void CRelationalEditorView::wheelEvent(QWheelEvent* event) {
    Wheel(event->angleDelta().y());
    // The wheel scrolls the view as well.
    QAbstractScrollArea::wheelEvent(event);
}

void CRelationalEditorView::keyPressEvent(QKeyEvent* event) {
    KeyDown(event->key());
    // The base class still gets the key, so the arrow and page keys scroll the view.
    QAbstractScrollArea::keyPressEvent(event);
}

void CRelationalEditorView::focusInEvent(QFocusEvent* event) {
    // Focus decides which view the palette's zoom controls act on. Losing focus does not reset it,
    // so clicking in the palette keeps the view.
    OnActivateView();
    QAbstractScrollArea::focusInEvent(event);
}

void CRelationalEditorView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The scroll range depends on the viewport's size, so it is worked out again here.
    UpdateScrollSize();
}
