#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace engine {

template <class T>
struct IsFailedValue : std::is_same<T, bool> {};
template <class T>
struct IsFailedValue<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsFailedValue<std::unique_ptr<T>> : std::true_type {};
template <class T>
struct IsFailedValue<std::optional<T>> : std::true_type {};

/// The failed value of whatever a function returns: false, null, empty. Only those: an
/// optional must become empty, never hold a value made from the failure.
struct Failure {
    template <class T>
    requires IsFailedValue<T>::value operator T() const { return T{}; }
};

/// Hands `why` to a caller that asked for the reason (`error` may be null); `return
/// Fail(error, "...")` then gives the function's failed value.
inline Failure Fail(std::string* error, std::string why) {
    if (error != nullptr) {
        *error = std::move(why);
    }
    return {};
}

}  // namespace engine
