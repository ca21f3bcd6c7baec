/*
 * Builds materials from JSON or from another material, and answers queries by combining a shader
 * with a sheet of property values. Parsing checks the overall shape first, then sorts each
 * property by its JSON type into a float, vector, matrix or texture. Properties are keyed by the
 * integer ids of Shader::PropertyToID, and the overloads taking names turn the name into an id and
 * forward. Queue, pass count and shader name come from the shader, except where the material
 * overrides the queue.
 */
#include "engine/render/Material.h"

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/render/Shader.h"

namespace engine {
namespace {

using OrderedJson = nlohmann::ordered_json;

// The id is looked up on first use rather than during static initialisation, then reused; the two
// helpers below work the same way.
int ColorId() {
    static const int id = Shader::PropertyToID("_Color");
    return id;
}
int MainTexId() {
    static const int id = Shader::PropertyToID("_MainTex");
    return id;
}
int MainTexStId() {
    static const int id = Shader::PropertyToID("_MainTex_ST");
    return id;
}

// An empty list passes, so callers check the length as well.
bool AllFiniteNumbers(const OrderedJson& list) {
    for (const OrderedJson& v : list) {
        if (!v.is_number() || !std::isfinite(v.get<double>())) {
            return false;
        }
    }
    return true;
}

}  // namespace

Material::Material(std::string name, std::shared_ptr<Shader> shader)
    : Asset(std::move(name), AssetType::Material), m_shader(std::move(shader)) {
    // The accessors below dereference m_shader without a check, so a null one is replaced here, as
    // it is in SetShader.
    if (m_shader == nullptr) {
        m_shader = Shader::Find("Lit");
    }
}

std::shared_ptr<Material> Material::Parse(std::string_view text, std::string name,
                                          std::string* error, const TextureResolver& resolve) {
    const auto fail = [&](std::string why) -> std::shared_ptr<Material> {
        if (error != nullptr) {
            *error = fmt::format("material {}: {}", name, why);
        }
        return nullptr;
    };
    // The false turns off exceptions: malformed text comes back as a discarded value, which the
    // next test reports as an error.
    const OrderedJson json = OrderedJson::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return fail("not a JSON object");
    }
    if (!json.contains("shader") || !json["shader"].is_string() ||
        json["shader"].get_ref<const std::string&>().empty()) {
        return fail("\"shader\" must be a text");
    }
    if (json.contains("properties") && !json["properties"].is_object()) {
        return fail("\"properties\" must be an object");
    }
    if (json.contains("renderQueue") && !json["renderQueue"].is_number_integer()) {
        return fail("\"renderQueue\" must be a whole number");
    }
    auto material =
        std::make_shared<Material>(name, Shader::Find(json["shader"].get<std::string>()));
    if (json.contains("renderQueue")) {
        // A negative number here has the same effect as leaving the key out: the shader's queue
        // applies.
        material->m_renderQueue = json["renderQueue"].get<int>();
    }
    if (!json.contains("properties")) {
        return material;
    }
    // The first property of an unsupported kind fails the whole parse, and the partly filled
    // material is dropped.
    for (const auto& [key, value] : json["properties"].items()) {
        const int id = Shader::PropertyToID(key);
        if (value.is_number() && std::isfinite(value.get<double>())) {
            material->m_properties.Set(id, value.get<float>());
        } else if (value.is_array() && value.size() == 4 && AllFiniteNumbers(value)) {
            material->m_properties.Set(id, glm::vec4(value[0].get<float>(), value[1].get<float>(),
                                                     value[2].get<float>(), value[3].get<float>()));
        } else if (value.is_array() && value.size() == 16 && AllFiniteNumbers(value)) {
            glm::mat4 m(1.0f);
            for (int i = 0; i < 16; ++i) {
                // The list runs column by column: entry 13 goes to column 13 / 4 = 3, row 13 % 4 =
                // 1.
                m[i / 4][i % 4] = value[static_cast<size_t>(i)].get<float>();
            }
            material->m_properties.Set(id, m);
        } else if (value.is_string()) {
            const std::string& texture = value.get_ref<const std::string&>();
            // Recorded before the lookup, so a name that cannot be resolved is still listed.
            material->m_textureNames.push_back(texture);
            // An empty resolver counts as finding nothing, so parsing without one succeeds and
            // leaves texture properties unset.
            if (auto found = resolve ? resolve(texture) : nullptr) {
                material->m_properties.Set(id, std::move(found));
            }
        } else {
            return fail(fmt::format(
                "property \"{}\" must be a number, a list of 4 or 16 numbers, or a texture name",
                key));
        }
    }
    return material;
}

std::shared_ptr<Material> Material::Instantiate(const Material& source) {
    auto copy = std::make_shared<Material>(source.name() + " (Instance)", source.m_shader);
    // Copies the raw override, not the result of renderQueue(), so that a copy of a material set
    // to -1 still follows its shader's queue.
    copy->m_renderQueue = source.m_renderQueue;
    copy->m_properties = source.m_properties;
    copy->m_textureNames = source.m_textureNames;
    return copy;
}

void Material::SetShader(std::shared_ptr<Shader> shader) {
    // Only the shader changes; property values and a queue override carry over to the new one.
    m_shader = shader != nullptr ? std::move(shader) : Shader::Find("Lit");
}

const std::string& Material::shaderName() const {
    return m_shader->name();
}

int Material::renderQueue() const {
    // Zero is a real override. With a shader queue of 2000, -1 gives 2000, 0 gives 0 and 3000
    // gives 3000.
    return m_renderQueue >= 0 ? m_renderQueue : m_shader->renderQueue();
}

int Material::passCount() const {
    return m_shader->passCount();
}

glm::vec4 Material::color() const {
    return m_properties.GetVector(ColorId(), glm::vec4(1.0f));
}
void Material::SetColor(const glm::vec4& color) {
    m_properties.Set(ColorId(), color);
}
std::shared_ptr<Texture> Material::mainTexture() const {
    return m_properties.GetTexture(MainTexId());
}
void Material::SetMainTexture(std::shared_ptr<Texture> texture) {
    m_properties.Set(MainTexId(), std::move(texture));
}
glm::vec4 Material::mainTextureScaleOffset() const {
    // The default scales by 1 and shifts by 0, which leaves texture coordinates unchanged.
    return m_properties.GetVector(MainTexStId(), glm::vec4(1.0f, 1.0f, 0.0f, 0.0f));
}

// This and the other name overloads look the id up on each call; code that runs often can keep the
// id and use the int overloads.
bool Material::HasProperty(std::string_view name) const {
    return m_properties.Has(Shader::PropertyToID(name));
}
void Material::SetFloat(std::string_view name, float value) {
    SetFloat(Shader::PropertyToID(name), value);
}
float Material::GetFloat(std::string_view name) const {
    return GetFloat(Shader::PropertyToID(name));
}
void Material::SetVector(std::string_view name, const glm::vec4& value) {
    SetVector(Shader::PropertyToID(name), value);
}
glm::vec4 Material::GetVector(std::string_view name) const {
    return GetVector(Shader::PropertyToID(name));
}
void Material::SetTexture(std::string_view name, std::shared_ptr<Texture> texture) {
    SetTexture(Shader::PropertyToID(name), std::move(texture));
}
std::shared_ptr<Texture> Material::GetTexture(std::string_view name) const {
    return GetTexture(Shader::PropertyToID(name));
}

}  // namespace engine
