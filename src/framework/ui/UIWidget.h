#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "framework/core/Color.h"
#include "framework/core/Point.h"
#include "framework/core/Rect.h"
#include "framework/core/Size.h"
#include "framework/core/Timer.h"
#include "framework/graphics/DrawPoolType.h"
#include "framework/html/HtmlNode.h"
#include "framework/lua/LuaObject.h"
#include "framework/markup/ZRMLNode.h"
#include "framework/platform/InputEvent.h"
#include "framework/ui/UIConst.h"
#include "framework/ui/UIDrawTarget.h"
#include "framework/ui/UIStyleKeys.h"
#include "framework/ui/UIWidgetBox.h"
#include "framework/ui/UIWidgetImage.h"
#include "framework/ui/UIWidgetLinks.h"
#include "framework/ui/UIWidgetText.h"
#include "framework/ui/html/UIHtmlLayoutState.h"
#include "framework/ui/layouts/UILayout.h"

class BitmapFont;
class ShaderProgram;
class Texture;
class UIAnchorLayout;
class UISharedStyleCache;
using BitmapFontPtr = std::shared_ptr<BitmapFont>;
using TexturePtr = std::shared_ptr<Texture>;

class UIWidget;
struct CompiledStateStyles;
struct FlexStyle;
using UIWidgetPtr = std::shared_ptr<UIWidget>;
using UIWidgetList = std::vector<UIWidgetPtr>;

// Every element of the interface. A widget is a node of the tree under the
// interface's root: it owns its children and its layout, holds its parent,
// keeps state and property words, and raises script events through the
// handler fields scripts give it. Logic thread only; drawing reads the tree
// from the thread that prepares the interface's pool while the logic thread
// waits. Its place in the tree with its most read words, its box (margins,
// borders, paddings, background) and its pictures (image and icon) are bases
// with their own headers, in that order.
class UIWidget : public LuaObject, public UIWidgetLinks, public UIWidgetImage, public UIWidgetBox
{
    friend class FlexLayoutPass;
    friend class HtmlSizePass;
    friend class UIWidgetImage;
    friend class UIWidgetBox;
    friend class HtmlTableLayout;
    friend class HtmlTableColumnShare;

public:
    UIWidget();
    ~UIWidget() override;
    UIWidget(const UIWidget&) = delete;
    UIWidget& operator=(const UIWidget&) = delete;

    // Drawing (UIWidgetDraw.cpp). Draw only reads the tree and writes draw caches.
    virtual void drawSelf(DrawPoolType drawPane);
    virtual void draw(const Rect& visibleRect, DrawPoolType drawPane);
    virtual void drawChildren(const Rect& visibleRect, DrawPoolType drawPane);
    // An empty name clears the shader at once; any other is looked up at the
    // next poll, so the last name given in a poll wins.
    virtual void setShader(const std::string& name);
    virtual bool hasShader() const { return m_shader != nullptr; }

    // Style application (UIWidgetStyle.cpp). A style node's children are its
    // keys; "!" keys are computed, "$" children are state rules applied over
    // the stored style while their states hold.
    virtual void onStyleApply(const std::string& styleName, const ZRMLNodePtr& styleNode);
    // Applies a clone of the style g_ui knows by the name and stores it.
    void setStyle(const std::string& styleName);
    // Applies the node and stores that very node as the style.
    void setStyleFromNode(const ZRMLNodePtr& styleNode);
    // Applies the node and merges it into the style, which keeps its name.
    void mergeStyle(const ZRMLNodePtr& styleNode);
    // mergeStyle, taking the merged style from the cache when a widget of a
    // style of the same content merged the same keys; the widget then shares
    // that node, and a later merge copies it first.
    void mergeSharedStyle(const ZRMLNodePtr& styleNode, UISharedStyleCache& cache);
    // Applies the node once; the stored style stays.
    void applyStyle(const ZRMLNodePtr& styleNode);
    // Applies the state rules of the style again; deferred to the end of the
    // poll when asked while a style is being applied.
    void updateStyle();
    const ZRMLNodePtr& getStateStyle() const;

    // Events (UIWidgetEvents.cpp): each calls the script field of its name;
    // the bool ones answer whether a handler took the event.
    virtual void onGeometryChange(const Rect& oldRect, const Rect& newRect);
    virtual void onLayoutUpdate();
    virtual void onFocusChange(bool focused, Fw::FocusReason reason);
    virtual void onChildFocusChange(const UIWidgetPtr& focusedChild, const UIWidgetPtr& unfocusedChild,
                                    Fw::FocusReason reason);
    virtual void onHoverChange(bool hovered);
    virtual void onVisibilityChange(bool visible);
    virtual bool onDragEnter(const Point& mousePos);
    virtual bool onDragLeave(UIWidgetPtr droppedWidget, const Point& mousePos);
    virtual bool onDragMove(const Point& mousePos, const Point& mouseMoved);
    virtual bool onDrop(UIWidgetPtr draggedWidget, const Point& mousePos);
    virtual bool onKeyText(const std::string& keyText);
    virtual bool onKeyDown(Fw::Key keyCode, int keyboardModifiers);
    virtual bool onKeyPress(Fw::Key keyCode, int keyboardModifiers, int autoRepeatTicks);
    virtual bool onKeyUp(Fw::Key keyCode, int keyboardModifiers);
    virtual bool onMousePress(const Point& mousePos, Fw::MouseButton button);
    virtual bool onMouseRelease(const Point& mousePos, Fw::MouseButton button);
    virtual bool onMouseMove(const Point& mousePos, const Point& mouseMoved);
    virtual bool onMouseWheel(const Point& mousePos, Fw::MouseWheelDirection direction);
    virtual bool onClick(const Point& mousePos);
    virtual bool onDoubleClick(const Point& mousePos);
    virtual void onTextHoverChange(const std::string& text, bool hovered);

