#pragma once

struct lua_State;

/// RichText, its HyperlinkAction and UguiTextTool.
void BindRichText(lua_State* L);
