// The per-name action that the two name readers hand each name to.
#pragma once

#include <type_traits>
#include <utility>

namespace pelko {

// A non-owning reference to a callable taking one NUL-terminated name.
// It never allocates, so a walk's action costs nothing to pass.
class NameAction {
public:
    NameAction() = default;  // no action: a walk that only counts

    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, NameAction>>>
    NameAction(F&& f)  // NOLINT(google-explicit-constructor)
        : object_(const_cast<void*>(static_cast<const void*>(&f))),
          call_([](void* object, const char* name) { (*static_cast<std::remove_reference_t<F>*>(object))(name); }) {}

    explicit operator bool() const { return call_ != nullptr; }

    void operator()(const char* name) const {
        if (call_) call_(object_, name);
    }

private:
    void* object_ = nullptr;
    void (*call_)(void*, const char*) = nullptr;
};

}  // namespace pelko