    // Lays the text out again (UIWidgetText.cpp).
    virtual void updateText();
    // The box layouts also place fixed-size children by it.
    void setTextAlign(Fw::AlignmentFlag align)
    {
        if (align == getTextAlign())
            return;
        textPart().align = align;
        updateText();
    }
    Fw::AlignmentFlag getTextAlign() const { return textPart().align; }
    virtual bool isTextEdit() const { return false; }
    virtual void onTextChange(const std::string& text, const std::string& oldText);
    virtual void onFontChange(const std::string& font);
    // The last step of onStyleApply, for the keys of a subclass.
    virtual void parseCustomStyle(const ZRMLNodePtr& /*styleNode*/) {}

    // Identity and lifecycle (UIWidget.cpp).
    const std::string& getId() const { return m_id; }
    // A changed id moves the widget's entry in the parent's index and its
    // field on the parent, and raises "onIdChange".
    void setId(const std::string& id);
    const std::string& getSource() const { return m_creationSource; }
    const std::string& getHtmlId() const { return m_htmlId; }
    // The id of a widget made from an HTML element: its "id" attribute, or its
    // HTML id when the document already has another element of that id.
    void assignHtmlId();
    bool isStatsReached() const { return m_statsReached; }
    void setStatsReached(bool reached) { m_statsReached = reached; }

    // Destroys the widget and its subtree, children first; the object lives on
    // while anything holds it.
    void destroy();
    void addOnDestroyCallback(const std::string& key, std::function<void()> callback);
    void removeOnDestroyCallback(const std::string& key);

    // Interface sounds by kind: 1 on a click, 2 when shown.
    void addSound(int kind, int soundId);
    void removeSound(int kind);
    void setClickSound(int soundId) { addSound(1, soundId); }
    void playSound(int kind);

    void setVirtualOffset(const Point& offset);
    const Point& getVirtualOffset() const { return m_virtualOffset; }

    // Tree (UIWidgetTree.cpp). Positions are 1-based; where an operation
    // accepts 0 or less it counts from the end.
    void addChild(const UIWidgetPtr& child);
    void insertChild(int32_t index, const UIWidgetPtr& child);
    void removeChild(const UIWidgetPtr& child);
    void removeChildByIndex(int32_t index);
    void setParent(const UIWidgetPtr& parent);
    void removeChildren();
    void destroyChildren();
    void showChildren();
    void hideChildren();
    void raiseChild(const UIWidgetPtr& child);
    void lowerChild(const UIWidgetPtr& child);
    void moveChildToIndex(const UIWidgetPtr& child, int32_t index);
    void reorderChildren(const std::vector<UIWidgetPtr>& children);
    void raise();
    void lower();
    void lockChild(const UIWidgetPtr& child);
    void unlockChild(const UIWidgetPtr& child);
    bool isChildLocked(const UIWidgetPtr& child) const;
    void lock();
    void unlock();

    // Lookups: null, an empty list, "" or -1 when there is nothing; they never log.
    UIWidgetPtr getParent() const { return m_parent; }
    size_t getChildCount() const { return m_children.size(); }
    UIWidgetList getChildren() const { return m_children; }
    const UIWidgetList& getChildrenList() const { return m_children; }
    UIWidgetList getReverseChildren() const { return {m_children.rbegin(), m_children.rend()}; }
    bool hasChild(const UIWidgetPtr& child) const;
    bool hasChildren() const { return !m_children.empty(); }
    // With no widget: this widget's own position.
    int32_t getChildIndex(const UIWidgetPtr& child = nullptr) const;
    UIWidgetPtr getChildByIndex(int32_t index) const;
    UIWidgetPtr getFirstChild() const { return getChildByIndex(1); }
    UIWidgetPtr getLastChild() const { return getChildByIndex(-1); }
    UIWidgetPtr getChildAfter(const UIWidgetPtr& relativeChild) const;
    UIWidgetPtr getChildBefore(const UIWidgetPtr& relativeChild) const;
    UIWidgetPtr getNextWidget() const;
    UIWidgetPtr getPrevWidget() const;
    UIWidgetPtr getChildById(const std::string& childId) const;
    UIWidgetPtr getRootParent();
    // The top of this widget's tree, for checks run every frame: no
    // reference is taken.
    const UIWidget* getRootAncestor() const
    {
        const UIWidget* root = this;
        while (root->m_parent)
            root = root->m_parent.get();
        return root;
    }
    UIWidgetPtr getHoveredChild() const;
    std::string getStyleName() const;
    const ZRMLNodePtr& getStyle() const { return m_style; }
    // The containing block of an absolutely positioned widget, else the parent.
    UIWidgetPtr getContainingParent() const;
    bool isAnchored() const;
    std::shared_ptr<UIAnchorLayout> getAnchoredLayout() const;
    bool hasAnchoredLayout() const { return getAnchoredLayout() != nullptr; }

