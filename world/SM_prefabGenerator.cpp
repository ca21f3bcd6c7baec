/*
 * Copies templates into the scene at an even pace, placing each copy at random. Awake switches the
 * templates off and turns the count and duration into one interval, trigger, which UpdateLogic
 * measures its accumulated time against. Each update that spawns picks a point, angles and a
 * template, then pays one interval out of the accumulated time. ReadFields and WriteFields carry
 * the settings, including the template list, to and from the template data; the running counters
 * are not stored.
 */
#include "world/SM_prefabGenerator.h"

#include "engine/log/Log.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"

#include "world/EffectRandom.h"

ENGINE_DEFINE_COMPONENT(SM_prefabGenerator, SM_base)

void SM_prefabGenerator::Awake() {
    // The sources are objects themselves, so they are switched off here and only their copies are
    // switched on. A handle that no longer resolves is passed over.
    for (const auto& handle : createThis) {
        if (engine::GameObject* source = handle.Get()) {
            source->SetActive(false);
        }
    }
    // At least 1, which keeps the division below valid. With 3 copies over 1 second the interval
    // is about 0.333 seconds; with a duration of 0 it is 0, which gives one copy on each update
    // once time has advanced.
    thisManyTimes = std::max(1, thisManyTimes);
    trigger = overThisTime / static_cast<float>(thisManyTimes);
}

void SM_prefabGenerator::UpdateLogic() {
    timeCounter += timeDelta();
    // The comparison is strict and the counter starts at 0, so the first copy waits a full
    // interval. Once effectCounter reaches thisManyTimes nothing more is spawned.
    if (!(timeCounter > trigger) || effectCounter >= thisManyTimes) {
        return;
    }
    std::vector<engine::GameObject*> sources;
    for (const auto& handle : createThis) {
        if (engine::GameObject* source = handle.Get()) {
            sources.push_back(source);
        }
    }
    if (sources.empty()) {
        // Nothing to copy (an empty list, or every template gone): the count stands still.
        return;
    }
    engine::ParticleRandom& random = EffectRandom();
    engine::Transform* node = cacheTransform();
    const glm::vec3 origin = node->position();
    // The box is centred on the node: with xWidth 4, a draw of 0.25 gives 1 - 2, one unit below
    // the origin on x. A width of 0 leaves that axis at the node.
    x_cur = origin.x + random.Value() * xWidth - xWidth * 0.5f;
    y_cur = origin.y + random.Value() * yWidth - yWidth * 0.5f;
    z_cur = origin.z + random.Value() * zWidth - zWidth * 0.5f;
    // With allUseSameRotation the angles drawn for the first copy are kept for the later ones;
    // otherwise they are drawn anew for each copy.
    if (!allUseSameRotation || !allRotationDecided) {
        const glm::quat rotation = node->rotation();
        xRotCur = random.Value() * xRotMax * 2.0f - xRotMax + rotation.x;
        yRotCur = random.Value() * yRotMax * 2.0f - yRotMax + rotation.y;
        zRotCur = random.Value() * zRotMax * 2.0f - zRotMax + rotation.z;
        allRotationDecided = true;
    }
    engine::GameObject* source = sources[random.Next() % sources.size()];
    engine::GameObject* copy = engine::Instantiate(*source);
    engine::Transform* copyNode = copy->transform();
    // The copy is placed and given the node's rotation before it becomes active; the random turn
    // is then applied on top of that rotation.
    copyNode->SetPosition({x_cur, y_cur, z_cur});
    copyNode->SetRotation(node->rotation());
    copy->SetActive(true);
    copyNode->Rotate({xRotCur, yRotCur, zRotCur}, false);
    if (!detachToWorld) {
        copyNode->SetParent(node, true);
    }
    ++effectCounter;
    // Subtracts the interval instead of zeroing, so time left over after a slow frame counts
    // towards the next copy. After a single 1 second step with an interval of 0.333, about 0.667
    // remains and the next update spawns again.
    timeCounter -= trigger;
}

void SM_prefabGenerator::ReadFields(const engine::TemplateReader& reader) {
    SM_base::ReadFields(reader);
    createThis.clear();
    const auto& fields = reader.fields();
    if (auto list = fields.find("createThis"); list != fields.end() && list->is_array()) {
        for (const auto& entry : *list) {
            // GetObject looks a reference up by key, while a list entry has none, so each entry is
            // wrapped in a small object under the key "object".
            const engine::TemplateReader::Json wrapped = {{"object", entry}};
            const engine::TemplateReader sub(wrapped, reader.paths());
            createThis.emplace_back(sub.GetObject("object"));
        }
    }
    thisManyTimes = reader.GetInt("thisManyTimes", thisManyTimes);
    overThisTime = reader.GetFloat("overThisTime", overThisTime);
    xWidth = reader.GetFloat("xWidth", xWidth);
    yWidth = reader.GetFloat("yWidth", yWidth);
    zWidth = reader.GetFloat("zWidth", zWidth);
    xRotMax = reader.GetFloat("xRotMax", xRotMax);
    yRotMax = reader.GetFloat("yRotMax", yRotMax);
    zRotMax = reader.GetFloat("zRotMax", zRotMax);
    allUseSameRotation = reader.GetBool("allUseSameRotation", allUseSameRotation);
    allRotationDecided = reader.GetBool("allRotationDecided", allRotationDecided);
    detachToWorld = reader.GetBool("detachToWorld", detachToWorld);
}

void SM_prefabGenerator::WriteFields(engine::TemplateWriter& writer) const {
    SM_base::WriteFields(writer);
    auto list = engine::TemplateWriter::Json::array();
    for (const auto& handle : createThis) {
        auto entry = engine::TemplateWriter::Json::object();
        engine::TemplateWriter sub(entry, writer.paths());
        sub.SetObject("object", handle.Get());
        // A reference that wrote nothing becomes null, so the list keeps its length and the other
        // entries keep their positions.
        list.push_back(entry.contains("object") ? entry["object"] : nullptr);
    }
    writer.fields()["createThis"] = std::move(list);
    writer.SetInt("thisManyTimes", thisManyTimes);
    writer.SetFloat("overThisTime", overThisTime);
    writer.SetFloat("xWidth", xWidth);
    writer.SetFloat("yWidth", yWidth);
    writer.SetFloat("zWidth", zWidth);
    writer.SetFloat("xRotMax", xRotMax);
    writer.SetFloat("yRotMax", yRotMax);
    writer.SetFloat("zRotMax", zRotMax);
    writer.SetBool("allUseSameRotation", allUseSameRotation);
    writer.SetBool("allRotationDecided", allRotationDecided);
    writer.SetBool("detachToWorld", detachToWorld);
}
