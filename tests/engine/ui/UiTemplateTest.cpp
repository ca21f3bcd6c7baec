/*
 * Builds one window template holding each listed UI component type, instantiates it, and checks
 * that a copy of the live window serializes to the same components. The name list feeds both the
 * registry check and the JSON, so a type added there is covered by both. Data goes from JSON to
 * template to live objects and back to JSON, where object names are left out of the comparison.
 */
#include <gmock/gmock.h>

#include "engine/resources/Template.h"
#include "engine/scene/Instantiate.h"

#include "tests/engine/ui/UiFixture.h"

using namespace engine;
using namespace enginetest;

namespace {

using UiTemplateTest = UiTest;

const char* const kUiTypes[] = {
    "RectTransform",
    "Canvas",
    "CanvasScaler",
    "CanvasGroup",
    "GraphicRaycaster",
    "EventSystem",
    "PointerInputModule",
    "Image",
    "RawImage",
    "Text",
    "Shadow",
    "Outline",
    "Selectable",
    "Button",
    "Toggle",
    "ToggleGroup",
    "Slider",
    "Scrollbar",
    "ScrollRect",
    "Dropdown",
    "InputField",
    "LayoutElement",
    "HorizontalLayoutGroup",
    "VerticalLayoutGroup",
    "GridLayoutGroup",
    "ContentSizeFitter",
    "TweenScale",
    "TweenAlpha",
};

// Every type on its own object under one root, as a window template would hold them.
Template::Json EveryType() {
    Template::Json root = {{"name", "Window"}, {"components", Template::Json::array()}};
    Template::Json children = Template::Json::array();
    for (const char* type : kUiTypes) {
        Template::Json components = Template::Json::array();
        // The other types get a RectTransform in front of them; the RectTransform entry would
        // otherwise hold two.
        if (std::string(type) != "RectTransform") {
            components.push_back({{"type", "RectTransform"}});
        }
        components.push_back({{"type", type}});
        children.push_back({{"name", type}, {"components", components}});
    }
    root["children"] = children;
    return root;
}

// The components of every object, without the names the copy changes.
Template::Json ComponentsOf(Template::Json node) {
    Template::Json out = Template::Json::array();
    out.push_back(node["components"]);
    // The node is taken by value because operator[] on a missing key adds a null to it. Looping
    // over that null visits nothing, so a leaf yields just its own components.
    for (auto& child : node["children"]) {
        out.push_back(ComponentsOf(child));
    }
    return out;
}

TEST_F(UiTemplateTest, EveryTypeIsMadeByNameAndCopiesItsFields) {
    for (const char* type : kUiTypes) {
        const ComponentType* t = ComponentRegistry::Find(type);
        ASSERT_NE(t, nullptr) << type;
        EXPECT_NE(t->create, nullptr) << type;
    }
    std::string error;
    auto tmpl = Template::FromJson(EveryType(), "Window", &error);
    ASSERT_NE(tmpl, nullptr) << error;
    GameObject* window = Instantiate(*tmpl);
    ASSERT_NE(window, nullptr);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // log.
    EXPECT_TRUE(m_log.lines().empty()) << m_log.lines().front().message;
    Frames(1);

    // What a copy reads back is what the original wrote.
    const Template::Json written = Serialize(*window);
    GameObject* copy = Instantiate(*window);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ComponentsOf(Serialize(*copy)), ComponentsOf(written));
}

}  // namespace