    // Anchors in the parent's anchor layout (UIWidgetAnchors.cpp). Nothing
    // happens on a destroyed widget; adding, removing, fill and centerIn log
    // an error when the parent does not place its children by anchors.
    void addAnchor(Fw::AnchorEdge anchoredEdge, const std::string& targetId, Fw::AnchorEdge targetEdge);
    // Keeps the edge in the widget's anchors, switched off.
    void removeAnchor(Fw::AnchorEdge anchoredEdge);
    void fill(const std::string& targetId);
    void centerIn(const std::string& targetId);
    // Drops every anchor of the widget and updates the parent's layout.
    void breakAnchors();
    // Empties the widget's anchors without an update, for anchors computed anew.
    void clearAnchors();
    // The anchored edges in the order they were added, removed ones included.
    std::vector<Fw::AnchorEdge> getAnchors() const;
    // The target edge of the anchor on that edge; none without one.
    Fw::AnchorEdge getAnchorType(Fw::AnchorEdge anchoredEdge) const;

    // Finders (UIWidgetFinders.cpp). Reverse order means topmost first.
    UIWidgetPtr recursiveGetChildById(const std::string& id) const;
    UIWidgetPtr backwardsGetWidgetById(const std::string& id) const;
    UIWidgetPtr getChildByState(Fw::WidgetState state) const;
    UIWidgetPtr recursiveGetChildByState(Fw::WidgetState state, bool wantsPhantom) const;
    UIWidgetPtr getChildByStyleName(const std::string& styleName) const;
    UIWidgetPtr getChildByPos(const Point& childPos) const;
    UIWidgetPtr recursiveGetChildByPos(const Point& childPos, bool wantsPhantom) const;
    UIWidgetPtr getNearestChild(const Point& point) const;
    UIWidgetList recursiveGetChildren() const;
    UIWidgetList recursiveGetChildrenByStyleName(const std::string& styleName) const;
    UIWidgetList recursiveGetChildrenByState(Fw::WidgetState state) const;
    UIWidgetList recursiveGetChildrenByPos(const Point& childPos) const;
    UIWidgetList recursiveGetChildrenByMarginPos(const Point& childPos) const;
    std::string getTextByPos(const Point& point) const;

    // The walks the input dispatch starts. The key walks offer the event to the
    // focused chain deepest first and walk snapshots, so handlers may change the tree.
    bool propagateOnKeyText(const std::string& keyText);
    bool propagateOnKeyDown(Fw::Key keyCode, int keyboardModifiers);
    bool propagateOnKeyPress(Fw::Key keyCode, int keyboardModifiers, int autoRepeatTicks);
    bool propagateOnKeyUp(Fw::Key keyCode, int keyboardModifiers);
    // Appends the widgets under the point deepest and topmost first, this widget last.
    bool collectMouseTargets(const Point& mousePos, UIWidgetList& widgets, bool checkContainsPoint);
    bool collectMouseMoveTargets(const Point& mousePos, const Point& mouseMoved, UIWidgetList& widgets);
    void focusParentChain(Fw::FocusReason reason);

    // The HTML document (UIWidgetHtml.cpp). Child operations mirror themselves
    // on the nodes when both widgets are on HTML.
    void setHtmlNode(const HtmlNodePtr& node) { m_htmlNode = node; }
    const HtmlNodePtr& getHtmlNode() const { return m_htmlNode; }
    bool isOnHtml() const { return m_htmlNode != nullptr; }
    void setHtmlDocumentId(int32_t documentId) { m_htmlDocumentId = documentId; }
    int32_t getHtmlDocumentId() const { return m_htmlDocumentId; }
    // Where the next widget created from markup for this parent goes, -1 for the end.
    void setInsertIndex(int32_t index) { m_insertIndex = index; }
    int32_t getInsertIndex() const { return m_insertIndex; }
    UIWidgetPtr append(const std::string& html);
    UIWidgetPtr insert(int32_t index, const std::string& html);
    UIWidgetPtr prepend(const std::string& html) { return insert(1, html); }
    UIWidgetPtr html(const std::string& markup);
    UIWidgetPtr querySelector(const std::string& selector) const;
    UIWidgetList querySelectorAll(const std::string& selector) const;
    int32_t remove(const std::string& selector);

    // The HTML layout (UIWidgetHtmlLayout.cpp). Only widgets on HTML take
    // part: a dirty flag queues the widget once for the deferred layout run,
    // which runs its size pass, then its position pass.
    void scheduleHtmlUpdate(PropertyFlag flag)
    {
        // Already due: the widget waits in the queue with that flag.
        if ((flag == PropHtmlPositionDirty || flag == PropHtmlSizeDirty) && hasPropertyFlag(flag))
            return;
        queueHtmlUpdate(flag);
    }
    // Re-applies the sizes of the outermost fit-content ancestors; with
    // alsoSiblings the parent's children get their position pass.
    void refreshAutoSizedAncestors(bool alsoSiblings);
    // A content size changed: every fit-content height above is resolved again.
    void invalidateAutoHeightAncestors();
    // The size pass of one widget (UIHtmlSizePass.cpp): its CSS width and
    // height, its offsets when absolutely positioned, then its content.
    virtual void computeHtmlSize();
    // Raises width to the width of the in-flow content and adds its height to
    // height, paddings not included; a limit below 0 is the widget's own line
    // limit. Pending sizes of the widget itself resolve from the content.
    void measureHtmlContent(int32_t& width, int32_t& height, int32_t limit);
    int32_t getHtmlContentWidth();
    int32_t getHtmlContentHeight();
    // Pending percentages and filling auto widths against the available
    // size (below 0 for none), passed down to the children.
    void resolvePercentSizes(int32_t availableWidth, int32_t availableHeight);
    bool hasInlineSiblings() const;
    // The table passes (HtmlTableLayout.cpp, HtmlTableColumns.cpp): cells on
    // a grid by their spans, then the content width shared among columns.
    virtual void layoutHtmlTable();
    virtual void distributeTableColumns();
    // Both, as the size pass runs them: a cell the second pass sizes is
    // written once, with the second pass's width.
    void layoutHtmlTableWithColumns();
    int32_t getTableCellContentHeight();
    int32_t countTableColumns() const;
    int32_t getMinContentWidth(int32_t depth) const;
    // The flex pass over the children (UIFlexLayout.cpp).
    void layoutFlex();
    FlexStyle getFlexStyle() const;
    // The position pass (HtmlPositionPass.cpp): the widget's anchors in the
    // parent's anchor layout, derived from its CSS and its siblings.
    void computeHtmlPosition();

