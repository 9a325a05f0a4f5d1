#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace css {

// A widget state named by a pseudo-class of a selector, true when negated.
struct StateCondition
{
    std::string name;
    bool negated = false;
};

struct Declaration
{
    std::string property;
    std::string value;
    bool important = false;
};

struct Rule
{
    // The structural part of each selector of the rule's list ("*" when nothing
    // structural remains), and beside it the states the selector named.
    std::vector<std::string> selectors;
    std::vector<std::vector<StateCondition>> states;
    std::vector<Declaration> declarations;
    // The rule's number within one parse, nested rules included.
    uint32_t order = 0;
};

struct StyleSheet
{
    std::vector<Rule> rules;
};

}
