#pragma once

#include <string>

#include <fmt/format.h>

#include "script/LuaManager.h"

namespace testsupport {

/// The first value of "return <expression>" as text ("nil", "true", a number, a string);
/// "<none>" when the chunk fails or returns nothing.
inline std::string EvalFirst(LuaManager& manager, const std::string& expression) {
    auto values = manager.DoString("return " + expression, "eval");
    if (!values || values->empty()) {
        return "<none>";
    }
    const LuaManager::Value& v = values->front();
    switch (v.kind) {
        case LuaManager::Value::Kind::Number:
            return fmt::format("{}", v.number);
        case LuaManager::Value::Kind::Boolean:
            return v.boolean ? "true" : "false";
        case LuaManager::Value::Kind::Nil:
            return "nil";
        default:
            return v.text;
    }
}

}  // namespace testsupport