    // CSS fields of widgets built from HTML.
    void setDisplay(DisplayType display);
    DisplayType getDisplay() const { return m_css.display; }
    // Overflow (UIWidgetOverflow.cpp): a word ("hidden", "scroll", "auto",
    // "clip", anything else visible) sets the type and the clipping; turning
    // to scroll gives the widget a "VerticalScrollBar" sibling.
    void setOverflow(std::string word);
    void setOverflowType(OverflowType overflow);
    OverflowType getOverflow() const { return m_css.overflow; }
    void setPositionType(PositionType positionType);
    PositionType getPositionType() const { return m_css.positionType; }
    // Float, clear and justify-items move the widget among its siblings: each
    // stores its value, changed or not, and queues the position pass. Inline:
    // style sheets and scripts change these on many widgets at once.
    void setFloat(FloatMode floatMode)
    {
        m_css.floatMode = floatMode;
        scheduleHtmlUpdate(PropHtmlPositionDirty);
    }
    FloatMode getFloat() const { return m_css.floatMode; }
    void setClear(ClearMode clearMode)
    {
        m_css.clearMode = clearMode;
        scheduleHtmlUpdate(PropHtmlPositionDirty);
    }
    ClearMode getClear() const { return m_css.clearMode; }
    void setJustifyItems(JustifyItems justifyItems)
    {
        m_css.justifyItems = justifyItems;
        scheduleHtmlUpdate(PropHtmlPositionDirty);
    }
    JustifyItems getJustifyItems() const { return m_css.justifyItems; }
    bool isInline() const { return m_css.display == DisplayType::Inline || m_css.display == DisplayType::InlineBlock; }
    void setInFlow(bool inFlow) { m_css.inFlow = inFlow; }
    bool isInFlow() const { return m_css.inFlow; }
    void setInFlexLayout(bool inFlexLayout) { m_css.inFlexLayout = inFlexLayout; }
    bool isInFlexLayout() const { return m_css.inFlexLayout; }
    // A CSS length text for the width or the height: "auto", "fit-content",
    // a number with "px", "em" or "%", or a plain number of pixels.
    void setCssSize(bool isWidth, std::string text);
    void applyCssSize(bool isWidth, CssUnit unit, int32_t value);
    void setCssOffset(const std::string& edge, std::string text);
    void setLineHeight(std::string text);
    const CssLength& getCssWidth() const { return m_css.width; }
    const CssLength& getCssHeight() const { return m_css.height; }
    const CssLength& getLineHeight() const { return m_css.lineHeight; }
    const std::array<CssLength, 4>& getCssOffsets() const { return m_css.offsets; }

    // Flex properties (UIWidgetFlex.cpp). Each setter does nothing for an
    // unchanged value; container properties relayout the widget, item
    // properties the parent. Negative gaps, grow and shrink are stored as 0.
    void setFlexDirection(FlexDirection direction);
    void setFlexWrap(FlexWrap wrap);
    void setJustifyContent(JustifyContent justify);
    void setAlignItems(AlignItems align);
    void setAlignContent(AlignContent align);
    void setRowGap(int32_t gap);
    void setColumnGap(int32_t gap);
    void setGap(int32_t rowGap, int32_t columnGap);
    void setOrder(int32_t order);
    void setFlexGrow(float grow);
    void setFlexShrink(float shrink);
    void setFlexBasis(const FlexBasis& basis);
    void setAlignSelf(AlignSelf align);
    // The "flex" shorthand: grow, shrink and basis; text without words changes nothing.
    void applyFlexShorthand(const std::string& text);
    FlexDirection getFlexDirection() const { return m_css.flexDirection; }
    FlexWrap getFlexWrap() const { return m_css.flexWrap; }
    JustifyContent getJustifyContent() const { return m_css.justifyContent; }
    AlignItems getAlignItems() const { return m_css.alignItems; }
    AlignContent getAlignContent() const { return m_css.alignContent; }
    int32_t getRowGap() const { return m_css.rowGap; }
    int32_t getColumnGap() const { return m_css.columnGap; }
    int32_t getOrder() const { return m_css.order; }
    float getFlexGrow() const { return m_css.flexGrow; }
    float getFlexShrink() const { return m_css.flexShrink; }
    const FlexBasis& getFlexBasis() const { return m_css.flexBasis; }
    AlignSelf getAlignSelf() const { return m_css.alignSelf; }

