#include "framework/ui/html/HtmlLayoutQueue.h"

#include "framework/core/EventDispatcher.h"
#include "framework/ui/UIWidget.h"

#include <iterator>

namespace {

void layoutTable(UIWidget& table, bool distribute)
{
    if (distribute)
        table.layoutHtmlTableWithColumns();
    else
        table.layoutHtmlTable();
}

// The tables the passes asked for, each once, in the order first asked.
void layoutDueTables(HtmlLayoutQueue& queue)
{
    // A table's layout may run scripts that queue more: those wait for the next pass.
    std::vector<std::pair<std::shared_ptr<UIWidget>, bool>> due;
    due.swap(queue.dueTables);
    queue.dueTableIndex.clear();
    for (const auto& [table, distribute] : due) {
        if (table && !table->isDestroyed())
            layoutTable(*table, distribute);
    }
}

// The children of the parents marked since the last pass join the queue.
void queueDueChildren(HtmlLayoutQueue& queue)
{
    std::vector<std::shared_ptr<UIWidget>> due;
    due.swap(queue.dueChildren);
    queue.dueChildrenIndex.clear();
    for (const std::shared_ptr<UIWidget>& parent : due) {
        if (parent->isDestroyed())
            continue;
        // Queueing runs no script, so the list stays as it is.
        for (const UIWidgetPtr& child : parent->getChildrenList())
            child->scheduleHtmlUpdate(PropHtmlPositionDirty);
    }
}

void postRun(HtmlLayoutQueue& queue)
{
    queue.htmlLayoutPosted = true;
    auto run = [generation = queue.generation] {
        if (generation == htmlLayoutQueue().generation)
            updateHtmlLayoutQueue();
    };
    // A deferred run belongs to the poll that is running, which takes
    // deferred events until none is left.
    if (++queue.chainedRuns <= HtmlLayoutQueue::MaxRunsPerPoll) {
        g_dispatcher.deferEvent(std::move(run));
        return;
    }
    // That run starts the next poll's count.
    queue.chainedRuns = 1;
    g_dispatcher.addEvent(std::move(run));
}

}

HtmlLayoutQueue& htmlLayoutQueue()
{
    // Never destroyed: the interface's shutdown may run from an exit handler
    // registered before the queue was first used, so after its destructor.
    static HtmlLayoutQueue& queue = *new HtmlLayoutQueue;
    return queue;
}

int32_t htmlLayoutEpoch()
{
    return htmlLayoutQueue().htmlLayoutEpoch;
}

void enqueueHtmlLayout(std::shared_ptr<UIWidget> widget)
{
    HtmlLayoutQueue& queue = htmlLayoutQueue();
    queue.htmlLayoutQueue.push_back(std::move(widget));
    if (!queue.htmlLayoutPosted)
        postRun(queue);
}

void enqueueHtmlChildrenLayout(std::shared_ptr<UIWidget> parent)
{
    HtmlLayoutQueue& queue = htmlLayoutQueue();
    if (!queue.dueChildrenIndex.try_emplace(parent.get(), queue.dueChildren.size()).second)
        return;
    queue.dueChildren.push_back(std::move(parent));
    if (!queue.htmlLayoutPosted)
        postRun(queue);
}

void updateHtmlLayoutQueue()
{
    HtmlLayoutQueue& queue = htmlLayoutQueue();
    std::vector<std::shared_ptr<UIWidget>> batch;
    int32_t passes = 0;
    int32_t processed = 0;
    bool limitReached = false;
    while ((!queue.htmlLayoutQueue.empty() || !queue.dueChildren.empty()) && passes < HtmlLayoutQueue::MaxPasses &&
           !limitReached) {
        queueDueChildren(queue);
        // The queue takes the emptied buffer of the previous batch.
        batch.clear();
        batch.swap(queue.htmlLayoutQueue);
        for (size_t k = 0; k < batch.size(); ++k) {
            if (processed >= HtmlLayoutQueue::MaxEntries) {
                // The rest of the batch goes before what this pass queued.
                queue.htmlLayoutQueue.insert(queue.htmlLayoutQueue.begin(), std::make_move_iterator(batch.begin() + k),
                                             std::make_move_iterator(batch.end()));
                limitReached = true;
                break;
            }
            const std::shared_ptr<UIWidget> widget = std::move(batch[k]);
            if (widget && !widget->isDestroyed()) {
                const bool sizeDirty = widget->hasPropertyFlag(PropHtmlSizeDirty);
                const bool positionDirty = widget->hasPropertyFlag(PropHtmlPositionDirty);
                widget->setPropertyFlag(PropHtmlSizeDirty | PropHtmlPositionDirty, false);
                if (sizeDirty) {
                    queue.sizing = widget.get();
                    widget->computeHtmlSize();
                    queue.sizing = nullptr;
                }
                if (positionDirty)
                    widget->computeHtmlPosition();
            }
            ++processed;
        }
        batch.clear();
        // A table whose parts wait for the next run is laid out after them.
        if (!limitReached)
            layoutDueTables(queue);
        ++passes;
    }
    ++queue.htmlLayoutEpoch;
    if (queue.htmlLayoutQueue.empty() && queue.dueChildren.empty()) {
        queue.htmlLayoutPosted = false;
        queue.chainedRuns = 0;
    } else {
        postRun(queue);
    }
}

void requestHtmlTableLayout(UIWidget& table, const UIWidget& asking, bool distribute)
{
    HtmlLayoutQueue& queue = htmlLayoutQueue();
    if (queue.sizing != &asking) {
        layoutTable(table, distribute);
        return;
    }
    const auto [it, added] = queue.dueTableIndex.try_emplace(&table, queue.dueTables.size());
    if (added)
        queue.dueTables.emplace_back(std::static_pointer_cast<UIWidget>(table.shared_from_this()), distribute);
    else if (distribute)
        queue.dueTables[it->second].second = true;
}

void clearHtmlLayoutQueue()
{
    HtmlLayoutQueue& queue = htmlLayoutQueue();
    queue.dueTables.clear();
    queue.dueTableIndex.clear();
    queue.dueChildren.clear();
    queue.dueChildrenIndex.clear();
    queue.sizing = nullptr;
    // A widget that outlives the queue can be queued again.
    for (const std::shared_ptr<UIWidget>& widget : queue.htmlLayoutQueue) {
        if (widget)
            widget->setPropertyFlag(PropHtmlSizeDirty | PropHtmlPositionDirty, false);
    }
    queue.htmlLayoutQueue.clear();
    queue.htmlLayoutPosted = false;
    queue.chainedRuns = 0;
    ++queue.generation;
}
