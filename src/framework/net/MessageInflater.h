#pragma once

#include <memory>

class InputMessage;
struct z_stream_s;

// Inflates the compressed bodies of one connection's messages, raw deflate
// without a zlib or gzip header. The first compressed body decides for the
// connection's lifetime: one that inflates completely as one stream makes
// every body a stream of its own (mode 1); otherwise all bodies are
// consecutive pieces of one stream, each ended by a sync flush (mode 2).
class MessageInflater
{
public:
    enum Mode { Undecided = 0, PerMessage = 1, WholeConnection = 2 };

    MessageInflater();
    ~MessageInflater();
    MessageInflater(const MessageInflater&) = delete;
    MessageInflater& operator=(const MessageInflater&) = delete;

    // Replaces the unread bytes of the message (its body) with what they
    // inflate to. False, with the failure logged, when they do not inflate
    // or inflate to nothing or to more than one message holds.
    bool inflate(InputMessage& message);
    Mode mode() const { return m_mode; }

private:
    std::unique_ptr<z_stream_s> m_stream;
    Mode m_mode = Undecided;
};
