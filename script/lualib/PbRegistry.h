#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>

/// The message types the `pb` module knows: the files of every descriptor set loaded so far,
/// built into one pool, and the factory that makes messages of those types.
/// Descriptors and prototypes stay valid until the next successful Load() or Clear().
class PbRegistry {
public:
    PbRegistry();
    ~PbRegistry();
    PbRegistry(const PbRegistry&) = delete;
    PbRegistry& operator=(const PbRegistry&) = delete;

    /// Adds the files of a serialized FileDescriptorSet, all of them or none. A file that is
    /// already loaded with the same content is skipped. Throws only std::bad_alloc.
    bool Load(std::string_view setBytes, std::string* error);
    /// Forgets every file.
    void Clear();

    /// A message or enum type by full name, with or without a leading dot; nullptr if unknown.
    const google::protobuf::Descriptor* FindMessage(std::string_view name) const;
    const google::protobuf::EnumDescriptor* FindEnum(std::string_view name) const;
    /// The empty message of a type found here; owned by the registry.
    const google::protobuf::Message* Prototype(const google::protobuf::Descriptor* type);
    google::protobuf::MessageFactory* factory() { return m_factory.get(); }

    /// Full names of every message type (nested and map entries included) and every enum.
    std::vector<std::string> TypeNames() const;

private:
    struct File {
        std::string name;
        std::string bytes;  // the FileDescriptorProto, serialized deterministically
    };

    std::vector<File> m_files;  // in build order: each after its imports
    // The factory refers to the pool: declared after it, destroyed before it.
    std::unique_ptr<google::protobuf::DescriptorPool> m_pool;
    std::unique_ptr<google::protobuf::DynamicMessageFactory> m_factory;
};
