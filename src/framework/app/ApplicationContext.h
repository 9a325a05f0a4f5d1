#pragma once

#include <cstdint>
#include <memory>

class ApplicationDrawEvents;

// What main hands the application at init; the application owns it from then on.
class ApplicationContext
{
public:
    virtual ~ApplicationContext() = default;
};

class GraphicalApplicationContext : public ApplicationContext
{
public:
    GraphicalApplicationContext(uint8_t spriteSize, std::shared_ptr<ApplicationDrawEvents> drawEvents)
        : spriteSize(spriteSize), drawEvents(std::move(drawEvents))
    {
    }

    // Handed to the draw pools when they are created.
    uint8_t spriteSize;
    // The game's frame hooks; may be empty (nothing is prepared then).
    std::shared_ptr<ApplicationDrawEvents> drawEvents;
};