    // States and flags (UIWidgetStates.cpp).
    bool hasState(Fw::WidgetState state) const;
    bool setState(Fw::WidgetState state, bool on);
    // The value is used only for hover and pressed of widgets on HTML.
    void updateState(Fw::WidgetState state, bool value = false);
    // The computed states among which (all by default), each that changes in
    // the order of their bits.
    void updateStates(int32_t which = ComputedStates);
    void updateChildrenIndexStates();
    bool hasPropertyFlag(uint64_t flag) const { return (m_propertyFlags & flag) != 0; }
    void setPropertyFlag(uint64_t flag, bool value, bool notify = false);

    bool isActive() const { return hasState(Fw::ActiveState); }
    bool isEnabled() const { return !hasState(Fw::DisabledState); }
    bool isDisabled() const { return hasState(Fw::DisabledState); }
    bool isFocused() const { return hasState(Fw::FocusState); }
    bool isHovered(bool includeChildren = false) const;
    bool isChildHovered() const { return getHoveredChild() != nullptr; }
    bool isPressed() const { return hasState(Fw::PressedState); }
    bool isFirst() const { return hasState(Fw::FirstState); }
    bool isMiddle() const { return hasState(Fw::MiddleState); }
    bool isLast() const { return hasState(Fw::LastState); }
    bool isAlternate() const { return hasState(Fw::AlternateState); }
    bool isChecked() const { return hasState(Fw::CheckedState); }
    bool isOn() const { return hasState(Fw::OnState); }
    bool isDragging() const { return hasState(Fw::DraggingState); }
    bool isVisible() const { return !hasState(Fw::HiddenState); }
    bool isHidden() const { return hasState(Fw::HiddenState); }
    bool isEffectivelyVisible() const { return isVisible() || m_css.display != DisplayType::None; }
    bool isExplicitlyEnabled() const { return hasPropertyFlag(PropEnabled); }
    bool isExplicitlyVisible() const { return hasPropertyFlag(PropVisible); }
    bool isFocusable() const { return hasPropertyFlag(PropFocusable); }
    bool isPhantom() const { return hasPropertyFlag(PropPhantom); }
    bool isDraggable() const { return hasPropertyFlag(PropDraggable); }
    bool isFixedSize() const { return hasPropertyFlag(PropFixedSize); }
    bool isFirstOnStyle() const { return hasPropertyFlag(PropFirstOnStyle); }
    bool isDestroyed() const { return hasPropertyFlag(PropDestroyed); }
    bool isTextWrap() const { return hasPropertyFlag(PropTextWrap); }

    void setEnabled(bool enabled);
    void enable() { setEnabled(true); }
    void disable() { setEnabled(false); }
    void setDisabled(bool disabled) { setEnabled(!disabled); }
    void setVisible(bool visible);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    void setChecked(bool checked);
    void setOn(bool on) { setState(Fw::OnState, on); }
    void setFocusable(bool focusable);
    void setPhantom(bool phantom) { setPropertyFlag(PropPhantom, phantom); }
    void setDraggable(bool draggable) { setPropertyFlag(PropDraggable, draggable); }
    void setFixedSize(bool fixed);
    void setAutoFocusPolicy(Fw::AutoFocusPolicy policy) { m_autoFocusPolicy = policy; }
    Fw::AutoFocusPolicy getAutoFocusPolicy() const { return m_autoFocusPolicy; }
    void setLastFocusReason(Fw::FocusReason reason) { m_lastFocusReason = reason; }
    Fw::FocusReason getLastFocusReason() const { return m_lastFocusReason; }
    // Hides a widget on HTML while the condition is false.
    void setConditionIf(bool condition);

    // Focus.
    UIWidgetPtr getFocusedChild() const { return m_focusedChild; }
    void focus();
    void focusChild(const UIWidgetPtr& child, Fw::FocusReason reason);
    void focusNextChild(Fw::FocusReason reason, bool rotate = false);
    void focusPreviousChild(Fw::FocusReason reason, bool rotate = false);
    void grabKeyboard();
    void ungrabKeyboard();
    void grabMouse();
    void ungrabMouse();

    // Event listeners and input settings (UIWidgetEvents.cpp).
    bool hasEventListener(uint8_t event) const { return (m_eventListeners & event) != 0; }
    void setEventListener(uint8_t event);
    void removeEventListener(uint8_t event);
    // Keeps the low 16 bits.
    void setAutoRepeatDelay(int32_t delay) { m_autoRepeatDelay = static_cast<uint16_t>(delay); }
    uint16_t getAutoRepeatDelay() const { return m_autoRepeatDelay; }
    const Point& getLastClickPosition() const { return m_lastClickPosition; }
    // The hit rectangles of the text's clickable spans, from the glyphs.
    void updateTextEventAreas();
    // The areas and dotted underlines of the spans over these glyph rectangles.
    void buildTextEventAreas(const std::vector<Rect>& glyphRects);
    const std::vector<TextEventArea>& getTextEventAreas() const { return textPart().eventAreas; }
    const std::vector<Rect>& getGlyphRects() const { return textPart().glyphRects; }
    // The dotted underlines of the spans, as 2x2 squares.
    const std::vector<Rect>& getUnderlineRects() const { return textPart().underlineRects; }

