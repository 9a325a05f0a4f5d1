#pragma once

#include "WorldProtocolFixture.h"
#include "support/GameEventRecorder.h"

#include <memory>
#include <string>
#include <vector>

// The world messages' fixture with the game's script events recorded. A
// marker message fed behind the one under test shows, its event coming last,
// that the message was read to its last byte.
class RecordedProtocol : public WorldProtocol
{
protected:
    RecordedProtocol(std::string marker, std::string markerEvent)
        : m_marker(std::move(marker)), m_markerEvent(std::move(markerEvent))
    {}

    void SetUp() override
    {
        WorldProtocol::SetUp();
        recorder = std::make_unique<GameEventRecorder>();
    }
    void TearDown() override
    {
        recorder.reset();
        WorldProtocol::TearDown();
    }

    // The gates, and none of the events their change raised.
    void use(const worldwire::Profile& gates)
    {
        WorldProtocol::use(gates);
        recorder->take();
    }

    // The events of the message, read whole and without an error.
    std::vector<std::string> read(const std::string& body)
    {
        EXPECT_EQ(feed(body + m_marker), 0);
        EXPECT_THAT(takeErrors(), testing::IsEmpty());
        std::vector<std::string> lines = recorder->takeLines();
        EXPECT_FALSE(lines.empty() || lines.back() != m_markerEvent) << "the message was not read to its end";
        if (!lines.empty())
            lines.pop_back();
        return lines;
    }

    // The message fails: one error line holding the text, and no event.
    void refused(const std::string& body, const std::string& error)
    {
        feed(body + m_marker);
        EXPECT_THAT(takeErrors(), testing::ElementsAre(testing::HasSubstr(error)));
        EXPECT_THAT(recorder->takeLines(), testing::IsEmpty());
    }

    std::unique_ptr<GameEventRecorder> recorder;

private:
    std::string m_marker;
    std::string m_markerEvent;
};
