#pragma once

namespace engine {
class Transform;
}

/// The render layers the world uses, with their single-bit masks. Units start on `sUnit`.
class Layer {
public:
    static constexpr int sNone = -1;
    static constexpr int sDefault = 0;
    static constexpr int sTransparent = 1;
    static constexpr int sGui = 5;
    static constexpr int sUnit = 8;
    static constexpr int sPlayer = 9;
    static constexpr int sWalkable = 10;
    static constexpr int sUIModel = 11;
    static constexpr int sUIModel2 = 12;
    static constexpr int sTopCam = 13;
    static constexpr int sFightUI = 14;
    static constexpr int sFightUnit = 15;

    static constexpr int mkNone = 0;
    static constexpr int mkDefault = 1 << sDefault;
    static constexpr int mkTransparent = 1 << sTransparent;
    static constexpr int mkGUI = 1 << sGui;
    static constexpr int mkUnit = 1 << sUnit;
    static constexpr int mkPlayer = 1 << sPlayer;
    static constexpr int mkWalkable = 1 << sWalkable;
    static constexpr int mkUIModel = 1 << sUIModel;
    static constexpr int mkUIModel2 = 1 << sUIModel2;
    static constexpr int mkTopCam = 1 << sTopCam;
    static constexpr int mkFightUI = 1 << sFightUI;
    static constexpr int mkFightUnit = 1 << sFightUnit;

    /// The tag of the nodes that stay on the player layer when a player is put on it.
    static constexpr const char* kPlayerWidgetTag = "PlayerWidget";

    /// Sets layer on root's object and every descendant. For `sPlayer`, only nodes tagged
    /// "PlayerWidget" take it and every other node goes on `sUnit`. Nothing for a null root.
    static void SetAllLayer(engine::Transform* root, int layer);
};