    // Geometry (UIWidgetGeometry.cpp).
    // Stores the rectangle within the size limits at once and announces it at
    // the end of the poll, once however often it changed; false when unchanged.
    bool setRect(const Rect& rect);
    void resize(int32_t width, int32_t height) { setRect(Rect(getPosition(), Size(width, height))); }
    void setSize(const Size& size) { resize(size.width(), size.height()); }
    void setWidth(int32_t width) { resize(width, getHeight()); }
    void setHeight(int32_t height) { resize(getWidth(), height); }
    void setWidth(const std::string& cssWidth) { setCssSize(true, cssWidth); }
    void setHeight(const std::string& cssHeight) { setCssSize(false, cssHeight); }
    // Places the widget at once; layouts and scripts learn of it at the end of the poll.
    void move(int32_t x, int32_t y);
    void setX(int32_t x) { move(x, getY()); }
    void setY(int32_t y) { move(getX(), y); }
    void setPosition(const Point& pos) { move(pos.x, pos.y); }
    void setMinWidth(int32_t minWidth);
    void setMaxWidth(int32_t maxWidth);
    void setMinHeight(int32_t minHeight);
    void setMaxHeight(int32_t maxHeight);
    void setMinSize(const Size& minSize);
    void setMaxSize(const Size& maxSize);
    // Keeps a free-standing widget inside its parent's padding rectangle.
    void bindRectToParent();

    const Rect& getRect() const { return m_rect; }
    Point getPosition() const { return m_rect.getTopLeft(); }
    Size getSize() const { return m_rect.getSize(); }
    int32_t getX() const { return m_rect.x1; }
    int32_t getY() const { return m_rect.y1; }
    int32_t getWidth() const { return m_rect.getWidth(); }
    int32_t getHeight() const { return m_rect.getHeight(); }
    Point getCenter() const { return m_rect.getCenter(); }
    int32_t getMinWidth() const { return m_minSize.width(); }
    int32_t getMaxWidth() const { return m_maxSize.width(); }
    int32_t getMinHeight() const { return m_minSize.height(); }
    int32_t getMaxHeight() const { return m_maxSize.height(); }
    const Size& getMinSize() const { return m_minSize; }
    const Size& getMaxSize() const { return m_maxSize; }
    Rect getMarginRect() const;
    Rect getPaddingRect() const;
    Rect getChildrenRect() const;
    bool containsPoint(const Point& point) const { return m_rect.containsPoint(point); }
    bool containsMarginPoint(const Point& point) const { return getMarginRect().containsPoint(point); }
    bool containsPaddingPoint(const Point& point) const { return getPaddingRect().containsPoint(point); }
    bool intersects(const Rect& rect) const { return m_rect.intersects(rect); }
    bool intersectsMargin(const Rect& rect) const { return getMarginRect().intersects(rect); }
    bool intersectsPadding(const Rect& rect) const { return getPaddingRect().intersects(rect); }

    // Layout updates: the own layout now, the parent's at the end of the poll.
    void setLayout(const UILayoutPtr& layout);
    UILayoutPtr getLayout() const { return m_layout; }
    void updateLayout();
    void updateParentLayout();
    // Collapses the layout updates of the rest of the poll into one.
    void disableUpdateTemporarily();

    // CSS offsets as pixels and the placement word of the HTML layout.
    void setTop(int32_t top);
    void setRight(int32_t right);
    void setBottom(int32_t bottom);
    void setLeft(int32_t left);
    void setPlacement(const std::string& placement);
    Fw::AlignmentFlag getPlacement() const { return m_css.placement; }

    void setClipping(bool clipping) { setPropertyFlag(PropClipping, clipping); }
    bool isClipping() const;
    // Clamped to 0.0 .. 1.0.
    void setOpacity(float opacity);
    float getOpacity() const { return m_opacity; }
    void setRotation(float degrees);
    void rotate(float degrees) { setRotation(degrees); }
    float getRotation() const { return m_rotation; }
    // Each at most 4.
    void setBackgroundDrawOrder(uint8_t order);
    void setImageDrawOrder(uint8_t order);
    void setIconDrawOrder(uint8_t order);
    void setBorderDrawOrder(uint8_t order);
    void setTextDrawOrder(uint8_t order);

    // Asks for the interface's pool to be prepared again.
    void repaint();

    // The text (UIWidgetText.cpp). Positions are byte indices into the text.
    void setText(std::string_view text, bool dontFireScriptCall = false);
    const std::string& getText() const { return textPart().text; }
    void clearText() { setText({}); }
    const std::string& getDrawText() const { return textPart().drawText; }
    // Text with "{text, colour}" segments and clickable spans.
    void setColoredText(std::string_view coloredText, bool dontFireScriptCall = false);
    const std::vector<TextColorRun>& getColoredRuns() const { return textPart().coloredRuns; }
    const std::vector<TextColorRun>& getDrawColoredRuns() const { return textPart().drawColoredRuns; }
    const std::vector<TextEvent>& getTextEvents() const { return textPart().events; }
    void setTextOffset(const Point& offset);
    const Point& getTextOffset() const { return textPart().offset; }
    void setTextWrap(bool wrap);
    void setTextAutoResize(bool autoResize);
    void setTextHorizontalAutoResize(bool autoResize);
    void setTextVerticalAutoResize(bool autoResize);
    // Upper-cases the current text at once; turning it off keeps it upper-cased.
    void setTextOnlyUpperCase(bool onlyUpperCase);
    bool isTextHorizontalAutoResize() const { return hasPropertyFlag(PropTextHorizontalAutoResize); }
    bool isTextVerticalAutoResize() const { return hasPropertyFlag(PropTextVerticalAutoResize); }
    bool isTextOnlyUpperCase() const { return hasPropertyFlag(PropTextOnlyUpperCase); }
    // A scale that is not a finite number above 0 is refused with a warning.
    void setFontScale(float scale);
    float getFontScale() const { return textPart().fontScale; }
    void setTextOverflowLength(uint16_t length);
    void setTextOverflowCharacter(const std::string& mark);
    uint16_t getTextOverflowLength() const { return textPart().overflowLength; }
    const std::string& getTextOverflowCharacter() const { return textPart().overflowCharacter; }
    // Virtual for widgets that keep the colour elsewhere too.
    virtual void setColor(const Color& color);
    const Color& getColor() const { return textPart().color; }

