#pragma once

#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <lua.hpp>

/// Conversion between protobuf messages and plain Lua tables, as docs/pb.md describes.
class PbCodec {
public:
    /// Most levels of messages below the top one (map entries count), either way: the wire
    /// parser's limit.
    static constexpr int kMaxDepth = 100;
    /// Lua stack slots Encode() uses beyond what is on the stack; reserve them first.
    static constexpr int kEncodeStackSlots = 4 * (kMaxDepth + 2) + 8;

    /// Fills `message` (fresh, from `factory`) from the Lua table at `index`. Never raises a
    /// Lua error: it reads with raw access and allocates nothing on the Lua side. On failure
    /// `*error` names the field and the reason, and the Lua stack may hold extra values.
    static bool Encode(lua_State* L, int index, google::protobuf::Message* message,
                       google::protobuf::MessageFactory* factory, std::string* error);

    /// Pushes `message` as a table. May raise a Lua error (memory, stack): call it under
    /// lua_pcall, with no C++ object that needs destroying in the frames it unwinds.
    /// `scratch` is where reflection may copy a string it cannot lend.
    static void PushMessage(lua_State* L, const google::protobuf::Message& message,
                            std::string* scratch);

    /// Pushes the default value of a singular field, as decoding would show it.
    /// Raises Lua errors as PushMessage does.
    static void PushDefault(lua_State* L, const google::protobuf::FieldDescriptor* field);
};
