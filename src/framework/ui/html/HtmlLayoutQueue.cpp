#include "framework/ui/html/HtmlLayoutQueue.h"

#include "framework/core/EventDispatcher.h"
#include "framework/ui/UIWidget.h"

#include <iterator>

namespace {

void postRun(HtmlLayoutQueue& queue)
{
    queue.htmlLayoutPosted = true;
    g_dispatcher.deferEvent([generation = queue.generation] {
        if (generation == htmlLayoutQueue().generation)
            updateHtmlLayoutQueue();
    });
}

}

HtmlLayoutQueue& htmlLayoutQueue()
{
    static HtmlLayoutQueue queue;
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

void updateHtmlLayoutQueue()
{
    HtmlLayoutQueue& queue = htmlLayoutQueue();
    std::vector<std::shared_ptr<UIWidget>> batch;
    int32_t passes = 0;
    int32_t processed = 0;
    bool limitReached = false;
    while (!queue.htmlLayoutQueue.empty() && passes < HtmlLayoutQueue::MaxPasses && !limitReached) {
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
                if (sizeDirty)
                    widget->computeHtmlSize();
                if (positionDirty)
                    widget->computeHtmlPosition();
            }
            ++processed;
        }
        batch.clear();
        ++passes;
    }
    ++queue.htmlLayoutEpoch;
    if (queue.htmlLayoutQueue.empty())
        queue.htmlLayoutPosted = false;
    else
        postRun(queue);
}

void clearHtmlLayoutQueue()
{
    HtmlLayoutQueue& queue = htmlLayoutQueue();
    // A widget that outlives the queue can be queued again.
    for (const std::shared_ptr<UIWidget>& widget : queue.htmlLayoutQueue) {
        if (widget)
            widget->setPropertyFlag(PropHtmlSizeDirty | PropHtmlPositionDirty, false);
    }
    queue.htmlLayoutQueue.clear();
    queue.htmlLayoutPosted = false;
    ++queue.generation;
}