    // Fonts and the laid-out text (UIWidgetTextLayout.cpp).
    // An unknown name gives the default font (logged).
    void setFont(const std::string& name);
    // The font's name; empty without a font.
    std::string getFont() const;
    const BitmapFontPtr& getFontPtr() const { return m_font; }
    // The TrueType font of that file at a pixel size, with an outline when
    // strokeWidth > 0; loaded once, then shared by name.
    void setTTFFont(const std::string& file, int32_t size, int32_t strokeWidth, const Color& strokeColor);
    // An outline selects another TrueType font; a bitmap font only stores it.
    void setStroke(int32_t width, const Color& color);
    int32_t getStrokeWidth() const { return textPart().strokeWidth; }
    const Color& getStrokeColor() const { return textPart().strokeColor; }
    const std::string& getTTFFontFile() const { return textPart().ttfFontFile; }
    const std::string& getTTFFontName() const { return textPart().ttfFontName; }
    int32_t getTTFFontSize() const { return textPart().ttfFontSize; }
    // The laid-out draw text, in font units before the font scale.
    const Size& getTextSize() const { return textPart().size; }
    const Size& getHtmlTextSize() const { return textPart().htmlSize; }
    const std::vector<Point>& getGlyphPositions() const { return textPart().glyphPositions; }
    void resizeToText();
    const TextWrapOptions& getTextStyle() const { return textPart().style; }
    // The record wrapping reads: the parent's for a text node made from HTML.
    TextWrapOptions& getTextStyleOwner();
    // The glyph quads of the last text draw: single-colour, or one buffer a colour.
    const CoordsBuffer& getTextCoords() const { return textPart().coords; }
    const ColorCoordsBuffers& getColoredTextCoords() const { return textPart().colorCoords; }
    // How often any widget rebuilt its glyph quads since the start.
    static uint64_t textQuadRebuilds();

protected:
    // The parts of drawSelf, over a screen rectangle (UIWidgetDraw.cpp).
    void drawBackground(const Rect& screenCoords) const;
    void drawBorder(const Rect& screenCoords) const;
    void drawImage(const Rect& screenCoords);
    // Where the image can show, for building only the quads that do; none
    // when any part may.
    std::optional<Rect> imageVisibleArea() const;
    void drawIcon(const Rect& screenCoords) const;
    // The readers of onStyleApply: base keys, image keys, text keys.
    void parseBaseStyle(const ZRMLNodePtr& styleNode);
    void parseImageStyle(const ZRMLNodePtr& styleNode);
    void parseTextStyle(const ZRMLNodePtr& styleNode);
    // Pieces of parseBaseStyle (UIWidgetBaseStyle.cpp). Side 0 top, 1 right,
    // 2 bottom, 3 left; "auto" sets the side's auto margin.
    void setMarginSide(int side, const std::string& value);
    void parseBorderShorthand(const ZRMLNode& node);
    void parseLayoutStyle(const ZRMLNodePtr& node);
    void parseAnchorStyle(const ZRMLNode& node, const std::string& what);
    // The CSS placement and flex keys (UIWidgetCssStyle.cpp); false for any other key.
    bool parseCssStyleKey(const ZRMLNode& node);
    void inheritHtmlText(bool inherit);
    // Lifts the spans out of the text of a widget that listens to them.
    void parseTextEventMarkup();
    // A state style whose keys were all parsed into setter calls.
    // Forgets the compiled state rules, keeping the current state style.
    void dropCompiledStates();
    // The steps of a merge after the application: the keys into the style
    // (copied first when shared), then the state rules read again.
    void mergeIntoStyle(const ZRMLNodePtr& styleNode);
    void afterStyleMerge();
    void applyCompiledStateStyle(const ZRMLNodePtr& node,
                                 const std::vector<std::pair<const StyleKey*, StyleValue>>& setters);
    void drawText(const Rect& screenCoords);
    // The TrueType keys of a style node; true when it named a font file.
    bool parseTrueTypeStyle(const ZRMLNodePtr& styleNode);
    // The text of a widget made from HTML under its CSS "white-space".
    void applyHtmlWhiteSpace();
    void updateHtmlTextSize();
    // The widget size a text box asks for: paddings and offset added, scaled.
    Size sizeForText(const Size& textSize) const;
    // The auto-resize of the text for a text box; while drawing, posted to
    // the logic thread.
    void resizeForText(const Size& textSize);
    void clearTextCoords();

