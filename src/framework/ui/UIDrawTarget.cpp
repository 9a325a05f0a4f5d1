/*
 * Publishes one draw target through an atomic pointer; the release store and acquire load make its
 * set-up visible to readers.
 */
#include "framework/ui/UIDrawTarget.h"

#include <atomic>

namespace {

UIDrawTarget nothingRecorded;
std::atomic<UIDrawTarget*> installed{&nothingRecorded};

}

UIDrawTarget& UIDrawTarget::get()
{
    return *installed.load(std::memory_order_acquire);
}

void UIDrawTarget::install(UIDrawTarget* target)
{
    installed.store(target ? target : &nothingRecorded, std::memory_order_release);
}
