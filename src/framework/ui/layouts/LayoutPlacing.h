#pragma once
// The child a layout's pass is giving its rectangle, shared by the layouts'
// files; nothing outside the layouts includes this.

class UILayout;
class UIWidget;

namespace layoutplacing {

struct Placing
{
    const UILayout* layout = nullptr;
    const UIWidget* child = nullptr;
    // The updates the child asked of the layout while being placed: one for
    // the rectangle given, more when it changed itself (a handler resized it).
    int requests = 0;
};

// Logic thread only, like every layout.
inline Placing& current()
{
    static Placing placing;
    return placing;
}

// Marks the child as being placed by the layout while it lives; a placement
// nested in it (the child's own layout placing its children) is restored from.
class Scope
{
public:
    Scope(const UILayout& layout, const UIWidget& child) : m_outer(current()) { current() = {&layout, &child}; }
    ~Scope() { current() = m_outer; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    int requests() const { return current().requests; }

private:
    Placing m_outer;
};

inline bool isPlacing(const UILayout& layout, const UIWidget& child)
{
    const Placing& placing = current();
    return placing.layout == &layout && placing.child == &child;
}

// Counts a request of the child the layout is placing, if it is; whether it was.
inline bool countRequest(const UILayout& layout, const UIWidget& child)
{
    if (!isPlacing(layout, child))
        return false;
    ++current().requests;
    return true;
}

}