    // The widget's own text part, made on first use; reading a widget that
    // has none gives the defaults.
    UIWidgetText& textPart()
    {
        if (!m_textPart)
            m_textPart = std::make_unique<UIWidgetText>();
        return *m_textPart;
    }
    const UIWidgetText& textPart() const { return m_textPart ? *m_textPart : UIWidgetText::defaults(); }
    bool hasTextPart() const { return m_textPart != nullptr; }

    // Steps shared by the parts of the class.
    void internalDestroy();
    // The refusals of addChild and insertChild ("add" or "insert"); only an
    // addition refuses a destroyed child.
    bool acceptsChild(const UIWidgetPtr& child, std::string_view verb, bool refuseDestroyed) const;
    // Gives a new child to the layout, which the first child creates.
    void addToLayout(const UIWidgetPtr& child);
    // Runs the parent's operation on this widget; nothing when destroyed or without parent.
    void throughParent(void (UIWidget::*operation)(const UIWidgetPtr&));
    // Sets a CSS offset (top, right, bottom, left) to pixels and schedules the HTML passes.
    void setCssOffsetPixels(size_t edge, int32_t value);
    // The widgets of the subtree whose rectangle, by the test, contains the point.
    UIWidgetList recursiveGetChildrenContaining(const Point& point, bool (UIWidget::*contains)(const Point&) const) const;
    // Refuses a widget that is this one or one of its ancestors.
    bool isSelfOrAncestor(const UIWidget* widget) const;
    void renumberChildren(size_t from, size_t to);
    // The customId rule: a child with an explicit id is a script field of its parent.
    void setChildField(const UIWidgetPtr& child);
    void clearChildField(const UIWidgetPtr& child, const std::string& key);
    // The position of a child in the list, -1 for none.
    int32_t childPosition(const UIWidget* child) const;
    int32_t childPosition(const UIWidgetPtr& child) const { return childPosition(child.get()); }
    // A shared pointer to this widget, null while none owns it.
    UIWidgetPtr asWidgetPtr() const
    {
        return std::const_pointer_cast<UIWidget>(std::static_pointer_cast<const UIWidget>(weak_from_this().lock()));
    }
    bool mirrorsHtml(const UIWidgetPtr& child) const { return isOnHtml() && child && child->isOnHtml(); }
    // The children a key walk offers the event to, copied.
    UIWidgetList focusedChain() const;
    void notifyGeometryLater(const Rect& oldRect);
    void notifyGeometryChange(const Rect& oldRect);
    // A margin moves the widget among its siblings.
    void marginChanged();
    void updateParentFlexLayout();
    // The queueing of scheduleHtmlUpdate (UIWidgetHtmlLayout.cpp).
    void queueHtmlUpdate(PropertyFlag flag);
    // The states that follow from the widget's place and the interface's
    // pointers, as opposed to those set by hand (checked, on).
    static constexpr int32_t ComputedStates = Fw::ActiveState | Fw::FocusState | Fw::HoverState | Fw::PressedState |
        Fw::DisabledState | Fw::FirstState | Fw::MiddleState | Fw::LastState | Fw::AlternateState |
        Fw::DraggingState | Fw::HiddenState | Fw::MobileState;
    // Those that follow from the place among the siblings.
    static constexpr int32_t PositionStates = Fw::FirstState | Fw::MiddleState | Fw::LastState | Fw::AlternateState;
    // Which of the wanted computed states the widget should have now (value:
    // the hover and pressed states of an HTML widget, which its events set);
    // applyState takes a state from the old value to the new one.
    int32_t computeStates(int32_t wanted, bool value) const;
    void applyState(Fw::WidgetState state, bool oldStatus, bool newStatus);
    void shiftDescendants(const Point& offset);

    UILayoutPtr m_layout;
    UIWidgetPtr m_focusedChild;
    absl::flat_hash_map<std::string, UIWidgetPtr> m_childrenById;
    std::string m_htmlId;
    int32_t m_htmlDocumentId = 0;
    std::string m_creationSource;
    uint8_t m_eventListeners = EVENT_NONE;
    Point m_virtualOffset;
    Size m_minSize;
    Size m_maxSize;
    // The locked child first.
    UIWidgetList m_lockedChildren;
    absl::flat_hash_map<std::string, std::function<void()>> m_destroyCallbacks;
    int32_t m_insertIndex = -1;
    Timer m_clickTimer;
    Fw::FocusReason m_lastFocusReason = Fw::ActiveFocusReason;
    Fw::AutoFocusPolicy m_autoFocusPolicy = Fw::AutoFocusLast;
    std::shared_ptr<ShaderProgram> m_shader;
    DrawOrder m_backgroundDrawOrder = 0;
    DrawOrder m_imageDrawOrder = 0;
    DrawOrder m_iconDrawOrder = 0;
    DrawOrder m_borderDrawOrder = 0;
    ZRMLNodePtr m_stateStyle;
    // The style's state rules and the state styles they gave, kept parsed
    // (UIWidgetStyle.cpp); made again whenever the style changes.
    std::shared_ptr<CompiledStateStyles> m_compiledStates;
    float m_opacity = 1.0f;
    float m_rotation = 0.0f;
    uint16_t m_autoRepeatDelay = 500;
    Point m_lastClickPosition;
    bool m_statsReached = false;
    absl::flat_hash_map<int32_t, int32_t> m_sounds;

    // The font is taken when the widget is made, the rest of the text when
    // the widget first changes it.
    BitmapFontPtr m_font;
    std::unique_ptr<UIWidgetText> m_textPart;
};
