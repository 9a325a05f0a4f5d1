#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <google/protobuf/message.h>
#include <google/protobuf/util/message_differencer.h>

#include "support/WireMessage.h"

namespace schema_test {

using google::protobuf::Message;

// Parses the way the loaders do: the whole file from an input stream into a root.
inline bool parseInto(Message& message, const std::string& bytes)
{
    std::istringstream in(bytes);
    return message.ParseFromIstream(&in);
}

// A new message of the prototype's type parsed from the bytes, or null when the parse failed.
inline std::unique_ptr<Message> parseAs(const Message& prototype, const std::string& bytes)
{
    std::unique_ptr<Message> message(prototype.New());
    if (!parseInto(*message, bytes))
        return nullptr;
    return message;
}

// A root parsed from a file that must parse.
template<typename Root>
Root parsed(const std::string& bytes)
{
    Root root;
    EXPECT_TRUE(parseInto(root, bytes));
    return root;
}

inline size_t presentFieldCount(const Message& message)
{
    std::vector<const google::protobuf::FieldDescriptor*> fields;
    message.GetReflection()->ListFields(message, &fields);
    return fields.size();
}

// Equal known fields and equal unknown fields.
inline bool sameMessage(const Message& a, const Message& b)
{
    return google::protobuf::util::MessageDifferencer::Equals(a, b);
}

// A representative file of each schema, written field by field.
WireMessage appearancesFile();
WireMessage staticdataFile();
WireMessage soundsFile();

}
