// CRelationalEditorView: one window onto a mission document. It draws the boxes and arrows at a
// zoom of its own and turns the mouse and keys into placing, selecting, moving, resizing, linking
// and deleting nodes, by the palette's current tool. CEditSelection holds the view's selected
// nodes and links and performs the edits. Every edit that changes the document (a node placed,
// deleted, moved or resized, a link made or removed, a settings dialog's OK) marks it modified.
//
// Mapping: logical = scale(mouse point) + scale(scroll position), scale(v) = trunc(v x 100 / z)
// per axis, z the zoom in percent (the drawing scales by z / 100).
//
// Printing lays the picture out at the view's zoom (a logical unit is a screen pixel at 100 %,
// 96 to the inch) over as many pages as it needs, row by row from the top left, each page
// showing the slice of the picture that falls on it.
//
// Several views may show one document; a node deleted through one view leaves every view's
// selection first (the views observe their document).
#pragma once

#include <QAbstractScrollArea>
#include <vector>

class QPrinter;

#include "editor/document.h"
#include "editor/edit_item.h"

class CEditSelection {
public:
    virtual ~CEditSelection() = default;

    // Already selected: unchanged. Otherwise (replace: links and nodes cleared first) appended.
    void Select(vzEditNode* node, bool replace);
    void ClearSelection();
    void ClearLinks() { links.clear(); }
    // The first node of the document under the point is selected and returned; none clears
    // the selection.
    vzEditNode* NodeHit(int32_t x, int32_t y, bool replace);
    bool LinkHit(int32_t x, int32_t y, bool replace);
    bool SelectAt(int32_t x, int32_t y, bool replace);
    // Every node wholly inside the band, in list order.
    void RubberBandSelect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool replace);
    void MoveSelected(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // From the one selected node to the node under the point.
    void MakeLink(int32_t x, int32_t y, int32_t type);
    void DeleteSelectedNodes();
    void DeleteSelectedLinks();
    void DeleteSelection();
    // Drops a node that is about to go, and the link records that name it.
    void Forget(vzEditNode* node);

    std::vector<vzEditNode*> nodes;
    std::vector<vzSelectedLink> links;
    CRelationalEditorDoc* document = nullptr;

private:
    void PublishHandles();
};

class CRelationalEditorView : public QAbstractScrollArea, public vzDocumentObserver {
public:
    explicit CRelationalEditorView(CRelationalEditorDoc* document, QWidget* parent = nullptr);
    ~CRelationalEditorView() override;

    CRelationalEditorDoc* Document() const { return document_; }
    int32_t Zoom() const { return viewportExt_; }
    // Accepted only for 5 < z < 200.
    bool SetZoom(int32_t z);
    void ZoomMore();
    void ZoomLess();
    vzEditPoint ToLogical(QPoint device) const;
    void UpdateScrollSize();
    // The box at p with its minimum size; joins the document and the scene; selected alone.
    void PlaceNode(vzEditNode* node, vzEditPoint p);
    // The palette serves this view.
    void OnActivateView();
    // Once the window shows its document: the scroll sizes start at (100, 100), then follow
    // the nodes.
    void OnInitialUpdate();

    // The printed pages at a printer's page size and resolution.
    struct PrintLayout {
        double scale = 1.0;  // device units per logical unit
        int32_t pageWidth = 0, pageHeight = 0;  // printable area, device units
        int32_t columns = 1, rows = 1;
        int32_t Pages() const { return columns * rows; }
    };
    PrintLayout LayOutPages(const QPrinter& printer) const;
    // Prints the printer's page range (all pages when none is set); answers the pages printed.
    int32_t PrintPages(QPrinter& printer);
    // Print (with the print dialog), direct print (the default printer, no dialog) and the
    // preview dialog. A printer is offered when the system has one; a PDF file always.
    void OnFilePrint();
    void OnFilePrintDirect();
    void OnFilePrintPreview();

    // Input, in device points of the viewport.
    void LButtonDown(QPoint point, bool control);
    void LButtonUp(QPoint point, bool control);
    void MouseMove(QPoint point, bool leftHeld);
    void RButtonDown();
    void LButtonDblClk(QPoint point);
    void Wheel(int32_t delta);
    void KeyDown(int key);

    // Commands: run the mission, run the selection, car settings.
    void OnRunScript();
    void OnRunSelection();
    void OnCarSettings();

    // Draws the document in logical units (links first, then boxes, list order). With a clip
    // (logical units), boxes wholly outside it are left out.
    void OnDraw(QPainter& painter, const QRect* clip = nullptr);

    void NodeDeleting(vzEditNode* node) override { selection.Forget(node); }

    CEditSelection selection;
    vzEditPoint anchor;
    vzEditPoint last;
    vzEditRect band;
    bool bandShown = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The right and bottom edges the document's nodes reach (0 for an empty document or none).
    vzEditPoint NodesExtent() const;

    CRelationalEditorDoc* document_;
    int32_t windowExt_ = 100;
    int32_t viewportExt_ = 80;
    int32_t totalWidth_ = 100;
    int32_t totalHeight_ = 100;

public:
    int32_t TotalWidth() const { return totalWidth_; }
    int32_t TotalHeight() const { return totalHeight_; }
};

// The printer settings the editor's print commands share (made on first use).
QPrinter& EditorPrinter();
