#pragma once

#include "engine/core/StateStore.h"

namespace testsupport {

/// A client state of the test's own, current on this thread for its life: a test of one
/// class without a runtime starts as a new client would, and leaves nothing behind.
class ClientState {
public:
    ClientState() = default;
    ClientState(const ClientState&) = delete;
    ClientState& operator=(const ClientState&) = delete;

    engine::StateStore& store() { return m_store; }

private:
    engine::StateStore m_store;
    engine::StateStore::Scope m_scope{m_store};
};

}  // namespace testsupport
