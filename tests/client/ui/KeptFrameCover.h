#pragma once

struct _XDisplay;

namespace kept_frames {

// Another program's window over the client, from a connection of its own.
class Cover
{
public:
    Cover();
    ~Cover();
    Cover(const Cover&) = delete;
    Cover& operator=(const Cover&) = delete;

    bool isShown() const { return m_window != 0; }
    // Over the whole screen, in the colour; the client's window has heard of
    // it when this returns.
    void show(unsigned long colour);
    void hide();

private:
    _XDisplay* m_display;
    unsigned long m_window = 0;
};

}
