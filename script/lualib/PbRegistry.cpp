/*
 * Keeps a growing set of protobuf file descriptors and answers lookups by type name against it.
 * Load() parses a serialized set, keeps the files that are new, and builds them after the known
 * ones in a fresh pool, so a load that adds files costs as much as rebuilding everything. The
 * lookups and Prototype() read whichever pool and factory were installed last. The stored file
 * bytes are the source for the next rebuild, so they must change together with the pool.
 */
#include "script/lualib/PbRegistry.h"

#include <algorithm>
#include <climits>

#include <fmt/format.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

namespace pb = google::protobuf;

namespace {

// Gathers the errors of one BuildFileCollectingErrors() call into a single line, since one bad
// file can report several. Two errors read like "pkg.A: first; pkg.B: second"; an error without an
// element name is added bare.
class ErrorText : public pb::DescriptorPool::ErrorCollector {
public:
    void AddError(const std::string& /*filename*/, const std::string& elementName,
                  const pb::Message* /*descriptor*/, ErrorLocation /*location*/,
                  const std::string& message) override {
        if (!m_text.empty()) {
            m_text += "; ";
        }
        m_text += elementName.empty() ? message : elementName + ": " + message;
    }

    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

// Strips one dot at most: ".pkg.Msg" becomes "pkg.Msg" and "." becomes empty. The result views the
// caller's characters, so it must not outlive them.
std::string_view WithoutLeadingDot(std::string_view name) {
    if (!name.empty() && name.front() == '.') {
        name.remove_prefix(1);
    }
    return name;
}

// Deterministic, so that the same file read from two sets compares equal byte for byte.
std::string SerializeDeterministic(const pb::Message& message) {
    std::string out;
    {
        // The inner scope matters: the coded stream hands back its unused buffer space when
        // destroyed, so `out` has its final length only after the block closes.
        pb::io::StringOutputStream stream(&out);
        pb::io::CodedOutputStream coded(&stream);
        coded.SetSerializationDeterministic(true);
        message.SerializePartialToCodedStream(&coded);
    }
    return out;
}

// Recurses depth first, so a message pkg.A with a nested B, an enum E and a map field `tags`
// yields pkg.A, pkg.A.B, pkg.A.TagsEntry and pkg.A.E, nested types in declaration order. Callers
// sort if they need an order.
void AddTypeNames(const pb::Descriptor* type, std::vector<std::string>* names) {
    names->push_back(type->full_name());
    for (int i = 0; i < type->nested_type_count(); ++i) {
        AddTypeNames(type->nested_type(i), names);
    }
    for (int i = 0; i < type->enum_type_count(); ++i) {
        names->push_back(type->enum_type(i)->full_name());
    }
}

}  // namespace

PbRegistry::PbRegistry()
    : m_pool(std::make_unique<pb::DescriptorPool>()),
      m_factory(std::make_unique<pb::DynamicMessageFactory>(m_pool.get())) {}

PbRegistry::~PbRegistry() = default;

// The pool cannot take files back, so a set is built into a fresh pool together with the
// files already known, and that pool replaces the old one only when every file built.
bool PbRegistry::Load(std::string_view setBytes, std::string* error) {
    pb::FileDescriptorSet set;
    // The size test has to come first, because the parser takes an int length and the cast would
    // otherwise cut a larger size. Required fields are checked on their own by IsInitialized(), as
    // the partial parse does not look at them.
    if (setBytes.size() > static_cast<size_t>(INT_MAX) ||
        !set.ParsePartialFromArray(setBytes.data(), static_cast<int>(setBytes.size())) ||
        !set.IsInitialized()) {
        *error = "invalid descriptor set";
        return false;
    }
    auto findFile = [](const std::vector<File>& files, const std::string& name) -> const File* {
        auto it = std::find_if(files.begin(), files.end(),
                               [&](const File& file) { return file.name == name; });
        return it == files.end() ? nullptr : &*it;
    };
    std::vector<File> added;
    std::vector<const pb::FileDescriptorProto*> pending;
    // Source positions say nothing about the types: a file compares equal without them.
    for (pb::FileDescriptorProto& proto : *set.mutable_file()) {
        proto.clear_source_code_info();
    }
    for (const pb::FileDescriptorProto& proto : set.file()) {
        if (proto.name().empty()) {
            *error = "invalid descriptor set: a file has no name";
            return false;
        }
        File file{proto.name(), SerializeDeterministic(proto)};
        const File* known = findFile(m_files, file.name);
        // Also looks among the files accepted from this same set, so a repeated entry is skipped
        // when equal and refused when different.
        if (!known) {
            known = findFile(added, file.name);
        }
        if (known) {
            if (known->bytes != file.bytes) {
                *error =
                    fmt::format("file '{}' is already loaded with different content", file.name);
                return false;
            }
            continue;
        }
        // `added` and `pending` stay parallel: index i is the same file in both, and the build
        // loop below erases from both together.
        added.push_back(std::move(file));
        pending.push_back(&proto);
    }
    // Nothing new leaves the current pool in place, so descriptors handed out earlier remain
    // valid.
    if (added.empty()) {
        return true;
    }

    auto pool = std::make_unique<pb::DescriptorPool>();
    // No import check is needed here, since m_files already lists each file after its imports.
    for (const File& file : m_files) {
        pb::FileDescriptorProto proto;
        ErrorText errors;
        if (!proto.ParseFromString(file.bytes) ||
            !pool->BuildFileCollectingErrors(proto, &errors)) {
            *error = fmt::format("cannot rebuild file '{}': {}", file.name, errors.text());
            return false;
        }
    }
    // A set from protoc lists imports first; any other order is accepted too.
    std::vector<File> built;
    // Each pass builds the files whose imports are already in the pool. With c importing b and b
    // importing a, given as c, b, a, the first pass builds only a, the second b and the third c.
    while (!pending.empty()) {
        bool progress = false;
        for (size_t i = 0; i < pending.size();) {
            const pb::FileDescriptorProto& proto = *pending[i];
            const bool ready =
                std::all_of(proto.dependency().begin(), proto.dependency().end(),
                            [&](const std::string& dep) { return pool->FindFileByName(dep); });
            if (!ready) {
                ++i;
                continue;
            }
            ErrorText errors;
            if (!pool->BuildFileCollectingErrors(proto, &errors)) {
                *error = fmt::format("file '{}': {}", proto.name(), errors.text());
                return false;
            }
            // `i` stays put, because the erase moves the next file into this slot.
            built.push_back(std::move(added[i]));
            added.erase(added.begin() + static_cast<std::ptrdiff_t>(i));
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
            progress = true;
        }
        // A pass that builds nothing can never succeed later. Files that import each other end
        // here too, reported as an import that is not loaded.
        if (!progress) {
            const pb::FileDescriptorProto& proto = *pending.front();
            for (const std::string& dep : proto.dependency()) {
                if (!pool->FindFileByName(dep)) {
                    *error = fmt::format("file '{}' imports '{}', which is not loaded",
                                         proto.name(), dep);
                    break;
                }
            }
            return false;
        }
    }

    auto factory = std::make_unique<pb::DynamicMessageFactory>(pool.get());
    // Reserving before the swap means the appends below need no allocation, so running out of
    // memory cannot leave a new pool with an old file list.
    m_files.reserve(m_files.size() + built.size());
    // The old factory refers to the old pool, so it has to go before the assignment destroys that
    // pool.
    m_factory.reset();
    m_pool = std::move(pool);
    m_factory = std::move(factory);
    std::move(built.begin(), built.end(), std::back_inserter(m_files));
    return true;
}

void PbRegistry::Clear() {
    // Both replacements are created before anything is dropped, so a failed allocation leaves the
    // registry as it was.
    auto pool = std::make_unique<pb::DescriptorPool>();
    auto factory = std::make_unique<pb::DynamicMessageFactory>(pool.get());
    m_factory.reset();
    m_pool = std::move(pool);
    m_factory = std::move(factory);
    m_files.clear();
}

const pb::Descriptor* PbRegistry::FindMessage(std::string_view name) const {
    name = WithoutLeadingDot(name);
    return name.empty() ? nullptr : m_pool->FindMessageTypeByName(std::string(name));
}

const pb::EnumDescriptor* PbRegistry::FindEnum(std::string_view name) const {
    name = WithoutLeadingDot(name);
    return name.empty() ? nullptr : m_pool->FindEnumTypeByName(std::string(name));
}

const pb::Message* PbRegistry::Prototype(const pb::Descriptor* type) {
    // Refuses a type from another pool. The test reads the descriptor itself, so `type` must still
    // be alive, not one kept from before the pool was replaced.
    if (!type || type->file()->pool() != m_pool.get()) {
        return nullptr;
    }
    return m_factory->GetPrototype(type);
}

std::vector<std::string> PbRegistry::TypeNames() const {
    std::vector<std::string> names;
    for (const File& file : m_files) {
        const pb::FileDescriptor* descriptor = m_pool->FindFileByName(file.name);
        if (!descriptor) {
            continue;
        }
        for (int i = 0; i < descriptor->message_type_count(); ++i) {
            AddTypeNames(descriptor->message_type(i), &names);
        }
        // Only top-level enums are left to add here; AddTypeNames() has covered those declared
        // inside messages.
        for (int i = 0; i < descriptor->enum_type_count(); ++i) {
            names.push_back(descriptor->enum_type(i)->full_name());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}
