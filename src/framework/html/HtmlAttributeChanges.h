#pragma once

#include <cstdint>

// Counts every change to any node's attributes and every node's end (a new
// node may take a dead one's address): what a reader keeps of the attributes
// it read, by node, still holds while the count stays the same.
uint64_t htmlAttributeChanges();
void noteHtmlAttributeChange();
