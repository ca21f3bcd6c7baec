#pragma once

#include <vector>

#include "engine/resources/Template.h"

namespace engine {

class GameObject;
class Transform;

/// A live copy of a template's first object (with its subtree), under parent or as a
/// root of the active scene; local position, rotation and scale as the template has
/// them, named after the template with "(Clone)" appended. Awake and OnEnable run before
/// it returns when the copy is active.
GameObject* Instantiate(const Template& source, Transform* parent = nullptr);
/// Every top-level object of a template into a scene (what a scene load does).
std::vector<GameObject*> InstantiateAll(const Template& source, int sceneHandle);
/// A copy of a live object: its template fields, never its run-time state.
GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
/// The template form of a live object and its subtree.
Template::Json Serialize(const GameObject& root);

}  // namespace engine
