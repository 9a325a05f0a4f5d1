#pragma once

#include <string>
#include <vector>

// Records the events the game raises on a script table ("g_game" unless told
// otherwise): every field named "on<Upper>..." that native code reads from the
// table is answered by a recorder that notes the event's name and its
// arguments as the script saw them, in order, then passes the call on to the
// handlers the scripts set. Handlers set before or after the recorder keep
// working: the table holds no "on..." field while the recorder is installed,
// so every raise passes through it; a script that reads a handler gets a
// stand-in that a "connect"-style {old, new} list may hold.
//
// Arguments are written as text:
//   nil, true, false; numbers as integers when whole ("12", "-3",
//   "9007199254740993" never appears: values beyond 2^53 lose their last bits
//   as Lua numbers do), else the shortest text that reads back the same
//   ("0.5"); strings in single quotes with ' \ and control bytes as \<decimal>;
//   tables as {a, b, key=value, [3.5]=x} (the array part in order, then the
//   other keys sorted by their text; a table met again inside itself as
//   <cycle>); objects as Class(id) when they answer getId, else Class; functions
//   as <function>.
// describeObjects replaces the object form with a script function.
//
// The recorder needs a script state; it leaves the table as it found it (the
// handlers set meanwhile kept) when destroyed, unless the state went first.
class GameEventRecorder
{
public:
    struct Event
    {
        std::string name;
        std::vector<std::string> arguments;

        // "name(a, b)".
        std::string text() const;
        bool operator==(const Event&) const = default;
    };

    explicit GameEventRecorder(std::string table = "g_game");
    ~GameEventRecorder();
    GameEventRecorder(const GameEventRecorder&) = delete;
    GameEventRecorder& operator=(const GameEventRecorder&) = delete;

    // The events noted since the last take, oldest first; taking empties the list.
    std::vector<Event> take();
    // The same as "name(a, b)" lines.
    std::vector<std::string> takeLines();
    // Only the names.
    std::vector<std::string> takeNames();

    // Objects among the arguments are written by this script function (its
    // source, e.g. "function(o) return o:getName() end"), which gets the
    // object and returns a string.
    void describeObjects(const std::string& function);

private:
    void run(const std::string& code) const;

    std::string m_table;
    unsigned m_stateGeneration = 0;
};
