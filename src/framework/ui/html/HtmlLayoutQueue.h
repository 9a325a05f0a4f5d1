#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class UIWidget;

// The deferred layout of widgets built from HTML: the widgets whose size or
// position pass is due, run at the end of a dispatcher poll. Logic thread only.
struct HtmlLayoutQueue
{
    // Passes and entries one run handles at most; the rest waits for the
    // re-posted run, so a layout that keeps queueing itself cannot hold the thread.
    static constexpr int32_t MaxPasses = 48;
    static constexpr int32_t MaxEntries = 2048;
    // Re-posted runs one dispatcher poll takes at most; later ones wait for the
    // next poll, so a layout that never settles still lets the loop go round.
    static constexpr int32_t MaxRunsPerPoll = 16;

    std::vector<std::shared_ptr<UIWidget>> htmlLayoutQueue;
    // A run is posted and not finished.
    bool htmlLayoutPosted = false;
    // Runs re-posted in a row within the current poll.
    int32_t chainedRuns = 0;
    // Grows by one at the end of every run; a length resolved in a run carries it.
    // Starts at 1: a length set anew carries 0, so the very first run must
    // count it as unresolved too.
    int32_t htmlLayoutEpoch = 1;
    // A posted run of an older generation was dropped with the queue.
    uint64_t generation = 0;

    // The widget whose size pass the run is doing, while it does it.
    const UIWidget* sizing = nullptr;
    // Tables that the entries asked to lay out: each laid out once when the
    // first pass that handled all its entries ends, however many of its parts
    // asked; a pass cut short by the limit of entries leaves them to the
    // next run. The flag says whether the second pass (the share of the
    // width) is asked too.
    std::vector<std::pair<std::shared_ptr<UIWidget>, bool>> dueTables;
    std::unordered_map<const UIWidget*, size_t> dueTableIndex;
    // Parents whose children all wait for their position pass: one entry
    // stands for all the children, so that n siblings changing in a row cost
    // n look-ups, not n times n marks. Each pass queues them first.
    std::vector<std::shared_ptr<UIWidget>> dueChildren;
    std::unordered_map<const UIWidget*, size_t> dueChildrenIndex;
};

HtmlLayoutQueue& htmlLayoutQueue();
int32_t htmlLayoutEpoch();
// Queues the widget (at most once while it has a dirty flag) and posts a run.
void enqueueHtmlLayout(std::shared_ptr<UIWidget> widget);
// Queues the position pass of every child of the parent at the start of the
// next pass (at most once until then) and posts a run.
void enqueueHtmlChildrenLayout(std::shared_ptr<UIWidget> parent);
// One run: the queued widgets' passes, in order, within the limits.
void updateHtmlLayoutQueue();
// Lays the table out (and shares its width out when distribute is set): once
// at the end of the running pass when the widget asking is the entry whose
// size pass the run is doing, else at once (a nested pass reads the sizes).
void requestHtmlTableLayout(UIWidget& table, const UIWidget& asking, bool distribute);
// Drops every queued widget, for the interface's shutdown.
void clearHtmlLayoutQueue();
